// Render targets, the shared target pool, the program cache, and the framework's clean-up.
#include <gtest/gtest.h>

#include <set>

#include "effects/glass/Glass.h"
#include "ffgl/Dispatch.h"
#include "ffgl/ProgramCache.h"
#include "ffgl/Shader.h"
#include "fx/Pipeline.h"
#include "fx/gl/RenderTarget.h"
#include "host/lib/HeadlessGl.h"
#include "host/lib/HostGl.h"
#include "tests/gl_context.h"
#include "tests/gl_tracking.h"
#include "tests/host_fixture.h"

namespace {

using namespace vexa::test;

// The test card as a w x h host input texture.
bool CreateTestCard(vexa::host::Texture2D& input, int w, int h)
{
    // The hardware size equals the picture size, so the texture has no padding.
    vexa::host::TextureDesc desc;
    desc.width = desc.hardwareWidth = w;
    desc.height = desc.hardwareHeight = h;
    const std::vector<float> rgba = vexa::host::MakeRgba(w, h, vexa::test::TestCard);
    return input.Create(desc, rgba.data());
}

class GlUtilities : public vexa::test::GlTest {
protected:
    // Runs once for the suite: every test here needs the shared context current and the loader's
    // entry points filled.
    static void SetUpTestSuite()
    {
        ASSERT_TRUE(vexa::test::MakeSharedContextCurrent());
        ASSERT_TRUE(ffgl::InitGLLoaderOnce());
    }
};

TEST_F(GlUtilities, RenderTargetCreateRefusesWhenPresentAndReleasesTwice)
{
    fx::RenderTarget t;
    ASSERT_TRUE(t.Create(8, 4, GL_RGBA16F));
    const GLuint texture = t.Texture();
    // A second Create on a present target returns false and keeps the 8 x 4 half-float texture;
    // the checks below show size and name unchanged.
    EXPECT_FALSE(t.Create(16, 16, GL_RGBA8));  // already present: nothing changes
    EXPECT_EQ(t.Texture(), texture);
    EXPECT_EQ(t.Width(), 8);
    const ffgl::FFGLTextureStruct d = t.Descriptor();
    EXPECT_EQ(d.Width, 8u);
    EXPECT_EQ(d.HardwareWidth, 8u);
    EXPECT_EQ(d.Height, 4u);
    EXPECT_EQ(d.Handle, texture);
    GLint filter = 0;
    glBindTexture(GL_TEXTURE_2D, texture);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &filter);
    glBindTexture(GL_TEXTURE_2D, 0);
    EXPECT_EQ(filter, GL_LINEAR);
    // Release zeroes the size, and a second Release of an empty target does nothing; the texture
    // name is gone from GL afterwards.
    t.Release();
    EXPECT_FALSE(t.Present());
    EXPECT_EQ(t.Width(), 0);
    t.Release();
    EXPECT_FALSE(glIsTexture(texture));
    // A zero width makes nothing and reports failure.
    EXPECT_FALSE(t.Create(0, 4, GL_RGBA8));  // nothing to make
    EXPECT_FALSE(t.Present());
}

TEST_F(GlUtilities, WarmUpRunsTwiceCold)
{
    // Warm is read before each Step: reads 0 and 1 (no Step, one Step) give 0, reads 2 and 3 give
    // 1, so the first two frames run cold.
    fx::WarmUp w;
    float seen[4];
    for (float& s : seen) {
        s = w.Warm();
        w.Step();
    }
    EXPECT_EQ(seen[0], 0.f);
    EXPECT_EQ(seen[1], 0.f);
    EXPECT_EQ(seen[2], 1.f);
    EXPECT_EQ(seen[3], 1.f);
}

TEST_F(GlUtilities, PoolSharesOneTargetPerSizeAndContext)
{
    const int before = fx::SharedTargetPoolSize();
    fx::SharedTargetHolder a, b, c;
    ASSERT_TRUE(fx::AcquireSharedTarget(a, 32, 18));
    ASSERT_TRUE(fx::AcquireSharedTarget(b, 32, 18));
    ASSERT_TRUE(fx::AcquireSharedTarget(c, 16, 16));
    EXPECT_EQ(a.Target(), b.Target());
    EXPECT_NE(a.Target(), c.Target());
    // Two pool entries: one 32 x 18 shared by a and b, one 16 x 16 for c.
    EXPECT_EQ(fx::SharedTargetPoolSize(), before + 2);
    const GLuint shared = a.Target()->Texture();
    // Holders are counted: the texture lives while any holder keeps it and is freed by the last
    // release.
    fx::ReleaseSharedTarget(a);
    EXPECT_TRUE(a.Empty());
    ASSERT_NE(b.Target(), nullptr);
    EXPECT_TRUE(glIsTexture(shared));  // the other holder keeps it
    fx::ReleaseSharedTarget(b);
    EXPECT_FALSE(glIsTexture(shared));  // the last release frees it
    fx::ReleaseSharedTarget(c);
    // Releasing an already empty holder is a no-op, and the pool size returns to its starting
    // value.
    fx::ReleaseSharedTarget(c);  // empty: nothing happens
    EXPECT_EQ(fx::SharedTargetPoolSize(), before);

    // Another context never shares this one's targets.
    vexa::host::HeadlessGl other;
    std::string error;
    fx::SharedTargetHolder here, there;
    ASSERT_TRUE(fx::AcquireSharedTarget(here, 8, 8));
    ASSERT_TRUE(other.Create(&error)) << error;
    // Acquired after `other` is created, so it is made for that context and must not be the target
    // `here` holds.
    ASSERT_TRUE(fx::AcquireSharedTarget(there, 8, 8));
    EXPECT_NE(here.Target(), there.Target());
    // `there` is released while its context still exists, and the shared context is made current
    // again before `here` is released, so each release runs in the context its target was made in.
    fx::ReleaseSharedTarget(there);
    other.Destroy();
    ASSERT_TRUE(vexa::test::MakeSharedContextCurrent());
    fx::ReleaseSharedTarget(here);
    EXPECT_EQ(fx::SharedTargetPoolSize(), before);
}

TEST_F(GlUtilities, ProgramCacheLinksIdenticalSourcesOnce)
{
    const int before = ffglex::ProgramCacheSize();
    const std::string vs = ffglqs::Plugin::VertexShader();
    // The same vertex and fragment text for both objects: the cache keys on the sources, so the
    // second Compile reuses the first's program.
    const std::string fs = std::string(ffglqs::Plugin::FragmentHeader()) + "void main() { fragColor = vec4( 1.0 ); }\n";
    ffglex::FFGLShader one, two;
    ASSERT_TRUE(one.Compile(vs, fs));
    ASSERT_TRUE(two.Compile(vs, fs));
    EXPECT_EQ(one.GetGLID(), two.GetGLID());
    EXPECT_EQ(ffglex::ProgramCacheSize(), before + 1);
    const GLuint program = one.GetGLID();
    // Each object holds one reference; the program is deleted only when the last holder frees it.
    one.FreeGLResources();
    EXPECT_TRUE(glIsProgram(program));  // still held by the other object
    two.FreeGLResources();
    EXPECT_FALSE(glIsProgram(program));
    EXPECT_EQ(ffglex::ProgramCacheSize(), before);
}

TEST_F(GlUtilities, TwoGlassInstancesShareProgramsAndTheCleanUpLeavesNothing)
{
    // Tracking starts before the host target and input exist, and liveBefore is taken after they
    // are made, so the final check counts only what the two effects leave behind.
    TrackGlObjects tracking;
    const int programsBefore = ffglex::ProgramCacheSize();
    const int poolBefore = fx::SharedTargetPoolSize();
    vexa::host::HostTarget host;
    ASSERT_TRUE(host.Create(64, 36));
    vexa::host::Texture2D input;
    ASSERT_TRUE(CreateTestCard(input, 64, 36));
    const size_t liveBefore = tracking.Live();

    glass::Glass a, b;
    for (glass::Glass* g : {&a, &b}) {
        for (uint32_t i = 0; i < g->GetNumParams(); ++i) g->SetFloatParameter(i, g->GetParam(i)->GetDefault());
        g->SetFloatParameter(kRenderScale, Value(RenderScaleOption::k50));    // pooled target and blit
        g->SetFloatParameter(kMotionMode, Value(MotionModeOption::kMotion));  // reveal program and surfaces
        ffgl::FFGLViewportStruct vp{0, 0, 64, 36};
        ASSERT_EQ(g->InitGL(&vp), ffgl::FF_SUCCESS);
    }
    // Taken after both InitGL calls; the reveal and blit programs are linked during the frames,
    // which is why the check below expects two more.
    const int programsWithBoth = ffglex::ProgramCacheSize();
    for (int frame = 0; frame < 2; ++frame) {
        for (glass::Glass* g : {&a, &b}) {
            // Frame 0 at 10.0 s, frame 1 at 10.0 + 1/30 s.
            g->SetTime(10.0 + frame / 30.0);
            host.Bind();
            glViewport(0, 0, 64, 36);
            ffgl::FFGLTextureStruct tex = input.Descriptor();
            ffgl::FFGLTextureStruct* inputs[1] = {&tex};
            ffgl::ProcessOpenGLStruct pgl{1, inputs, host.Framebuffer()};
            ASSERT_EQ(g->ProcessOpenGL(&pgl), ffgl::FF_SUCCESS);
        }
    }
    EXPECT_EQ(fx::SharedTargetPoolSize(), poolBefore + 1);        // one 32 x 18 target for both
    EXPECT_EQ(ffglex::ProgramCacheSize(), programsWithBoth + 2);  // reveal and blit, linked once for both
    EXPECT_GT(tracking.Live(), liveBefore);

    // Clean-up of one instance must leave the shared program and pooled target that b still holds
    // working, which the frame below checks.
    a.DeInitGL();
    // b still renders after a's clean-up.
    host.Bind();
    glViewport(0, 0, 64, 36);
    ffgl::FFGLTextureStruct tex = input.Descriptor();
    ffgl::FFGLTextureStruct* inputs[1] = {&tex};
    ffgl::ProcessOpenGLStruct pgl{1, inputs, host.Framebuffer()};
    ASSERT_EQ(b.ProcessOpenGL(&pgl), ffgl::FF_SUCCESS);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    b.DeInitGL();

    // Once both are cleaned up, cache, pool and tracked GL names all return to their starting
    // counts.
    EXPECT_EQ(ffglex::ProgramCacheSize(), programsBefore);
    EXPECT_EQ(fx::SharedTargetPoolSize(), poolBefore);
    EXPECT_EQ(tracking.Live(), liveBefore)
        << "framebuffers " << g_framebuffers.size() << ", programs " << g_programs.size() << ", buffers "
        << g_buffers.size() << ", vertex arrays " << g_vertexArrays.size() << ", queries " << g_queries.size();
    input.Release();
    host.Release();
}

// The bin lists and the debris tile lists are made lazily at their sizes, remade when the viewport changes,
// and nothing of them survives the clean-up.
TEST_F(GlUtilities, BinTileAndStillListsFollowTheViewportAndTheCleanUpFreesThem)
{
    TrackGlObjects tracking;
    vexa::host::HostTarget host;
    ASSERT_TRUE(host.Create(96, 54));
    vexa::host::Texture2D input;
    ASSERT_TRUE(CreateTestCard(input, 96, 54));
    const size_t liveBefore = tracking.Live();

    glass::Glass glass;
    for (uint32_t i = 0; i < glass.GetNumParams(); ++i) glass.SetFloatParameter(i, glass.GetParam(i)->GetDefault());
    glass.SetFloatParameter(kMaterial, Value(MaterialOption::kSolid));  // the debris passes and their tiles
    glass.SetFloatParameter(vexa::test::kDebris, 1.f);
    ffgl::FFGLViewportStruct vp{0, 0, 96, 54};
    ASSERT_EQ(glass.InitGL(&vp), ffgl::FF_SUCCESS);
    const fx::FramePipeline& pipe = glass.Pipeline();
    EXPECT_FALSE(pipe.Bins().Lists().Present()) << "nothing is made before the first frame";

    auto frame = [&](int w, int h, double t) {
        host.Bind();
        glViewport(0, 0, w, h);
        ffgl::FFGLTextureStruct tex = input.Descriptor();
        ffgl::FFGLTextureStruct* inputs[1] = {&tex};
        ffgl::ProcessOpenGLStruct pgl{1, inputs, host.Framebuffer()};
        glass.SetTime(t);
        return glass.ProcessOpenGL(&pgl);
    };
    struct Step {
        int w, h;
        fx::Size2 tiles;  // two texels per 16 x 16 tile
    };
    // Tile lists are ceil(w/16) wide and two texels per tile row high: 96 gives 6 columns, 54
    // gives ceil(3.375) = 4 tile rows, so 8; 40 gives ceil(2.5) = 3 columns.
    const Step steps[] = {{96, 54, {6, 8}}, {96, 54, {6, 8}}, {40, 54, {3, 8}}};
    double t = 10.0;
    for (const Step& step : steps) {
        ffgl::FFGLViewportStruct size{0, 0, uint32_t(step.w), uint32_t(step.h)};
        // The first two steps keep 96 x 54, checking a repeat frame; the third narrows to 40 so
        // every size-bound list is made again.
        ASSERT_EQ(glass.Resize(&size), ffgl::FF_SUCCESS);
        ASSERT_EQ(frame(step.w, step.h, t += 1.0 / 30.0), ffgl::FF_SUCCESS);
        EXPECT_TRUE(pipe.Bins().Ready());
        EXPECT_EQ(pipe.Bins().Lists().Format(), GLenum(GL_RGBA32F));
        // The cell table stays 64 x 46 at every viewport; only the lists and tiles follow the
        // frame size.
        EXPECT_EQ(pipe.Bins().Cells().Width(), 64);
        EXPECT_EQ(pipe.Bins().Cells().Height(), 46);
        const fx::BinRequest bins = glass::Glass::Bins();
        // The lists' size must match what BinListSize gives for the last frame's scaled size, the
        // effect's own bin request and the limit passed here.
        EXPECT_EQ(pipe.Bins().ListsSize(), fx::BinListSize(pipe.LastFrame().scaled, bins.minBinSize, bins.texelsPerBin,
                                                           bins.marginBins, bins.maxColumns, 16384));
        const fx::RenderTarget& tiles = pipe.Debris().TileLists();
        EXPECT_EQ(fx::Size2({tiles.Width(), tiles.Height()}), step.tiles);
        EXPECT_EQ(tiles.Format(), GLenum(GL_RGBA32F));
        const fx::RenderTarget& still = pipe.StillTiles();
        EXPECT_EQ(fx::Size2({still.Width(), still.Height()}),
                  fx::InertiaStillSize(pipe.FieldSize().h, fx::InertiaStillPass::kStillTile));
        EXPECT_TRUE(pipe.StillSplitLastFrame());
    }
    glass.DeInitGL();
    EXPECT_FALSE(pipe.StillTiles().Present());
    EXPECT_FALSE(pipe.Bins().Lists().Present());
    EXPECT_FALSE(pipe.Bins().Cells().Present());
    EXPECT_FALSE(pipe.Debris().TileLists().Present());
    // All list and tile targets are gone and every tracked GL name made by the instance has been
    // deleted.
    EXPECT_EQ(tracking.Live(), liveBefore)
        << "framebuffers " << g_framebuffers.size() << ", programs " << g_programs.size();
    input.Release();
    host.Release();
}

// The cell table is drawn again only when Shard_Size or the render size changes: after each change it must
// hold what a new instance draws for the same settings, and it is drawn exactly once per change (a table
// drawn every frame would hold the right values too).
TEST_F(GlUtilities, CellTableFollowsShardSizeAndTheRenderSize)
{
    vexa::host::HostTarget host;
    ASSERT_TRUE(host.Create(96, 54));
    vexa::host::Texture2D input;
    ASSERT_TRUE(CreateTestCard(input, 96, 54));

    struct Step {
        int w, h;
        float shardSize;
        // Step 0 draws the first table; step 1 repeats it and must not; steps 2, 4 and 5 change
        // Shard_Size, width, then Shard_Size again; steps 3 and 6 repeat the step before.
        bool redrawn;  // a change since the step before: the table is drawn again
    };
    auto start = [](glass::Glass& glass, const Step& step) {
        for (uint32_t i = 0; i < glass.GetNumParams(); ++i) glass.SetFloatParameter(i, glass.GetParam(i)->GetDefault());
        ffgl::FFGLViewportStruct vp{0, 0, uint32_t(step.w), uint32_t(step.h)};
        return glass.InitGL(&vp) == ffgl::FF_SUCCESS;
    };
    // Resize and Shard_Size are applied before each frame, and a frame that leaves no cell table
    // counts as a failure.
    auto frame = [&](glass::Glass& glass, const Step& step, double t) {
        ffgl::FFGLViewportStruct size{0, 0, uint32_t(step.w), uint32_t(step.h)};
        if (glass.Resize(&size) != ffgl::FF_SUCCESS) return false;
        glass.SetFloatParameter(vexa::test::kShardSize, step.shardSize);
        host.Bind();
        glViewport(0, 0, step.w, step.h);
        ffgl::FFGLTextureStruct tex = input.Descriptor();
        ffgl::FFGLTextureStruct* inputs[1] = {&tex};
        ffgl::ProcessOpenGLStruct pgl{1, inputs, host.Framebuffer()};
        glass.SetTime(t);
        return glass.ProcessOpenGL(&pgl) == ffgl::FF_SUCCESS && glass.Pipeline().Bins().Cells().Present();
    };
    auto cells = [](glass::Glass& glass) {
        const fx::RenderTarget& c = glass.Pipeline().Bins().Cells();
        return vexa::host::ReadTexture(c.Texture(), c.Width(), c.Height());
    };

    const Step steps[] = {{96, 54, 0.1f, true}, {96, 54, 0.1f, false}, {96, 54, 0.3f, true}, {96, 54, 0.3f, false},
                          {40, 54, 0.3f, true}, {40, 54, 0.1f, true},  {40, 54, 0.1f, false}};
    glass::Glass live;
    ASSERT_TRUE(start(live, steps[0]));
    double t = 10.0;
    for (const Step& step : steps) {
        SCOPED_TRACE(testing::Message() << step.w << "x" << step.h << " Shard_Size " << step.shardSize);
        // The draw counter's difference over one frame must be exactly 1 after a change and 0
        // otherwise.
        const int drawsBefore = live.Pipeline().Bins().CellDraws();
        ASSERT_TRUE(frame(live, step, t += 1.0 / 30.0));
        EXPECT_EQ(live.Pipeline().Bins().CellDraws() - drawsBefore, step.redrawn ? 1 : 0);
        // A new instance at the same settings and the same time gives the reference the live table
        // must equal.
        glass::Glass fresh;
        ASSERT_TRUE(start(fresh, step));
        ASSERT_TRUE(frame(fresh, step, t));
        const vexa::host::Pixels want = cells(fresh);
        fresh.DeInitGL();
        const vexa::host::Pixels got = cells(live);
        ASSERT_EQ(got.width, want.width);
        ASSERT_EQ(got.height, want.height);
        // Counts texels, not channels: the break stops after the first differing channel;
        // comparing with !(==) also counts a NaN as differing.
        int differ = 0;
        for (int y = 0; y < want.height; ++y)
            for (int x = 0; x < want.width; ++x)
                for (int ch = 0; ch < 4; ++ch)
                    if (!(got.At(x, y)[ch] == want.At(x, y)[ch])) {
                        ++differ;
                        break;
                    }
        EXPECT_EQ(differ, 0) << "texels of the cell table that differ from a new instance's";
    }
    live.DeInitGL();
    input.Release();
    host.Release();
}

}  // namespace
