// PerfLog.cpp: enable scan, per-instance measurement window and the log line.
#include "fx/diag/PerfLog.h"

#include <algorithm>
#include <cassert>
#include <cstdio>
#include <cstring>

namespace fx {
namespace {

constexpr double kScanIntervalSeconds = 3.0;     // process-wide marker scan, and each instance's check
constexpr double kScanAheadLimitSeconds = 10.0;  // a scan time further ahead than this means the clock went back
constexpr double kWindowSeconds = 5.0;           // one line per window

// Shared by every instance in the process. Render thread only, like everything here; the object itself is
// constructed thread-safely on first use.
struct ProcessState {
    std::vector<std::string> candidates;
    std::vector<std::string> markers;  // candidate + "perf_on", made with the list so a scan allocates nothing
    std::string envValue;              // FX_PERF's value, unused; kept so its storage is reused
    bool enabled = false;
    std::string folder;     // where the last scan decided the log goes
    double nextScan = 0.0;  // monotonic seconds; 0 at load, so the first check scans
};

ProcessState& Process()
{
    static ProcessState state;
    return state;
}

// Decides, at most once per three seconds for the whole process, whether logging is on and where it goes:
// the first candidate holding a "perf_on" marker wins; FX_PERF alone logs into the first candidate.
// Runs inside a frame, so once the candidates are known it makes no heap allocation.
void ScanIfDue(double now)
{
    ProcessState& p = Process();
    if (now < p.nextScan && p.nextScan - now <= kScanAheadLimitSeconds) return;
    p.nextScan = now + kScanIntervalSeconds;
    p.folder.clear();
    p.enabled = platform::GetEnv("FX_PERF", p.envValue);  // any value, even an empty one
    bool markerFound = false;
    const std::vector<std::string>& candidates = PerfFolderCandidates();
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        if (platform::FileExistsUtf8(p.markers[i])) {
            p.enabled = true;
            p.folder = candidates[i];
            markerFound = true;
            break;
        }
    }
    if (p.enabled && !markerFound && !p.candidates.empty()) p.folder = p.candidates.front();
}

}  // namespace

const std::vector<std::string>& PerfFolderCandidates()
{
    ProcessState& p = Process();
    if (p.candidates.empty()) {
        p.markers.clear();
        const char sep = platform::PathSeparator();
        for (const std::string& documents : platform::DocumentsFolders()) {
            p.candidates.push_back(documents + sep + "VexaFX" + sep);
            p.markers.push_back(p.candidates.back() + "perf_on");
        }
    }
    return p.candidates;
}

int FormatPerfLine(const PerfLine& line, char* out, std::size_t outSize)
{
    char stamp[32];
    std::snprintf(stamp, sizeof(stamp), "%04d-%02d-%02d %02d:%02d:%02d", line.time.year, line.time.month, line.time.day,
                  line.time.hour, line.time.minute, line.time.second);
    char name[17] = {};
    if (line.name) {
        for (int i = 0; i < 16 && line.name[i] != '\0'; ++i) name[i] = line.name[i];
    }
    return std::snprintf(out, outSize,
                         "%s  %-16s  %5dx%-5d scale %3.0f%%  %5.1f fps  gpu %6.2f ms (max %6.2f)  cpu %5.2f ms "
                         "(max %5.2f)\n",
                         stamp, name, line.viewportW, line.viewportH, double(line.scale) * 100.0, line.fps,
                         line.gpuAverageMs, line.gpuMaxMs, line.cpuAverageMs, line.cpuMaxMs);
}

PerfLog::~PerfLog()
{
    assert(!queriesMade_ && "Release() belongs in the GL clean-up");
}

void PerfLog::SetPluginName(const char* field, std::size_t fieldBytes)
{
    std::memset(name_, 0, sizeof(name_));
    if (!field) return;
    const std::size_t limit = std::min<std::size_t>(fieldBytes, 16);
    for (std::size_t i = 0; i < limit && field[i] != '\0'; ++i) name_[i] = field[i];
}

void PerfLog::PerfFrameBegin()
{
    const double now = platform::MonotonicSeconds();
    if (now < nextCheck_) {
        if (!on_) return;  // off between checks: one comparison per frame
    } else {
        nextCheck_ = now + kScanIntervalSeconds;
        ScanIfDue(now);
        const ProcessState& p = Process();
        folder_ = p.folder;
        if (!p.enabled) {
            on_ = false;  // the queries stay until the GL clean-up
            return;
        }
        if (!on_) {
            ResetWindow(now);
            on_ = true;
        }
    }

    frameStart_ = now;
    if (!queriesMade_) {
        glGenQueries(2 * kRing, queries_);
        queriesMade_ = true;
        std::fill(pending_, pending_ + kRing, false);
        slot_ = 0;
    }
    CollectGpuSamples();
    if (!pending_[slot_]) glQueryCounter(queries_[2 * slot_], GL_TIMESTAMP);
    // else: this slot's pair is still on the GPU, and this frame goes without a GPU sample
}

void PerfLog::PerfFrameEnd(int viewportW, int viewportH, float scale)
{
    if (!on_) return;
    const double now = platform::MonotonicSeconds();
    if (queriesMade_ && !pending_[slot_]) {
        glQueryCounter(queries_[2 * slot_ + 1], GL_TIMESTAMP);
        pending_[slot_] = true;
        slot_ = (slot_ + 1) % kRing;
    }

    const double cpuMs = (now - frameStart_) * 1000.0;
    cpuCount_ += 1;
    cpuSumMs_ += cpuMs;
    cpuMaxMs_ = std::max(cpuMaxMs_, cpuMs);

    if (now < nextWrite_) return;
    WriteLine(now, viewportW, viewportH, scale);
    ResetWindow(now);  // also when the line could not be written
}

void PerfLog::Release()
{
    if (queriesMade_) {
        glDeleteQueries(2 * kRing, queries_);
        std::fill(queries_, queries_ + 2 * kRing, 0u);
        queriesMade_ = false;
    }
    std::fill(pending_, pending_ + kRing, false);
}

void PerfLog::ResetWindow(double now)
{
    nextWrite_ = now + kWindowSeconds;
    windowStart_ = now;
    cpuCount_ = gpuCount_ = 0;
    cpuSumMs_ = cpuMaxMs_ = 0.0;
    gpuSumMs_ = gpuMaxMs_ = 0.0;
}

// Reads every timestamp pair whose end is available; the rest wait for a later frame.
void PerfLog::CollectGpuSamples()
{
    for (int s = 0; s < kRing; ++s) {
        if (!pending_[s]) continue;
        GLint available = 0;
        glGetQueryObjectiv(queries_[2 * s + 1], GL_QUERY_RESULT_AVAILABLE, &available);
        if (!available) continue;
        GLuint64 start = 0, end = 0;
        glGetQueryObjectui64v(queries_[2 * s], GL_QUERY_RESULT, &start);
        glGetQueryObjectui64v(queries_[2 * s + 1], GL_QUERY_RESULT, &end);
        pending_[s] = false;
        if (end > start) {
            const double sampleMs = double(end - start) / 1e6;
            gpuCount_ += 1;
            gpuSumMs_ += sampleMs;
            gpuMaxMs_ = std::max(gpuMaxMs_, sampleMs);
        }
    }
}

void PerfLog::WriteLine(double now, int viewportW, int viewportH, float scale)
{
    PerfLine line;
    const double elapsed = std::max(now - windowStart_, 0.001);
    line.fps = cpuCount_ / elapsed;
    line.cpuAverageMs = cpuSumMs_ / std::max(cpuCount_, 1);
    line.cpuMaxMs = cpuMaxMs_;
    line.gpuAverageMs = gpuCount_ > 0 ? gpuSumMs_ / gpuCount_ : -1.0;
    line.gpuMaxMs = gpuMaxMs_;
    line.viewportW = viewportW;
    line.viewportH = viewportH;
    line.scale = scale;
    line.time = platform::LocalNow();
    line.name = name_;

    char text[256];
    const int length = FormatPerfLine(line, text, sizeof(text));
    if (length <= 0) return;
    std::size_t bytes = std::size_t(length);
    if (bytes >= sizeof(text)) {  // absurd values: keep the line whole, cut its end
        bytes = sizeof(text) - 1;
        text[bytes - 1] = '\n';
    }

    path_.assign(folder_);
    path_.append("perf.log");
    std::FILE* file = platform::OpenFileUtf8(path_, "ab");
    if (!file) return;  // missing folder or unwritable file: the line is dropped
    std::fwrite(text, 1, bytes, file);
    std::fclose(file);
}

void PerfLogResetProcessStateForTest()
{
    ProcessState& p = Process();
    p.candidates.clear();
    p.markers.clear();
    p.enabled = false;
    p.folder.clear();
    p.nextScan = 0.0;
}

}  // namespace fx
