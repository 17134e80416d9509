// StderrTap.h: reads the plug-in's section-time lines. With FX_PASS_TIMES set when the library loads, the
// plug-in prints "passes ms: stab ... debris ..." to standard error every 30 frames; the tap puts a pipe
// under standard error, hands every byte on to the real one, and keeps the last such line for the overlay.
// Writes into a full pipe fail instead of blocking (the pipe is drained once a frame).
#pragma once
#include <string>

namespace vexa::view {

class StderrTap {
public:
    ~StderrTap() { Stop(); }
    bool Start(std::string* error);
    // Reads what arrived, passes it on; true when a new section-time line came in.
    bool Poll();
    // Puts standard error back. Safe to call twice.
    void Stop();

    bool Running() const { return readFd_ >= 0; }
    const std::string& LastPassTimes() const { return lastPassTimes_; }

private:
    int readFd_ = -1;
    int savedStderr_ = -1;
    std::string partial_;
    std::string lastPassTimes_;
};

}  // namespace vexa::view
