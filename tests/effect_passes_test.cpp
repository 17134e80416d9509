// Echo capture, state passes, the 3D look and the body's inertia, exercised by small test effects.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "fx/FXBase.h"
#include "fx/Pipeline.h"
#include "tests/glass_params.h"
#include "tests/inertia_reference.h"
#include "tests/inprocess_fixture.h"

namespace {

using vexa::host::Pixels;

// Shows the ages of its four past frames and how many there are.
class EchoProbe : public fx::FXBase {
public:
    EchoProbe()
    {
        AddParam(ffglqs::ParamRange::Create("Motion_Sens", 0.5f, {0.f, 1.f}));  // no framework motion
        EnableHistory(2, 0.5f, 0.1);
        SetupEffect("void main() { fragColor = vec4( echoAge.x, echoAge.y, echoAge.z, float( echoCount ) / 4.0 ); }\n",
                    false, 0, 0);
    }
};

// Accumulates 0.125 per state pass; shows the state and its time step.
class StateProbe : public fx::FXBase {
public:
    StateProbe()
    {
        AddParam(ffglqs::ParamRange::Create("Motion_Sens", 0.5f, {0.f, 1.f}));
        EnableState(1.0f, 1);
        SetupEffect(
            "vec4 fxState( vec2 p ) { return stateCell( p ) + vec4( 0.125 ); }\n"
            "void main() { vec2 uv = i_uv / maxUV; fragColor = vec4( stateAt( uv ).r, stateDt * 10.0, 0.0, 1.0 ); }\n",
            false, 0, 0);
    }
};

using EchoHost = vexa::test::InProcessHost<EchoProbe>;
using StateHost = vexa::test::InProcessHost<StateProbe>;

TEST_F(EchoHost, NewestCaptureFirstWithAges)
{
    Start(16, 16);
    ASSERT_EQ(Frame(10.0), ffgl::FF_SUCCESS);     // first capture fills both slots
    ASSERT_EQ(Frame(10.125), ffgl::FF_SUCCESS);   // interval passed: slot 0
    ASSERT_EQ(Frame(10.1875), ffgl::FF_SUCCESS);  // too soon: no capture
    const Pixels out = target_.ReadPixels();
    const vexa::host::Rgba p = out.At(8, 8);
    EXPECT_NEAR(p.r, 0.0625f, 1.5f / 255.f);  // echoTex0: the 10.125 capture
    EXPECT_NEAR(p.g, 0.1875f, 1.5f / 255.f);  // echoTex1: the 10.0 capture
    EXPECT_NEAR(p.b, 0.1875f, 1.5f / 255.f);  // echoTex2 repeats the oldest
    EXPECT_NEAR(p.a, 0.5f, 1.5f / 255.f);     // echoCount 2
}

TEST_F(EchoHost, GapOrBackwardsTimeRefillsEverySlot)
{
    Start(16, 16);
    ASSERT_EQ(Frame(10.0), ffgl::FF_SUCCESS);
    ASSERT_EQ(Frame(10.125), ffgl::FF_SUCCESS);
    ASSERT_EQ(Frame(12.0), ffgl::FF_SUCCESS);  // a gap of more than 1.5 s: every slot captured now
    vexa::host::Rgba p = target_.ReadPixels().At(8, 8);
    EXPECT_NEAR(p.r, 0.f, 1.f / 255.f);
    EXPECT_NEAR(p.g, 0.f, 1.f / 255.f);
    ASSERT_EQ(Frame(11.0), ffgl::FF_SUCCESS);  // backwards: refilled again
    p = target_.ReadPixels().At(8, 8);
    EXPECT_NEAR(p.g, 0.f, 1.f / 255.f);
}

TEST_F(StateHost, AccumulatesStallsAndResets)
{
    Start(16, 16);
    struct Step {
        double t;
        float state, dtTimes10;
    };
    const Step steps[] = {
        {10.0, 0.125f, 10.f / 60.f},                               // first frame: cleared history, default step
        {10.0, 0.25f, 10.f / 240.f},                               // stalled time: the minimum step, history carries on
        {10.0, 0.375f, 10.f / 240.f}, {5.0, 0.125f, 10.f / 60.f},  // back by 5 s: cleared, default step
        {5.05, 0.25f, 0.5f},                                       // 1/20 s
    };
    for (const Step& s : steps) {
        ASSERT_EQ(Frame(s.t), ffgl::FF_SUCCESS);
        const vexa::host::Rgba p = target_.ReadPixels().At(8, 8);
        EXPECT_NEAR(p.r, s.state, 1.5f / 255.f) << s.t;
        EXPECT_NEAR(p.g, s.dtTimes10, 1.5f / 255.f) << s.t;
    }
}

}  // namespace

namespace {

// Shows its input; asks for the framework's 3D look.
class ReliefProbe : public fx::FXBase {
public:
    ReliefProbe() { SetupEffect("void main() { fragColor = srcPM( i_uv / maxUV ); }\n", /*make3D=*/true, 0, 0); }
};

using ReliefHost = vexa::test::InProcessHost<ReliefProbe>;

TEST_F(ReliefHost, Studio3DIsOffAtZeroAndValidWhenOn)
{
    Start(32, 18, 0, 0, [](int x, int y) {
        const bool figure = x > 8 && x < 24 && y > 3 && y < 15;
        return figure ? vexa::host::Rgba{0.9f, 0.8f, 0.2f, 1.f} : vexa::host::Rgba{0.f, 0.f, 0.f, 0.f};
    });
    ASSERT_EQ(Frame(10.0), ffgl::FF_SUCCESS);
    const Pixels flat = target_.ReadPixels();
    EXPECT_NEAR(flat.At(16, 9).r, 0.9f, 1.5f / 255.f);  // off: the effect's own output
    EXPECT_NEAR(flat.At(2, 2).a, 0.f, 1.f / 255.f);

    ASSERT_TRUE(SetByName("Studio_3D", 1.f));
    double t = 10.0;
    for (int i = 0; i < 4; ++i) ASSERT_EQ(Frame(t += 1.0 / 30.0), ffgl::FF_SUCCESS);
    const Pixels relief = target_.ReadPixels();
    float change = 0.f;
    for (int y = 0; y < relief.height; ++y) {
        for (int x = 0; x < relief.width; ++x) {
            const vexa::host::Rgba p = relief.At(x, y), q = flat.At(x, y);
            ASSERT_LE(std::max({p.r, p.g, p.b}), p.a + 1.f / 255.f) << x << "," << y;
            ASSERT_LE(p.a, 0.9f + 1.f / 255.f + (q.a > 0.f ? 1.f : 0.f));  // shadows never above 0.9
            change = std::max(change, std::fabs(p.r - q.r) + std::fabs(p.a - q.a));
        }
    }
    EXPECT_GT(change, 0.05f);  // the look is applied
}

// ---------------------------------------------------------------- inertia

// Shows how far the framework moved its coordinate: ( unshifted - shifted ) / maxUV, ten times, around 0.5.
class ShiftProbe : public fx::FXBase {
public:
    ShiftProbe()
    {
        SetupEffect("void main() { fragColor = vec4( 0.5 + 10.0 * ( fxUV0 - i_uv ) / maxUV, 0.0, 1.0 ); }\n", false, 0,
                    0);
    }
};

using ShiftHost = vexa::test::InProcessHost<ShiftProbe>;

// The shift for a mean displacement (dx, dy): clamped to 0.02, faded in between 0.0015 and 0.005, times Inertia.
std::pair<float, float> ShiftOf(float dx, float dy, float inertia)
{
    const float dl = std::sqrt(dx * dx + dy * dy);
    const float clampScale = dl > 0.02f ? 0.02f / dl : 1.f;
    const float t = std::clamp((dl - 0.0015f) / (0.005f - 0.0015f), 0.f, 1.f);
    const float fade = t * t * (3.f - 2.f * t);
    return {dx * clampScale * fade * inertia, dy * clampScale * fade * inertia};
}

// The main pass rides the body's spring: with a subject moving across, each pixel's shift is the nine-tap mean
// of the displacement under it (taken tap by tap, or where no tap can reach a displacement skipped as zero), and
// on outputs above the low-pass size the mean worked out once per frame at every analysis texel and read between
// them. A shift read from the wrong field, or none, fails.
TEST_F(ShiftHost, ShiftIsTheNineTapMeanOfTheSpring)
{
    struct Case {
        const char* name;
        int w, h;
        bool lowpass;
    };
    for (const Case& c : {Case{"taps", 96, 54, false}, Case{"low-passed", 2400, 1700, true}}) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(double(c.w) * double(c.h) > fx::kInertiaLowpassPixels, c.lowpass);
        float discX = 0.3f;
        const auto disc = [&](int x, int y) {
            const float dx = (float(x) + 0.5f) / float(c.h) - discX, dy = (float(y) + 0.5f) / float(c.h) - 0.5f;
            const float a = dx * dx + dy * dy < 0.09f ? 1.f : 0.f;
            return vexa::host::Rgba{0.8f * a, 0.6f * a, 0.3f * a, a};
        };
        Start(c.w, c.h, 0, 0, disc, GL_RGBA32F);
        ASSERT_TRUE(
            SetByName("Scope", vexa::test::Value(vexa::test::ScopeOption::kPerson)));  // the subject keyed by its alpha
        ASSERT_TRUE(SetByName("Inertia", 2.f));
        double t = 10.0;
        for (int i = 0; i < 5; ++i) {
            discX = 0.3f + 0.1f * float(i);
            const std::vector<float> rgba = vexa::host::MakeRgba(c.w, c.h, disc);
            input_.Upload(rgba.data());
            ASSERT_EQ(Frame(t += 1.0 / 30.0), ffgl::FF_SUCCESS);
        }
        const fx::RenderTarget& physTarget = Pipe().PhysField().Current();
        const Pixels phys = vexa::host::ReadTexture(physTarget.Texture(), physTarget.Width(), physTarget.Height());
        const Pixels out = target_.ReadPixels();
        const float aspYX = float(c.h) / float(c.w);
        // Big outputs: the mean at every analysis texel, read between texels as the filter does.
        Pixels means(phys.width, phys.height);
        if (c.lowpass) {
            for (int y = 0; y < phys.height; ++y)
                for (int x = 0; x < phys.width; ++x) {
                    const auto [mx, my] = vexa::test::NineTapMean(phys, (float(x) + 0.5f) / float(phys.width),
                                                                  (float(y) + 0.5f) / float(phys.height), aspYX);
                    means.At(x, y) = vexa::host::Rgba{mx, my, 0.f, 1.f};
                }
        }
        const int step = c.lowpass ? 7 : 1;
        float largest = 0.f, worst = 0.f;
        int wx = 0, wy = 0;
        for (int y = 0; y < c.h; y += step) {
            for (int x = 0; x < c.w; x += step) {
                const float u = (float(x) + 0.5f) / float(c.w), v = (float(y) + 0.5f) / float(c.h);
                std::pair<float, float> mean = vexa::test::NineTapMean(phys, u, v, aspYX);
                if (c.lowpass) {
                    const vexa::host::Rgba m = means.Sample(u, v);
                    mean = {m.r, m.g};
                }
                const auto [sx, sy] = ShiftOf(mean.first, mean.second, 2.f);
                const vexa::host::Rgba p = out.At(x, y);
                largest = std::max(largest, std::hypot(sx, sy));
                const float error = std::hypot((p.r - 0.5f) / 10.f - sx, (p.g - 0.5f) / 10.f - sy);
                if (error > worst) {
                    worst = error;
                    wx = x;
                    wy = y;
                }
            }
        }
        EXPECT_GT(largest, 0.01f) << "the spring must really move the picture";
        EXPECT_LE(worst, 2e-4f) << "at " << wx << "," << wy;
        Stop();
    }
}

}  // namespace
