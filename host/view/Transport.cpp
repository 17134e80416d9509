// Transport.cpp: play, scrub, tempo and tap tempo.
#include "host/view/Transport.h"

#include <algorithm>
#include <cmath>

#include "host/tool/Timeline.h"

namespace vexa::view {

void Transport::Advance(double dtSeconds)
{
    // A zero or negative step is ignored, so Advance never moves time backwards.
    if (playing_ && dtSeconds > 0.0) seconds_ += dtSeconds;
}

void Transport::SetBpm(double bpm)
{
    // NaN and infinities are ignored; 400, for example, becomes 300.
    if (std::isfinite(bpm)) bpm_ = std::clamp(bpm, kMinBpm, kMaxBpm);
}

bool Transport::Tap(double wallSeconds)
{
    // A gap longer than kTapGapSeconds, or a time that does not move forward, starts a new run.
    if (!taps_.empty() && (wallSeconds - taps_.back() > kTapGapSeconds || wallSeconds <= taps_.back())) taps_.clear();
    taps_.push_back(wallSeconds);
    // Keeping kTapWindow + 1 taps gives kTapWindow intervals.
    if (taps_.size() > size_t(kTapWindow) + 1) taps_.erase(taps_.begin());
    if (taps_.size() < 2) return false;
    // For example, taps at 0, 0.5 and 1.0 give a mean of 0.5 s, which is 120 bpm.
    const double mean = (taps_.back() - taps_.front()) / double(taps_.size() - 1);
    SetBpm(60.0 / mean);
    return true;
}

double Transport::BarPhase() const
{
    tool::Timeline timeline;
    timeline.bpm = bpm_;
    return timeline.BarPhase(seconds_);
}

double Transport::LoopPosition(double loopSeconds) const
{
    if (loopSeconds <= 0.0) return 0.0;
    // A floor-based modulo; for example, 10 s in a 4 s loop gives position 2.
    return seconds_ - std::floor(seconds_ / loopSeconds) * loopSeconds;
}

void Transport::ScrubLoop(double loopSeconds, double position)
{
    if (loopSeconds <= 0.0) return;
    // The scrub stays in the current loop pass; for example, at 10 s with a 4 s loop, position 3
    // gives 8 + 3 = 11.
    const double start = std::floor(seconds_ / loopSeconds) * loopSeconds;
    SetSeconds(start + std::clamp(position, 0.0, loopSeconds));
}

}  // namespace vexa::view
