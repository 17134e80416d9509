// Sections.h: the per-section times of a Glass frame from the plug-in's own pass timing (FX_PASS_TIMES: GPU time
// of each of the sections stab, fields, hist, pre, state, main, blit, debris). Pass timing waits for the GPU after
// every frame, so it runs in a child process (this program again, with --sections-child and FX_PASS_TIMES set)
// and never in the process that times whole frames.
#pragma once
#include <map>
#include <string>

#include "bench/BenchOptions.h"

namespace vexa::bench {

struct SectionTimes {
    bool valid = false;
    int frames = 0;  // frames at the measured size that the times come from
    double ms[kSectionCount] = {};
    double Analysis() const { return ms[0] + ms[1]; }
    double Sum() const
    {
        double s = 0;
        for (double v : ms) s += v;
        return s;
    }
};

// The pass-timing child's work: writes "sections <label> <N> v0 .. v7" and "padding <label> v0 .. v7" lines to
// standard output. The exit code of the process.
int RunSectionsChild(const Options& options);

// Starts this program (`self`) again as the pass-timing child and reads its lines, keyed by size label
// ("padding/<label>" for the padding). On failure `error` says why; what was measured is still returned.
std::map<std::string, SectionTimes> RunSectionsInChild(const char* self, const Options& options, std::string* error);

}  // namespace vexa::bench
