// PerfLog.h: the optional performance log. While switched on, each framework instance appends one line every
// five seconds to "perf.log": output size, render scale, frame rate, average and worst CPU and GPU milliseconds.
//
// Switching on: the environment variable FX_PERF (any value), or a file or folder named "perf_on" in one of the
// candidate folders (PerfFolderCandidates), which also picks the folder the log goes to. The process re-checks
// at most once per three seconds, and each instance takes over that decision every three seconds, so logging
// starts and stops while the host runs. Folders are never created; a line that cannot be written is dropped.
//
// GPU time per frame comes from a ring of four GL_TIMESTAMP query pairs whose results are collected only once
// they are available: the log never makes the CPU wait for the GPU.
//
// Threads: one render thread per process; every call comes with the instance's GL context current.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

#include "ffgl/GL.h"
#include "platform/Platform.h"

namespace fx {

// The folders searched for the "perf_on" marker, in order, each ending in the path separator
// (".../Documents/VexaFX/"): one per platform::DocumentsFolders entry. Built when the list is empty (it stays
// empty, and is rebuilt on the next call, while no Documents folder is known), then kept for the process.
const std::vector<std::string>& PerfFolderCandidates();

// One log line, without GL or clock: the values of a finished five-second window.
struct PerfLine {
    platform::LocalTime time;  // local time of writing
    const char* name = "";     // plug-in name; at most 16 bytes are used, up to its first NUL
    int viewportW = 0, viewportH = 0;
    float scale = 1.0f;  // render scale, 1 = full size
    double fps = 0.0;
    double gpuAverageMs = -1.0, gpuMaxMs = 0.0;  // -1 and 0 when the window has no GPU sample
    double cpuAverageMs = 0.0, cpuMaxMs = 0.0;
};

// Formats `line` with its newline into `out` (always NUL-terminated when outSize > 0). Returns the length of
// the full line; a result >= outSize means it was cut. 160 bytes hold any line with sane values.
int FormatPerfLine(const PerfLine& line, char* out, std::size_t outSize);

// Per framework instance. All zero at construction; GL objects exist only while logging has been on, until
// Release.
class PerfLog {
public:
    PerfLog() = default;
    ~PerfLog();
    PerfLog(const PerfLog&) = delete;
    PerfLog& operator=(const PerfLog&) = delete;

    // The name printed in the lines: the registration record's fixed 16-byte name field (or any text); the copy
    // stops at the first NUL or after min(fieldBytes, 16) bytes. nullptr gives an empty name.
    void SetPluginName(const char* field, std::size_t fieldBytes);

    // Top of the render operation, once the host viewport has been read. Does nothing between the three-second
    // checks while off; while on, starts the frame's CPU and GPU measurement.
    void PerfFrameBegin();
    // The very last step of a frame that called PerfFrameBegin: viewport = host viewport, scale = this frame's
    // render scale. Ends the measurement and appends the line when the five-second window is over.
    void PerfFrameEnd(int viewportW, int viewportH, float scale);
    // GL clean-up, with the instance's context current: deletes the timestamp queries. Safe to call twice.
    void Release();

    bool Active() const { return on_; }
    bool QueriesMade() const { return queriesMade_; }
    // The folder this instance writes to (empty: the host's current directory).
    const std::string& Folder() const { return folder_; }

private:
    static constexpr int kRing = 4;  // timestamp pairs in flight at most

    void ResetWindow(double now);
    void CollectGpuSamples();
    void WriteLine(double now, int viewportW, int viewportH, float scale);

    bool on_ = false;
    bool queriesMade_ = false;
    GLuint queries_[2 * kRing] = {};  // pair s: [2s] start, [2s + 1] end
    bool pending_[kRing] = {};
    int slot_ = 0;

    double nextCheck_ = 0.0;
    double nextWrite_ = 0.0;
    double windowStart_ = 0.0;
    double frameStart_ = 0.0;
    double cpuSumMs_ = 0.0, cpuMaxMs_ = 0.0;
    double gpuSumMs_ = 0.0, gpuMaxMs_ = 0.0;
    int cpuCount_ = 0, gpuCount_ = 0;

    char name_[17] = {};
    std::string folder_;
    std::string path_;  // folder_ + "perf.log", kept to reuse its storage
};

// Test hook: forgets the process-wide state (candidate folders, the last scan's decision and its time), as if
// the library had just been loaded.
void PerfLogResetProcessStateForTest();

}  // namespace fx
