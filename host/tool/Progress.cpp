// Progress.cpp: terminal progress bar and summary text.
#include "host/tool/Progress.h"

#if defined(_WIN32)
#include <io.h>
#define VEXA_ISATTY _isatty
#define VEXA_STDERR_FD 2
#else
#include <unistd.h>
#define VEXA_ISATTY isatty
#define VEXA_STDERR_FD STDERR_FILENO
#endif

namespace vexa::tool {

// `lastDraw_` starts equal to `started_`, but `drawn_` is still false, so the first Update always
// draws.
Progress::Progress(bool show, long total)
    : show_(show), total_(total), started_(std::chrono::steady_clock::now()), lastDraw_(started_)
{
}

bool Progress::StderrIsTerminal()
{
    return VEXA_ISATTY(VEXA_STDERR_FD) != 0;
}

void Progress::Update(long done, double averageMs)
{
    if (!show_) return;
    const auto now = std::chrono::steady_clock::now();
    const bool last = total_ > 0 && done >= total_;
    // Redraws are limited to one every 100 ms, except for the first draw and the final frame.
    if (drawn_ && !last && now - lastDraw_ < std::chrono::milliseconds(100)) return;
    lastDraw_ = now;
    drawn_ = true;
    const double elapsed = std::chrono::duration<double>(now - started_).count();
    if (total_ > 0) {
        constexpr int kWidth = 30;
        const double share = double(done) / double(total_);
        // The share is rounded to whole cells, so 45 of 90 frames gives 15 '#' and 15 '.'.
        const int filled = int(share * kWidth + 0.5);
        std::string bar(size_t(filled), '#');
        bar.append(size_t(kWidth - filled), '.');
        // The average time per frame so far, times the frames still left; 20 s for 40 frames with
        // 50 left gives 25 s.
        const double eta = done > 0 ? elapsed / double(done) * double(total_ - done) : 0.0;
        std::fprintf(stderr, "\r[%s] %ld/%ld %3d%%  %.1f ms/frame  ETA %.0f s ", bar.c_str(), done, total_,
                     int(share * 100.0 + 0.5), averageMs, eta);
    } else {
        std::fprintf(stderr, "\r%ld frames  %.1f ms/frame  %.0f s ", done, averageMs, elapsed);
    }
    std::fflush(stderr);
}

void Progress::End()
{
    if (show_ && drawn_) {
        // Spaces overwrite the bar, and the second '\r' leaves the cursor at the start of the
        // line.
        std::fprintf(stderr, "\r%80s\r", "");
        std::fflush(stderr);
    }
}

std::string SummaryLine(long frames, int width, int height, double totalSeconds, double pluginMsTotal)
{
    char text[256];
    // When no frame was rendered, both averages are reported as 0 instead of dividing by zero.
    const double perFrame = frames > 0 ? totalSeconds * 1000.0 / double(frames) : 0.0;
    const double plugin = frames > 0 ? pluginMsTotal / double(frames) : 0.0;
    std::snprintf(text, sizeof text,
                  "rendered %ld frame%s %dx%d in %.1f s: average %.1f ms/frame in the plug-in, %.1f ms/frame in all",
                  frames, frames == 1 ? "" : "s", width, height, totalSeconds, plugin, perFrame);
    return text;
}

}  // namespace vexa::tool
