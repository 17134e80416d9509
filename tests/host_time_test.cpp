// The host's set-time values in seconds or in milliseconds: the frame step, the echo and state gaps and the
// particle clock come out the same either way, and hosts that count seconds keep exactly what they had.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "ffgl/HostClock.h"
#include "fx/FXBase.h"
#include "fx/Sizes.h"
#include "tests/frame_compare.h"
#include "tests/inprocess_fixture.h"

namespace {

using ffglqs::HostClock;
using vexa::host::Pixels;

// One host: the time it means at each frame, in seconds, and how it sends it.
struct HostRun {
    std::string name;
    double scale;   // 1: seconds, 1000: milliseconds, 0: never sends a time
    double origin;  // added to every value sent, in the host's own unit
    std::vector<double> seconds;
    double Sent(size_t frame) const { return origin + seconds[frame] * scale; }
};

// `count` frames from `start` seconds, `fps` frames a second; a live host's steps wobble by a few per cent.
std::vector<double> Frames(double start, double fps, int count, bool live)
{
    std::vector<double> t;
    double now = start;
    for (int i = 0; i < count; ++i) {
        t.push_back(now);
        now += (1.0 / fps) * (live ? 1.0 + 0.04 * std::sin(1.7 * i) : 1.0);
    }
    return t;
}

// The same frames with `seconds` of the host's clock passing before frame `at`.
std::vector<double> WithPause(std::vector<double> t, size_t at, double seconds)
{
    for (size_t i = at; i < t.size(); ++i) t[i] += seconds;
    return t;
}

// The frame steps a host that sends these times in seconds gets: the rule the pipeline has always had.
std::vector<float> SecondsSteps(const std::vector<double>& t)
{
    std::vector<float> dt;
    double last = -1.0;
    for (double now : t) {
        dt.push_back(fx::FrameStep(last, now, now - last));
        last = now;
    }
    return dt;
}

std::vector<HostRun> Runs()
{
    const int n = 8;
    std::vector<HostRun> runs;
    for (double fps : {30.0, 60.0, 144.0}) {
        const std::string rate = std::to_string(int(fps)) + " fps";
        runs.push_back({"seconds from 0, live " + rate, 1.0, 0.0, Frames(0.0, fps, n, true)});
        runs.push_back({"seconds from 90000, live " + rate, 1.0, 0.0, Frames(90000.0, fps, n, true)});
        runs.push_back({"milliseconds from 0, live " + rate, 1000.0, 0.0, Frames(0.0, fps, n, true)});
        runs.push_back({"milliseconds from 57945.2, live " + rate, 1000.0, 57945.2, Frames(0.0, fps, n, true)});
    }
    // A pause of the clock between two frames, and time standing still for two frames.
    std::vector<double> paused = WithPause(Frames(0.0, 60.0, n, true), 4, 5.0);
    paused[5] = paused[4];
    paused[6] = paused[4];
    runs.push_back({"milliseconds, paused 5 s and stood still", 1000.0, 57945.2, paused});
    runs.push_back({"seconds, one pause of 20 s", 1.0, 0.0, WithPause(Frames(12.0, 60.0, n, true), 6, 20.0)});
    // Offline renderers step their timeline whatever their speed (a tenth of real time or twenty times it):
    // only the host's values are read, so the rows are the timeline's steps.
    runs.push_back({"seconds, offline at 0.1x and 20x real time", 1.0, 0.0, Frames(3.0, 30.0, n, false)});
    runs.push_back({"milliseconds, offline", 1000.0, 0.0, Frames(3.0, 30.0, n, false)});
    std::vector<double> backwards = Frames(40.0, 60.0, n, true);
    backwards[4] = backwards[3] - 2.0;
    for (size_t i = 5; i < backwards.size(); ++i) backwards[i] = backwards[4] + double(i - 4) / 60.0;
    runs.push_back({"seconds, running backwards once", 1.0, 0.0, backwards});
    runs.push_back({"milliseconds, running backwards once", 1000.0, 0.0, backwards});
    runs.push_back({"no set-time at all", 0.0, 0.0, Frames(0.0, 60.0, 4, true)});
    return runs;
}

// Shows the ages of its two past frames (echo) and the state with its step, side by side.
class TimeProbe : public fx::FXBase {
public:
    TimeProbe()
    {
        AddParam(ffglqs::ParamRange::Create("Motion_Sens", 0.5f, {0.f, 1.f}));  // no framework motion
        EnableHistory(2, 0.5f, 0.1);
        EnableState(1.0f, 1);
        SetupEffect(
            "vec4 fxState( vec2 p ) { return stateCell( p ) + vec4( 0.0625 ); }\n"
            "void main() {\n"
            "    vec2 uv = i_uv / maxUV;\n"
            "    fragColor = uv.x < 0.5 ? vec4( echoAge.x, echoAge.y, 0.0, 1.0 )\n"
            "                           : vec4( stateAt( uv ).r, stateDt * 10.0, 0.0, 1.0 );\n"
            "}\n",
            false, 0, 0);
    }
};

using TimeProbeHost = vexa::test::InProcessHost<TimeProbe>;

// A new instance of the probe, for the next host: a clock starts with its instance.
void Renew(std::unique_ptr<TimeProbe>& probe, uint32_t w, uint32_t h)
{
    probe->DeInitGL();
    probe = std::make_unique<TimeProbe>();
    ffgl::FFGLViewportStruct vp{0, 0, w, h};
    ASSERT_EQ(probe->InitGL(&vp), ffgl::FF_SUCCESS);
}

// A wide, low picture keeps the analysis fields small (480 x 60).
constexpr int kW = 64, kH = 8;

// Frame by frame, the pipeline's step is the one a seconds host gets for the same moments, from the second
// frame on (the first has nothing to step from); seconds hosts get exactly the values they sent.
TEST_F(TimeProbeHost, FrameStepIsTheSameInSecondsAndMilliseconds)
{
    Start(kW, kH);
    for (const HostRun& run : Runs()) {
        SCOPED_TRACE(run.name);
        Renew(glass_, kW, kH);
        const std::vector<float> expected = SecondsSteps(run.seconds);
        for (size_t i = 0; i < run.seconds.size(); ++i) {
            const bool sends = run.scale > 0.0;
            ASSERT_EQ(Frame(sends ? run.Sent(i) : 0.0, sends), ffgl::FF_SUCCESS);
            if (!sends) {
                EXPECT_EQ(Pipe().Dt(), 1.f / 60.f) << "frame " << i;
                EXPECT_EQ(glass_->HostTime(), -1.0);
            } else if (run.scale == 1.0) {
                EXPECT_EQ(Pipe().Dt(), expected[i]) << "frame " << i;
                EXPECT_EQ(glass_->HostTime(), run.seconds[i]) << "frame " << i;
            } else {
                EXPECT_FLOAT_EQ(Pipe().Dt(), expected[i]) << "frame " << i;
            }
        }
        if (run.scale > 0.0) {
            const auto unit = run.scale == 1.0 ? HostClock::Unit::Seconds : HostClock::Unit::Milliseconds;
            EXPECT_EQ(glass_->HostTimeClock().CurrentUnit(), unit);
        }
    }
}

// Known and accepted: a seconds host whose very first step is a pause of 4 s or more is read as milliseconds for
// that one step (a step of about 1/50 s instead of the clamp to 1/15), then as seconds again from its next step.
TEST_F(TimeProbeHost, ASecondsHostThatPausesOnItsFirstStepIsPutRightAtItsNext)
{
    Start(kW, kH);
    const std::vector<double> t = WithPause(Frames(7.0, 30.0, 6, false), 1, 20.0);
    const float expected[] = {1.f / 60.f, float((20.0 + 1.0 / 30.0) / 1000.0), 1.f / 30.f, 1.f / 30.f, 1.f / 30.f,
                              1.f / 30.f};
    for (size_t i = 0; i < t.size(); ++i) {
        ASSERT_EQ(Frame(t[i]), ffgl::FF_SUCCESS);
        EXPECT_FLOAT_EQ(Pipe().Dt(), expected[i]) << "frame " << i;
    }
    EXPECT_EQ(glass_->HostTimeClock().CurrentUnit(), HostClock::Unit::Seconds);
}

// One host that counts seconds, then, after the instance is made anew, one that counts milliseconds (and back):
// each instance reads its own host from its second frame.
TEST_F(TimeProbeHost, EachInstanceReadsItsOwnHostsUnit)
{
    Start(kW, kH);
    const std::vector<double> t = Frames(100.0, 60.0, 5, true);
    const std::vector<float> expected = SecondsSteps(t);
    for (double scale : {1.0, 1000.0, 1.0}) {
        Renew(glass_, kW, kH);
        for (size_t i = 0; i < t.size(); ++i) {
            ASSERT_EQ(Frame(t[i] * scale), ffgl::FF_SUCCESS);
            EXPECT_FLOAT_EQ(Pipe().Dt(), expected[i]) << "scale " << scale << ", frame " << i;
        }
    }
}

// A frame that fails leaves the host clock where it was: the host's second call in the same frame gets the step
// from the last frame that was drawn.
TEST_F(TimeProbeHost, AFailedFrameDoesNotMoveTheHostClock)
{
    Start(kW, kH);
    ASSERT_EQ(Frame(57945.2), ffgl::FF_SUCCESS);
    ASSERT_EQ(Frame(57945.2 + 16.7), ffgl::FF_SUCCESS);
    glass_->SetTime(57945.2 + 33.4);
    ffgl::ProcessOpenGLStruct noInput{0, nullptr, target_.Framebuffer()};
    EXPECT_EQ(glass_->ProcessOpenGL(&noInput), ffgl::FF_FAIL);
    ASSERT_EQ(Frame(57945.2 + 33.4), ffgl::FF_SUCCESS);
    EXPECT_FLOAT_EQ(Pipe().Dt(), 0.0167f);
    EXPECT_NEAR(glass_->HostStep(), 0.0167, 1e-9);
}

// The echo captures, their ages, the state's gaps and its step: the same pictures from a host that counts
// milliseconds as from one that counts seconds, a gap (more than 1.5 s) and a pause included.
TEST_F(TimeProbeHost, EchoAndStateSeeTheSameTimeInEitherUnit)
{
    Start(kW, kH);
    const std::vector<double> t = WithPause(Frames(2.0, 30.0, 12, true), 8, 2.5);
    std::vector<Pixels> inSeconds;
    for (double scale : {1.0, 1000.0}) {
        Renew(glass_, kW, kH);
        for (size_t i = 0; i < t.size(); ++i) {
            ASSERT_EQ(Frame(57945.2 * (scale - 1.0) / 999.0 + t[i] * scale), ffgl::FF_SUCCESS);
            const Pixels out = target_.ReadPixels();
            if (scale == 1.0) {
                inSeconds.push_back(out);
                continue;
            }
            ASSERT_TRUE(vexa::test::SameFrame(out, inSeconds[i])) << "frame " << i;
        }
    }
    EXPECT_GT(inSeconds.back().At(kW * 3 / 4, kH / 2).r, 0.0625f * 2.f);  // the state carried on across frames
}

}  // namespace
