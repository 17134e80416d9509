// Progress.h: the progress bar on standard error (redrawn in place, so only for a terminal) and the
// render's closing summary line.
#pragma once
#include <chrono>
#include <cstdio>
#include <string>

namespace vexa::tool {

class Progress {
public:
    // `total` 0 = unknown (a video clip played to its end); the bar then shows a count only.
    Progress(bool show, long total);
    // Redraws the bar at most ten times a second, and always for the last frame.
    void Update(long done, double averageMs);
    // Clears the bar's line so what follows starts on a clean line.
    void End();

    // True when standard error is a terminal (the "auto" choice).
    static bool StderrIsTerminal();

private:
    bool show_;
    long total_;
    bool drawn_ = false;
    std::chrono::steady_clock::time_point started_, lastDraw_;
};

// "rendered 90 frames 1280x720 in 12.3 s: 98.2 ms/frame in the plug-in, 136.7 ms/frame in all".
std::string SummaryLine(long frames, int width, int height, double totalSeconds, double pluginMsTotal);

}  // namespace vexa::tool
