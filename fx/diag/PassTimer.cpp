// PassTimer.cpp: process-wide GL_TIME_ELAPSED queries around the eight frame sections.
#include "fx/diag/PassTimer.h"

#include <cstdint>
#include <cstdio>

#include "ffgl/GL.h"
#include "platform/Platform.h"

namespace fx {
namespace {

constexpr int kSections = static_cast<int>(PassSection::Count);
constexpr int kFramesPerLine = 30;
constexpr int kContexts = 4;

// The eight query names of one GL context.
struct QuerySet {
    void* context = nullptr;
    bool made = false;
    GLuint names[kSections] = {};
    std::uint64_t lastUse = 0;
};

struct State {
    bool enabled = false;
    QuerySet sets[kContexts];
    std::uint64_t uses = 0;
    int frameSet = -1;  // the set the current frame's sections use, -1 before the frame's first section
    bool pending[kSections] = {};
    double sumsMs[kSections] = {};
    int open = -1;  // the section whose query is running
    std::int64_t frameCount = 0;
    std::string* capture = nullptr;

    void Restart()
    {
        std::string unused;
        enabled = platform::GetEnv("FX_PASS_TIMES", unused);  // any value, even an empty one
        for (QuerySet& set : sets) set = QuerySet{};
        uses = 0;
        frameSet = -1;
        for (int k = 0; k < kSections; ++k) {
            pending[k] = false;
            sumsMs[k] = 0.0;
        }
        open = -1;
        frameCount = 0;
    }

    State() { Restart(); }
};

// Built during static initialisation, so the environment is read when the library is loaded.
State g_state;

// The query set of the current context, made on first use there.
int SetForCurrentContext()
{
    State& s = g_state;
    void* context = platform::CurrentGlContext();
    int found = -1;
    for (int i = 0; i < kContexts && found < 0; ++i) {
        if (s.sets[i].made && s.sets[i].context == context) found = i;
    }
    int oldest = 0;  // a free entry, else the one used longest ago
    for (int i = 0; i < kContexts && found < 0; ++i) {
        if (!s.sets[i].made) {
            oldest = i;
            break;
        }
        if (s.sets[i].lastUse < s.sets[oldest].lastUse) oldest = i;
    }
    if (found < 0) {
        // A replaced set belongs to another context, where it cannot be deleted from here; its names die with
        // that context.
        found = oldest;
        QuerySet& set = s.sets[found];
        set = QuerySet{};
        glGenQueries(kSections, set.names);
        set.context = context;
        set.made = true;
    }
    s.sets[found].lastUse = ++s.uses;
    return found;
}

void Print()
{
    State& s = g_state;
    char line[256];
    std::snprintf(line, sizeof(line),
                  "passes ms: stab %.3f fields %.3f hist %.3f pre %.3f state %.3f main %.3f blit %.3f debris %.3f\n",
                  s.sumsMs[0] / kFramesPerLine, s.sumsMs[1] / kFramesPerLine, s.sumsMs[2] / kFramesPerLine,
                  s.sumsMs[3] / kFramesPerLine, s.sumsMs[4] / kFramesPerLine, s.sumsMs[5] / kFramesPerLine,
                  s.sumsMs[6] / kFramesPerLine, s.sumsMs[7] / kFramesPerLine);
    if (s.capture) {
        s.capture->append(line);
    } else {
        std::fputs(line, stderr);
    }
}

}  // namespace

void PassTimerBegin(int section)
{
    State& s = g_state;
    if (!s.enabled) return;
    if (section < 0 || section >= kSections) return;
    const int set = SetForCurrentContext();
    if (s.frameSet >= 0 && s.frameSet != set) {
        // The previous frame ran in another context and never reached its end: its results cannot be read
        // from here, so they are dropped.
        for (bool& p : s.pending) p = false;
        s.open = -1;
    }
    s.frameSet = set;
    if (s.open >= 0) {
        glEndQuery(GL_TIME_ELAPSED);
        s.open = -1;
    }
    glBeginQuery(GL_TIME_ELAPSED, s.sets[set].names[section]);
    s.pending[section] = true;
    s.open = section;
}

void PassTimerFrameEnd()
{
    State& s = g_state;
    if (!s.enabled) return;
    if (s.open >= 0) {
        glEndQuery(GL_TIME_ELAPSED);
        s.open = -1;
    }
    if (s.frameSet >= 0) {
        const QuerySet& set = s.sets[s.frameSet];
        for (int k = 0; k < kSections; ++k) {
            if (!s.pending[k]) continue;
            GLuint64 nanoseconds = 0;
            glGetQueryObjectui64v(set.names[k], GL_QUERY_RESULT, &nanoseconds);  // waits for the GPU
            s.sumsMs[k] += double(nanoseconds) / 1e6;
            s.pending[k] = false;
        }
    }
    s.frameSet = -1;

    s.frameCount += 1;
    if (s.frameCount % kFramesPerLine != 0) return;
    Print();
    for (double& sum : s.sumsMs) sum = 0.0;
}

void PassTimerRelease()
{
    State& s = g_state;
    if (!s.enabled) return;
    void* context = platform::CurrentGlContext();
    for (int i = 0; i < kContexts; ++i) {
        QuerySet& set = s.sets[i];
        if (!set.made || set.context != context) continue;
        if (s.frameSet == i) {  // cannot happen between frames; keeps a half frame from reading deleted names
            if (s.open >= 0) glEndQuery(GL_TIME_ELAPSED);
            s.open = -1;
            for (bool& p : s.pending) p = false;
            s.frameSet = -1;
        }
        glDeleteQueries(kSections, set.names);
        set = QuerySet{};
    }
}

bool PassTimerEnabled()
{
    return g_state.enabled;
}

void PassTimerReloadForTest()
{
    g_state.Restart();
}

void PassTimerSetCaptureForTest(std::string* capture)
{
    g_state.capture = capture;
}

}  // namespace fx
