// frame_compare.h: how the tests compare two frames. One walk over the texels gives both measures the tests
// use: how many texels differ (in any bit, or by more than a tolerance) with the first few named, and the
// largest channel difference with where it is.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/lib/HostGl.h"

namespace vexa::test {

// Which texels of the two frames to compare: a's area (x, y, width, height; a width or height below 0 runs to
// a's edge) against b's texels at the same place moved by (offsetX, offsetY).
struct CompareArea {
    int x = 0, y = 0, width = -1, height = -1;
    int offsetX = 0, offsetY = 0;
};

struct FrameCompare {
    float tolerance = 0.f;    // 0: a texel differs when any bit of its channels does
    unsigned channels = 0xF;  // bit c: channel c is compared
    CompareArea area;
    int listed = 5;  // how many differing texels the text names
};

// The frame compare of `channels` only (bit c: channel c), every texel, bit for bit.
inline FrameCompare Channels(unsigned mask)
{
    FrameCompare how;
    how.channels = mask;
    return how;
}

struct FrameDiff {
    bool sizesDiffer = false;  // the area does not fit in both frames; nothing else is measured
    int texels = 0;            // texels that differ
    float largest = 0.f;       // largest channel difference over the area; infinite for a NaN or sizes that differ
    int x = -1, y = -1, channel = -1;  // where it is, in a
    float got = 0.f, want = 0.f;       // a's and b's values there
    std::string listed;                // the first differing texels, a line each

    bool Same() const { return !sizesDiffer && texels == 0; }
    // The largest difference and where, then the listed texels.
    std::string Describe() const;
};

// `a` (what a test got) against `b` (what it wants).
FrameDiff DiffFrames(const vexa::host::Pixels& a, const vexa::host::Pixels& b, const FrameCompare& how = {});

// The two frames have the same size and the same bits in every texel.
::testing::AssertionResult SameFrame(const vexa::host::Pixels& a, const vexa::host::Pixels& b);
// As many frames, and SameFrame for each from frame `from` on.
::testing::AssertionResult SameFrames(const std::vector<vexa::host::Pixels>& a,
                                      const std::vector<vexa::host::Pixels>& b, size_t from = 0);

}  // namespace vexa::test
