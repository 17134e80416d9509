// The frame compare every test uses.
#include "tests/frame_compare.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace vexa::test {

using vexa::host::Pixels;
using vexa::host::Rgba;

namespace {

// True when the w x h rectangle at (x, y) lies wholly inside p. A negative origin or size is
// refused, not clamped, so an area that spills over an edge makes DiffFrames report the sizes as
// differing.
bool Inside(const Pixels& p, int x, int y, int w, int h)
{
    return x >= 0 && y >= 0 && w >= 0 && h >= 0 && x + w <= p.width && y + h <= p.height;
}

}  // namespace

std::string FrameDiff::Describe() const
{
    // A size mismatch leaves every position and value unmeasured, so only this sentence is
    // returned.
    if (sizesDiffer) return "the frames' sizes differ";
    char text[200];
    std::snprintf(text, sizeof(text),
                  "%d texels differ; largest difference %.6g at (%d, %d) channel %d: %.6g against %.6g\n", texels,
                  largest, x, y, channel, got, want);
    // The summary ends in a newline, so each listed texel line appended here starts a line of its
    // own.
    return text + listed;
}

FrameDiff DiffFrames(const Pixels& a, const Pixels& b, const FrameCompare& how)
{
    FrameDiff d;
    const CompareArea& area = how.area;
    // A negative width or height runs from the area's origin to a's edge: a 96 wide with x = 10
    // and width -1 gives w = 86.
    const int w = area.width < 0 ? a.width - area.x : area.width;
    const int h = area.height < 0 ? a.height - area.y : area.height;
    // When the area runs to a's edge, b must match a in that dimension too; otherwise only fitting
    // inside b is required.
    if (!Inside(a, area.x, area.y, w, h) || !Inside(b, area.x + area.offsetX, area.y + area.offsetY, w, h) ||
        (area.width < 0 && a.width != b.width) || (area.height < 0 && a.height != b.height)) {
        d.sizesDiffer = true;
        // Infinity makes a size mismatch read as worse than any measured difference.
        d.largest = INFINITY;
        return d;
    }
    for (int y = area.y; y < area.y + h; ++y) {
        for (int x = area.x; x < area.x + w; ++x) {
            const Rgba p = a.At(x, y), q = b.At(x + area.offsetX, y + area.offsetY);
            bool differs = false;
            for (int c = 0; c < 4; ++c) {
                // Mask 0xF compares all four channels; 0x1 compares only channel 0.
                if (!(how.channels & (1u << c))) continue;
                const float pc = p[c], qc = q[c];
                const float diff = std::fabs(pc - qc);
                // The negated test is also true for a NaN difference. An equal difference does not
                // move the record, so the first place with the largest finite value is kept, but
                // every later NaN moves it.
                if (!(diff <= d.largest)) {  // NaN too
                    d.largest = std::isnan(diff) ? INFINITY : diff;
                    d.x = x;
                    d.y = y;
                    d.channel = c;
                    d.got = pc;
                    d.want = qc;
                }
                // Bits are compared, not values, so +0 against -0 counts as differing and two
                // identical NaNs do not. With tolerance 0.01, 0.5 against 0.505 differs in bits
                // but is within tolerance, so it is not counted.
                const bool bitsDiffer = std::memcmp(&pc, &qc, sizeof(float)) != 0;
                differs = differs || (bitsDiffer && (how.tolerance <= 0.f || !(diff <= how.tolerance)));
            }
            if (!differs) continue;
            // Every differing texel is counted, but only the first `listed` are named: with 5, the
            // sixth and later add to the count only.
            if (++d.texels <= how.listed) {
                char line[200];
                std::snprintf(line, sizeof(line), "(%d, %d): %g %g %g %g against %g %g %g %g\n", x, y, p.r, p.g, p.b,
                              p.a, q.r, q.g, q.b, q.a);
                d.listed += line;
            }
        }
    }
    return d;
}

::testing::AssertionResult SameFrame(const Pixels& a, const Pixels& b)
{
    // Sizes are checked here so the message can give both; DiffFrames alone would only say that
    // they differ.
    if (a.width != b.width || a.height != b.height) {
        return ::testing::AssertionFailure()
               << "sizes differ: " << a.width << " x " << a.height << " against " << b.width << " x " << b.height;
    }
    // Default compare: tolerance 0, all channels, the whole frame, so any bit that differs fails.
    const FrameDiff d = DiffFrames(a, b);
    if (d.Same()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << d.Describe();
}

::testing::AssertionResult SameFrames(const std::vector<Pixels>& a, const std::vector<Pixels>& b, size_t from)
{
    if (a.size() != b.size()) return ::testing::AssertionFailure() << a.size() << " frames against " << b.size();
    // Frames before `from` are not compared, but they are still counted in the size check above.
    for (size_t f = from; f < a.size(); ++f) {
        ::testing::AssertionResult same = SameFrame(a[f], b[f]);
        // Stops at the first frame that differs and prefixes its message with that frame's index.
        if (!same) return ::testing::AssertionFailure() << "frame " << f << ": " << same.message();
    }
    return ::testing::AssertionSuccess();
}

}  // namespace vexa::test
