// PassTimer.h: optional GPU time of each section of the framework's frame, printed to standard error.
//
// Switched on by the environment variable FX_PASS_TIMES (any value), read once when the library is loaded.
// Off, every call here is one flag test. On, each section runs inside a GL_TIME_ELAPSED query (sections never
// nest, so one query at most is active), the frame end waits for the results, and every 30th frame prints
//   "passes ms: stab %.3f fields %.3f hist %.3f pre %.3f state %.3f main %.3f blit %.3f debris %.3f\n"
// with milliseconds per frame averaged over those 30 frames (a section that did not run counts as 0).
// Waiting for the GPU serialises it with the CPU once per frame: this mode is for measuring only.
//
// State is process-wide: every instance adds into the same sums and frame count. Query objects are not shared
// between GL contexts, so each context that renders gets its own eight queries, kept until an instance's GL
// clean-up releases them in that context (any number of contexts; room for eight is made at load).
// Threads: the render thread only, with the rendering instance's context current.
#pragma once
#include <string>

namespace fx {

// Sections in frame order; the frame pipeline begins each in this order.
enum class PassSection : int { Stab, Fields, Hist, Pre, State, Main, Blit, Debris, Count };

// Starts section `section` (a PassSection value) and ends the one before it. Out-of-range values are ignored.
void PassTimerBegin(int section);
inline void PassTimerBegin(PassSection section)
{
    PassTimerBegin(static_cast<int>(section));
}

// After the frame's last pass and before PerfLog::PerfFrameEnd: ends the open section, adds up the frame's
// results and prints the line on every 30th frame.
void PassTimerFrameEnd();

// GL clean-up, with the instance's context current: deletes the queries made in this context, if any. Other
// instances in the context make new ones at their next timed section.
void PassTimerRelease();

bool PassTimerEnabled();

// Test hooks. Reload re-reads FX_PASS_TIMES and restarts the state as at load; it forgets any query objects
// without a GL call (call PassTimerRelease first while their context is current). With a non-null capture the
// lines are appended to it instead of going to standard error.
void PassTimerReloadForTest();
void PassTimerSetCaptureForTest(std::string* capture);

}  // namespace fx
