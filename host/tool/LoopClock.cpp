// LoopClock.cpp: finds the loop parameters by name and label and computes the timeline progress.
#include "host/tool/LoopClock.h"

#include <algorithm>
#include <cmath>

namespace vexa::tool {

void LoopClock::Setup(const host::ParamTable& table, float modeValue, float loopTime, bool onTimeline)
{
    // Reset first, so a plug-in lacking Mode, Progress or Loop_Time, or a Mode that is not an
    // option, ends as Unknown and not driven.
    mode_ = Mode::Unknown;
    drives_ = false;
    const host::ParamInfo* mode = table.Find("Mode");
    const host::ParamInfo* progress = table.Find("Progress");
    const host::ParamInfo* loop = table.Find("Loop_Time");
    if (!mode || !mode->IsOption() || !progress || !loop) return;
    // The label of the current value picks the mode. Any other label leaves Unknown, and
    // LoopSeconds then gives 0.
    const std::string label = mode->LabelOf(modeValue);
    if (label == "Auto Loop") mode_ = Mode::AutoLoop;
    if (label == "Manual") mode_ = Mode::Manual;
    if (label == "Beat (bars)") mode_ = Mode::Beat;
    loopTime_ = loopTime;
    modeIndex_ = mode->index;
    progressIndex_ = progress->index;
    // drives_ turns true only when a "Manual" option exists, the render is on the timeline and the
    // mode is Auto Loop.
    for (size_t i = 0; i < mode->labels.size(); ++i) {
        if (mode->labels[i] == "Manual") {
            manualValue_ = mode->elementValues[i];
            drives_ = onTimeline && mode_ == Mode::AutoLoop;
        }
    }
}

float LoopClock::ProgressAt(double seconds) const
{
    // The shader's own rule for Auto Loop: fract(time / max(Loop_Time, 0.1)).
    const double loop = std::max(double(loopTime_), 0.1);
    // Loop_Time 3 at t = 7.5 s gives k = 2.5 and progress 0.5. Loop_Time 0 counts as 0.1.
    const double k = seconds / loop;
    return float(k - std::floor(k));
}

double LoopClock::LoopSeconds(const Timeline& timeline) const
{
    switch (mode_) {
        case Mode::AutoLoop:
        case Mode::Manual:
            return std::max(double(loopTime_), 0.1);
        case Mode::Beat:
            // Beat mode: at least 0.25 bars. With BarSeconds() 2.0, Loop_Time 2 gives 4 s.
            return std::max(double(loopTime_), 0.25) * timeline.BarSeconds();
        default:
            return 0.0;
    }
}

}  // namespace vexa::tool
