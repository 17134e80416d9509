// Timeline.h: frame times, the beat and the loop clock of a render.
// Frame i is shown at host time start + i / fps seconds. The beat runs in 4/4: a bar lasts 4 * 60 / bpm
// seconds, and the bar phase sent with the beat info is the fraction of the current bar, counted from
// host time 0.
#pragma once
#include <cmath>

namespace vexa::tool {

struct Timeline {
    double fps = 30.0;
    double startSeconds = 0.0;
    long frames = 0;
    double bpm = 120.0;

    double Seconds(long frame) const { return startSeconds + double(frame) / fps; }
    double BarSeconds() const { return 240.0 / bpm; }
    double Bars(double seconds) const { return seconds / BarSeconds(); }
    double BarPhase(double seconds) const
    {
        const double bars = Bars(seconds);
        return bars - std::floor(bars);
    }
    double DurationSeconds() const { return double(frames) / fps; }
};

}  // namespace vexa::tool
