// vexaview, the window host: its pieces that need no window (presets, the command file, tap tempo, the file
// watch), and the tool itself run in scripted mode inside a private Xvfb server, as a user would run it: its
// snapshot against vexahost's offline render of the same input, time and values, the host GL state around the
// plug-in's frames, resize and reload, and the messages for what cannot be done.

#include <fcntl.h>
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

// ---------------------------------------------------------------- pieces without a window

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

// A rebuilt file counts once it has stopped changing, and once only.
TEST(VexaviewFileWatch, ReportsASettledChangeOnce)
{
    const fs::path file = fs::temp_directory_path() / ("vexaview_watch_" + std::to_string(::getpid()));
    WriteFile(file, "one");
    vexa::view::FileWatch watch;
    watch.Watch(file.string());
    EXPECT_FALSE(watch.Check());
    WriteFile(file, "one two");  // a new size
    EXPECT_FALSE(watch.Check()) << "still being written, as far as the watch can tell";
    EXPECT_TRUE(watch.Check());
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

    // Runs vexaview on `script` with `args`; `env` goes before it ("NAME=value ...").
    RunResult View(const std::string& script, const std::string& args = "", const std::string& env = "") const
    {
        WriteFile(dir_ / "script.txt", script);
        const std::string display = env.find("-u DISPLAY") == std::string::npos ? "DISPLAY=" + display_ : "";
        return Shell("env " + env + " " + display + " '" VEXAVIEW_PATH "' --size " + kSize + " --script script.txt " +
                     args);
    }

    RunResult Shell(const std::string& command) const { return vexa::test::RunInFolder(dir_, command); }

    Image Load(const std::string& name) const
    {
        Image image;
        std::string error;
        EXPECT_TRUE(vexa::tool::LoadImageFile((dir_ / name).string(), &image, &error)) << error;
        return image;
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
    };
    const Case cases[] = {
        {"demo card, Auto Loop on host time", "", "", "", 5},
        {"values set in the script", "",
         "set Content=Glass Only\nset Shard_Size=0.3\nset Mode=Manual\nset Progress=0.6\n",
         "--set 'Content=Glass Only' --set Shard_Size=0.3 --set Mode=Manual --set Progress=0.6", 3},
        {"--set and the moving figure, history kept", "--demo figure --set Scope=Person --set Motion_Mode=Motion", "",
         "--demo figure --set Scope=Person --set Motion_Mode=Motion", 8},
        {"a picture dropped onto the window", "", "drop picture.png\n", "-i picture.png", 3},
        {"a video, frame by frame", "-i clip.mp4", "set Explode=2\n", "-i clip.mp4 --set Explode=2", 6},
        {"Beat (bars) at another tempo", "", "bpm 150\nset Mode=Beat (bars)\nset Loop_Time=0.5\n",
         "--bpm 150 --set 'Mode=Beat (bars)' --set Loop_Time=0.5", 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const RunResult view =
            View(std::string(c.script) + "frames " + std::to_string(c.frames) + "\nsnapshot view.png\n", c.viewStart);
        ASSERT_EQ(view.code, 0) << view.err;
        EXPECT_EQ(MaxDifference(Load("view.png"), Reference(c.hostArgs, c.frames)), 0);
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
    EXPECT_NE(r.err.find("plug-in loaded again (asked for), values kept"), std::string::npos) << r.err;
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
    const RunResult probe = Shell(
        "ffprobe -v error -count_frames -select_streams v:0 -show_entries "
        "stream=nb_read_frames,width -of csv=p=0 clip.mp4");
    EXPECT_EQ(probe.out, "128,4\n") << probe.err;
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

}  // namespace
