// The frame pipeline driven in-process on a Glass instance, the way the dispatcher drives it, so that its
// bookkeeping (time step, sizes, routing, warm-ups) can be inspected.
#include "fx/Pipeline.h"

#include <gtest/gtest.h>

#include <cmath>

#include "effects/glass/Glass.h"
#include "ffgl/PluginInfo.h"
#include "fx/diag/PerfLog.h"
#include "host/lib/GlStateGuard.h"
#include "host/lib/HeadlessGl.h"
#include "host/lib/HostGl.h"
#include "platform/Platform.h"
#include "tests/allocation_counter.h"
#include "tests/gl_tracking.h"
#include "tests/host_fixture.h"
#include "tests/inprocess_fixture.h"

namespace {

using vexa::host::Rgba;
using namespace vexa::test;

using InProcess = vexa::test::InProcessHost<glass::Glass>;

TEST_F(InProcess, FrameStepFollowsHostTime)
{
    Start(64, 36);
    struct Step {
        double t;
        bool send;
        float dt;
    };
    const Step steps[] = {
        {10.0, true, 1.f / 60.f},               // first frame: nothing stored yet
        {10.0 + 1.0 / 30.0, true, 1.f / 30.f},  // 30 fps
        {10.0 + 1.0 / 30.0 + 0.002, true, 1.f / 240.f},
        {12.5, true, 1.f / 15.f},  // a pause
        {11.0, true, 1.f / 60.f},  // backwards
        {11.0, true, 1.f / 60.f},  // standing still
    };
    for (const Step& s : steps) {
        ASSERT_EQ(Frame(s.t, s.send), ffgl::FF_SUCCESS);
        EXPECT_FLOAT_EQ(Pipe().Dt(), s.dt) << s.t;
    }
}

TEST_F(InProcess, NoHostTimeKeepsTheDefaultStep)
{
    Start(64, 36);
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(Frame(0.0, /*setTime=*/false), ffgl::FF_SUCCESS);
        EXPECT_FLOAT_EQ(Pipe().Dt(), 1.f / 60.f);
    }
}

TEST_F(InProcess, MissingInputFailsAndChangesNothing)
{
    Start(64, 36);
    ASSERT_EQ(Frame(10.0), ffgl::FF_SUCCESS);
    ASSERT_EQ(Frame(10.0 + 1.0 / 30.0), ffgl::FF_SUCCESS);
    const float dt = Pipe().Dt();
    const int maskCounter = Pipe().MaskWarmCounter();
    const int maskIndex = Pipe().MaskField().index;

    ffgl::FFGLTextureStruct zeroHandle = input_.Descriptor();
    zeroHandle.Handle = 0;
    ffgl::FFGLTextureStruct badSize = input_.Descriptor();
    badSize.HardwareWidth = 0;
    ffgl::FFGLTextureStruct* nullEntry[1] = {nullptr};
    ffgl::FFGLTextureStruct* zeroEntry[1] = {&zeroHandle};
    ffgl::FFGLTextureStruct* badEntry[1] = {&badSize};
    ffgl::ProcessOpenGLStruct cases[] = {
        {0, nullEntry, target_.Framebuffer()}, {1, nullptr, target_.Framebuffer()},
        {1, nullEntry, target_.Framebuffer()}, {1, zeroEntry, target_.Framebuffer()},
        {1, badEntry, target_.Framebuffer()},
    };
    target_.Clear(Rgba{0.25f, 0.5f, 0.75f, 1.f});
    for (auto& c : cases) {
        glass_->SetTime(20.0);
        EXPECT_EQ(glass_->ProcessOpenGL(&c), ffgl::FF_FAIL);
    }
    EXPECT_FLOAT_EQ(Pipe().Dt(), dt);
    EXPECT_EQ(Pipe().MaskWarmCounter(), maskCounter);
    EXPECT_EQ(Pipe().MaskField().index, maskIndex);
    const vexa::host::Pixels out = target_.ReadPixels();
    EXPECT_NEAR(out.At(10, 10).r, 0.25f, 1.f / 255.f);
    EXPECT_NEAR(out.At(40, 30).b, 0.75f, 1.f / 255.f);
}

// A picture inside a larger texture is copied, picture only, into a texture of its own size, which every pass
// then samples whole (maxUV 1); the copy is given back once the host's texture fits its picture again.
TEST_F(InProcess, PictureInsideALargerTextureIsCopiedToItsOwnSize)
{
    Start(1920 / 30, 1080 / 30, 2048 / 30 + 1, 2048 / 30 + 1);  // 64 x 36 in 69 x 69
    ASSERT_EQ(Frame(10.0), ffgl::FF_SUCCESS);
    EXPECT_EQ(Pipe().LastFrame().maxU, 1.f);
    EXPECT_EQ(Pipe().LastFrame().maxV, 1.f);
    EXPECT_EQ(Pipe().LastFrame().textureW, 64u);
    EXPECT_EQ(Pipe().LastFrame().textureH, 36u);
    ASSERT_TRUE(Pipe().PictureTex().Present());
    EXPECT_EQ(Pipe().PictureTex().Width(), 64);
    EXPECT_EQ(Pipe().PictureTex().Height(), 36);
    EXPECT_EQ(Pipe().PictureTex().Format(), GLenum(GL_RGBA8));

    input_.Release();
    vexa::host::TextureDesc fits;
    fits.width = fits.hardwareWidth = 64;
    fits.height = fits.hardwareHeight = 36;
    const std::vector<float> rgba = vexa::host::MakeRgba(64, 36, vexa::test::TestCard);
    ASSERT_TRUE(input_.Create(fits, rgba.data()));
    ASSERT_EQ(Frame(10.0 + 1.0 / 30.0), ffgl::FF_SUCCESS);
    EXPECT_FALSE(Pipe().PictureTex().Present());
    EXPECT_EQ(Pipe().LastFrame().maxU, 1.f);
}

TEST_F(InProcess, ViewportChangeRecreatesTheFieldsAndRestartsWarmUps)
{
    Start(64, 36);
    for (int i = 0; i < 3; ++i) ASSERT_EQ(Frame(10.0 + i / 60.0), ffgl::FF_SUCCESS);
    EXPECT_EQ(Pipe().FieldSize(), (fx::Size2{480, 270}));
    EXPECT_EQ(Pipe().MaskWarmCounter(), 0);
    EXPECT_EQ(Pipe().PhysWarmCounter(), 0);
    ffgl::FFGLViewportStruct square{0, 0, 36, 36};
    ASSERT_EQ(glass_->Resize(&square), ffgl::FF_SUCCESS);
    ASSERT_EQ(Frame(10.0 + 3 / 60.0), ffgl::FF_SUCCESS);
    EXPECT_EQ(Pipe().FieldSize(), (fx::Size2{480, 480}));
    EXPECT_EQ(Pipe().MaskWarmCounter(), 1);  // restarted at 2, one run since
    EXPECT_EQ(Pipe().PhysWarmCounter(), 1);
    EXPECT_FLOAT_EQ(Pipe().Dt(), 1.f / 60.f);  // the time step restarts with the fields
}

TEST_F(InProcess, RenderScaleRouting)
{
    Start(64, 36);
    struct Row {
        RenderScaleOption option;
        bool scaled;
        fx::Size2 size;
    };
    using S = RenderScaleOption;
    for (Row r : {Row{S::kFull, false, {}}, Row{S::k50, true, {32, 18}}, Row{S::k75, true, {48, 27}},
                  Row{S::kAuto, false, {}}}) {
        glass_->SetFloatParameter(kRenderScale, Value(r.option));
        ASSERT_EQ(Frame(10.0), ffgl::FF_SUCCESS);
        EXPECT_EQ(Pipe().MainDrewScaled(), r.scaled) << Value(r.option);
        if (r.scaled) {
            EXPECT_EQ(Pipe().ScaledStoredSize(), r.size) << Value(r.option);
        }
    }
}

TEST_F(InProcess, BeatClockCountsBars)
{
    Start(64, 36);
    const float phases[] = {0.90f, 0.95f, 0.02f, 0.10f};
    const float clocks[] = {0.90f, 0.95f, 1.02f, 1.10f};
    for (int i = 0; i < 4; ++i) {
        glass_->SetBeatInfo(120.f, phases[i]);
        ASSERT_EQ(Frame(10.0 + i / 60.0), ffgl::FF_SUCCESS);
        EXPECT_FLOAT_EQ(Pipe().LastFrame().beatClock, clocks[i]) << i;
    }
}

TEST_F(InProcess, StabiliserFollowsScopeAndEdgeSmooth)
{
    Start(64, 36);
    // Glass defaults: Scope "Full Frame", no motion reveal: the input stabiliser stays off.
    ASSERT_EQ(Frame(10.0), ffgl::FF_SUCCESS);
    EXPECT_FALSE(Pipe().StabiliserActive());
    glass_->SetFloatParameter(kScope, Value(ScopeOption::kPerson));  // with Edge_Smooth 0.8
    ASSERT_EQ(Frame(10.0 + 1 / 60.0), ffgl::FF_SUCCESS);
    EXPECT_TRUE(Pipe().StabiliserActive());
    EXPECT_EQ(Pipe().StabWarmCounter(), 1);
    ASSERT_EQ(Frame(10.0 + 2 / 60.0), ffgl::FF_SUCCESS);
    ASSERT_EQ(Frame(10.0 + 3 / 60.0), ffgl::FF_SUCCESS);
    EXPECT_EQ(Pipe().StabWarmCounter(), 0);
    glass_->SetFloatParameter(kEdgeSmooth, 0.f);  // no smoothing wanted: off
    ASSERT_EQ(Frame(10.0 + 4 / 60.0), ffgl::FF_SUCCESS);
    EXPECT_FALSE(Pipe().StabiliserActive());
    glass_->SetFloatParameter(kMotionMode, Value(MotionModeOption::kMotion));  // the reveal needs the stabiliser
    ASSERT_EQ(Frame(10.0 + 5 / 60.0), ffgl::FF_SUCCESS);
    EXPECT_TRUE(Pipe().StabiliserActive());
    EXPECT_TRUE(Pipe().RevealActive());
    EXPECT_TRUE(Pipe().RevealField().Present());
}

TEST_F(InProcess, GlassPreTableIsFixedAt64By51)
{
    Start(64, 36);
    ASSERT_EQ(Frame(10.0), ffgl::FF_SUCCESS);
    EXPECT_EQ(Pipe().PreStoredSize(), (fx::Size2{64, 51}));
    EXPECT_EQ(Pipe().PreTex().Format(), GLenum(GL_RGBA32F));
}

// The main pass draws with the program without the on-the-spot shard motion and the motion reveal only where
// the shard table holds every shard a search can reach (not at the smallest shards, rows beyond the table, nor
// on a picture wide enough to need columns beyond it) and the reveal is off.
TEST_F(InProcess, GlassMainProgramFollowsWhatTheShardTableHolds)
{
    struct Row {
        int w, h;
        float shardSize;
        bool holdsAll;
        float motionMode = 0.f, motion = 1.f;
        bool light = holdsAll;
    };
    const Row rows[] = {
        {64, 36, 0.13f, true},                     // the default
        {64, 36, 0.4f, true},                      // the largest shards
        {64, 36, 0.07f, true},                     // iy up to 15: the table's last row
        {64, 36, 0.066f, false},                   // iy 16
        {64, 36, 0.05f, false},                    // the smallest shards
        {640, 36, 0.4f, true},                     // 17.8 wide: ix up to 45
        {640, 36, 0.13f, false},                   // ix up to 137
        {64, 36, 0.13f, true, 1.f, 1.f, false},    // the reveal on
        {64, 36, 0.13f, true, 1.f, 0.001f, true},  // Motion at 0.001: the reveal is off
        {64, 36, 0.13f, true, 0.f, 1.f, true},     // Motion_Mode "No Motion"
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.w << "x" << r.h << " Shard_Size " << r.shardSize << " Motion_Mode "
                                        << r.motionMode << " Motion " << r.motion);
        TearDown();
        Start(r.w, r.h);
        glass_->SetFloatParameter(kShardSize, r.shardSize);
        glass_->SetFloatParameter(kMotionMode, r.motionMode);
        glass_->SetFloatParameter(kMotion, r.motion);
        ASSERT_EQ(Frame(10.0), ffgl::FF_SUCCESS);
        EXPECT_EQ(Pipe().MainDrewPreHoldsAll(), r.light);
        EXPECT_EQ(glass::Glass::TableHoldsAll(r.shardSize, float(r.w) / float(r.h)), r.holdsAll);
    }
}

TEST_F(InProcess, FrameLeavesHostStateAsItWas)
{
    Start(64, 36);
    for (RenderScaleOption scale : {RenderScaleOption::kFull, RenderScaleOption::k50}) {
        glass_->SetFloatParameter(kRenderScale, Value(scale));
        glass_->SetFloatParameter(kMotionMode, Value(MotionModeOption::kMotion));
        target_.Bind();
        vexa::host::SetNonDefaultHostState(target_.Framebuffer(), ffgl::FFGLViewportStruct{3, 2, 58, 31});
        const auto before = vexa::host::Capture();
        ffgl::FFGLTextureStruct tex = input_.Descriptor();
        ffgl::FFGLTextureStruct* inputs[1] = {&tex};
        ffgl::ProcessOpenGLStruct pgl{1, inputs, target_.Framebuffer()};
        glass_->SetTime(10.0);
        ASSERT_EQ(glass_->ProcessOpenGL(&pgl), ffgl::FF_SUCCESS);
        const auto after = vexa::host::Capture();
        EXPECT_TRUE(before == after) << vexa::host::Diff(before, after);
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    }
}

// The performance log's three-second check for its switch runs inside a frame. On the real clock it would
// fall into the counted frames only when the machine happens to be slow, so the test clock puts it there.
class TestClock {
public:
    explicit TestClock(double seconds)
    {
        fx::PerfLogResetProcessStateForTest();
        Set(seconds);
    }
    ~TestClock()
    {
        platform::SetMonotonicOverride(false, 0.0);
        fx::PerfLogResetProcessStateForTest();
    }
    void Set(double seconds) { platform::SetMonotonicOverride(true, seconds); }
};

TEST_F(InProcess, SteadyStateMakesNoHeapAllocationAndNoGlObject)
{
    TestClock clock(1000.0);
    Start(64, 36);
    glass_->SetFloatParameter(kMotionMode, Value(MotionModeOption::kMotion));
    glass_->SetFloatParameter(kScope, Value(ScopeOption::kPerson));
    glass_->SetFloatParameter(kRenderScale, Value(RenderScaleOption::k50));
    for (int i = 0; i < 4; ++i) ASSERT_EQ(Frame(10.0 + i / 60.0), ffgl::FF_SUCCESS);  // the first one checks
    vexa::test::TrackGlObjects counting;
    const long before = AllocationCount();
    const long glBefore = vexa::test::g_creations;
    for (int i = 4; i < 8; ++i) {
        if (i == 6) clock.Set(1003.5);  // the next check, and the process-wide scan, are due
        ASSERT_EQ(Frame(10.0 + i / 60.0), ffgl::FF_SUCCESS);
    }
    EXPECT_EQ(AllocationCount() - before, 0);
    EXPECT_EQ(vexa::test::g_creations - glBefore, 0);
    EXPECT_TRUE(Pipe().Bins().Ready()) << "the bin passes ran in those frames";

    // With debris the tiles pass runs too; once its lists exist, nothing more is made.
    glass_->SetFloatParameter(kMaterial, Value(MaterialOption::kSolid));
    glass_->SetFloatParameter(kDebris, 1.f);
    for (int i = 8; i < 10; ++i) ASSERT_EQ(Frame(10.0 + i / 60.0), ffgl::FF_SUCCESS);
    const long beforeDebris = AllocationCount();
    const long glBeforeDebris = vexa::test::g_creations;
    for (int i = 10; i < 14; ++i) ASSERT_EQ(Frame(10.0 + i / 60.0), ffgl::FF_SUCCESS);
    EXPECT_EQ(AllocationCount() - beforeDebris, 0);
    EXPECT_EQ(vexa::test::g_creations - glBeforeDebris, 0);
    EXPECT_TRUE(Pipe().DebrisRanLastFrame());
    EXPECT_TRUE(Pipe().Debris().TileLists().Present());

    // The counter works: a size change makes new targets.
    ffgl::FFGLViewportStruct square{0, 0, 36, 36};
    ASSERT_EQ(glass_->Resize(&square), ffgl::FF_SUCCESS);
    ASSERT_EQ(Frame(10.0 + 15 / 60.0), ffgl::FF_SUCCESS);
    EXPECT_GT(vexa::test::g_creations - glBefore, 0);
}

}  // namespace

namespace {

using InProcessDebris = vexa::test::InProcessHost<glass::Glass>;

TEST_F(InProcessDebris, AutoMaterialOfGlassIsSolid)
{
    glass::Glass glass;
    const int row = fx::SelectDebrisRow(1.f, glass.Config().autoMaterial);
    ASSERT_GE(row, 0);
    EXPECT_STREQ(fx::kDebrisMaterialLabels[row], "Solid");
    EXPECT_EQ(fx::SelectDebrisRow(0.f, glass.Config().autoMaterial), -1);  // "None"
}

TEST_F(InProcessDebris, RoutingFollowsMaterialAndAmount)
{
    Start(64, 36);
    struct Row {
        MaterialOption material;
        float debris;
        RenderScaleOption renderScale;
        bool debrisRuns, blit;
    };
    using M = MaterialOption;
    using S = RenderScaleOption;
    const Row rows[] = {
        {M::kNone, 0.35f, S::kFull, false, false},
        {M::kSolid, 0.0f, S::kFull, false, false},  // no amount
        {M::kSolid, 0.35f, S::kFull, true, false},
        {M::kAuto, 0.35f, S::k50, true, false},  // the scene target replaces the blit
        {M::kNone, 0.35f, S::k50, false, true},
    };
    double t = 10.0;
    for (const Row& r : rows) {
        glass_->SetFloatParameter(vexa::test::kMaterial, Value(r.material));
        glass_->SetFloatParameter(vexa::test::kDebris, r.debris);
        glass_->SetFloatParameter(vexa::test::kRenderScale, Value(r.renderScale));
        target_.Bind();
        vexa::host::SetNonDefaultHostState(target_.Framebuffer(), ffgl::FFGLViewportStruct{1, 2, 60, 32});
        const auto before = vexa::host::Capture();
        ASSERT_EQ(Frame(t += 1.0 / 30.0, true, /*bindTarget=*/false), ffgl::FF_SUCCESS);
        const auto after = vexa::host::Capture();
        EXPECT_TRUE(before == after) << vexa::host::Diff(before, after);
        EXPECT_EQ(Pipe().DebrisRanLastFrame(), r.debrisRuns) << Value(r.material) << " " << r.debris;
        EXPECT_EQ(Pipe().MainDrewScaled(), r.blit) << Value(r.material) << " " << Value(r.renderScale);
        const vexa::host::Pixels out = target_.ReadPixels();
        for (int y = 0; y < out.height; ++y)
            for (int x = 0; x < out.width; ++x) {
                const vexa::host::Rgba p = out.At(x, y);
                ASSERT_LE(std::max({p.r, p.g, p.b}), p.a + 1.f / 255.f);
            }
    }
    EXPECT_TRUE(Pipe().Debris().StatePresent());
}

}  // namespace
