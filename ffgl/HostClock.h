// HostClock.h: the host's set-time values (code 20) turned into seconds, one reading per processed frame.
//
// The interface leaves the unit of set-time open, and hosts differ: most send seconds since their own start,
// some send milliseconds (values like 57945.2, 58008.0), one sends nothing. The clock reads the unit off the
// steps between frames, in the host's own units:
//   - a step of kMillisecondStep (4) or more reads as milliseconds, a smaller positive one as seconds;
//     steps of zero or below (time standing still or running backwards) say nothing;
//   - until kSettleSteps (3) steps in a row have read the same way, each step decides on its own, so a
//     milliseconds host is recognised from its first step, the second processed frame;
//   - once settled, the unit changes only after kSettleSteps steps in a row read the other way, so a single
//     pause (20 s of a seconds host read as "20000 ms") never flips it.
// Why this cannot confuse the two for the hosts that exist: a seconds host that runs at a quarter of a frame per
// second or faster steps by less than 4 except across a pause; a milliseconds host at 250 frames per second or
// fewer steps by 4 or more. Offline renderers step the host time by their timeline (1/30 s in seconds, 33.3 in
// milliseconds) however fast or slowly they render, and only host values are compared, never the wall clock.
// What it gets wrong, knowingly: a seconds host whose very first step is a pause of 4 s or more gets one
// frame step of a thousandth of that (clamped like any other) before its next step puts it right; a host
// below a quarter of a frame per second in seconds, or above 250 in milliseconds, is read in the other unit.
//
// Seconds hosts see exactly the values they sent: the clock only rescales once a host has read as
// milliseconds. The seconds it hands on stay continuous across a change of unit: the first frame read in
// the new unit is one converted step after the last frame read in the old one.
#pragma once

namespace ffglqs {

// Host time of one processed frame, in seconds.
struct HostFrameTime {
    double seconds = -1.0;     // -1: the host has not sent a time (yet)
    double stepSeconds = 0.0;  // since the previous frame's host time; 0 on the first frame with a time
};

class HostClock {
public:
    static constexpr double kMillisecondStep = 4.0;
    static constexpr int kSettleSteps = 3;

    enum class Unit { Seconds, Milliseconds };

    // The host's latest set-time value, in its own unit.
    void Set(double hostValue)
    {
        latest_ = hostValue;
        haveLatest_ = true;
    }
    // One processed frame: the latest value read as seconds. Changes the clock; a frame that fails keeps a
    // copy of the clock from before instead (see Plugin::ProcessOpenGL).
    HostFrameTime Advance();

    Unit CurrentUnit() const { return unit_; }
    bool Settled() const { return settled_; }

private:
    double Scale() const { return unit_ == Unit::Milliseconds ? 1000.0 : 1.0; }
    void Observe(Unit evidence);

    double latest_ = 0.0;
    bool haveLatest_ = false;
    // The last frame's reading.
    double lastValue_ = 0.0;
    double lastSeconds_ = -1.0;
    bool haveLast_ = false;
    // seconds = value / Scale() + offset_; 0 until the unit first changes, so seconds hosts keep their values.
    double offset_ = 0.0;
    Unit unit_ = Unit::Seconds;
    bool settled_ = false;
    Unit run_ = Unit::Seconds;  // what the latest run of steps read as
    int runLength_ = 0;
};

}  // namespace ffglqs
