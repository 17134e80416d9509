// The performance log: when it switches on, where its lines go, what they say, and its GL queries.
// The clock is driven through platform::SetMonotonicOverride, so five-second windows take no time; HOME and
// the XDG folders point into a fresh temporary folder, whose two candidates are
//   <root>/docs/VexaFX/          (XDG_DOCUMENTS_DIR)
//   <root>/home/Documents/VexaFX/ ($HOME/Documents)
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "ffgl/GL.h"
#include "fx/diag/PerfLog.h"
#include "host/lib/HeadlessGl.h"
#include "platform/Platform.h"
#include "tests/environment_guard.h"

namespace {

namespace fs = std::filesystem;

// The stamp is the local time of writing; the rest of each line is checked exactly.
const std::regex kStamp(R"(^\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2})");
constexpr size_t kStampLength = 19;

std::vector<std::string> ReadLines(const fs::path& file)
{
    std::vector<std::string> lines;
    std::ifstream in(file, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) lines.push_back(line + "\n");
    return lines;
}

class PerfLogTest : public testing::Test {
protected:
    void SetUp() override
    {
        std::random_device random;
        root_ = fs::temp_directory_path() / ("vexa_perflog_" + std::to_string(random()));
        first_ = root_ / "docs" / "VexaFX";
        second_ = root_ / "home" / "Documents" / "VexaFX";
        fs::create_directories(first_);
        fs::create_directories(second_);
        fs::create_directories(root_ / "config");  // no user-dirs.dirs in it

        SetEnv("HOME", (root_ / "home").string().c_str());
        SetEnv("XDG_DOCUMENTS_DIR", (root_ / "docs").string().c_str());
        SetEnv("XDG_CONFIG_HOME", (root_ / "config").string().c_str());
        SetEnv("FX_PERF", nullptr);

        fx::PerfLogResetProcessStateForTest();
        SetClock(100.0);

        std::string error;
        ASSERT_TRUE(gl_.Create(&error)) << error;
        // Query names come in order in a fresh context, so a probe name shows how many were made meanwhile.
        glGenQueries(1, &probe_);
        // A small target for the frames' work: the context has no default framebuffer.
        glGenTextures(1, &texture_);
        glBindTexture(GL_TEXTURE_2D, texture_);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 64, 36, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        glBindTexture(GL_TEXTURE_2D, 0);
        glGenFramebuffers(1, &fbo_);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture_, 0);
        ASSERT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
    }

    void TearDown() override
    {
        for (auto& log : logs_) log->Release();
        glDeleteQueries(1, &probe_);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDeleteFramebuffers(1, &fbo_);
        glDeleteTextures(1, &texture_);
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        gl_.Destroy();
        platform::SetMonotonicOverride(false, 0.0);
        env_.Restore();
        fx::PerfLogResetProcessStateForTest();
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }

    void SetEnv(const char* name, const char* value) { env_.Set(name, value); }

    void SetClock(double seconds)
    {
        now_ = seconds;
        platform::SetMonotonicOverride(true, seconds);
    }

    // A log named like the registration record does it: `name` copied into a 16-byte field.
    fx::PerfLog& NewLog(const char* name = "Vexa Glass")
    {
        logs_.push_back(std::make_unique<fx::PerfLog>());
        if (name) {
            char field[16] = {};
            std::memcpy(field, name, std::min(std::strlen(name), sizeof(field)));
            logs_.back()->SetPluginName(field, sizeof(field));
        }
        return *logs_.back();
    }

    // One frame: begins now, ends cpuSeconds later, and the clock then stands at the end.
    void Frame(fx::PerfLog& log, double cpuSeconds, int w = 1920, int h = 1080, float scale = 1.0f)
    {
        log.PerfFrameBegin();
        SetClock(now_ + cpuSeconds);
        log.PerfFrameEnd(w, h, scale);
    }

    // Frames of `cpuSeconds` every `periodSeconds` until the clock reaches `until`.
    void RunUntil(fx::PerfLog& log, double until, double periodSeconds = 0.1, double cpuSeconds = 0.004)
    {
        while (now_ < until) {
            const double start = now_;
            Frame(log, cpuSeconds);
            SetClock(start + periodSeconds);
        }
    }

    static void Touch(const fs::path& file) { std::ofstream(file) << ""; }

    // The next query name the context hands out, if nothing else was generated since SetUp.
    GLuint NextUntouchedName() const { return probe_ + 1; }
    GLuint TakeName()
    {
        GLuint name = 0;
        glGenQueries(1, &name);
        glDeleteQueries(1, &name);
        return name;
    }

    fs::path root_, first_, second_;
    double now_ = 0.0;
    vexa::host::HeadlessGl gl_;
    GLuint probe_ = 0;
    GLuint texture_ = 0, fbo_ = 0;
    std::vector<std::unique_ptr<fx::PerfLog>> logs_;
    vexa::test::EnvironmentGuard env_;
};

// Off unless asked: no line, no file, no GL query object, however long it runs.
TEST_F(PerfLogTest, WithoutSwitchNothingIsWrittenOrMade)
{
    const bool cwdLogExisted = fs::exists("perf.log");
    fx::PerfLog& log = NewLog();
    RunUntil(log, now_ + 20.0);

    EXPECT_FALSE(log.Active());
    EXPECT_FALSE(log.QueriesMade());
    EXPECT_FALSE(fs::exists(first_ / "perf.log"));
    EXPECT_FALSE(fs::exists(second_ / "perf.log"));
    EXPECT_EQ(fs::exists("perf.log"), cwdLogExisted);
    EXPECT_EQ(TakeName(), NextUntouchedName()) << "a query name was generated while logging was off";
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// The first candidate with a "perf_on" marker (file or folder) takes the log; FX_PERF alone logs into the
// first candidate.
struct WhereCase {
    const char* name;
    bool fxPerf;
    int markerIn;  // bit 0: first candidate, bit 1: second
    bool markerIsFolder;
    int expectedFolder;  // 0 first, 1 second
};

const WhereCase kWhereCases[] = {
    {"FxPerfOnly", true, 0, false, 0},
    {"MarkerInSecond", false, 2, false, 1},
    {"MarkerFolderInSecond", false, 2, true, 1},
    {"MarkerInBoth", false, 3, false, 0},
    {"FxPerfAndMarkerInSecond", true, 2, false, 1},
};

class PerfLogWhereTest : public PerfLogTest, public testing::WithParamInterface<WhereCase> {};

TEST_P(PerfLogWhereTest, LogGoesToTheChosenFolder)
{
    const WhereCase& c = GetParam();
    if (c.fxPerf) SetEnv("FX_PERF", "");  // an empty value counts as set
    const fs::path folders[2] = {first_, second_};
    for (int i = 0; i < 2; ++i) {
        if (!(c.markerIn & (1 << i))) continue;
        if (c.markerIsFolder) {
            fs::create_directories(folders[i] / "perf_on");
        } else {
            Touch(folders[i] / "perf_on");
        }
    }
    fx::PerfLog& log = NewLog();
    const double start = now_;
    RunUntil(log, start + 5.05);

    EXPECT_TRUE(log.Active());
    EXPECT_EQ(fs::path(log.Folder()), folders[c.expectedFolder] / "");
    const std::vector<std::string> lines = ReadLines(folders[c.expectedFolder] / "perf.log");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(std::regex_search(lines[0], kStamp)) << lines[0];
    EXPECT_FALSE(fs::exists(folders[1 - c.expectedFolder] / "perf.log"));
}

INSTANTIATE_TEST_SUITE_P(PerfLog, PerfLogWhereTest, testing::ValuesIn(kWhereCases),
                         [](const testing::TestParamInfo<WhereCase>& param) { return param.param.name; });

// A marker made while the host runs switches every instance on within six seconds: the process scan and each
// instance's check both run every three seconds. Instance B checks 2.9 s out of step with instance A (which
// scans), the worst case for B. The first line follows five seconds after an instance switched on; removing
// the marker switches it off again within six seconds, and no line follows.
TEST_F(PerfLogTest, MarkerMadeWhileRunningSwitchesOnWithinSixSeconds)
{
    for (double markerDelay : {0.01, 1.5, 2.95}) {
        SCOPED_TRACE("marker made " + std::to_string(markerDelay) + " s after a scan");
        fx::PerfLogResetProcessStateForTest();
        fs::remove(second_ / "perf_on");
        fs::remove(second_ / "perf.log");
        fx::PerfLog& a = NewLog();
        fx::PerfLog& b = NewLog();
        const double t0 = now_;
        const double step = 0.05;
        const double markerAt = t0 + 3.0 + markerDelay;  // A scanned at t0 + 3
        const double offAfter = 15.0;                    // marker removed this long after it was made
        double onAt[2] = {-1.0, -1.0};
        double offAt[2] = {-1.0, -1.0};
        bool markerMade = false, markerRemoved = false;
        for (int i = 0; now_ < markerAt + offAfter + 8.0; ++i) {
            const double frameStart = t0 + i * step;
            if (!markerMade && frameStart >= markerAt) {
                Touch(second_ / "perf_on");
                markerMade = true;
            }
            if (!markerRemoved && frameStart >= markerAt + offAfter) {
                fs::remove(second_ / "perf_on");
                markerRemoved = true;
            }
            fx::PerfLog* logs[2] = {&a, &b};
            for (int k = 0; k < 2; ++k) {
                if (k == 1 && frameStart < t0 + 2.9) continue;  // B starts 2.9 s later
                SetClock(frameStart + k * 0.001);
                Frame(*logs[k], 0.0005);
                if (logs[k]->Active() && onAt[k] < 0) onAt[k] = frameStart;
                if (markerRemoved && !logs[k]->Active() && onAt[k] >= 0 && offAt[k] < 0) offAt[k] = frameStart;
                EXPECT_FALSE(!markerMade && logs[k]->Active()) << "on before the marker exists";
            }
            SetClock(t0 + (i + 1) * step);
        }
        for (int k = 0; k < 2; ++k) {
            ASSERT_GE(onAt[k], 0.0) << "instance " << k << " never switched on";
            EXPECT_LE(onAt[k] - markerAt, 6.0) << "instance " << k;
            ASSERT_GE(offAt[k], 0.0) << "instance " << k << " never switched off";
            EXPECT_LE(offAt[k] - (markerAt + offAfter), 6.0) << "instance " << k;
        }
        // Each instance writes one line per five seconds while on; lines start five seconds after switching on.
        const std::vector<std::string> lines = ReadLines(second_ / "perf.log");
        size_t expected = 0;
        for (int k = 0; k < 2; ++k) expected += size_t((offAt[k] - onAt[k]) / 5.0 + 1e-9);
        EXPECT_NEAR(double(lines.size()), double(expected), 2.0);  // window edges fall between frames
        EXPECT_GE(lines.size(), 2u);
        for (auto& log : logs_) log->Release();
        logs_.clear();
    }
}

// A later instance after the clock went back more than ten seconds (a new test clock, or a new host clock
// base) rescans at once instead of waiting for the old scan time.
TEST_F(PerfLogTest, ScanTimeFarAheadIsNotWaitedFor)
{
    SetClock(1000.0);
    fx::PerfLog& early = NewLog();
    Frame(early, 0.001);  // scans: nothing; next scan due at 1003
    EXPECT_FALSE(early.Active());

    Touch(first_ / "perf_on");
    SetClock(50.0);
    fx::PerfLog& late = NewLog();
    Frame(late, 0.001);
    EXPECT_TRUE(late.Active());
}

// The whole line for one window holding a single five-second frame, so the GPU sample of that frame is not
// collected yet: the GPU fields read -1.00 and 0.00 and the rest follows from the numbers.
struct LineCase {
    const char* name;
    const char* pluginName;  // nullptr: no name set
    size_t fieldBytes;       // bytes handed to SetPluginName
    int w, h;
    float scale;
    const char* expectedTail;  // the line after its time stamp
};

const LineCase kLineCases[] = {
    {"FullHd", "Vexa Glass\0\0\0\0\0\0", 16, 1920, 1080, 1.0f,
     "  Vexa Glass         1920x1080  scale 100%    0.2 fps  gpu  -1.00 ms (max   0.00)  cpu 5000.00 ms (max "
     "5000.00)\n"},
    {"LongNameCut", "Vexa Glass Shatter Deluxe", 26, 1920, 1080, 1.0f,
     "  Vexa Glass Shatt   1920x1080  scale 100%    0.2 fps  gpu  -1.00 ms (max   0.00)  cpu 5000.00 ms (max "
     "5000.00)\n"},
    {"FieldWithoutNul", "ABCDEFGHIJKLMNOPQRSTUVWXYZ", 16, 1920, 1080, 1.0f,
     "  ABCDEFGHIJKLMNOP   1920x1080  scale 100%    0.2 fps  gpu  -1.00 ms (max   0.00)  cpu 5000.00 ms (max "
     "5000.00)\n"},
    {"ShortField", "Vexa Glass", 4, 1920, 1080, 1.0f,
     "  Vexa               1920x1080  scale 100%    0.2 fps  gpu  -1.00 ms (max   0.00)  cpu 5000.00 ms (max "
     "5000.00)\n"},
    {"ShortNameHalfScale", "Vx", 3, 640, 360, 0.5f,
     "  Vx                  640x360   scale  50%    0.2 fps  gpu  -1.00 ms (max   0.00)  cpu 5000.00 ms (max "
     "5000.00)\n"},
    {"NoName", nullptr, 0, 3840, 2160, 0.667f,
     "                     3840x2160  scale  67%    0.2 fps  gpu  -1.00 ms (max   0.00)  cpu 5000.00 ms (max "
     "5000.00)\n"},
};

class PerfLogLineTest : public PerfLogTest, public testing::WithParamInterface<LineCase> {};

TEST_P(PerfLogLineTest, LineHasTheExactFormat)
{
    const LineCase& c = GetParam();
    SetEnv("FX_PERF", "1");
    fx::PerfLog& log = NewLog(nullptr);
    if (c.pluginName) log.SetPluginName(c.pluginName, c.fieldBytes);
    log.PerfFrameBegin();  // switches on: the window starts now
    SetClock(now_ + 5.0);
    log.PerfFrameEnd(c.w, c.h, c.scale);

    const std::vector<std::string> lines = ReadLines(first_ / "perf.log");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(std::regex_search(lines[0], kStamp)) << lines[0];
    EXPECT_EQ(lines[0].substr(kStampLength), c.expectedTail);
}

INSTANTIATE_TEST_SUITE_P(PerfLog, PerfLogLineTest, testing::ValuesIn(kLineCases),
                         [](const testing::TestParamInfo<LineCase>& param) { return param.param.name; });

// The formatter alone: stamp layout, the name cut to 16 columns or padded to them, and the number fields of a
// window with GPU samples.
struct FormatCase {
    const char* name;
    const char* pluginName;
    const char* expected;
};

const FormatCase kFormatCases[] = {
    {"Padded", "Vexa Glass",
     "2024-03-07 09:05:02  Vexa Glass         1280x720   scale  75%   59.9 fps  gpu   1.23 ms (max  12.35)  "
     "cpu  0.50 ms (max  3.14)\n"},
    {"Cut", "Seventeen chars!!",
     "2024-03-07 09:05:02  Seventeen chars!   1280x720   scale  75%   59.9 fps  gpu   1.23 ms (max  12.35)  "
     "cpu  0.50 ms (max  3.14)\n"},
    {"Empty", "",
     "2024-03-07 09:05:02                     1280x720   scale  75%   59.9 fps  gpu   1.23 ms (max  12.35)  "
     "cpu  0.50 ms (max  3.14)\n"},
};

class PerfLogFormatTest : public testing::TestWithParam<FormatCase> {};

TEST_P(PerfLogFormatTest, StampNameAndNumbers)
{
    fx::PerfLine line;
    line.time = {2024, 3, 7, 9, 5, 2};
    line.name = GetParam().pluginName;
    line.viewportW = 1280;
    line.viewportH = 720;
    line.scale = 0.75f;
    line.fps = 59.94;
    line.gpuAverageMs = 1.234;
    line.gpuMaxMs = 12.346;
    line.cpuAverageMs = 0.5;
    line.cpuMaxMs = 3.14159;
    char text[160];
    const int length = fx::FormatPerfLine(line, text, sizeof(text));
    EXPECT_EQ(std::string(text), GetParam().expected);
    EXPECT_EQ(length, int(std::strlen(GetParam().expected)));
}

INSTANTIATE_TEST_SUITE_P(PerfLog, PerfLogFormatTest, testing::ValuesIn(kFormatCases),
                         [](const testing::TestParamInfo<FormatCase>& param) { return param.param.name; });

// A window of many frames: the numbers are the averages and maxima of what happened in it, and GPU samples
// arrive from the ring without waiting.
TEST_F(PerfLogTest, WindowAveragesItsFrames)
{
    SetEnv("FX_PERF", "1");
    fx::PerfLog& log = NewLog();
    const double start = now_;
    // 60 frames per second; the CPU time alternates 2 ms and 6 ms.
    int frames = 0;
    double cpuSumMs = 0.0, cpuMaxMs = 0.0;
    double lastEnd = start;
    while (!fs::exists(first_ / "perf.log")) {
        ASSERT_LT(frames, 400) << "no line after 400 frames";
        const double cpu = (frames % 2) ? 0.006 : 0.002;
        SetClock(start + frames / 60.0);
        const double frameStart = now_;
        log.PerfFrameBegin();
        glClear(GL_COLOR_BUFFER_BIT);  // some GPU work inside the frame
        SetClock(frameStart + cpu);
        const double cpuMs = (now_ - frameStart) * 1000.0;
        log.PerfFrameEnd(1920, 1080, 1.0f);
        glFinish();  // results become available before the next frame looks
        cpuSumMs += cpuMs;
        cpuMaxMs = std::max(cpuMaxMs, cpuMs);
        lastEnd = now_;
        ++frames;
    }
    const std::vector<std::string> lines = ReadLines(first_ / "perf.log");
    ASSERT_EQ(lines.size(), 1u);
    const std::string tail = lines[0].substr(kStampLength);

    int w = 0, h = 0;
    float scalePercent = 0, fps = 0, gpuAvg = 0, gpuMax = 0, cpuAvg = 0, cpuMax = 0;
    char name[32] = {};
    ASSERT_EQ(std::sscanf(tail.c_str(), " %10c %dx%d scale %f%% %f fps gpu %f ms (max %f) cpu %f ms (max %f)", name, &w,
                          &h, &scalePercent, &fps, &gpuAvg, &gpuMax, &cpuAvg, &cpuMax),
              9)
        << tail;
    EXPECT_EQ(std::string(name), "Vexa Glass");
    EXPECT_EQ(w, 1920);
    EXPECT_EQ(h, 1080);
    EXPECT_FLOAT_EQ(scalePercent, 100.0f);
    EXPECT_NEAR(fps, frames / (lastEnd - start), 0.051);
    EXPECT_NEAR(cpuAvg, cpuSumMs / frames, 0.0051);
    EXPECT_NEAR(cpuMax, cpuMaxMs, 0.0051);
    EXPECT_GE(gpuAvg, 0.0f) << "no GPU sample was collected";
    EXPECT_GE(gpuMax, gpuAvg);

    // The next window starts from zero: a single slow frame five seconds on gives its own figures.
    const double secondStart = now_;
    SetClock(secondStart + 4.99);
    log.PerfFrameBegin();
    SetClock(secondStart + 5.0);
    log.PerfFrameEnd(1920, 1080, 1.0f);
    const std::vector<std::string> after = ReadLines(first_ / "perf.log");
    ASSERT_EQ(after.size(), 2u);
    EXPECT_NE(after[1].find("  0.2 fps"), std::string::npos) << after[1];
    EXPECT_NE(after[1].find("cpu 10.00 ms (max 10.00)"), std::string::npos) << after[1];
}

// Release deletes the eight query objects; a frame after it makes new ones and logging goes on.
TEST_F(PerfLogTest, ReleaseDeletesTheQueries)
{
    SetEnv("FX_PERF", "1");
    fx::PerfLog& log = NewLog();
    for (int i = 0; i < 4; ++i) Frame(log, 0.001);  // one frame per ring slot
    ASSERT_TRUE(log.QueriesMade());
    const GLuint first = NextUntouchedName();  // the log's eight names follow the probe
    for (GLuint name = first; name < first + 8; ++name) {
        EXPECT_TRUE(glIsQuery(name)) << "query " << name << " was never used";
    }
    log.Release();
    EXPECT_FALSE(log.QueriesMade());
    for (GLuint name = first; name < first + 8; ++name) EXPECT_FALSE(glIsQuery(name)) << name;
    log.Release();  // twice is fine
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));

    RunUntil(log, now_ + 5.5);
    EXPECT_TRUE(log.QueriesMade());
    EXPECT_EQ(ReadLines(first_ / "perf.log").size(), 1u);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// A folder that does not exist drops the line silently and the window starts over.
TEST_F(PerfLogTest, MissingFolderDropsTheLine)
{
    SetEnv("FX_PERF", "1");
    fs::remove_all(first_);
    fx::PerfLog& log = NewLog();
    const double start = now_;
    RunUntil(log, start + 11.0);
    EXPECT_TRUE(log.Active());
    EXPECT_FALSE(fs::exists(first_));  // never created
    fs::create_directories(first_);
    RunUntil(log, start + 16.0);
    const std::vector<std::string> lines = ReadLines(first_ / "perf.log");
    ASSERT_EQ(lines.size(), 1u);
    // The window restarted at every dropped line, so this one covers five seconds of 10 fps frames.
    EXPECT_NE(lines[0].find(" 10.0 fps"), std::string::npos) << lines[0];
}

// Stands in for the driver's query calls: availability is whatever the test says, and result reads and
// timestamps are counted. The real calls still run underneath.
struct QuerySpy {
    static inline bool available = false;
    static inline int resultReads = 0;
    static inline int timestamps = 0;
    static inline PFNGLGETQUERYOBJECTIVPROC realGetIv = nullptr;
    static inline PFNGLGETQUERYOBJECTUI64VPROC realGetUi64v = nullptr;
    static inline PFNGLQUERYCOUNTERPROC realCounter = nullptr;

    static void GLAPIENTRY GetIv(GLuint id, GLenum pname, GLint* params)
    {
        if (pname == GL_QUERY_RESULT_AVAILABLE) {
            *params = available ? GL_TRUE : GL_FALSE;
            return;
        }
        realGetIv(id, pname, params);
    }
    static void GLAPIENTRY GetUi64v(GLuint id, GLenum pname, GLuint64* params)
    {
        if (pname == GL_QUERY_RESULT) ++resultReads;
        realGetUi64v(id, pname, params);
    }
    static void GLAPIENTRY Counter(GLuint id, GLenum target)
    {
        ++timestamps;
        realCounter(id, target);
    }

    QuerySpy()
    {
        available = false;
        resultReads = timestamps = 0;
        realGetIv = __glewGetQueryObjectiv;
        realGetUi64v = __glewGetQueryObjectui64v;
        realCounter = __glewQueryCounter;
        __glewGetQueryObjectiv = &GetIv;
        __glewGetQueryObjectui64v = &GetUi64v;
        __glewQueryCounter = &Counter;
    }
    ~QuerySpy()
    {
        __glewGetQueryObjectiv = realGetIv;
        __glewGetQueryObjectui64v = realGetUi64v;
        __glewQueryCounter = realCounter;
    }
};

// The log never reads a result the GPU has not reported available (a read would wait for it). While nothing
// becomes available the four pairs of the ring fill up and later frames go without GPU samples; once results
// are available, the next frame collects all four.
TEST_F(PerfLogTest, NeverWaitsForTheGpu)
{
    SetEnv("FX_PERF", "1");
    QuerySpy spy;
    fx::PerfLog& log = NewLog();
    const double start = now_;
    RunUntil(log, start + 5.05, 1.0 / 60.0);
    EXPECT_EQ(QuerySpy::resultReads, 0);
    EXPECT_EQ(QuerySpy::timestamps, 8) << "one start and one end per ring slot, then nothing";
    const std::vector<std::string> lines = ReadLines(first_ / "perf.log");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("gpu  -1.00 ms (max   0.00)"), std::string::npos) << lines[0];

    glFinish();
    QuerySpy::available = true;
    Frame(log, 0.004);
    EXPECT_EQ(QuerySpy::resultReads, 8);     // two timestamps for each of the four pairs
    EXPECT_EQ(QuerySpy::timestamps, 8 + 2);  // and this frame was measured again
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

}  // namespace
