// vexaview, the window host, run in scripted mode inside a private Xvfb server as a user would run it: its
// snapshot against vexahost's offline render of the same input, time and values, the host GL state around the
// plug-in's frames, resize and reload (a plug-in file overwritten while loaded, a slow writer), recording at
// real speed, the panel driven by mouse clicks and keys through Dear ImGui's own input, the file browser and
// the preset shelf, and the messages for what cannot be done. Its pieces that need no window:
// vexaview_parts_test.cpp.

#include <fcntl.h>
#include <glob.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "host/tool/Image.h"
#include "host/view/FileWatch.h"
#include "host/view/Presets.h"
#include "host/view/Script.h"
#include "host/view/StderrTap.h"
#include "host/view/Transport.h"
#include "tests/tool_process.h"

namespace {

namespace fs = std::filesystem;
using vexa::tool::Image;

using vexa::test::ReadFile;
using vexa::test::RunResult;

// An input (a command, a file's text) and part of the message it must give.
struct InputAndMessage {
    const char* input;
    const char* message;
};

void WriteFile(const fs::path& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

// ---------------------------------------------------------------- the tool, under Xvfb

// Each test gets a folder and an Xvfb server of its own (-displayfd picks a free display number, so tests can
// run side by side), and runs the tools inside that folder.
class Vexaview : public ::testing::Test {
protected:
    static constexpr const char* kSize = "128x72";

    void SetUp() override
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->name());
        for (char& c : name)
            if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
        dir_ = fs::temp_directory_path() / ("vexaview_" + name + "_" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        StartXvfb();
    }

    void TearDown() override
    {
        if (xvfb_ > 0) {
            kill(xvfb_, SIGTERM);
            waitpid(xvfb_, nullptr, 0);
        }
        if (!HasFailure()) fs::remove_all(dir_);
    }

    void StartXvfb()
    {
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        xvfb_ = fork();
        ASSERT_GE(xvfb_, 0);
        if (xvfb_ == 0) {
            close(fds[0]);
            const std::string fd = std::to_string(fds[1]);
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, STDERR_FILENO);
            execl(XVFB_PATH, "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "640x480x24", "-nolisten", "tcp",
                  static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        char text[16] = {};
        ssize_t got = 0;
        for (ssize_t n; got < ssize_t(sizeof text) - 1 && (n = read(fds[0], text + got, sizeof text - 1 - got)) > 0;) {
            got += n;
            if (text[got - 1] == '\n') break;
        }
        close(fds[0]);
        ASSERT_GT(got, 0) << "Xvfb did not start";
        display_ = ":" + std::string(text, text + got - (text[got - 1] == '\n' ? 1 : 0));
    }

    // The shell command that runs vexaview on `script` with `args` in a window of `size`; `env` goes before it
    // ("NAME=value ...").
    std::string ViewCommand(const std::string& script, const std::string& args, const std::string& env,
                            const std::string& size) const
    {
        WriteFile(dir_ / "script.txt", script);
        const std::string display = env.find("-u DISPLAY") == std::string::npos ? "DISPLAY=" + display_ : "";
        return "env " + env + " " + display + " '" VEXAVIEW_PATH "' --size " + size + " --script script.txt " + args;
    }

    RunResult View(const std::string& script, const std::string& args = "", const std::string& env = "",
                   const std::string& size = kSize) const
    {
        return Shell(ViewCommand(script, args, env, size));
    }

    RunResult Shell(const std::string& command) const { return vexa::test::RunInFolder(dir_, command); }

    // The same in the background, for a test that acts while the window runs: its process id.
    pid_t StartView(const std::string& script, const std::string& args) const
    {
        const std::string command = "cd '" + dir_.string() + "' && exec " + ViewCommand(script, args, "", kSize) +
                                    " >stdout.txt 2>stderr.txt </dev/null";
        const pid_t pid = fork();
        if (pid == 0) {
            execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        return pid;
    }

    // Waits for `ready` while the window runs. False when the window ended first (or after a limit far above
    // any real wait, which only catches a hang).
    bool WaitWhileRunning(pid_t pid, const std::function<bool()>& ready) const
    {
        for (int i = 0; i < 30000; ++i) {
            if (ready()) return true;
            siginfo_t info{};
            if (waitid(P_PID, id_t(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0 || info.si_pid == pid)
                return false;  // ended (left for FinishView to collect)
            usleep(20000);
        }
        return false;
    }

    RunResult FinishView(pid_t pid) const
    {
        int status = 0;
        waitpid(pid, &status, 0);
        RunResult r;
        r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        r.out = ReadFile(dir_ / "stdout.txt");
        r.err = ReadFile(dir_ / "stderr.txt");
        return r;
    }

    Image Load(const std::string& name) const
    {
        Image image;
        std::string error;
        EXPECT_TRUE(vexa::tool::LoadImageFile((dir_ / name).string(), &image, &error)) << error;
        return image;
    }

    // ffprobe's values of the first video stream of a file in the test folder, counted frames included, comma
    // separated in ffprobe's own order of the entries.
    std::string Probe(const std::string& file, const std::string& entries) const
    {
        const RunResult r = Shell("ffprobe -v error -count_frames -select_streams v:0 -show_entries " + entries +
                                  " -of csv=p=0 '" + file + "'");
        EXPECT_EQ(r.code, 0) << r.err;
        return r.out;
    }

    // vexahost's render of the same input and values: `frames` frames at 30 fps from host time 0, the last kept.
    Image Reference(const std::string& args, int frames, const std::string& size = kSize) const
    {
        const RunResult r = Shell("'" VEXAHOST_PATH "' -q --size " + size + " " + args + " --fps 30 --frames " +
                                  std::to_string(frames) + " --png ref/f_%03d.png");
        EXPECT_EQ(r.code, 0) << r.err;
        char name[32];
        std::snprintf(name, sizeof name, "ref/f_%03d.png", frames - 1);
        return Load(name);
    }

    fs::path dir_;
    pid_t xvfb_ = -1;
    std::string display_;
};

// The largest difference of any channel of any pixel; 255 + 1 when the sizes differ.
int MaxDifference(const Image& a, const Image& b)
{
    if (a.width != b.width || a.height != b.height || a.rgba.size() != b.rgba.size()) return 256;
    int worst = 0;
    for (size_t i = 0; i < a.rgba.size(); ++i) worst = std::max(worst, std::abs(int(a.rgba[i]) - int(b.rgba[i])));
    return worst;
}

// Pixels with any channel more than `threshold` apart.
int CountDiffering(const Image& a, const Image& b, int threshold)
{
    if (a.rgba.size() != b.rgba.size()) return a.width * a.height;
    int count = 0;
    for (size_t i = 0; i < a.rgba.size(); i += 4) {
        bool differs = false;
        for (size_t c = 0; c < 4; ++c)
            differs = differs || std::abs(int(a.rgba[i + c]) - int(b.rgba[i + c])) > threshold;
        count += differs;
    }
    return count;
}

// The window's snapshot is exactly what vexahost renders for the same input, host times and values: the
// window host makes the same calls in the same order, in a GLX window instead of a headless EGL context.
TEST_F(Vexaview, SnapshotEqualsTheOfflineRender)
{
    ASSERT_EQ(Shell("ffmpeg -v error -f lavfi -i testsrc=size=128x72:rate=30 -frames:v 12 -pix_fmt yuv420p clip.mp4 && "
                    "ffmpeg -v error -f lavfi -i testsrc2=size=100x60 -frames:v 1 picture.png")
                  .code,
              0);
    struct Case {
        const char* what;
        const char* viewStart;  // vexaview options
        const char* script;     // before "frames N"
        const char* hostArgs;   // vexahost options for the same
        int frames;
        const char* size;  // of the picture in the 128x72 window: a picture keeps its aspect
    };
    const Case cases[] = {
        {"demo card, Auto Loop on host time", "", "", "", 5, kSize},
        {"values set in the script", "",
         "set Content=Glass Only\nset Shard_Size=0.3\nset Mode=Manual\nset Progress=0.6\n",
         "--set 'Content=Glass Only' --set Shard_Size=0.3 --set Mode=Manual --set Progress=0.6", 3, kSize},
        {"--set and the moving figure, history kept", "--demo figure --set Scope=Person --set Motion_Mode=Motion", "",
         "--demo figure --set Scope=Person --set Motion_Mode=Motion", 8, kSize},
        {"a 5:3 picture dropped onto the window: 120x72 between bars", "", "drop picture.png\n", "-i picture.png", 3,
         "120x72"},
        {"a video, frame by frame", "-i clip.mp4", "set Explode=2\n", "-i clip.mp4 --set Explode=2", 6, kSize},
        {"Beat (bars) at another tempo", "", "bpm 150\nset Mode=Beat (bars)\nset Loop_Time=0.5\n",
         "--bpm 150 --set 'Mode=Beat (bars)' --set Loop_Time=0.5", 6, kSize},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const RunResult view =
            View(std::string(c.script) + "frames " + std::to_string(c.frames) + "\nsnapshot view.png\n", c.viewStart);
        ASSERT_EQ(view.code, 0) << view.err;
        EXPECT_EQ(MaxDifference(Load("view.png"), Reference(c.hostArgs, c.frames, c.size)), 0);
    }
}

// The plug-in's frames leave the host GL state as FFGL promises it, and the window's own state (blending, its
// program, vertex array and buffer, textures, scissor) is back after every frame: across a resize and a reload,
// with and without debris. A plug-in that leaves blending and culling on is caught, frame and window alike.
TEST_F(Vexaview, HostGlStateSurvivesEveryFrame)
{
    const std::string script =
        "frames 3\nsize 96x60\nframes 3\nreload\ndemo debris\nset Debris=1\nframes 4\n"
        "snapshot s.png\n";
    RunResult r = View(script);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err.find("GL state"), std::string::npos) << r.err;
    EXPECT_EQ(Load("s.png").width, 96);

    r = View("frames 2\n", "--plugin '" VEXAHOST_FAILING_PLUGIN "'", "VEXAHOST_FAKE_FAIL=state");
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("the plug-in changed the host's GL state in its frame:\nblend: 0 -> 1"), std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("the window's GL state did not survive the plug-in's frame:\ncullFace: 0 -> 1"),
              std::string::npos)
        << r.err;
}

// After a resize and a reload the plug-in runs at the new size with the values it had. Reloaded and started
// again from host time 0, its picture is exactly the offline render at that size. A resized instance keeps
// what its analysis fields had learnt (a fresh render has not), so there only a few pixels may differ.
TEST_F(Vexaview, ResizeAndReloadKeepWorking)
{
    const std::string sets = "--set 'Content=Glass Only' --set Shard_Size=0.3 --set Mode=Manual --set Progress=0.6";
    const RunResult r = View(
        "frames 2\nsize 160x90\nframes 4\nsnapshot resized.png\n"
        "reload\ntime 0\nframes 6\nsnapshot reloaded.png\n",
        sets);
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.err.find("plug-in 'Vexa Glass' loaded again (asked for), values kept"), std::string::npos) << r.err;
    const Image reference = Reference(sets, 6, "160x90");  // its last frame: host time 5/30 s, as both snapshots
    const Image resized = Load("resized.png");
    ASSERT_EQ(resized.width, 160);
    ASSERT_EQ(resized.height, 90);
    EXPECT_LT(CountDiffering(resized, reference, 8), 160 * 90 / 50);
    EXPECT_EQ(MaxDifference(Load("reloaded.png"), reference), 0);
}

// Presets keep every value by name; a reset and a load bring them back; a recording has the frames drawn.
TEST_F(Vexaview, PresetsAndRecording)
{
    const RunResult r = View(
        "set Spin=3\nset Content=Glass Only\nsave p/preset.json\nreset\nload p/preset.json\n"
        "set Mode=Manual\nset Progress=0.7\nrecord clip.mp4\nframes 4\nstop\nsnapshot view.png\n");
    ASSERT_EQ(r.code, 0) << r.err;
    const std::string preset = ReadFile(dir_ / "p/preset.json");
    EXPECT_NE(preset.find("\"Spin\": 3"), std::string::npos) << preset;
    EXPECT_NE(preset.find("\"Content\": \"Glass Only\""), std::string::npos) << preset;
    EXPECT_NE(preset.find("\"Motion_Decay\": 0.92"), std::string::npos) << preset;
    EXPECT_EQ(
        MaxDifference(Load("view.png"),
                      Reference("--set Spin=3 --set 'Content=Glass Only' --set Mode=Manual --set Progress=0.7", 4)),
        0);
    EXPECT_EQ(Probe("clip.mp4", "stream=nb_read_frames,width"), "128,4\n");
}

// With --pass-times the plug-in is loaded with FX_PASS_TIMES set; its section-time line (after 30 frames)
// reaches the window's overlay through a pipe under standard error and is handed on to standard error.
TEST_F(Vexaview, PassTimesReachTheWindow)
{
    const RunResult r = View("frames 30\n", "--pass-times");
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.err.find("passes ms: stab "), std::string::npos) << r.err;
}

// What cannot be done is said, and the window runs on with what it had: the snapshot after the failed step is
// the demo's picture, exactly.
TEST_F(Vexaview, BadFilesGiveAMessageAndTheWindowRunsOn)
{
    WriteFile(dir_ / "text.mp4", "not a video");
    WriteFile(dir_ / "bad.json", "{ not json");
    WriteFile(dir_ / "other.json", R"({"parameters": {"Spin": 9, "Warp": 1}})");
    const InputAndMessage cases[] = {
        {"open missing.png", "vexaview: error: cannot open image 'missing.png': No such file or directory"},
        {"open text.mp4", "vexaview: error: cannot read video 'text.mp4': ffprobe finds no video stream in it"},
        {"drop gone.mov", "vexaview: error: cannot open video 'gone.mov'"},
        {"camera /dev/video-none", "vexaview: error: cannot open camera '/dev/video-none'"},
        {"load bad.json", "vexaview: error: the preset 'bad.json' cannot be read: not a JSON file"},
        {"load other.json", "Spin: 9 is out of range"},
        {"set Warp=1", "vexaview: error: unknown parameter 'Warp'"},
        {"load missing.json", "vexaview: error: cannot read 'missing.json'"},
    };
    std::string script;
    for (const InputAndMessage& c : cases) script += std::string(c.input) + "\n";
    const RunResult r = View(script + "frames 2\nsnapshot after.png\n", "--set Mode=Manual --set Progress=0.5");
    EXPECT_EQ(r.code, 1) << "errors were shown";
    for (const InputAndMessage& c : cases)
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.input << "\n" << r.err;
    EXPECT_EQ(MaxDifference(Load("after.png"), Reference("--set Mode=Manual --set Progress=0.5", 2)), 0) << r.err;
}

// Failures before or while starting: the message, and where a window can run, a window that runs.
TEST_F(Vexaview, StartUpFailures)
{
    struct Case {
        const char* env;
        const char* args;
        int code;
        const char* message;
        bool windowRuns;  // the script ran to its screenshot
    };
    const std::string fake = "--plugin '" VEXAHOST_FAILING_PLUGIN "'";
    const Case cases[] = {
        {"-u DISPLAY", "", 1, "vexaview: error: cannot open a window: no display", false},
        {"", "--plugin missing.so", 1, "vexaview: error: cannot load the plug-in", true},
        {"VEXAHOST_FAKE_FAIL=instantiate", fake.c_str(), 1,
         "the plug-in 'Failing Fake' failed to instantiate at 128x72", true},
        {"VEXAHOST_FAKE_FAIL=process", fake.c_str(), 1, "failed to process the frame at host time 0.000 s", true},
        {"", "--set Warp=1", 2, "vexaview: error: unknown parameter 'Warp'", false},
        {"", "--set Spin=12", 2, "vexaview: error: Spin: 12 is out of range; valid: 0 to 4", false},
        {"", "--background plaid", 2, "background 'plaid' is not valid", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        fs::remove(dir_ / "shot.png");
        const RunResult r = View("frames 2\nscreenshot shot.png\n", c.args, c.env);
        EXPECT_EQ(r.code, c.code) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(fs::exists(dir_ / "shot.png"), c.windowRuns) << r.err;
    }
    WriteFile(dir_ / "bad.txt", "frames 2\nexplode\n");
    const RunResult r = Shell("env DISPLAY=" + display_ + " '" VEXAVIEW_PATH "' --script bad.txt");
    EXPECT_EQ(r.code, 2);
    EXPECT_NE(r.err.find("bad.txt:2: unknown command 'explode'"), std::string::npos) << r.err;
}

// A recording lasts as long as its frames were on screen: frames drawn at 10 and then 30 frames a second go
// into the 30 fps file as 0.3 + 0.1 s. A recording started right after a resize has the new size, and one
// without a frame is an error that leaves no file.
TEST_F(Vexaview, RecordingsLastAsLongAsTheFramesWereShown)
{
    const RunResult r = View(
        "fps 10\nrecord slow.mp4\nframes 3\nfps 30\nframes 3\nstop\n"
        "size 96x54\nrecord sized.mp4\nframes 3\nstop\n"
        "record empty.mp4\nstop\n");
    EXPECT_EQ(r.code, 1) << "the empty recording is an error\n" << r.err;
    EXPECT_NE(r.err.find("recorded 0.400 s (12 frames at 30 fps) to slow.mp4"), std::string::npos) << r.err;
    EXPECT_EQ(Probe("slow.mp4", "stream=nb_read_frames,duration"), "0.400000,12\n");
    EXPECT_EQ(Probe("sized.mp4", "stream=width,height,nb_read_frames"), "96,54,3\n");
    EXPECT_NE(r.err.find("vexaview: error: nothing was recorded to 'empty.mp4'"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(dir_ / "empty.mp4"));
}

// The panel as a person uses it, with mouse clicks and key presses fed through Dear ImGui's own input: Record,
// then Stop while the recording runs (its label changes every frame, the button stays the same one); Cameras
// says what it found; H hides the interface, F goes fullscreen and Esc comes back.
TEST_F(Vexaview, PanelAndKeysThroughImGuiInput)
{
    const RunResult r = View(
        "frames 1\nclick Record MP4\nframes 4\nclick Stop\nframes 3\nclick Cameras\n"
        "key h\nframes 1\nsnapshot picture.png\nscreenshot hidden.png\n"
        "key f\nframes 1\nscreenshot full.png\nkey escape\nframes 1\nscreenshot back.png\n",
        "", "", "360x400");
    ASSERT_EQ(r.code, 0) << r.err;
    // Pressed in one frame and released in the next: the press frame is recorded, the release frame stops it.
    EXPECT_NE(r.err.find("recorded 0.200 s (6 frames at 30 fps) to vexaview-"), std::string::npos) << r.err;
    std::vector<std::string> videos;
    for (const auto& entry : fs::directory_iterator(dir_))
        if (entry.path().extension() == ".mp4") videos.push_back(entry.path().filename().string());
    ASSERT_EQ(videos.size(), 1u);
    EXPECT_EQ(Probe(videos[0], "stream=nb_read_frames,duration"), "0.200000,6\n");

    glob_t cameras{};
    const bool none = glob("/dev/video*", 0, nullptr, &cameras) != 0;
    globfree(&cameras);
    EXPECT_NE(r.err.find(none ? "vexaview: no camera found" : "vexaview: cameras found"), std::string::npos) << r.err;

    // Hidden, the window shows the picture alone (the opaque card, intact this early in its loop).
    const Image picture = Load("picture.png"), hidden = Load("hidden.png");
    ASSERT_EQ(hidden.width, 360);
    ASSERT_EQ(picture.width, 360);
    Image opaque = picture;
    for (size_t i = 3; i < opaque.rgba.size(); i += 4) EXPECT_EQ(opaque.rgba[i], 255) << "the card is opaque";
    EXPECT_LE(MaxDifference(hidden, opaque), 1);
    const Image full = Load("full.png"), back = Load("back.png");
    EXPECT_EQ((std::vector<int>{full.width, full.height}), (std::vector<int>{640, 480})) << "the Xvfb screen";
    EXPECT_EQ((std::vector<int>{back.width, back.height}), (std::vector<int>{360, 400}));
}

// Files are picked in the window: the browser walks into a folder and opens a picture there (it keeps its
// aspect); presets are saved by name, an existing one only after a yes, and the shipped looks are listed.
TEST_F(Vexaview, FileBrowserAndPresetShelf)
{
    fs::create_directories(dir_ / "shows");
    ASSERT_EQ(Shell("ffmpeg -v error -f lavfi -i testsrc2=size=100x60 -frames:v 1 shows/picture.png").code, 0);
    const std::string config = (dir_ / "config").string();
    const RunResult r = View(
        "frames 1\nclick Open file...\nframes 1\nclick shows/\nframes 1\nclick picture.png\nframes 3\n"
        "snapshot opened.png\nclick Time and beat\nclick Output\n"
        "set Spin=3\nclick Save\nframes 1\n"
        "set Spin=2\nclick Save\nframes 1\nclick Cancel\n"
        "click Save\nframes 1\nclick Overwrite\n"
        "click Slow Collapse\n",
        "", "XDG_CONFIG_HOME='" + config + "'", "360x460");
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(MaxDifference(Load("opened.png"), Reference("-i shows/picture.png", 3, "360x216")), 0);
    const std::string preset = ReadFile(dir_ / "config/vexaview/presets/my look.json");
    EXPECT_NE(preset.find("\"Spin\": 2"), std::string::npos) << preset;
    size_t saves = 0;
    for (size_t at = 0; (at = r.err.find("preset saved to ", at)) != std::string::npos; ++at) ++saves;
    EXPECT_EQ(saves, 2u) << "the first save and the overwrite; not the cancelled one\n" << r.err;
    EXPECT_NE(r.err.find("preset loaded from " VEXA_SOURCE_DIR "/presets/Slow Collapse.json"), std::string::npos)
        << r.err;
}

// Overwriting the loaded plug-in file with cp (here with another plug-in) while the window runs: the window
// runs its private copy until the new file has settled, then loads that; values the new plug-in lacks are
// left out with a note.
TEST_F(Vexaview, PluginFileOverwrittenWhileLoaded)
{
    fs::copy_file(VEXA_PLUGIN_PATH, dir_ / "plugin.so");
    const pid_t view = StartView("frames 2\nsnapshot before.png\nwaitreload 120\nframes 2\nsnapshot after.png\n",
                                 "--plugin plugin.so");
    ASSERT_TRUE(WaitWhileRunning(view, [&] { return fs::exists(dir_ / "before.png"); }))
        << ReadFile(dir_ / "stderr.txt");
    ASSERT_EQ(std::system(("cp '" VEXAHOST_FAILING_PLUGIN "' '" + (dir_ / "plugin.so").string() + "'").c_str()), 0);
    const RunResult r = FinishView(view);
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.err.find("plug-in 'Failing Fake' loaded again (its file changed), values kept"), std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("not kept (the plug-in has no such value now): Mode, Loop_Time"), std::string::npos) << r.err;
    EXPECT_TRUE(fs::exists(dir_ / "after.png"));
}

// A slow writer (a linker, a copy over a network): half a library, a pause, then the rest. The window says
// that it waits for the whole file, shows no error, and loads the file once it is complete.
TEST_F(Vexaview, PluginFileWrittenSlowly)
{
    fs::copy_file(VEXA_PLUGIN_PATH, dir_ / "plugin.so");
    const std::string bytes = ReadFile(VEXA_PLUGIN_PATH);
    const pid_t view = StartView("frames 2\nsnapshot before.png\nwaitreload 120\nframes 2\nsnapshot after.png\n",
                                 "--plugin plugin.so");
    ASSERT_TRUE(WaitWhileRunning(view, [&] { return fs::exists(dir_ / "before.png"); }))
        << ReadFile(dir_ / "stderr.txt");
    {
        std::ofstream out(dir_ / "plugin.so", std::ios::binary | std::ios::trunc);  // in place, as cp writes
        out.write(bytes.data(), std::streamsize(bytes.size() / 2));
        out.flush();
        ASSERT_TRUE(WaitWhileRunning(view, [&] {
            return ReadFile(dir_ / "stderr.txt").find("it is loaded once it is complete") != std::string::npos;
        })) << ReadFile(dir_ / "stderr.txt");
        out.write(bytes.data() + bytes.size() / 2, std::streamsize(bytes.size() - bytes.size() / 2));
    }
    const RunResult r = FinishView(view);
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err.find("error"), std::string::npos) << r.err;
    EXPECT_NE(
        r.err.find("vexaview: the plug-in file 'plugin.so' ends at " + std::to_string(bytes.size() / 2) + " bytes"),
        std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("plug-in 'Vexa Glass' loaded again (its file changed), values kept"), std::string::npos)
        << r.err;
    EXPECT_EQ(Load("after.png").width, 128);
}

// What a user types before any window: the version, the parameter table (which the unknown-parameter message
// points to), help that names only what is shipped, and a tool moved away from its plug-in.
TEST_F(Vexaview, CommandLine)
{
    const RunResult version = Shell("'" VEXAVIEW_PATH "' --version");
    EXPECT_EQ(version.code, 0);
    EXPECT_EQ(version.out, "vexaview 1.0\n");
    const RunResult help = Shell("'" VEXAVIEW_PATH "' --help");
    EXPECT_EQ(help.code, 0);
    for (const char* text : {"--list-params", "--set", "H hides", "click LABEL", "waitreload"})
        EXPECT_NE(help.out.find(text), std::string::npos) << text;
    for (const char* text : {".h", "built with"}) EXPECT_EQ(help.out.find(text), std::string::npos) << text;

    const RunResult list = Shell("'" VEXAVIEW_PATH "' --list-params --list-format tsv --set Spin=3");
    ASSERT_EQ(list.code, 0) << list.err;
    EXPECT_EQ(list.out.rfind("index\tname\tdisplay_name", 0), 0u) << list.out;
    EXPECT_NE(list.out.find("\n8\tSpin\tSpin\trange\t0\t4\t1\t3\t\n"), std::string::npos) << list.out;
    const RunResult unknown = Shell("'" VEXAVIEW_PATH "' --list-params --set Warp=1");
    EXPECT_EQ(unknown.code, 2);
    EXPECT_NE(unknown.err.find("vexaview: error: unknown parameter 'Warp'"), std::string::npos) << unknown.err;

    fs::create_directories(dir_ / "moved");
    fs::copy_file(VEXAVIEW_PATH, dir_ / "moved/vexaview");
    fs::permissions(dir_ / "moved/vexaview", fs::perms::owner_exec, fs::perm_options::add);
    const RunResult moved = Shell("moved/vexaview --list-params");
    EXPECT_EQ(moved.code, 1);
    EXPECT_NE(moved.err.find("vexaview: error: no plug-in: VexaGlass.so is not beside vexaview (in " +
                             (dir_ / "moved").string() + "); put the plug-in beside the tool or pass --plugin FILE"),
              std::string::npos)
        << moved.err;
    fs::copy_file(VEXA_PLUGIN_PATH, dir_ / "moved/VexaGlass.so");
    EXPECT_EQ(Shell("moved/vexaview --list-params").code, 0) << "found beside it";
}

}  // namespace
