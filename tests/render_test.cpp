// Glass rendered end to end through plugMain on tiny frames.
#include <gtest/gtest.h>

#include <cmath>

#include "tests/host_fixture.h"

namespace {

using vexa::host::Pixels;
using vexa::host::Rgba;
using namespace vexa::test;

constexpr int kW = 64, kH = 36;

// Largest channel difference between the output and the input picture, over the whole frame.
float MaxDifferenceFromInput(const Pixels& out, const std::function<Rgba(int, int)>& picture)
{
    float worst = 0.f;
    for (int y = 0; y < out.height; ++y) {
        for (int x = 0; x < out.width; ++x) {
            const Rgba o = out.At(x, y), i = picture(x, y);
            worst = std::max({worst, std::fabs(o.r - i.r), std::fabs(o.g - i.g), std::fabs(o.b - i.b),
                              std::fabs(o.a - i.a)});
        }
    }
    return worst;
}

class GlassRender : public HostTest {};

TEST_F(GlassRender, ManualProgressZeroReproducesTheInput)
{
    Start(kW, kH, TestCard);
    Set(kMode, 1.f);       // Manual
    Set(kProgress, 0.f);
    Set(kHold, 0.9f);      // every break time far beyond the crack fade-in
    for (int i = 0; i < 3; ++i) ASSERT_EQ(Frame(10.0 + i / 60.0), ffgl::FF_SUCCESS);
    EXPECT_LE(MaxDifferenceFromInput(Output(), TestCard), 1.5f / 255.f);
}

TEST_F(GlassRender, LateProgressWithStrongForcesLeavesHoles)
{
    Start(kW, kH, TestCard);
    Set(kMode, 1.f);
    Set(kProgress, 0.98f);
    Set(kHold, 0.f);
    Set(kExplode, 3.f);
    Set(kGravity, 3.f);
    for (int i = 0; i < 2; ++i) ASSERT_EQ(Frame(10.0 + i / 60.0), ffgl::FF_SUCCESS);
    const Pixels out = Output();
    int transparent = 0;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) transparent += out.At(x, y).a < 0.01f;
    EXPECT_GT(transparent, kW * kH / 4);
}

TEST_F(GlassRender, GlassOnlyAtRestShowsOnlyCrackLines)
{
    Start(kW, kH, TestCard);
    Set(kMode, 1.f);
    Set(kProgress, 0.f);
    Set(kHold, 0.f);  // cracks of the shards near the impact are fading in at k = 0
    Set(kContent, 2.f);
    for (int i = 0; i < 2; ++i) ASSERT_EQ(Frame(10.0 + i / 60.0), ffgl::FF_SUCCESS);
    const Pixels out = Output();
    int lit = 0, clear = 0;
    for (int y = 0; y < kH; ++y) {
        for (int x = 0; x < kW; ++x) {
            const Rgba p = out.At(x, y);
            if (p.a < 0.004f) {
                ++clear;
            } else {
                ++lit;
                // Edge colour is (0.88, 1, 1) x coverage: never the picture's own colour.
                EXPECT_NEAR(p.g, p.a, 2.f / 255.f);
                EXPECT_NEAR(p.r, 0.88f * p.a, 3.f / 255.f);
            }
        }
    }
    EXPECT_GT(clear, kW * kH / 2);
    EXPECT_GT(lit, 0);
}

}  // namespace
