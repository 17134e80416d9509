// The host's set-time values read as seconds (the rule is in HostClock.h).
#include "ffgl/HostClock.h"

namespace ffglqs {

void HostClock::Observe(Unit evidence)
{
    runLength_ = evidence == run_ ? runLength_ + 1 : 1;
    run_ = evidence;
    if (!settled_) {
        unit_ = evidence;
        settled_ = runLength_ >= kSettleSteps;
    } else if (evidence != unit_ && runLength_ >= kSettleSteps) {
        unit_ = evidence;
    }
}

HostFrameTime HostClock::Advance()
{
    HostFrameTime t;
    if (!haveLatest_) return t;
    if (!haveLast_) {
        t.seconds = latest_ / Scale() + offset_;
    } else {
        const double step = latest_ - lastValue_;
        if (step > 0.0) {
            const Unit before = unit_;
            Observe(step >= kMillisecondStep ? Unit::Milliseconds : Unit::Seconds);
            // Continuous across a change: the last frame's seconds stay where they were.
            if (unit_ != before) offset_ = lastSeconds_ - lastValue_ / Scale();
        }
        t.seconds = latest_ / Scale() + offset_;
        t.stepSeconds = step / Scale();
    }
    lastValue_ = latest_;
    lastSeconds_ = t.seconds;
    haveLast_ = true;
    return t;
}

}  // namespace ffglqs
