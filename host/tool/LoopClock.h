// LoopClock.h: which clock drives the effect's loop in a render, and how long one loop is.
//
// The Glass effect's "Auto Loop" mode runs on the plug-in kit's own clock, which counts wall-clock seconds
// since the instance was made. That suits a live host; an offline render runs far slower (or faster) than
// real time, so Auto Loop would not follow the rendered frames at all. On the render timeline (the
// default) the tool therefore plays Auto Loop itself, exactly as the shader computes it: it sends Mode
// "Manual" and, every frame, Progress = fract(t / Loop_Time) with t the frame's host time. "Manual" and
// "Beat (bars)" are sent as chosen; the beat already follows the timeline through the beat info.
// With the plug-in's clock (--plugin-clock) nothing is translated.
// Plug-ins without Mode/Progress/Loop_Time parameters are left alone.
#pragma once
#include <cstdint>

#include "host/lib/ParamTable.h"
#include "host/tool/Timeline.h"

namespace vexa::tool {

class LoopClock {
public:
    enum class Mode { AutoLoop, Manual, Beat, Unknown };

    // `modeValue` and `loopTime` are the instance's values after the user's settings (read back with
    // code 9). `onTimeline` false keeps the plug-in's own clock.
    void Setup(const host::ParamTable& table, float modeValue, float loopTime, bool onTimeline);

    Mode CurrentMode() const { return mode_; }
    // True when the tool plays Auto Loop through Manual progress.
    bool DrivesProgress() const { return drives_; }
    uint32_t ModeIndex() const { return modeIndex_; }
    uint32_t ProgressIndex() const { return progressIndex_; }
    float ManualValue() const { return manualValue_; }
    // Progress of the loop at host time `seconds` (Auto Loop on the timeline).
    float ProgressAt(double seconds) const;
    // One loop in seconds: Loop_Time seconds, or Loop_Time bars in Beat mode; 0 when the plug-in has no loop.
    double LoopSeconds(const Timeline& timeline) const;

private:
    Mode mode_ = Mode::Unknown;
    bool drives_ = false;
    uint32_t modeIndex_ = 0, progressIndex_ = 0;
    float manualValue_ = 1.f;
    float loopTime_ = 0.f;
};

}  // namespace vexa::tool
