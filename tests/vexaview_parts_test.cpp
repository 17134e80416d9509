// vexaview's pieces that need no window: tap tempo and the bar phase, the plug-in file watch and private
// copies, the section-time tap, the command file, presets and the preset shelf, the recording's clock, the
// file browser's listing, the letterbox and the panel's hints.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "host/lib/ParamTable.h"
#include "host/lib/PluginHost.h"
#include "host/view/FileBrowser.h"
#include "host/view/FileWatch.h"
#include "host/view/Hints.h"
#include "host/view/PluginFile.h"
#include "host/view/Presets.h"
#include "host/view/Recording.h"
#include "host/view/Screen.h"
#include "host/view/Script.h"
#include "host/view/StderrTap.h"
#include "host/view/Transport.h"

namespace {

namespace fs = std::filesystem;

// An input (a command, a file's text) and part of the message it must give.
struct InputAndMessage {
    const char* input;
    const char* message;
};

void WriteFile(const fs::path& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

// Taps a steady beat and checks the tempo; a pause longer than two seconds starts a new run.
TEST(VexaviewTransport, TapTempo)
{
    struct Case {
        const char* what;
        std::vector<double> taps;
        double bpm;  // after the last tap
    };
    const Case cases[] = {
        {"one tap keeps the tempo", {10.0}, 120.0},
        {"half a second apart", {10.0, 10.5, 11.0, 11.5}, 120.0},
        {"0.4 s apart", {1.0, 1.4, 1.8}, 150.0},
        {"a pause starts a new run", {1.0, 1.25, 1.5, 5.0, 5.6}, 100.0},
        {"clamped to 300", {1.0, 1.05, 1.1}, 300.0},
        {"only the last eight intervals count", {0, 1, 2, 3, 3.5, 4, 4.5, 5, 5.5, 6, 6.5, 7}, 120.0},
    };
    for (const Case& c : cases) {
        vexa::view::Transport t;
        for (double tap : c.taps) t.Tap(tap);
        EXPECT_NEAR(t.Bpm(), c.bpm, 1e-9) << c.what;
    }
}

// Host time, scrubbing within the loop, and the 4/4 bar phase.
TEST(VexaviewTransport, ScrubAndBarPhase)
{
    vexa::view::Transport t;
    t.SetBpm(120.0);  // a bar is 2 s
    t.Advance(9.5);
    EXPECT_DOUBLE_EQ(t.LoopPosition(4.0), 1.5);
    EXPECT_DOUBLE_EQ(t.BarPhase(), 0.75);
    t.ScrubLoop(4.0, 3.0);  // same loop (8..12 s), 3 s in
    EXPECT_DOUBLE_EQ(t.Seconds(), 11.0);
    t.SetPlaying(false);
    t.Advance(1.0);
    EXPECT_DOUBLE_EQ(t.Seconds(), 11.0);
}

// A rebuilt file counts once it has stopped changing, and until it is accepted.
TEST(VexaviewFileWatch, ReportsASettledChangeUntilAccepted)
{
    const fs::path file = fs::temp_directory_path() / ("vexaview_watch_" + std::to_string(::getpid()));
    WriteFile(file, "one");
    vexa::view::FileWatch watch;
    watch.Watch(file.string());
    EXPECT_FALSE(watch.Check());
    WriteFile(file, "one two");  // a new size
    EXPECT_FALSE(watch.Check()) << "still being written, as far as the watch can tell";
    EXPECT_TRUE(watch.Check());
    EXPECT_TRUE(watch.Check()) << "not accepted yet (the loader found it incomplete, say)";
    watch.Accept();
    EXPECT_FALSE(watch.Check());
    fs::remove(file);
    EXPECT_FALSE(watch.Check());
    EXPECT_TRUE(watch.Check()) << "a file that went away is a change too";
}

// The tap keeps the last section-time line written to standard error, whole even when it arrives in pieces,
// and puts standard error back when stopped.
TEST(VexaviewStderrTap, KeepsTheLastSectionTimeLine)
{
    vexa::view::StderrTap tap;
    std::string error;
    ASSERT_TRUE(tap.Start(&error)) << error;
    std::fprintf(stderr, "[plug-in] something else\npasses ms: stab 0.1");
    EXPECT_FALSE(tap.Poll()) << "half a line is not a line yet";
    std::fprintf(stderr, "00 fields 2.000\n");
    EXPECT_TRUE(tap.Poll());
    EXPECT_EQ(tap.LastPassTimes(), "passes ms: stab 0.100 fields 2.000");
    EXPECT_FALSE(tap.Poll());
    tap.Stop();
    EXPECT_FALSE(tap.Running());
}

TEST(VexaviewScript, AcceptsEveryCommandAndNamesTheBadLine)
{
    std::vector<vexa::view::ScriptCommand> commands;
    std::string error;
    ASSERT_TRUE(vexa::view::ParseScript("# comment\nset Spin = 2  # trailing\n\nframes 3\nsize 64x36\nquit\n", "s.txt",
                                        &commands, &error))
        << error;
    ASSERT_EQ(commands.size(), 4u);
    EXPECT_EQ(commands[0].verb, "set");
    EXPECT_EQ(commands[0].argument, "Spin = 2");
    EXPECT_EQ(commands[1].line, 4);

    const InputAndMessage bad[] = {
        {"frames 2\nexplode now\n", "s.txt:2: unknown command 'explode'"},
        {"frames 0\n", "s.txt:1: 'frames' needs a frame count"},
        {"frames two\n", "s.txt:1: 'frames' needs a frame count"},
        {"size 64\n", "s.txt:1: 'size' needs a size WxH"},
        {"time -1\n", "s.txt:1: 'time' needs a number"},
        {"pause now\n", "s.txt:1: 'pause' takes no argument"},
        {"snapshot\n", "s.txt:1: 'snapshot' needs an argument"},
    };
    for (const InputAndMessage& c : bad) {
        EXPECT_FALSE(vexa::view::ParseScript(c.input, "s.txt", &commands, &error)) << c.input;
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
}

TEST(VexaviewPresets, UnreadablePresetsAreRefusedWithTheReason)
{
    const InputAndMessage cases[] = {
        {"{ nope", "not a JSON file"},
        {"[1, 2]", "no \"parameters\" object"},
        {R"({"parameters": {"Spin": [1]}})", "the value of \"Spin\" is neither"},
    };
    std::vector<std::string> assignments;
    std::string error;
    for (const InputAndMessage& c : cases) {
        EXPECT_FALSE(vexa::view::PresetFromJson(c.input, &assignments, &error)) << c.input;
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
    ASSERT_TRUE(vexa::view::PresetFromJson(R"({"parameters": {"Content": "Glass Only", "Spin": 2.5, "On": true}})",
                                           &assignments, &error));
    EXPECT_EQ(assignments, (std::vector<std::string>{"Content=Glass Only", "Spin=2.5", "On=on"}));
}

// ---------------------------------------------------------------- the plug-in file

// A folder of its own for a test, removed at the end.
struct TempFolder {
    fs::path path;
    explicit TempFolder(const std::string& name)
        : path(fs::temp_directory_path() / (name + "_" + std::to_string(::getpid())))
    {
        fs::remove_all(path);
        fs::create_directories(path);
    }
    ~TempFolder() { fs::remove_all(path); }
};

std::string Bytes(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A library is whole only when every table and segment it names lies inside the file: the built plug-in is,
// and so is nothing that a linker or a copy has written only part of.
TEST(VexaviewPluginFile, OnlyAWholeLibraryIsComplete)
{
    TempFolder folder("vexaview_library");
    const std::string plugin = Bytes(VEXA_PLUGIN_PATH);
    ASSERT_GT(plugin.size(), 4096u);
    struct Case {
        const char* what;
        std::string bytes;
        bool complete;
        const char* why;
    };
    const Case cases[] = {
        {"the built plug-in", plugin, true, ""},
        {"the header only", plugin.substr(0, 64), false, "ends at 64 bytes"},
        {"half of it", plugin.substr(0, plugin.size() / 2), false, "but its contents reach"},
        {"all but its last byte", plugin.substr(0, plugin.size() - 1), false, "but its contents reach"},
        {"its size in zeros (a linker that sized the file first)", std::string(plugin.size(), '\0'), false,
         "holds no ELF header"},
        {"a text file", "not a library\n", false, "holds no ELF header"},
        {"empty", "", false, "holds no ELF header (0 bytes)"},
    };
    for (const Case& c : cases) {
        const fs::path file = folder.path / "VexaGlass.so";
        WriteFile(file, c.bytes);
        std::string why;
        EXPECT_EQ(vexa::view::IsCompleteLibrary(file.string(), &why), c.complete) << c.what;
        EXPECT_NE(why.find(c.why), std::string::npos) << c.what << ": " << why;
    }
}

// The window loads a private copy: byte for byte the file, named after it, in a folder of its own that goes
// away with the copies. A file that is not a whole library is not copied, and says why.
TEST(VexaviewPluginFile, PrivateCopies)
{
    TempFolder folder("vexaview_copies");
    const fs::path file = folder.path / "VexaGlass.so";
    fs::copy_file(VEXA_PLUGIN_PATH, file);
    std::string folderOfCopies;
    {
        vexa::view::PluginCopies copies;
        std::string error;
        bool busy = true;
        const std::string copy = copies.Copy(file.string(), &error, &busy);
        ASSERT_FALSE(copy.empty()) << error;
        EXPECT_FALSE(busy);
        folderOfCopies = copies.Folder();
        EXPECT_EQ(fs::path(copy).parent_path(), fs::path(folderOfCopies));
        EXPECT_NE(fs::path(copy).parent_path(), folder.path);
        EXPECT_NE(copy.find("VexaGlass.so"), std::string::npos);
        EXPECT_EQ(Bytes(copy), Bytes(file));
        const std::string second = copies.Copy(file.string(), &error, &busy);
        EXPECT_NE(second, copy) << "every load gets a name of its own";
        copies.Remove(copy);
        EXPECT_FALSE(fs::exists(copy));

        WriteFile(file, Bytes(VEXA_PLUGIN_PATH).substr(0, 100000));
        EXPECT_EQ(copies.Copy(file.string(), &error, &busy), "");
        EXPECT_TRUE(busy) << "being written, as far as anyone can tell";
        EXPECT_NE(error.find("the plug-in file '" + file.string() + "' ends at 100000 bytes"), std::string::npos)
            << error;
        fs::remove(file);
        EXPECT_EQ(copies.Copy(file.string(), &error, &busy), "");
        EXPECT_FALSE(busy);
        EXPECT_NE(error.find("cannot read '" + file.string() + "': No such file"), std::string::npos) << error;
    }
    EXPECT_FALSE(fs::exists(folderOfCopies));
}

// ---------------------------------------------------------------- recording

// A writer that keeps which frame went into which slot of the file.
class SlotWriter : public vexa::tool::FrameWriter {
public:
    explicit SlotWriter(std::vector<int>* slots) : slots_(slots) {}
    bool Write(long frame, double, const vexa::tool::Image& picture, std::string*) override
    {
        EXPECT_EQ(frame, long(slots_->size())) << "slots are written in order";
        slots_->push_back(picture.width);  // the test marks each frame by its width
        return true;
    }
    bool Finish(std::string*) override { return true; }

private:
    std::vector<int>* slots_;
};

// Every slot of the 30 fps file holds the frame that was on screen at the slot's time, so the file lasts as
// long as the frames were shown, whatever rate the window drew them at.
TEST(VexaviewRecording, TheFileFollowsThePresentationClock)
{
    struct Case {
        const char* what;
        std::vector<double> shown;  // presentation times of frames 1, 2, 3, ...
        double stop;
        std::vector<int> slots;  // frame in each slot of the file
    };
    const Case cases[] = {
        {"30 fps, as the file", {5.0, 5.0 + 1 / 30.0, 5.0 + 2 / 30.0}, 5.1, {1, 2, 3}},
        {"10 fps: each frame three times", {0.0, 0.1, 0.2}, 0.3, {1, 1, 1, 2, 2, 2, 3, 3, 3}},
        {"60 fps: every other frame", {0.0, 1 / 60.0, 2 / 60.0, 3 / 60.0}, 4 / 60.0, {1, 3}},
        {"a stall", {0.0, 0.05, 0.3}, 0.31, {1, 1, 2, 2, 2, 2, 2, 2, 2, 3}},
        {"one frame, shorter than a slot", {2.0}, 2.01, {1}},
    };
    for (const Case& c : cases) {
        std::vector<int> slots;
        vexa::view::Recording recording(std::make_unique<SlotWriter>(&slots), "clip.mp4");
        std::string error;
        for (size_t i = 0; i < c.shown.size(); ++i)
            ASSERT_TRUE(recording.Add(c.shown[i], vexa::tool::Image(int(i) + 1, 1), &error)) << error;
        ASSERT_TRUE(recording.Finish(c.stop, &error)) << c.what << ": " << error;
        EXPECT_EQ(slots, c.slots) << c.what;
        EXPECT_DOUBLE_EQ(recording.Seconds(), c.stop - c.shown.front()) << c.what;
    }
}

// A recording that got no frame is an error, and leaves no file behind.
TEST(VexaviewRecording, NoFrameNoFile)
{
    TempFolder folder("vexaview_empty_recording");
    const fs::path file = folder.path / "clip.mp4";
    WriteFile(file, "what the encoder had started");
    std::vector<int> slots;
    vexa::view::Recording recording(std::make_unique<SlotWriter>(&slots), file.string());
    std::string error;
    EXPECT_FALSE(recording.Finish(1.0, &error));
    EXPECT_NE(error.find("nothing was recorded to '" + file.string() + "'"), std::string::npos) << error;
    EXPECT_FALSE(fs::exists(file));
}

// ---------------------------------------------------------------- the window's pieces

TEST(VexaviewScreen, PicturesKeepTheirAspectBetweenBars)
{
    struct Case {
        int window[2], picture[2];
        int x, y, width, height;
    };
    const Case cases[] = {
        {{128, 72}, {100, 60}, 4, 0, 120, 72},  // taller than the window: bars left and right
        {{128, 72}, {64, 16}, 0, 20, 128, 32},  // wider: bars above and below
        {{1280, 720}, {1920, 1080}, 0, 0, 1280, 720},
        {{128, 72}, {0, 0}, 0, 0, 128, 72},    // no size of its own (the demo): the whole window
        {{101, 50}, {1, 1000}, 50, 0, 1, 50},  // never narrower than a pixel
    };
    for (const Case& c : cases) {
        const vexa::view::PictureArea a = vexa::view::FitPicture(c.window[0], c.window[1], c.picture[0], c.picture[1]);
        EXPECT_EQ((std::vector<int>{a.x, a.y, a.width, a.height}), (std::vector<int>{c.x, c.y, c.width, c.height}))
            << c.picture[0] << "x" << c.picture[1] << " in " << c.window[0] << "x" << c.window[1];
    }
}

// Sub-folders first, then what the window opens, by name; hidden entries and other files left out.
TEST(VexaviewFileBrowser, ListsFoldersThenWhatTheWindowOpens)
{
    TempFolder folder("vexaview_browser");
    for (const char* name : {"b.png", "A.MP4", "notes.txt", ".hidden.png", "look.json", "clip.webm", "c.jpeg"})
        WriteFile(folder.path / name, "x");
    fs::create_directories(folder.path / "shows");
    fs::create_directories(folder.path / ".cache");
    std::vector<vexa::view::FolderEntry> entries;
    std::string error;
    ASSERT_TRUE(vexa::view::ListFolder(folder.path.string(), &entries, &error)) << error;
    using K = vexa::view::FileKind;
    std::vector<std::pair<std::string, K>> got;
    for (const auto& e : entries) got.emplace_back(e.name, e.kind);
    EXPECT_EQ(got, (std::vector<std::pair<std::string, K>>{{"shows", K::Folder},
                                                           {"A.MP4", K::Video},
                                                           {"b.png", K::Picture},
                                                           {"c.jpeg", K::Picture},
                                                           {"clip.webm", K::Video},
                                                           {"look.json", K::Preset}}));
    EXPECT_FALSE(vexa::view::ListFolder((folder.path / "gone").string(), &entries, &error));
    EXPECT_NE(error.find("cannot list the folder"), std::string::npos) << error;
    EXPECT_EQ(vexa::view::ParentFolder((folder.path / "shows").string()), folder.path.string());
    EXPECT_EQ(vexa::view::ParentFolder("/"), "/");
}

// The shelf lists the user's presets, then the shipped looks; a user's preset hides a shipped one of the same
// name. Names that would leave the folder are refused.
TEST(VexaviewPresets, TheShelf)
{
    TempFolder folder("vexaview_shelf");
    fs::create_directories(folder.path / "mine");
    fs::create_directories(folder.path / "shipped");
    for (const char* name : {"mine/zebra.json", "mine/Slow Collapse.json", "mine/notes.txt",
                             "shipped/Slow Collapse.json", "shipped/Beat Smash.json"})
        WriteFile(folder.path / name, "{}");
    const auto presets = vexa::view::ListPresets((folder.path / "mine").string(),
                                                 {(folder.path / "shipped").string(), (folder.path / "gone").string()});
    std::vector<std::string> names;
    for (const auto& p : presets) names.push_back(p.name + (p.shipped ? " (shipped)" : ""));
    EXPECT_EQ(names, (std::vector<std::string>{"Slow Collapse", "zebra", "Beat Smash (shipped)"}));
    EXPECT_EQ(presets[0].path, (folder.path / "mine/Slow Collapse.json").string());

    EXPECT_EQ(vexa::view::PresetFileName("slow collapse"), "slow collapse.json");
    for (const char* bad : {"", ".hidden", "../escape", "a/b"}) EXPECT_EQ(vexa::view::PresetFileName(bad), "") << bad;
}

// The panel dims exactly the parameters that cannot change the picture with the current settings.
TEST(VexaviewHints, IdleParametersOfVexaGlass)
{
    vexa::host::PluginLibrary library;
    std::string error;
    ASSERT_TRUE(library.Load(VEXA_PLUGIN_PATH, &error)) << error;
    ASSERT_EQ(library.Initialise(), ffgl::FF_SUCCESS);
    vexa::host::ParamTable table;
    ASSERT_TRUE(table.Read(library, nullptr, &error)) << error;
    library.Deinitialise();
    std::vector<float> defaults;
    for (const auto& p : table.Params()) defaults.push_back(p.defaultValue);
    auto idle = [&](std::vector<std::pair<const char*, float>> settings, const char* name) {
        std::vector<float> values = defaults;
        for (const auto& [setting, value] : settings) values[table.Find(setting)->index] = value;
        return vexa::view::IdleReason(table, values, table.Find(name)->index);
    };
    struct Case {
        std::vector<std::pair<const char*, float>> settings;
        const char* parameter;
        const char* reason;  // "" when it acts
    };
    const Case cases[] = {
        {{}, "Debris", "does nothing while Material is None"},
        {{{"Material", 3}}, "Debris", ""},
        {{{"Material", 3}, {"Collide", 0}}, "Ground", "does nothing while Material is None or Collide is 0"},
        {{{"Material", 3}}, "Ground", ""},
        {{}, "Progress", "moves the shatter only when Mode is Manual"},
        {{{"Mode", 1}}, "Progress", ""},
        {{{"Mode", 1}}, "Loop_Time", ""},  // in Manual it still sets how far the pieces fly
        {{}, "Motion", "acts only with Motion Mode on Motion"},
        {{}, "Motion_Sens", "acts only with Motion Mode on Motion or a debris Material"},
        {{{"Material", 1}}, "Motion_Sens", ""},
        {{}, "Mask_Source", "picks the subject only when Scope is Person"},
        {{{"Scope", 1}}, "Luma_Key", "acts only with Scope on Person and Mask Source on Luma Key"},
        {{{"Scope", 1}, {"Mask_Source", 1}}, "Luma_Key", ""},
        {{{"Content", 0}}, "Glass_Tint", "tints only with Content on Source + Glass or Glass Only"},
        {{}, "Glass_Tint", ""},
        {{}, "Spin", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(idle(c.settings, c.parameter), c.reason) << c.parameter;
}

}  // namespace
