// Glass rendered end to end through plugMain on tiny frames.
#include <gtest/gtest.h>

#include <cmath>

#include "host/lib/GlStateGuard.h"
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
            worst = std::max(
                {worst, std::fabs(o.r - i.r), std::fabs(o.g - i.g), std::fabs(o.b - i.b), std::fabs(o.a - i.a)});
        }
    }
    return worst;
}

class GlassRender : public HostTest {};

TEST_F(GlassRender, ManualProgressZeroReproducesTheInput)
{
    Start(kW, kH, TestCard);
    Set(kMode, Value(ModeOption::kManual));
    Set(kProgress, 0.f);
    Set(kHold, 0.9f);  // every break time far beyond the crack fade-in
    for (int i = 0; i < 3; ++i) ASSERT_EQ(Frame(10.0 + i / 60.0), ffgl::FF_SUCCESS);
    EXPECT_LE(MaxDifferenceFromInput(Output(), TestCard), 1.5f / 255.f);
}

TEST_F(GlassRender, LateProgressWithStrongForcesLeavesHoles)
{
    Start(kW, kH, TestCard);
    Set(kMode, Value(ModeOption::kManual));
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
    Set(kMode, Value(ModeOption::kManual));
    Set(kProgress, 0.f);
    Set(kHold, 0.f);  // cracks of the shards near the impact are fading in at k = 0
    Set(kContent, Value(ContentOption::kGlassOnly));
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

TEST_F(GlassRender, MotionRevealOnAStillPictureShowsOnlyTheInput)
{
    Start(kW, kH, TestCard);
    Set(kMode, Value(ModeOption::kManual));
    Set(kProgress, 0.98f);  // the effect alone would leave holes
    Set(kHold, 0.f);
    Set(kExplode, 3.f);
    Set(kMotionMode, Value(MotionModeOption::kMotion));
    Set(kMotion, 1.f);
    for (int i = 0; i < 4; ++i) ASSERT_EQ(Frame(10.0 + i / 60.0), ffgl::FF_SUCCESS);
    EXPECT_LE(MaxDifferenceFromInput(Output(), TestCard), 1.5f / 255.f);
}

// A bright bar sweeping right: the subject moves, so the physics field fills with velocity and spring.
Rgba SweepAt(int frame, int x, int y)
{
    const int left = 8 + frame * 3;
    const bool on = x >= left && x < left + 12 && y >= 6 && y < 30;
    return on ? Rgba{1.f, 1.f, 1.f, 1.f} : Rgba{0.f, 0.f, 0.f, 0.f};
}

TEST_F(GlassRender, InertiaZeroSamplesTheUndisplacedPicture)
{
    Start(kW, kH, [](int x, int y) { return SweepAt(0, x, y); });
    Set(kMode, Value(ModeOption::kManual));
    Set(kProgress, 0.f);
    Set(kHold, 0.9f);
    Set(kScope, Value(ScopeOption::kPerson));  // alpha mask
    Set(kInertia, 0.f);
    for (int f = 0; f < 10; ++f) {
        const std::vector<float> rgba = vexa::host::MakeRgba(kW, kH, [f](int x, int y) { return SweepAt(f, x, y); });
        input_.Upload(rgba.data());
        ASSERT_EQ(Frame(10.0 + f / 30.0), ffgl::FF_SUCCESS);
    }
    EXPECT_LE(MaxDifferenceFromInput(Output(), [](int x, int y) { return SweepAt(9, x, y); }), 1.5f / 255.f);
}

// The host framebuffer is a float one here, so that a NaN or an infinity the frame writes is kept as it is (an
// 8-bit target would turn it into some byte) and a colour above its alpha is not clamped away.
TEST_F(GlassRender, HostileParameterValuesStillGivePremultipliedOutput)
{
    Start(kW, kH, TestCard);
    std::string error;
    ASSERT_TRUE(session_->CreateTarget(kW, kH, &error, GL_RGBA32F)) << error;
    const float values[] = {1e30f, -1e30f, 3.0e38f, -3.0e38f, 1e-38f, 0.f};
    for (float v : values) {
        for (uint32_t i = 0; i < kGlassParamCount; ++i) {
            if (i == kMaterial) continue;  // debris has its own tests
            Set(i, v);
        }
        EXPECT_EQ(lib_->SetParameter(Instance(), kProgress, std::nanf("")), ffgl::FF_FAIL);
        ASSERT_EQ(Frame(10.0), ffgl::FF_SUCCESS) << v;
        const Pixels out = Output();
        for (int y = 0; y < kH; ++y) {
            for (int x = 0; x < kW; ++x) {
                const Rgba p = out.At(x, y);
                ASSERT_TRUE(std::isfinite(p.r) && std::isfinite(p.g) && std::isfinite(p.b) && std::isfinite(p.a))
                    << v << " at " << x << "," << y;
                ASSERT_LE(std::max({p.r, p.g, p.b}), p.a + 1.f / 255.f) << v << " at " << x << "," << y;
            }
        }
    }
}

TEST_F(GlassRender, FrameThroughPlugMainLeavesHostStateUntouched)
{
    Start(kW, kH, TestCard);
    for (RenderScaleOption scale : {RenderScaleOption::kFull, RenderScaleOption::k50}) {
        Set(kRenderScale, Value(scale));
        lib_->SetTime(Instance(), 10.0);
        target_.Bind();
        vexa::host::SetNonDefaultHostState(target_.Framebuffer(), ffgl::FFGLViewportStruct{2, 3, 60, 30});
        const auto before = vexa::host::Capture();
        ffgl::FFGLTextureStruct tex = input_.Descriptor();
        std::vector<ffgl::FFGLTextureStruct*> inputs{&tex};
        ASSERT_EQ(lib_->ProcessOpenGL(Instance(), inputs, target_.Framebuffer()), ffgl::FF_SUCCESS);
        const auto after = vexa::host::Capture();
        EXPECT_TRUE(before == after) << vexa::host::Diff(before, after);
    }
}

}  // namespace
