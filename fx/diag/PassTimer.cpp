// PassTimer.cpp: process-wide GL_TIME_ELAPSED queries around the eight frame sections.
#include "fx/diag/PassTimer.h"

#include <cstdint>
#include <cstdio>
#include <vector>

#include "ffgl/GL.h"
#include "platform/Platform.h"

namespace fx {
namespace {

constexpr int kSections = static_cast<int>(PassSection::Count);
constexpr int kFramesPerLine = 30;
constexpr size_t kContextsReserved = 8;  // room made at load, so the usual hosts never grow the list in a frame

// The eight query names of one GL context.
struct QuerySet {
    void* context = nullptr;
    bool made = false;
    GLuint names[kSections] = {};
};

struct State {
    bool enabled = false;
    // One entry per context that has timed a section and not yet released; a released entry is reused.
    std::vector<QuerySet> sets;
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
        sets.clear();
        if (enabled) sets.reserve(kContextsReserved);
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

// The query set of the current context, made on first use there. A context keeps its set until an instance's
// clean-up releases it there: query names can only be deleted while their own context is current, so a set
// taken from one context for another would leave its names behind in the first.
int SetForCurrentContext()
{
    State& s = g_state;
    void* context = platform::CurrentGlContext();
    int free = -1;
    for (size_t i = 0; i < s.sets.size(); ++i) {
        if (s.sets[i].made && s.sets[i].context == context) return int(i);
        if (!s.sets[i].made && free < 0) free = int(i);
    }
    if (free < 0) {
        free = int(s.sets.size());
        s.sets.emplace_back();  // only past the reserved contexts, once per new context
    }
    QuerySet& set = s.sets[size_t(free)];
    glGenQueries(kSections, set.names);
    set.context = context;
    set.made = true;
    return free;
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
        // Where standard error is a file, the Windows C runtime buffers it: without the flush the line would
        // wait there for kilobytes more, or for the host to exit.
        std::fputs(line, stderr);
        std::fflush(stderr);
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
    for (size_t i = 0; i < s.sets.size(); ++i) {
        QuerySet& set = s.sets[i];
        if (!set.made || set.context != context) continue;
        if (s.frameSet == int(i)) {  // cannot happen between frames; keeps a half frame from reading deleted names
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
