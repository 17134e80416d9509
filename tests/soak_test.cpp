// Long-running use: many instances made and dropped through plugMain leave GL objects and heap memory flat;
// many instances in one context share one pooled target per size; instances in two contexts share nothing.
#include <gtest/gtest.h>
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "effects/glass/Glass.h"
#include "ffgl/Dispatch.h"
#include "ffgl/ProgramCache.h"
#include "fx/Pipeline.h"
#include "fx/gl/RenderTarget.h"
#include "host/lib/HeadlessGl.h"
#include "host/lib/HostGl.h"
#include "tests/environment_guard.h"
#include "tests/frame_compare.h"
#include "tests/host_fixture.h"

namespace {

using namespace vexa::test;

constexpr int kW = 32, kH = 8;  // tiny: a cycle costs the plug-in's own work, not pixels

// Cycles of the default run (about 0.1-0.25 s each on llvmpipe); VEXA_SOAK_CYCLES=1000 runs the full soak.
int SoakCycles()
{
    const char* env = std::getenv("VEXA_SOAK_CYCLES");
    const int n = env ? std::atoi(env) : 0;
    return n > 0 ? std::max(n, 40) : 100;
}

// Heap bytes handed out and not yet given back, over all of the allocator's arenas (glibc). Unlike resident
// memory, which the allocator, the kernel and the driver's threads move by megabytes either way, this changes
// only with allocations.
size_t HeapBytesInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

// Live GL objects per kind in the current context. Names are scanned up to just past the highest name the
// context would hand out now (probed by making and deleting one object of each kind), so names that are not
// reused after deletion are still covered.
struct GlCounts {
    int textures = 0, framebuffers = 0, renderbuffers = 0, buffers = 0, vertexArrays = 0, programs = 0, shaders = 0;
    bool operator==(const GlCounts& o) const
    {
        return textures == o.textures && framebuffers == o.framebuffers && renderbuffers == o.renderbuffers &&
               buffers == o.buffers && vertexArrays == o.vertexArrays && programs == o.programs && shaders == o.shaders;
    }
};
std::ostream& operator<<(std::ostream& os, const GlCounts& c)
{
    return os << "textures " << c.textures << ", framebuffers " << c.framebuffers << ", renderbuffers "
              << c.renderbuffers << ", buffers " << c.buffers << ", vertex arrays " << c.vertexArrays << ", programs "
              << c.programs << ", shaders " << c.shaders;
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
    // llvmpipe's rasteriser threads allocate and free their scene memory on their own schedule, so with them a
    // heap reading moves by hundreds of kB from one cycle to the next; without them it is the same after every
    // healthy cycle. The driver reads the setting when it makes the process's first context. Each ctest case
    // is a process of its own, so there it always holds; in a run of the whole program the floor of a block
    // of cycles (below) still sees through the threads' transient memory.
    static void SetUpTestSuite()
    {
        Environment().Set("LP_NUM_THREADS", "0");
        HostTest::SetUpTestSuite();
    }
    static void TearDownTestSuite()
    {
        HostTest::TearDownTestSuite();
        Environment().Restore();
    }

    // Instantiates at the tiny size in Manual mode at Progress 0, runs `frames` frames, deinstantiates.
    void Cycle(int frames, double time)
    {
        const ffgl::FFGLViewportStruct viewport = target_.Viewport();
        void* id = lib_->Instantiate(viewport);
        ASSERT_NE(id, nullptr);
        ASSERT_EQ(lib_->SetParameter(id, kMode, Value(ModeOption::kManual)), ffgl::FF_SUCCESS);
        ASSERT_EQ(lib_->SetParameter(id, kProgress, 0.f), ffgl::FF_SUCCESS);
        ffgl::FFGLTextureStruct tex = input_.Descriptor();
        const std::vector<ffgl::FFGLTextureStruct*> inputs{&tex};
        for (int f = 0; f < frames; ++f) {
            lib_->SetTime(id, time + f / 30.0);
            target_.Bind();
            ASSERT_EQ(lib_->ProcessOpenGL(id, inputs, target_.Framebuffer()), ffgl::FF_SUCCESS);
        }
        ASSERT_EQ(lib_->Deinstantiate(id), ffgl::FF_SUCCESS);
        glFinish();  // the driver's work for the cycle is done before the heap is read
    }

    static vexa::test::EnvironmentGuard& Environment()
    {
        static vexa::test::EnvironmentGuard guard;
        return guard;
    }
};

// Heap memory is read after every cycle; the floor (lowest reading) of the first and of the last block of
// kBlock cycles must agree within kSlackBytes. A leak of a few hundred bytes per cycle or more moves the floor
// by tens of kB over the default 100 cycles, while transient memory (the driver's, the allocator's) lifts
// single readings but not the floor. Growth in the first half and in the second half are printed: a real
// leak shows in both.
TEST_F(Soak, InstantiateRenderDeinstantiateCyclesLeaveGlObjectsAndMemoryFlat)
{
    constexpr int kBlock = 10;
    constexpr long kSlackBytes = 16 * 1024;

    // The anchor stays alive throughout, so the compiled programs stay cached and a cycle links nothing.
    Start(kW, kH, TestCard);
    Set(kMode, Value(ModeOption::kManual));
    Set(kProgress, 0.f);
    ASSERT_EQ(Frame(1.0), ffgl::FF_SUCCESS);
    // Warm-up: the driver's and the allocator's first-use growth is not the plug-in's.
    for (int i = 0; i < 50; ++i) ASSERT_NO_FATAL_FAILURE(Cycle(1 + i % 2, 2.0 + i));
    ASSERT_EQ(glGetError(), GLenum(GL_NO_ERROR));

    const GlCounts glBefore = CountGlObjects();
    const int programsBefore = ffglex::ProgramCacheSize();
    const int poolBefore = fx::SharedTargetPoolSize();

    const int cycles = SoakCycles();
    std::vector<size_t> heap(size_t(cycles), 0);
    heap.shrink_to_fit();  // the readings' own storage is in place before the first reading
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < cycles; ++i) {
        ASSERT_NO_FATAL_FAILURE(Cycle(1 + i % 2, 100.0 + i)) << "cycle " << i;
        heap[size_t(i)] = HeapBytesInUse();
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    const GlCounts glAfter = CountGlObjects();
    EXPECT_EQ(glAfter, glBefore) << "before: " << glBefore << "\nafter:  " << glAfter;
    EXPECT_EQ(ffglex::ProgramCacheSize(), programsBefore);
    EXPECT_EQ(fx::SharedTargetPoolSize(), poolBefore);

    auto floorAt = [&](int first) {
        return long(*std::min_element(heap.begin() + first, heap.begin() + first + kBlock));
    };
    const long first = floorAt(0), middle = floorAt(cycles / 2 - kBlock / 2), last = floorAt(cycles - kBlock);
    EXPECT_LE(last - first, kSlackBytes) << "heap in use grew by " << (last - first) << " bytes over "
                                         << (cycles - kBlock) << " cycles (" << (middle - first)
                                         << " in the first half, " << (last - middle) << " in the second)";
    std::printf("soak: %d cycles in %.1f s; GL objects %s; heap floor %ld -> %ld -> %ld bytes\n", cycles, seconds,
                glAfter == glBefore ? "unchanged" : "CHANGED", first, middle, last);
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
    static std::unique_ptr<glass::Glass> MakeGlass(int w, int h)
    {
        auto g = std::make_unique<glass::Glass>();
        for (uint32_t i = 0; i < g->GetNumParams(); ++i) g->SetFloatParameter(i, g->GetParam(i)->GetDefault());
        g->SetFloatParameter(kRenderScale, Value(RenderScaleOption::k50));
        g->SetFloatParameter(kMode, Value(ModeOption::kManual));
        g->SetFloatParameter(kProgress, 0.3f);
        ffgl::FFGLViewportStruct vp{0, 0, uint32_t(w), uint32_t(h)};
        if (g->InitGL(&vp) != ffgl::FF_SUCCESS) return nullptr;
        return g;
    }
    static uint32_t Render(glass::Glass& g, Host& h, double time)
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
    const int programsBefore = ffglex::ProgramCacheSize();

    // The first instance links every program it uses; the other fifteen find them all in the cache.
    std::vector<std::unique_ptr<glass::Glass>> glasses;
    glasses.push_back(MakeGlass(64, 36));
    ASSERT_NE(glasses.back(), nullptr);
    ASSERT_EQ(Render(*glasses.back(), host, 5.0), ffgl::FF_SUCCESS);
    const int programsOfOne = ffglex::ProgramCacheSize();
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
    EXPECT_EQ(ffglex::ProgramCacheSize(), programsOfOne);
    // Sharing the target changed no result: the last instance drew what the first draws for the same frame.
    const vexa::host::Pixels last = host.target.ReadPixels();
    ASSERT_EQ(Render(*glasses.front(), host, 5.0 + 1 / 30.0), ffgl::FF_SUCCESS);
    EXPECT_TRUE(vexa::test::SameFrame(host.target.ReadPixels(), last));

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
    EXPECT_EQ(ffglex::ProgramCacheSize(), programsBefore);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    DropHost(host);
}

TEST_F(SoakInProcess, InstancesInTwoContextsShareNoTargetAndNoProgram)
{
    Host a, b;
    ASSERT_NO_FATAL_FAILURE(MakeHost(a, 64, 36));
    ASSERT_NO_FATAL_FAILURE(MakeHost(b, 64, 36));
    const int poolBefore = fx::SharedTargetPoolSize();
    const int programsBefore = ffglex::ProgramCacheSize();

    ASSERT_TRUE(a.gl.MakeCurrent());
    std::unique_ptr<glass::Glass> ga = MakeGlass(64, 36);
    ASSERT_NE(ga, nullptr);
    ASSERT_EQ(Render(*ga, a, 5.0), ffgl::FF_SUCCESS);
    const int programsOfOne = ffglex::ProgramCacheSize() - programsBefore;
    ASSERT_GT(programsOfOne, 0);
    EXPECT_EQ(fx::SharedTargetPoolSize(), poolBefore + 1);
    const vexa::host::Pixels pictureA = a.target.ReadPixels();

    ASSERT_TRUE(b.gl.MakeCurrent());
    std::unique_ptr<glass::Glass> gb = MakeGlass(64, 36);
    ASSERT_NE(gb, nullptr);
    ASSERT_EQ(Render(*gb, b, 5.0), ffgl::FF_SUCCESS);
    // Same texts and same size, but another context: its own programs and its own pooled target.
    EXPECT_EQ(ffglex::ProgramCacheSize() - programsBefore, 2 * programsOfOne);
    EXPECT_EQ(fx::SharedTargetPoolSize(), poolBefore + 2);
    EXPECT_TRUE(gb->Pipeline().MainDrewScaled());
    const vexa::host::Pixels pictureB = b.target.ReadPixels();
    EXPECT_TRUE(vexa::test::SameFrame(pictureB, pictureA)) << "the same frame drew differently in the second context";
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));

    // Dropping the first context's instance takes only its own entries; the second still renders.
    ASSERT_TRUE(a.gl.MakeCurrent());
    ga->DeInitGL();
    ga.reset();
    EXPECT_EQ(ffglex::ProgramCacheSize() - programsBefore, programsOfOne);
    EXPECT_EQ(fx::SharedTargetPoolSize(), poolBefore + 1);
    ASSERT_TRUE(b.gl.MakeCurrent());
    ASSERT_EQ(Render(*gb, b, 5.0), ffgl::FF_SUCCESS);
    EXPECT_TRUE(vexa::test::SameFrame(b.target.ReadPixels(), pictureB));
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    gb->DeInitGL();
    gb.reset();
    EXPECT_EQ(ffglex::ProgramCacheSize(), programsBefore);
    EXPECT_EQ(fx::SharedTargetPoolSize(), poolBefore);

    DropHost(a);
    DropHost(b);
}

}  // namespace
