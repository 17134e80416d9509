// The vexahost command-line tool, run as a separate process the way a user runs it: its command line and
// every error path (exit code and message), renders checked pixel by pixel, the loop clocks, video round
// trips through ffmpeg, the contact sheet and the parameter table it lists.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "ffgl/FFGLTypes.h"
#include "host/lib/HostProfile.h"
#include "host/lib/PluginHost.h"
#include "tests/tool_process.h"

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image.h>
#include <stb/stb_image_write.h>

namespace {

namespace fs = std::filesystem;
using vexa::test::ReadFile;
using vexa::test::RunResult;

// An 8-bit RGBA picture as files store it: rows top first, straight alpha.
struct Picture {
    int width = 0, height = 0;
    std::vector<unsigned char> rgba;

    const unsigned char* At(int x, int y) const { return &rgba[(size_t(y) * size_t(width) + size_t(x)) * 4]; }
};

Picture LoadPng(const fs::path& path)
{
    Picture p;
    int channels = 0;
    unsigned char* data = stbi_load(path.string().c_str(), &p.width, &p.height, &channels, 4);
    if (data) {
        p.rgba.assign(data, data + size_t(p.width) * size_t(p.height) * 4);
        stbi_image_free(data);
    }
    return p;
}

Picture MakePicture(int w, int h, const std::function<std::array<int, 4>(int x, int y)>& f)
{
    Picture p;
    p.width = w;
    p.height = h;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            for (int v : f(x, y)) p.rgba.push_back((unsigned char)v);
        }
    }
    return p;
}

void SavePng(const fs::path& path, const Picture& p)
{
    ASSERT_TRUE(stbi_write_png(path.string().c_str(), p.width, p.height, 4, p.rgba.data(), p.width * 4));
}

// A colourful opaque card, different in every row and column so a flip or a shift shows.
std::array<int, 4> Card(int x, int y)
{
    return {(x * 37 + 20) % 256, (y * 53 + 40) % 256, ((x + y) * 23) % 256, 255};
}

// Each test gets its own folder; the tool runs inside it.
class Vexahost : public ::testing::Test {
protected:
    void SetUp() override
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "_" + info->name();
        for (char& c : name)
            if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
        dir_ = fs::temp_directory_path() / ("vexahost_" + name + "_" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override
    {
        if (!HasFailure()) fs::remove_all(dir_);
    }

    // Runs the tool with `args` (shell words) in the test folder; `env` goes before it ("NAME=value ...").
    RunResult Run(const std::string& args, const std::string& env = "") const
    {
        return vexa::test::RunInFolder(dir_, (env.empty() ? "" : "env " + env + " ") + "'" VEXAHOST_PATH "' " + args);
    }

    // Number of files in a folder of the test folder.
    int CountFiles(const std::string& folder) const
    {
        int n = 0;
        for (const auto& entry : fs::directory_iterator(dir_ / folder)) n += entry.is_regular_file();
        return n;
    }

    fs::path dir_;
};

// ---------------------------------------------------------------- the command line

struct UsageCase {
    const char* args;
    const char* expected;  // part of the message on standard error
};

// Every bad command line exits 2 with a message that says what is wrong and, for parameters, what is valid.
TEST_F(Vexahost, BadCommandLinesExitTwoWithAMessage)
{
    const UsageCase cases[] = {
        {"--bogus", "--bogus"},
        {"--size 64", "not WxH"},
        {"--size 0x36", "not WxH"},
        {"--size 64x", "not WxH"},
        {"--fps 0", "--fps"},
        {"--frames 0", "--frames"},
        {"--frames 2 --duration 1", "excludes"},
        {"--bpm -5", "--bpm"},
        {"--demo moon", "--demo"},
        {"--input a.png --demo card", "excludes"},
        {"--pot --texture-size 128x64", "excludes"},
        {"--size 64x36 --texture-size 32x64", "smaller than the picture 64x36"},
        {"--video out.avi", "use .mp4, .mov, .m4v, .webm or .gif"},
        {"--sheet sheet.jpg", "must be a .png file"},
        {"--png 'frames/%s.png'", "only %d or %0Nd"},
        {"--png 'frames/a_%d_%d.png'", "exactly one %d"},
        {"--png 'frames/a_%d.jpg'", "must name .png files"},
        {"--background purple", "valid: checker, black, white, grey, red, green, blue or #rrggbb"},
        {"--set Nope=1", "unknown parameter 'Nope'; the plug-in's parameters are: Mode, Loop_Time, Progress"},
        {"--set Loop_Time=25", "Loop_Time: 25 is out of range; valid: 0.5 to 20"},
        {"--set Loop_Time=0.4", "Loop_Time: 0.4 is out of range; valid: 0.5 to 20"},
        {"--set Hold=-0.1", "Hold: -0.1 is out of range; valid: 0 to 0.9"},
        {"--set Loop_Time=fast", "Loop_Time: 'fast' is not a number; valid: 0.5 to 20"},
        {"--set Loop_Time", "--set needs Name=Value"},
        {"--set Mode=Automatic",
         "Mode: 'Automatic' is not one of its options; valid: \"Auto Loop\" (0), \"Manual\" (1), \"Beat (bars)\" (2)"},
        {"--set Mode=3", "Mode: '3' is not one of its options"},
        {"--set Mode=1.5", "Mode: '1.5' is not one of its options"},
        {"--set 'Content=Glass'", "\"Source + Glass\" (1), \"Glass Only\" (2)"},
        {"--host-profile moon",
         "unknown host profile 'moon'; valid: plain, scan, mixer, milliseconds, context-per-instance or list"},
        {"--host-profile ''", "unknown host profile ''"},
    };
    for (const UsageCase& c : cases) {
        const RunResult r = Run(c.args);
        EXPECT_EQ(r.code, 2) << c.args << "\n" << r.err;
        EXPECT_NE(r.err.find(c.expected), std::string::npos) << c.args << "\nstderr: " << r.err;
        EXPECT_EQ(r.err.rfind("vexahost: error: ", 0), 0u) << c.args << "\nstderr: " << r.err;
        EXPECT_TRUE(r.out.empty()) << c.args << "\nstdout: " << r.out;
    }
}

struct FailureCase {
    std::string env;
    std::string args;
    std::string expected;
};

// Missing or unreadable files, a missing ffmpeg, a bad plug-in file and every plug-in step that can fail
// exit 1 with a message, never a crash.
TEST_F(Vexahost, RuntimeFailuresExitOneWithAMessage)
{
    std::ofstream(dir_ / "text.png") << "not a picture\n";
    std::ofstream(dir_ / "text.mp4") << "not a video\n";
    std::ofstream(dir_ / "text.so") << "not a library\n";
    std::ofstream(dir_ / "blocker") << "a file where a folder should be\n";
    const std::string fake = "--plugin '" VEXAHOST_FAILING_PLUGIN "' --size 64x36 --frames 2";
    const std::string frames = " --size 64x36 --frames 1";
    const FailureCase cases[] = {
        {"", "-i missing.png", "cannot open image 'missing.png': No such file or directory"},
        {"", "-i text.png", "cannot read image 'text.png'"},
        {"", "-i missing.mp4", "cannot open video 'missing.mp4': No such file or directory"},
        {"", "-i text.mp4", "cannot read video 'text.mp4': ffprobe finds no video stream in it"},
        {"", "--plugin missing.so", "cannot load the plug-in"},
        {"", "--plugin text.so", "cannot load the plug-in"},
        {"PATH=/nonexistent", "--video out.mp4" + frames, "'ffmpeg' was not found on PATH"},
        {"PATH=/nonexistent", "-i text.mp4", "'ffprobe' was not found on PATH"},
        {"", "--png blocker/f_%d.png" + frames, "cannot make the folder 'blocker'"},
        {"", "--sheet blocker/sheet.png" + frames, "cannot make the folder 'blocker'"},
        {"VEXAHOST_FAKE_FAIL=instantiate", fake, "the plug-in 'Failing Fake' failed to instantiate at 64x36"},
        {"VEXAHOST_FAKE_FAIL=process", fake, "the plug-in 'Failing Fake' failed to process the frame"},
        {"VEXAHOST_FAKE_FAIL=initialise", fake, "the plug-in 'Failing Fake' failed to initialise"},
        {"VEXAHOST_FAKE_FAIL=api1", fake, "is an FFGL 1.x plug-in; vexahost hosts FFGL 2.x"},
        {"VEXAHOST_FAKE_FAIL=source", fake, "'Failing Fake' is not an effect plug-in"},
    };
    for (const FailureCase& c : cases) {
        const RunResult r = Run(c.args, c.env);
        EXPECT_EQ(r.code, 1) << c.env << " " << c.args << "\n" << r.err;
        EXPECT_NE(r.err.find(c.expected), std::string::npos) << c.args << "\nstderr: " << r.err;
        EXPECT_NE(r.err.find("vexahost: error: "), std::string::npos) << c.args << "\nstderr: " << r.err;
    }
    // The stand-in plug-in passes when nothing fails: the failures above are its chosen steps, not the set-up.
    EXPECT_EQ(Run(fake + " --set Amount=0.7").code, 0);
}

TEST_F(Vexahost, HelpVersionAndInfo)
{
    const RunResult help = Run("--help");
    EXPECT_EQ(help.code, 0);
    for (const char* option : {"--input", "--size", "--pot", "--texture-size", "--fps", "--frames", "--duration",
                               "--start", "--bpm", "--set", "--list-params", "--info", "--png", "--video", "--sheet",
                               "--background", "--progress", "--plugin", "--host-profile"}) {
        EXPECT_NE(help.out.find(option), std::string::npos) << option;
    }
    EXPECT_EQ(Run("--version").code, 0);

    const RunResult profiles = Run("--host-profile list");
    EXPECT_EQ(profiles.code, 0) << profiles.err;
    for (const vexa::host::HostProfile& p : vexa::host::HostProfiles()) {
        EXPECT_NE(profiles.out.find(p.name + " "), std::string::npos) << p.name << "\n" << profiles.out;
        EXPECT_NE(profiles.out.find(p.about), std::string::npos) << p.name << "\n" << profiles.out;
    }

    const RunResult info = Run("--info");
    EXPECT_EQ(info.code, 0) << info.err;
    for (const char* line : {"name:          Vexa Glass", "identifier:    KSTV", "type:          effect",
                             "FFGL API:      2.", "inputs:        1 to 1", "set time:      yes", "parameters:    29"}) {
        EXPECT_NE(info.out.find(line), std::string::npos) << line << "\n" << info.out;
    }
}

// ---------------------------------------------------------------- the parameter table

std::vector<std::vector<std::string>> ParseTsv(const std::string& text)
{
    std::vector<std::vector<std::string>> rows;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        std::vector<std::string> cells;
        size_t start = 0;
        for (size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1)
            cells.push_back(line.substr(start, tab - start));
        cells.push_back(line.substr(start));
        rows.push_back(cells);
    }
    return rows;
}

std::string Num(float v)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.6g", double(v));
    return text;
}

// What --list-params prints is what the plug-in answers a host, parameter by parameter.
TEST_F(Vexahost, ListParamsAgreesWithThePluginTable)
{
    const RunResult r = Run("--list-params --list-format tsv");
    ASSERT_EQ(r.code, 0) << r.err;
    const auto rows = ParseTsv(r.out);
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows[0], (std::vector<std::string>{"index", "name", "display_name", "type", "min", "max", "default",
                                                 "value", "options"}));

    vexa::host::PluginLibrary library;
    std::string error;
    ASSERT_TRUE(library.Load(VEXA_PLUGIN_PATH, &error)) << error;
    const uint32_t count = library.NumParameters();
    ASSERT_EQ(count, 29u);
    ASSERT_EQ(rows.size(), count + 1);
    for (uint32_t i = 0; i < count; ++i) {
        const auto& row = rows[i + 1];
        ASSERT_EQ(row.size(), 9u) << i;
        const std::string name = library.ParameterName(i).value_or("?");
        std::string display = name;
        for (char& c : display) c = c == '_' ? ' ' : c;
        EXPECT_EQ(row[0], std::to_string(i));
        EXPECT_EQ(row[1], name);
        EXPECT_EQ(row[2], display) << name;
        EXPECT_EQ(row[6], Num(library.ParameterDefault(i))) << name;
        EXPECT_EQ(row[7], row[6]) << name << ": no --set, so the value is the default";
        if (library.ParameterType(i) == ffgl::FF_TYPE_OPTION) {
            EXPECT_EQ(row[3], "option") << name;
            std::string labels;
            for (uint32_t e = 0; e < library.NumElements(i); ++e)
                labels += (e ? "|" : "") + library.ElementName(i, e).value_or("?");
            EXPECT_EQ(row[8], labels) << name;
            EXPECT_EQ(row[5], std::to_string(library.NumElements(i) - 1)) << name;
        } else {
            EXPECT_EQ(row[3], "range") << name;
            const auto range = library.GetRange(i);
            ASSERT_TRUE(range) << name;
            EXPECT_EQ(row[4], Num(range->min)) << name;
            EXPECT_EQ(row[5], Num(range->max)) << name;
            EXPECT_EQ(row[8], "") << name;
        }
    }
    library.Deinitialise();

    // The Glass table itself, at a few rows that matter to users.
    EXPECT_EQ(rows[1][8], "Auto Loop|Manual|Beat (bars)");
    EXPECT_EQ((std::vector<std::string>{rows[2][1], rows[2][4], rows[2][5], rows[2][6]}),
              (std::vector<std::string>{"Loop_Time", "0.5", "20", "4"}));
    EXPECT_EQ(rows[5][6], "1");  // Content: "Source + Glass"
    EXPECT_EQ(rows[10][2], "Crack Spread");

    const RunResult text = Run("--list-params");
    ASSERT_EQ(text.code, 0) << text.err;
    EXPECT_NE(text.out.find("Loop_Time     Loop Time     range   0.5..20"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("0: Auto Loop, 1: Manual, 2: Beat (bars)"), std::string::npos) << text.out;
}

struct SetCase {
    const char* set;
    int index;
    const char* value;  // as the plug-in reports it back (code 9)
};

// Names in any case, with blanks for underscores, option labels in any case or by position, numbers
// inside the range: each reaches the plug-in as the value a host sends.
TEST_F(Vexahost, SetValuesReachThePlugin)
{
    const SetCase cases[] = {
        {"Mode=manual", 0, "1"},          {"'Content=Glass Only'", 4, "2"}, {"loop_time=3", 1, "3"},
        {"'Crack Spread=1.5'", 9, "1.5"}, {"Render_Scale=2", 28, "2"},      {"'Mode=Beat (bars)'", 0, "2"},
        {"Hold=0.9", 3, "0.9"},           {"Loop_Time=0.5", 1, "0.5"},      {"'Material = sand dust'", 22, "10"},
    };
    for (const SetCase& c : cases) {
        const RunResult r = Run(std::string("--list-params --list-format tsv --set ") + c.set);
        ASSERT_EQ(r.code, 0) << c.set << "\n" << r.err;
        const auto rows = ParseTsv(r.out);
        ASSERT_GT(rows.size(), size_t(c.index + 1));
        EXPECT_EQ(rows[size_t(c.index) + 1][7], c.value) << c.set;
    }
    // Later settings of the same parameter win, as a host's last value does.
    const auto rows = ParseTsv(Run("--list-params --list-format tsv --set Loop_Time=3 --set Loop_Time=7").out);
    ASSERT_GT(rows.size(), 2u);
    EXPECT_EQ(rows[2][7], "7");
}

// ---------------------------------------------------------------- rendering

// The same render under every host profile gives the plain profile's frames, pixel for pixel, from the first
// frame on: set-time in milliseconds, a padded input, a catalogue scan without a context, a mixer's extra calls,
// every value every frame and beat info from a second thread, and a neighbour instance in a context of its own
// change nothing the plug-in draws. A short Beat (bars) loop from the middle of a bar, so the frames depend on the
// frame steps and on the beat info of every frame.
TEST_F(Vexahost, EveryHostProfileRendersThePlainFrames)
{
    const int kFrames = 8;
    const std::string render =
        " --size 160x90 --frames 8 --set 'Mode=Beat (bars)' --set Loop_Time=0.5 --start 1.3 -q --png ";
    const auto frame = [&](const std::string& profile, int f) {
        char name[32];
        std::snprintf(name, sizeof name, "/f%03d.png", f);
        return LoadPng(dir_ / (profile + name));
    };
    for (const vexa::host::HostProfile& p : vexa::host::HostProfiles()) {
        const RunResult r = Run("--host-profile " + p.name + render + p.name + "/f%03d.png");
        ASSERT_EQ(r.code, 0) << p.name << "\n" << r.err;
        ASSERT_EQ(CountFiles(p.name), kFrames) << p.name;
    }
    EXPECT_NE(frame("plain", 0).rgba, frame("plain", kFrames - 1).rgba) << "the render must change over its frames";
    for (const vexa::host::HostProfile& p : vexa::host::HostProfiles()) {
        for (int f = 0; f < kFrames && p.name != "plain"; ++f) {
            const Picture plain = frame("plain", f), other = frame(p.name, f);
            ASSERT_EQ(other.width, 160) << p.name << " frame " << f;
            ASSERT_EQ(other.height, 90) << p.name << " frame " << f;
            int differing = 0, firstX = -1, firstY = -1;
            for (int y = 0; y < 90; ++y) {
                for (int x = 0; x < 160; ++x) {
                    if (std::memcmp(plain.At(x, y), other.At(x, y), 4) == 0) continue;
                    if (differing++ == 0) {
                        firstX = x;
                        firstY = y;
                    }
                }
            }
            EXPECT_EQ(differing, 0) << p.name << " frame " << f << ": pixels unlike the plain profile's, the first at ("
                                    << firstX << ", " << firstY << ")";
        }
    }
}

struct TextureCase {
    const char* args;
};

// Manual progress 0 with Hold 0.9 leaves every shard whole and uncracked: the output PNG is the input
// picture, straight alpha and orientation included, whatever texture the host puts it in.
TEST_F(Vexahost, ManualProgressZeroReproducesTheInput)
{
    // Opaque card, with a transparent block near the top-left and a half-transparent block lower down.
    const Picture input = MakePicture(64, 36, [](int x, int y) {
        std::array<int, 4> c = Card(x, y);
        if (x >= 4 && x < 20 && y >= 3 && y < 12) c[3] = 0;
        if (x >= 40 && x < 56 && y >= 22 && y < 32) c[3] = 128;
        return c;
    });
    SavePng(dir_ / "in.png", input);
    const TextureCase cases[] = {{""}, {"--pot"}, {"--texture-size 100x50"}};
    for (const TextureCase& c : cases) {
        fs::remove_all(dir_ / "out");
        const RunResult r = Run(std::string("-i in.png --frames 2 --png 'out/f_%02d.png' --set Mode=Manual --set "
                                            "Progress=0 --set Hold=0.9 ") +
                                c.args);
        ASSERT_EQ(r.code, 0) << c.args << "\n" << r.err;
        ASSERT_EQ(CountFiles("out"), 2) << c.args;
        for (int f = 0; f < 2; ++f) {
            char name[32];
            std::snprintf(name, sizeof name, "out/f_%02d.png", f);
            const Picture out = LoadPng(dir_ / name);
            ASSERT_EQ(out.width, 64) << name;
            ASSERT_EQ(out.height, 36) << name;
            int bad = 0;
            for (int y = 0; y < 36; ++y) {
                for (int x = 0; x < 64; ++x) {
                    const unsigned char *o = out.At(x, y), *i = input.At(x, y);
                    const int alpha = i[3];
                    if (std::abs(o[3] - alpha) > 2) ++bad;
                    if (alpha == 0) continue;  // no colour to compare
                    // Premultiplied on the way in, straight again on the way out: rounding grows as 255 / alpha.
                    const int tolerance = alpha == 255 ? 2 : 5;
                    for (int k = 0; k < 3; ++k) bad += std::abs(o[k] - i[k]) > tolerance;
                }
            }
            EXPECT_EQ(bad, 0) << c.args << " " << name;
        }
    }
}

struct ClockCase {
    const char* clocked;  // the mode under test, with its time and beat
    const char* manual;   // the Manual setting the shader must then compute the same frame from
};

// The loop clocks follow the render timeline: Auto Loop at host time t shows progress t / Loop_Time, and
// Beat (bars) shows the bar phase of t at the given tempo (a 4/4 bar lasts 240 / bpm seconds; the shader
// uses 2 Loop_Time seconds of flight per loop in that mode).
TEST_F(Vexahost, LoopClocksFollowTheRenderTimeline)
{
    SavePng(dir_ / "card.png", MakePicture(64, 36, Card));
    const ClockCase cases[] = {
        {"--set Loop_Time=4 --start 3", "--set Progress=0.75 --set Loop_Time=4"},
        {"--set Loop_Time=2 --start 7.5 --fps 10", "--set Progress=0.75 --set Loop_Time=2"},
        {"--set 'Mode=Beat (bars)' --set Loop_Time=1 --bpm 120 --start 1.5", "--set Progress=0.75 --set Loop_Time=2"},
        {"--set 'Mode=Beat (bars)' --set Loop_Time=1 --bpm 60 --start 1.5", "--set Progress=0.375 --set Loop_Time=2"},
        // The beat clock counts bars from the first frame the plug-in sees: only the phase (0.5) of the
        // first frame counts, not the 1.5 bars since host time 0.
        {"--set 'Mode=Beat (bars)' --set Loop_Time=2 --bpm 90 --start 4", "--set Progress=0.25 --set Loop_Time=4"},
    };
    const std::string common = "-i card.png --frames 1 --set Hold=0 --set Explode=2 ";
    for (const ClockCase& c : cases) {
        ASSERT_EQ(Run(common + c.clocked + " --png clocked/f%d.png").code, 0) << c.clocked;
        ASSERT_EQ(Run(common + "--set Mode=Manual " + c.manual + " --png manual/f%d.png").code, 0) << c.manual;
        const Picture clocked = LoadPng(dir_ / "clocked/f0.png"), manual = LoadPng(dir_ / "manual/f0.png");
        ASSERT_EQ(clocked.rgba.size(), manual.rgba.size());
        int different = 0, moved = 0;
        const Picture card = MakePicture(64, 36, Card);
        for (size_t i = 0; i < clocked.rgba.size(); ++i) {
            different += std::abs(clocked.rgba[i] - manual.rgba[i]) > 1;
            moved += std::abs(clocked.rgba[i] - card.rgba[i]) > 8;
        }
        EXPECT_EQ(different, 0) << c.clocked;
        EXPECT_GT(moved, 64 * 36 / 4) << c.clocked << ": the frame should be well into the shatter";
    }
}

// Pixels where any channel of two same-sized pictures differs by more than `tolerance`.
int DifferentPixels(const Picture& a, const Picture& b, int tolerance)
{
    int n = 0;
    for (size_t i = 0; i < a.rgba.size(); i += 4) {
        bool differs = false;
        for (size_t k = 0; k < 4; ++k) differs = differs || std::abs(a.rgba[i + k] - b.rgba[i + k]) > tolerance;
        n += differs;
    }
    return n;
}

// The debris demo is the walking figure keyed as a person with Material "Solid": pieces break off where it
// moves, so its frames differ from the same render with Material "None", which in turn is exactly the
// figure demo keyed as a person (the demo's settings go first, a --set overrides them).
TEST_F(Vexahost, DebrisDemoBreaksPiecesOffTheFigure)
{
    const std::string common = "--size 64x36 --frames 8 ";
    const RunResult on = Run(common + "--demo debris --png on");
    ASSERT_EQ(on.code, 0) << on.err;
    ASSERT_EQ(CountFiles("on"), 8);
    ASSERT_EQ(Run(common + "--demo debris --set Material=None --png off").code, 0);
    ASSERT_EQ(Run(common + "--demo figure --set Scope=Person --png person").code, 0);
    auto frame = [&](const char* folder, int f) {
        char name[64];
        std::snprintf(name, sizeof name, "%s/frame_%05d.png", folder, f);
        return LoadPng(dir_ / name);
    };
    for (int f : {0, 7}) {
        ASSERT_EQ(frame("on", f).rgba.size(), size_t(64 * 36 * 4)) << f;
        ASSERT_EQ(frame("off", f).rgba.size(), frame("on", f).rgba.size()) << f;
        ASSERT_EQ(frame("person", f).rgba.size(), frame("on", f).rgba.size()) << f;
        EXPECT_EQ(DifferentPixels(frame("off", f), frame("person", f), 1), 0) << f;
    }
    // The first frame has no body velocity yet, so nothing spawns and the debris composite shows the
    // effect output unchanged; a few frames on, pieces are flying.
    EXPECT_EQ(DifferentPixels(frame("on", 0), frame("off", 0), 2), 0);
    EXPECT_GT(DifferentPixels(frame("on", 7), frame("off", 7), 8), 10);
}

// ---------------------------------------------------------------- video through ffmpeg

int ProbeInt(const fs::path& file, const std::string& entry)
{
    const std::string command = "ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=" + entry +
                                " -of csv=p=0 '" + file.string() + "'";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return -1;
    char text[64] = {};
    const bool got = fgets(text, sizeof text, pipe) != nullptr;
    pclose(pipe);
    return got ? std::atoi(text) : -1;
}

std::string ProbeText(const fs::path& file, const std::string& entries)
{
    const std::string command =
        "ffprobe -v error -select_streams v:0 -show_entries " + entries + " -of default=nw=1 '" + file.string() + "'";
    FILE* pipe = popen(command.c_str(), "r");
    std::string out;
    if (!pipe) return out;
    char text[256];
    while (fgets(text, sizeof text, pipe)) out += text;
    pclose(pipe);
    return out;
}

// The first frame of a video as RGB bytes, rows top first, decoded by ffmpeg.
std::vector<unsigned char> FirstFrameRgb(const fs::path& file, int w, int h)
{
    const std::string command =
        "ffmpeg -v error -i '" + file.string() + "' -frames:v 1 -f rawvideo -pix_fmt rgb24 - 2>/dev/null";
    std::vector<unsigned char> rgb(size_t(w) * size_t(h) * 3);
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return {};
    const size_t got = fread(rgb.data(), 1, rgb.size(), pipe);
    pclose(pipe);
    if (got != rgb.size()) return {};
    return rgb;
}

// MP4 out, then the same file in again: frame count and size survive, a clip plays once by default and
// loops when more frames are asked for.
TEST_F(Vexahost, VideoRoundTripThroughFfmpeg)
{
    const RunResult made = Run("--size 64x36 --frames 5 --fps 24 --video demo.mp4");
    ASSERT_EQ(made.code, 0) << made.err;
    EXPECT_EQ(ProbeInt(dir_ / "demo.mp4", "nb_read_frames"), 5);
    EXPECT_EQ(ProbeInt(dir_ / "demo.mp4", "width"), 64);
    EXPECT_EQ(ProbeInt(dir_ / "demo.mp4", "height"), 36);

    const RunResult once = Run("-i demo.mp4 --png once --set Mode=Manual --set Hold=0.9");
    ASSERT_EQ(once.code, 0) << once.err;
    EXPECT_EQ(CountFiles("once"), 5);
    const Picture first = LoadPng(dir_ / "once/frame_00000.png");
    EXPECT_EQ(first.width, 64);
    EXPECT_EQ(first.height, 36);

    const RunResult looped = Run("-i demo.mp4 --png looped --frames 7");
    ASSERT_EQ(looped.code, 0) << looped.err;
    EXPECT_EQ(CountFiles("looped"), 7);

    // Every container the tool writes holds the frames it was given, at the size asked for.
    struct Format {
        const char* file;
        const char* codec;
    };
    for (const Format& f : {Format{"f.mp4", "h264"}, Format{"f.webm", "vp9"}, Format{"f.gif", "gif"}}) {
        const RunResult r = Run(std::string("--size 48x30 --frames 3 --video ") + f.file);
        ASSERT_EQ(r.code, 0) << f.file << "\n" << r.err;
        EXPECT_EQ(ProbeInt(dir_ / f.file, "nb_read_frames"), 3) << f.file;
        EXPECT_NE(ProbeText(dir_ / f.file, "stream=codec_name,width,height")
                      .find(std::string("codec_name=") + f.codec + "\nwidth=48\nheight=30"),
                  std::string::npos)
            << f.file;
    }

    // Scaled on the way in, and re-encoded at another size and rate.
    const RunResult scaled = Run("-i demo.mp4 --size 32x18 --fps 12 --duration 0.25 --video small.mp4");
    ASSERT_EQ(scaled.code, 0) << scaled.err;
    EXPECT_EQ(ProbeInt(dir_ / "small.mp4", "nb_read_frames"), 3);
    EXPECT_EQ(ProbeInt(dir_ / "small.mp4", "width"), 32);
}

// Transparent output keeps its alpha in WebM and is laid over the chosen colour in MP4.
TEST_F(Vexahost, TransparencyInVideoFormats)
{
    SavePng(dir_ / "clear.png", MakePicture(64, 36, [](int x, int y) {
                return std::array<int, 4>{200, 100, 50, x >= 24 && x < 40 && y >= 10 && y < 26 ? 255 : 0};
            }));
    const std::string still = "-i clear.png --frames 2 --set Mode=Manual --set Hold=0.9 ";
    ASSERT_EQ(Run(still + "--video over-red.mp4 --background red").code, 0);
    const std::vector<unsigned char> rgb = FirstFrameRgb(dir_ / "over-red.mp4", 64, 36);
    ASSERT_FALSE(rgb.empty());
    const unsigned char* corner = &rgb[(2 * 64 + 2) * 3];
    EXPECT_GT(corner[0], 200);  // red where the picture is clear, give or take the video's colour coding
    EXPECT_LT(corner[1], 60);
    EXPECT_LT(corner[2], 60);
    const unsigned char* middle = &rgb[(18 * 64 + 32) * 3];
    EXPECT_NEAR(middle[0], 200, 16);  // the opaque picture itself
    EXPECT_NEAR(middle[1], 100, 16);

    ASSERT_EQ(Run(still + "--video alpha.webm").code, 0);
    EXPECT_NE(ProbeText(dir_ / "alpha.webm", "stream_tags=alpha_mode").find("alpha_mode=1"), std::string::npos);
    ASSERT_EQ(Run("-i alpha.webm --frames 1 --png back --set Mode=Manual --set Hold=0.9").code, 0);
    const Picture back = LoadPng(dir_ / "back/frame_00000.png");
    ASSERT_EQ(back.width, 64);
    EXPECT_LT(back.At(2, 2)[3], 10);
    EXPECT_GT(back.At(32, 18)[3], 245);
}

// ---------------------------------------------------------------- contact sheet

struct SheetCase {
    const char* background;
    std::array<int, 3> dark, light;  // expected at a pixel of a dark and of a light checker square
};

// The sheet's size follows its layout rule; every cell shows its frame over the background, with a label.
TEST_F(Vexahost, ContactSheetLayoutCellsAndLabels)
{
    // Left half a solid opaque colour, right half clear.
    SavePng(dir_ / "half.png", MakePicture(64, 36, [](int x, int) {
                return x < 32 ? std::array<int, 4>{40, 160, 220, 255} : std::array<int, 4>{0, 0, 0, 0};
            }));
    const SheetCase cases[] = {
        {"checker", {102, 102, 102}, {153, 153, 153}},
        {"'#00ff00'", {0, 255, 0}, {0, 255, 0}},
        {"white", {255, 255, 255}, {255, 255, 255}},
    };
    for (const SheetCase& c : cases) {
        const RunResult r = Run(std::string("-i half.png --frames 4 --set Mode=Manual --set Hold=0.9 --sheet s.png "
                                            "--sheet-cells 4 --sheet-columns 2 --sheet-width 64 --background ") +
                                c.background);
        ASSERT_EQ(r.code, 0) << r.err;
        const Picture sheet = LoadPng(dir_ / "s.png");
        // Scale 1 (cells under 240 wide): gap 4, label 11, title 11; cells 64 x 36; 2 columns, 2 rows.
        ASSERT_EQ(sheet.width, 2 * 64 + 3 * 4);
        ASSERT_EQ(sheet.height, 11 + 2 * (36 + 11) + 3 * 4);
        for (int cell = 0; cell < 4; ++cell) {
            const int left = 4 + (cell % 2) * (64 + 4), top = 11 + 4 + (cell / 2) * (36 + 11 + 4);
            const unsigned char* colour = sheet.At(left + 16, top + 18);
            EXPECT_NEAR(colour[0], 40, 2);
            EXPECT_NEAR(colour[1], 160, 2);
            EXPECT_NEAR(colour[2], 220, 2);
            // Checker squares are max(4, 36 / 12) = 4 pixels from the cell's top-left corner.
            const unsigned char* dark = sheet.At(left + 33, top + 1);
            const unsigned char* light = sheet.At(left + 37, top + 1);
            for (int k = 0; k < 3; ++k) {
                EXPECT_NEAR(dark[k], c.dark[size_t(k)], 1) << c.background;
                EXPECT_NEAR(light[k], c.light[size_t(k)], 1) << c.background;
            }
            int lit = 0;
            for (int y = top + 36; y < top + 36 + 11; ++y)
                for (int x = left; x < left + 64; ++x) lit += sheet.At(x, y)[0] > 200;
            EXPECT_GT(lit, 20) << "label under cell " << cell;
            EXPECT_EQ(sheet.At(left - 2, top + 18)[0], 28);  // the sheet between cells
        }
    }
}

// ---------------------------------------------------------------- reporting

TEST_F(Vexahost, SummaryLineAndProgressBar)
{
    const RunResult plain = Run("--size 64x36 --frames 2 --sheet s.png");
    ASSERT_EQ(plain.code, 0) << plain.err;
    EXPECT_EQ(plain.out.rfind("rendered 2 frames 64x36 in ", 0), 0u) << plain.out;
    EXPECT_NE(plain.out.find(" ms/frame in the plug-in"), std::string::npos) << plain.out;
    EXPECT_EQ(plain.err.find('\r'), std::string::npos) << "no progress bar when stderr is not a terminal";

    const RunResult bar = Run("--size 64x36 --frames 2 --sheet s.png --progress on");
    ASSERT_EQ(bar.code, 0) << bar.err;
    EXPECT_NE(bar.err.find("\r[##############################] 2/2 100%"), std::string::npos) << bar.err;

    const RunResult quiet = Run("--size 64x36 --frames 2 --sheet s.png --quiet --progress on");
    ASSERT_EQ(quiet.code, 0) << quiet.err;
    EXPECT_TRUE(quiet.out.empty()) << quiet.out;
    EXPECT_TRUE(quiet.err.empty()) << quiet.err;
}

}  // namespace
