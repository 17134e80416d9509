// Transport.h: the window's clock and beat. Host time plays, pauses and can be scrubbed; the tempo is typed
// or tapped; the bar phase sent with the beat info follows the 4/4 rule of the render timeline (a bar is
// 240 / bpm seconds, counted from host time 0).
#pragma once
#include <vector>

namespace vexa::view {

class Transport {
public:
    static constexpr double kMinBpm = 20.0, kMaxBpm = 300.0;
    // Taps further apart than this start a new run; the tempo is the mean of the last kTapWindow intervals.
    static constexpr double kTapGapSeconds = 2.0;
    static constexpr int kTapWindow = 8;

    // Moves host time on by `dtSeconds` while playing.
    void Advance(double dtSeconds);
    void SetPlaying(bool playing) { playing_ = playing; }
    bool Playing() const { return playing_; }

    double Seconds() const { return seconds_; }
    void SetSeconds(double seconds) { seconds_ = seconds < 0.0 ? 0.0 : seconds; }

    double Bpm() const { return bpm_; }
    void SetBpm(double bpm);  // clamped to kMinBpm..kMaxBpm
    // A tap at `wallSeconds` (any monotonic clock). From the second tap of a run on the tempo becomes 60 over
    // the mean interval. Returns true when it changed the tempo.
    bool Tap(double wallSeconds);

    // Fraction of the current bar, 0..1.
    double BarPhase() const;
    // Position inside a loop of `loopSeconds`, and a scrub to another position of the same loop.
    double LoopPosition(double loopSeconds) const;
    void ScrubLoop(double loopSeconds, double position);

private:
    double seconds_ = 0.0;
    bool playing_ = true;
    double bpm_ = 120.0;
    std::vector<double> taps_;  // wall times of the current run, the last kTapWindow + 1 kept
};

}  // namespace vexa::view
