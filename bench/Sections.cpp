// Sections.cpp: the pass-timing child, how its 30-frame windows are filled, and the parent's side of it.
#include "bench/Sections.h"

#include <algorithm>
#include <cstdio>
#include <sstream>
#include <vector>

#if !defined(_WIN32)
#include <unistd.h>
#endif

#include "bench/Rig.h"
#include "host/lib/Subprocess.h"

namespace vexa::bench {
namespace {

// Parses "passes ms: stab %f fields %f ... debris %f".
bool ParseTimingLine(const std::string& line, SectionTimes* out)
{
    std::istringstream in(line);
    std::string word;
    if (!(in >> word) || word != "passes" || !(in >> word) || word != "ms:") return false;
    for (int k = 0; k < kSectionCount; ++k) {
        if (!(in >> word) || word != kSectionNames[k] || !(in >> out->ms[k])) return false;
    }
    out->valid = true;
    return true;
}

// The lines the plug-in writes to standard error, captured in a temporary file behind file descriptor 2.
class StderrCapture {
public:
    bool Begin()
    {
#if defined(_WIN32)
        return false;
#else
        file_ = std::tmpfile();
        if (!file_) return false;
        std::fflush(stderr);
        savedFd_ = dup(2);
        return savedFd_ >= 0 && dup2(fileno(file_), 2) >= 0;
#endif
    }
    // The complete lines written since the last call.
    std::vector<std::string> TakeLines()
    {
        std::vector<std::string> lines;
        if (!file_) return lines;
        std::fflush(stderr);
        std::fseek(file_, long(offset_), SEEK_SET);
        char buffer[512];
        while (std::fgets(buffer, sizeof(buffer), file_)) {
            std::string line(buffer);
            if (line.empty() || line.back() != '\n') break;  // not complete yet
            offset_ += line.size();
            line.pop_back();
            lines.push_back(line);
        }
        std::fseek(file_, 0, SEEK_END);
        return lines;
    }
    // Writes a captured line that is not a timing line to the original standard error.
    void Forward(const std::string& line) const
    {
#if !defined(_WIN32)
        if (savedFd_ < 0) return;
        const std::string text = line + "\n";
        if (write(savedFd_, text.data(), text.size()) < 0) return;
#else
        (void)line;
#endif
    }
    // Puts the original standard error back.
    void End()
    {
#if !defined(_WIN32)
        if (savedFd_ >= 0) {
            std::fflush(stderr);
            dup2(savedFd_, 2);
            close(savedFd_);
            savedFd_ = -1;
        }
        if (file_) std::fclose(file_);
        file_ = nullptr;
#endif
    }

private:
    std::FILE* file_ = nullptr;
    int savedFd_ = -1;
    size_t offset_ = 0;
};

}  // namespace

// The pass-timing child. FX_PASS_TIMES is set, so the plug-in sums the GPU time of each section over every
// frame of the process and prints the averages after each 30 frames. Thirty 4K Glass frames would take many
// minutes on llvmpipe, so a window holds N frames at the measured size and 30 - N frames of a padding
// instance: a 240x8 output (the smallest analysis fields, 480x16) in Manual at Progress 0 with Debris 0.
// The padding's own per-frame times come from windows of padding frames only, one just before and one just
// after the measured window (so a change in machine load between them shows less), and are subtracted:
//   size_k = (30 * window_k - (30 - N) * padding_k) / N
// With N = 30 (--section-frames=30) nothing is subtracted.
// Writes "sections <label> <N> v0 .. v7" and "padding <label> v0 .. v7" lines to standard output.
int RunSectionsChild(const Options& options)
{
    BenchHost host;
    std::string error;
    StderrCapture capture;
    if (!capture.Begin()) {
        std::fprintf(stderr, "cannot capture standard error\n");
        return 1;
    }
    SizeRig pad;
    auto fail = [&](const std::string& why) {
        pad.Release();
        capture.End();
        std::fprintf(stderr, "pass timing: %s\n", why.c_str());
        return 1;
    };
    if (!host.Create(false, options.plugin, &error)) return fail(error);
    GlassSettings padSettings;
    padSettings.progress = 0.0f;
    padSettings.debris = 0.0f;
    if (!pad.Create(host, 240, 8, &padSettings, &error)) return fail(error);

    long framesCounted = 0;  // the plug-in's frame count: every frame that succeeds reaches its frame end
    auto frames = [&](SizeRig& rig, int count) {
        for (int i = 0; i < count; ++i) {
            rig.PrepareInput();
            if (!rig.GlassFrame()) return false;
            ++framesCounted;
        }
        return true;
    };
    auto closeWindow = [&] {
        const int rest = int((kFramesPerTimingLine - framesCounted % kFramesPerTimingLine) % kFramesPerTimingLine);
        return frames(pad, rest);
    };
    // The timing lines written since the last call; other lines go on to the real standard error.
    auto takeTimes = [&] {
        std::vector<SectionTimes> times;
        for (const std::string& line : capture.TakeLines()) {
            SectionTimes t;
            if (ParseTimingLine(line, &t)) {
                times.push_back(t);
            } else {
                capture.Forward(line);
            }
        }
        return times;
    };
    // One window of padding frames alone (a window must just have closed).
    auto paddingWindow = [&](SectionTimes* out) {
        if (!frames(pad, kFramesPerTimingLine)) return false;
        const std::vector<SectionTimes> times = takeTimes();
        if (times.size() != 1) return false;
        *out = times[0];
        return true;
    };

    // The padding's warm-up, in a dropped window.
    if (!frames(pad, options.WarmupFrames()) || !closeWindow()) return fail("the padding instance failed a frame");
    takeTimes();

    // One measured window of Glass at `size` (glass+debris with `withDebris`), printed under `label`.
    auto measure = [&](const OutputSize& size, bool withDebris, float debrisAmount, const std::string& label) {
        const int n = options.SectionFrames(size, withDebris);
        SizeRig rig;
        GlassSettings settings;
        settings.autoLoop = options.autoLoop;
        settings.loopSweep = options.loopSweep;
        settings.withDebris = withDebris;
        settings.debrisAmount = debrisAmount;
        SectionTimes before, after;
        std::vector<SectionTimes> window;
        bool ok = rig.Create(host, size.w, size.h, &settings, &error);
        ok = ok && frames(rig, withDebris ? kDebrisWarmupFrames : options.WarmupFrames()) && closeWindow();
        takeTimes();  // the window with the warm-up frames
        ok = ok && paddingWindow(&before);
        rig.BeginSweep();
        ok = ok && frames(rig, n) && closeWindow();
        if (ok) window = takeTimes();
        ok = ok && paddingWindow(&after);
        rig.Release();
        if (!ok || window.size() != 1) {
            error = "no clean pass-timing windows at " + label + (error.empty() ? "" : ": ") + error;
            return false;
        }
        SectionTimes padding;
        for (int k = 0; k < kSectionCount; ++k) padding.ms[k] = 0.5 * (before.ms[k] + after.ms[k]);
        std::printf("sections %s %d", label.c_str(), n);
        for (int k = 0; k < kSectionCount; ++k) {
            const double total = kFramesPerTimingLine * window[0].ms[k] - (kFramesPerTimingLine - n) * padding.ms[k];
            std::printf(" %.6f", std::max(0.0, total / n));
        }
        std::printf("\npadding %s", label.c_str());
        for (double v : padding.ms) std::printf(" %.6f", v);
        std::printf("\n");
        std::fflush(stdout);
        return true;
    };
    for (const OutputSize& size : options.sizes) {
        if (!measure(size, false, kDefaultDebrisAmount, size.label)) return fail(error);
        if (!options.Debris(size)) continue;
        for (float amount : options.DebrisRows())
            if (!measure(size, true, amount, DebrisLabel(size, amount))) return fail(error);
    }
    pad.Release();
    host.Release();
    capture.End();
    return 0;
}

// Starts this program again with FX_PASS_TIMES set and reads its "sections" lines, keyed by size label.
std::map<std::string, SectionTimes> RunSectionsInChild(const char* self, const Options& options, std::string* error)
{
    std::map<std::string, SectionTimes> result;
#if defined(__linux__)
    (void)self;
    const char* const program = "/proc/self/exe";  // this very file, however the parent was started
#else
    const char* const program = self;
#endif
    // FX_PASS_TIMES switches the plug-in's pass timing on in the child only.
    std::string output;
    error->clear();
    const int code = host::RunAndCapture(options.ChildArguments(program), &output, error, {"FX_PASS_TIMES=1"});
    if (code == -1 && !error->empty()) {
        *error = "cannot start the pass-timing process: " + *error;
        return result;
    }
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream in(line);
        std::string word, label;
        SectionTimes t;
        bool ok = bool(in >> word);
        if (ok && word == "padding" && (in >> label)) {
            label = "padding/" + label;
            t.frames = kFramesPerTimingLine;
        } else if (!ok || word != "sections" || !(in >> label >> t.frames)) {
            std::printf("%s\n", line.c_str());  // the child's other output, e.g. a shader error
            continue;
        }
        for (double& v : t.ms) ok = ok && bool(in >> v);
        t.valid = ok;
        if (ok) result[label] = t;
    }
    if (code != 0) *error = "the pass-timing process failed (see above)";
    return result;
}

}  // namespace vexa::bench
