// Echo capture and state passes, exercised by small test effects that request them.
#include <gtest/gtest.h>

#include "fx/FXBase.h"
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
    const ffglqs::Param* studio = glass_->FindParamByName("Studio_3D");
    ASSERT_NE(studio, nullptr);
    uint32_t studioIndex = 0;
    while (glass_->GetParam(studioIndex) != studio) ++studioIndex;

    ASSERT_EQ(Frame(10.0), ffgl::FF_SUCCESS);
    const Pixels flat = target_.ReadPixels();
    EXPECT_NEAR(flat.At(16, 9).r, 0.9f, 1.5f / 255.f);  // off: the effect's own output
    EXPECT_NEAR(flat.At(2, 2).a, 0.f, 1.f / 255.f);

    glass_->SetFloatParameter(studioIndex, 1.f);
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

}  // namespace
