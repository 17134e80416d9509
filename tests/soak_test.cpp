// Long-running use: many instances made and dropped through plugMain leave GL objects and memory flat; many
// instances in one context share one pooled target per size; instances in two contexts share nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "effects/glass/Glass.h"
#include "ffgl/PluginInfo.h"
#include "fx/Pipeline.h"
#include "fx/gl/ProgramCache.h"
#include "fx/gl/RenderTarget.h"
#include "host/lib/GlTestKit.h"
#include "host/lib/HeadlessGl.h"
#include "tests/host_fixture.h"

namespace {

using namespace vexa::test;

constexpr int kW = 32, kH = 8;  // tiny: a cycle costs the plug-in's own work, not pixels

// Cycles of the default run (about 0.1-0.25 s each on llvmpipe); VEXA_SOAK_CYCLES=1000 runs the full soak.
int SoakCycles()
{
    const char* env = std::getenv("VEXA_SOAK_CYCLES");
    const int n = env ? std::atoi(env) : 0;
    return n > 0 ? n : 100;
}

// Resident set size in bytes, from /proc/self/statm.
long ResidentBytes()
{
    long pages = 0, resident = 0;
    FILE* f = std::fopen("/proc/self/statm", "r");
    if (!f) return -1;
    const int read = std::fscanf(f, "%ld %ld", &pages, &resident);
    std::fclose(f);
    return read == 2 ? resident * 4096L : -1;
}

// Live GL objects per kind in the current context. Names are scanned up to just past the highest name the
// context would hand out now (probed by making and deleting one object of each kind), so names that are not
// reused after deletion are still covered.
struct GlCounts {
    int textures = 0, framebuffers = 0, renderbuffers = 0, buffers = 0, vertexArrays = 0, programs = 0,
        shaders = 0;
    bool operator==(const GlCounts& o) const
    {
        return textures == o.textures && framebuffers == o.framebuffers && renderbuffers == o.renderbuffers &&
               buffers == o.buffers && vertexArrays == o.vertexArrays && programs == o.programs &&
               shaders == o.shaders;
    }
};
std::ostream& operator<<(std::ostream& os, const GlCounts& c)
{
    return os << "textures " << c.textures << ", framebuffers " << c.framebuffers << ", renderbuffers "
              << c.renderbuffers << ", buffers " << c.buffers << ", vertex arrays " << c.vertexArrays
              << ", programs " << c.programs << ", shaders " << c.shaders;
}

GlCounts CountGlObjects()
{
    GLuint probe[5] = {};
    glGenTextures(1, &probe[0]);
    glGenFramebuffers(1, &probe[1]);
    glGenRenderbuffers(1, &probe[2]);
    glGenBuffers(1, &probe[3]);
    glGenVertexArrays(1, &probe[4]);
    const GLuint program = glCreateProgram();
    glDeleteTextures(1, &probe[0]);
    glDeleteFramebuffers(1, &probe[1]);
    glDeleteRenderbuffers(1, &probe[2]);
    glDeleteBuffers(1, &probe[3]);
    glDeleteVertexArrays(1, &probe[4]);
    glDeleteProgram(program);
    const GLuint last = std::max<GLuint>(*std::max_element(probe, probe + 5), program) + 64;
    GlCounts c;
    for (GLuint name = 1; name <= last; ++name) {
        c.textures += glIsTexture(name);
        c.framebuffers += glIsFramebuffer(name);
        c.renderbuffers += glIsRenderbuffer(name);
        c.buffers += glIsBuffer(name);
        c.vertexArrays += glIsVertexArray(name);
        c.programs += glIsProgram(name);
        c.shaders += glIsShader(name);
    }
    return c;
}

// ---------------------------------------------------------------- through plugMain

class Soak : public HostTest {
protected:
    // Instantiates at the tiny size in Manual mode at Progress 0, runs `frames` frames, deinstantiates.
    void Cycle(int frames, double time)
    {
        const ffgl::FFGLViewportStruct viewport = target_.Viewport();
        void* id = lib_->Instantiate(viewport);
        ASSERT_NE(id, nullptr);
        ASSERT_EQ(lib_->SetParameter(id, kMode, 1.f), ffgl::FF_SUCCESS);  // Manual
        ASSERT_EQ(lib_->SetParameter(id, kProgress, 0.f), ffgl::FF_SUCCESS);
        ffgl::FFGLTextureStruct tex = input_.Descriptor();
        const std::vector<ffgl::FFGLTextureStruct*> inputs{&tex};
        for (int f = 0; f < frames; ++f) {
            lib_->SetTime(id, time + f / 30.0);
            target_.Bind();
            ASSERT_EQ(lib_->ProcessOpenGL(id, inputs, target_.Framebuffer()), ffgl::FF_SUCCESS);
        }
        ASSERT_EQ(lib_->Deinstantiate(id), ffgl::FF_SUCCESS);
    }
};

TEST_F(Soak, InstantiateRenderDeinstantiateCyclesLeaveGlObjectsAndMemoryFlat)
{
    // The anchor stays alive throughout, so the compiled programs stay cached and a cycle links nothing.
    Start(kW, kH, TestCard);
    Set(kMode, 1.f);
    Set(kProgress, 0.f);
    ASSERT_EQ(Frame(1.0), ffgl::FF_SUCCESS);
    // Warm-up: the driver's and the allocator's first-use growth is not the plug-in's.
    for (int i = 0; i < 50; ++i) ASSERT_NO_FATAL_FAILURE(Cycle(1 + i % 2, 2.0 + i));
    ASSERT_EQ(glGetError(), GLenum(GL_NO_ERROR));

    const GlCounts glBefore = CountGlObjects();
    const int programsBefore = fx::ProgramCacheSize();
    const int poolBefore = fx::SharedTargetPoolSize();
    const long rssBefore = ResidentBytes();
    ASSERT_GT(rssBefore, 0);

    const int cycles = SoakCycles();
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < cycles; ++i) ASSERT_NO_FATAL_FAILURE(Cycle(1 + i % 2, 100.0 + i)) << "cycle " << i;
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    const long rssAfter = ResidentBytes();
    const GlCounts glAfter = CountGlObjects();
    EXPECT_EQ(glAfter, glBefore) << "before: " << glBefore << "\nafter:  " << glAfter;
    EXPECT_EQ(fx::ProgramCacheSize(), programsBefore);
    EXPECT_EQ(fx::SharedTargetPoolSize(), poolBefore);
    // Coarse: llvmpipe's threads and the allocator move resident memory by a few MB either way after the
    // warm-up, so this catches leaks of tens of kB per cycle (a few kB with VEXA_SOAK_CYCLES=1000); heap leaks
    // of any size are LeakSanitizer's job in the sanitizer run.
    constexpr long kToleranceBytes = 4L << 20;
    EXPECT_LE(rssAfter - rssBefore, kToleranceBytes) << "resident memory grew by " << (rssAfter - rssBefore) / 1024
                                                      << " kB over " << cycles << " cycles";
    std::printf("soak: %d cycles in %.1f s; GL objects %s; resident %ld kB -> %ld kB\n", cycles, seconds,
                glAfter == glBefore ? "unchanged" : "CHANGED", rssBefore / 1024, rssAfter / 1024);
}

// ---------------------------------------------------------------- in-process, one and two contexts

class SoakInProcess : public ::testing::Test {
protected:
    struct Host {
        vexa::host::HeadlessGl gl;
        vexa::host::HostTarget target;
        vexa::host::Texture2D input;
    };

    // A context with a host target and an input picture, current on return.
    static void MakeHost(Host& h, int w, int h_)
    {
        std::string error;
        ASSERT_TRUE(h.gl.Create(&error)) << error;
        ASSERT_TRUE(ffgl::InitGLLoaderOnce());
        ASSERT_TRUE(h.target.Create(w, h_));
        vexa::host::TextureDesc desc;
        desc.width = desc.hardwareWidth = w;
        desc.height = desc.hardwareHeight = h_;
        const std::vector<float> rgba = vexa::host::MakeRgba(w, h_, TestCard);
        ASSERT_TRUE(h.input.Create(desc, rgba.data()));
    }
    static void DropHost(Host& h)
    {
        if (!h.gl.Created()) return;
        ASSERT_TRUE(h.gl.MakeCurrent());
        h.input.Release();
        h.target.Release();
        h.gl.Destroy();
    }

    // A Glass at its defaults with Render Scale "50%", so its main pass draws into the pooled target.
    static std::unique_ptr<fx::Glass> MakeGlass(int w, int h)
    {
        auto g = std::make_unique<fx::Glass>();
        for (uint32_t i = 0; i < g->GetNumParams(); ++i) g->SetFloatParameter(i, g->GetParam(i)->GetDefault());
        g->SetFloatParameter(kRenderScale, 3.f);  // "50%"
        g->SetFloatParameter(kMode, 1.f);         // Manual
        g->SetFloatParameter(kProgress, 0.3f);
        ffgl::FFGLViewportStruct vp{0, 0, uint32_t(w), uint32_t(h)};
        if (g->InitGL(&vp) != ffgl::FF_SUCCESS) return nullptr;
        return g;
    }
    static uint32_t Render(fx::Glass& g, Host& h, double time)
    {
        g.SetTime(time);
        h.target.Bind();
        ffgl::FFGLTextureStruct tex = h.input.Descriptor();
        ffgl::FFGLTextureStruct* inputs[1] = {&tex};
        ffgl::ProcessOpenGLStruct pgl{1, inputs, h.target.Framebuffer()};
        return g.ProcessOpenGL(&pgl);
    }
};

TEST_F(SoakInProcess, SixteenInstancesInOneContextShareOnePooledTargetPerSize)
{
    Host host;
    ASSERT_NO_FATAL_FAILURE(MakeHost(host, 64, 36));
    const int poolBefore = fx::SharedTargetPoolSize();
    const int programsBefore = fx::ProgramCacheSize();

    // The first instance links every program it uses; the other fifteen find them all in the cache.
    std::vector<std::unique_ptr<fx::Glass>> glasses;
    glasses.push_back(MakeGlass(64, 36));
    ASSERT_NE(glasses.back(), nullptr);
    ASSERT_EQ(Render(*glasses.back(), host, 5.0), ffgl::FF_SUCCESS);
    const int programsOfOne = fx::ProgramCacheSize();
    ASSERT_GT(programsOfOne, programsBefore);
    for (int i = 1; i < 16; ++i) {
        glasses.push_back(MakeGlass(64, 36));
        ASSERT_NE(glasses.back(), nullptr) << "instance " << i;
    }
    for (int frame = 0; frame < 2; ++frame) {
        for (size_t i = 0; i < glasses.size(); ++i) {
            ASSERT_EQ(Render(*glasses[i], host, 5.0 + frame / 30.0), ffgl::FF_SUCCESS) << "instance " << i;
            EXPECT_TRUE(glasses[i]->Pipeline().MainDrewScaled()) << "instance " << i;
            EXPECT_EQ(fx::SharedTargetPoolSize(), poolBefore + 1) << "after instance " << i;
        }
    }
    EXPECT_EQ(fx::ProgramCacheSize(), programsOfOne);
    // Sharing the target changed no result: the last instance drew what the first draws for the same frame.
    const vexa::host::Pixels last = host.target.ReadPixels();
    ASSERT_EQ(Render(*glasses.front(), host, 5.0 + 1 / 30.0), ffgl::FF_SUCCESS);
    EXPECT_TRUE(host.target.ReadPixels().rgba == last.rgba);

    // A second size gets a second pooled target, shared again by every instance of that size.
    vexa::host::HostTarget smallTarget;
    vexa::host::Texture2D smallInput;
    ASSERT_TRUE(smallTarget.Create(48, 20));
    vexa::host::TextureDesc desc;
    desc.width = desc.hardwareWidth = 48;
    desc.height = desc.hardwareHeight = 20;
    const std::vector<float> rgba = vexa::host::MakeRgba(48, 20, TestCard);
    ASSERT_TRUE(smallInput.Create(desc, rgba.data()));
    const ffgl::FFGLViewportStruct smaller{0, 0, 48, 20};
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(glasses[i]->Resize(&smaller), ffgl::FF_SUCCESS);
        glasses[i]->SetTime(6.0);
        smallTarget.Bind();
        ffgl::FFGLTextureStruct tex = smallInput.Descriptor();
        ffgl::FFGLTextureStruct* inputs[1] = {&tex};
        ffgl::ProcessOpenGLStruct pgl{1, inputs, smallTarget.Framebuffer()};
        ASSERT_EQ(glasses[i]->ProcessOpenGL(&pgl), ffgl::FF_SUCCESS);
    }
    EXPECT_EQ(fx::SharedTargetPoolSize(), poolBefore + 2);
    smallInput.Release();
    smallTarget.Release();

    for (auto& g : glasses) g->DeInitGL();
    glasses.clear();
    EXPECT_EQ(fx::SharedTargetPoolSize(), poolBefore);
    EXPECT_EQ(fx::ProgramCacheSize(), programsBefore);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    DropHost(host);
}

TEST_F(SoakInProcess, InstancesInTwoContextsShareNoTargetAndNoProgram)
{
    Host a, b;
    ASSERT_NO_FATAL_FAILURE(MakeHost(a, 64, 36));
    ASSERT_NO_FATAL_FAILURE(MakeHost(b, 64, 36));
    const int poolBefore = fx::SharedTargetPoolSize();
    const int programsBefore = fx::ProgramCacheSize();

    ASSERT_TRUE(a.gl.MakeCurrent());
    std::unique_ptr<fx::Glass> ga = MakeGlass(64, 36);
    ASSERT_NE(ga, nullptr);
    ASSERT_EQ(Render(*ga, a, 5.0), ffgl::FF_SUCCESS);
    const int programsOfOne = fx::ProgramCacheSize() - programsBefore;
    ASSERT_GT(programsOfOne, 0);
    EXPECT_EQ(fx::SharedTargetPoolSize(), poolBefore + 1);
    const vexa::host::Pixels pictureA = a.target.ReadPixels();

    ASSERT_TRUE(b.gl.MakeCurrent());
    std::unique_ptr<fx::Glass> gb = MakeGlass(64, 36);
    ASSERT_NE(gb, nullptr);
    ASSERT_EQ(Render(*gb, b, 5.0), ffgl::FF_SUCCESS);
    // Same texts and same size, but another context: its own programs and its own pooled target.
    EXPECT_EQ(fx::ProgramCacheSize() - programsBefore, 2 * programsOfOne);
    EXPECT_EQ(fx::SharedTargetPoolSize(), poolBefore + 2);
    EXPECT_TRUE(gb->Pipeline().MainDrewScaled());
    const vexa::host::Pixels pictureB = b.target.ReadPixels();
    EXPECT_TRUE(pictureA.rgba == pictureB.rgba) << "the same frame drew differently in the second context";
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));

    // Dropping the first context's instance takes only its own entries; the second still renders.
    ASSERT_TRUE(a.gl.MakeCurrent());
    ga->DeInitGL();
    ga.reset();
    EXPECT_EQ(fx::ProgramCacheSize() - programsBefore, programsOfOne);
    EXPECT_EQ(fx::SharedTargetPoolSize(), poolBefore + 1);
    ASSERT_TRUE(b.gl.MakeCurrent());
    ASSERT_EQ(Render(*gb, b, 5.0), ffgl::FF_SUCCESS);
    EXPECT_TRUE(b.target.ReadPixels().rgba == pictureB.rgba);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    gb->DeInitGL();
    gb.reset();
    EXPECT_EQ(fx::ProgramCacheSize(), programsBefore);
    EXPECT_EQ(fx::SharedTargetPoolSize(), poolBefore);

    DropHost(a);
    DropHost(b);
}

}  // namespace
