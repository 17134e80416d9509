// host_fixture.h: a host for the built plug-in on a headless context, shared by the host-driven tests.
#pragma once
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "ffgl/FFGLTypes.h"
#include "host/lib/GlStateGuard.h"
#include "host/lib/HeadlessGl.h"
#include "host/lib/HostGl.h"
#include "host/lib/PluginHost.h"

namespace vexa::test {

// Parameter indices of the Glass effect as the host sees them.
enum GlassParam : uint32_t {
    kMode = 0, kLoopTime, kProgress, kHold, kContent, kShardSize, kGravity, kExplode, kSpin, kCrackSpread,
    kEdgeGlow, kGlassTint, kEmptyGlass, kImpactX, kImpactY, kMotionMode, kMotion, kMotionSens, kMotionDecay,
    kDebris, kCollide, kGround, kMaterial, kEdgeSmooth, kInertia, kScope, kMaskSource, kLumaKey, kRenderScale,
    kGlassParamCount
};

// A linked program of the host's own, left bound across plug-in calls the way a host may leave one.
inline GLuint MakeHostProgram()
{
    return vexa::host::LinkProgram("#version 410 core\nvoid main() { gl_Position = vec4(0.0); }\n",
                                   "#version 410 core\nout vec4 c;\nvoid main() { c = vec4(1.0, 0.0, 1.0, 1.0); }\n",
                                   nullptr);
}

// One loaded library and one context for a whole test suite; an instance, an input texture and a host
// framebuffer per test.
//
// Host-state guard: every call that runs with the GL context current (instantiate, process, resize,
// deinstantiate) goes through Guarded(). It first puts the context into a non-default host state (the
// host framebuffer bound, the host's viewport, pixel-store and scissor values that are not the defaults and
// a host program bound), captures the state, makes the call, and fails the test on any difference
// afterwards or on a GL error the call left behind.
class HostTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        std::string error;
        gl_ = new vexa::host::HeadlessGl();
        ASSERT_TRUE(gl_->Create(&error)) << error;
        lib_ = new vexa::host::PluginLibrary();
        ASSERT_TRUE(lib_->Load(VEXA_PLUGIN_PATH, &error)) << error;
        hostProgram_ = MakeHostProgram();
        ASSERT_NE(hostProgram_, 0u);
    }
    static void TearDownTestSuite()
    {
        if (lib_) {
            lib_->Deinitialise();
            lib_->Unload();
        }
        delete lib_;
        lib_ = nullptr;
        if (gl_ && hostProgram_ && gl_->MakeCurrent()) glDeleteProgram(hostProgram_);
        hostProgram_ = 0;
        if (gl_) gl_->Destroy();
        delete gl_;
        gl_ = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(gl_->MakeCurrent()); }
    void TearDown() override
    {
        if (instance_) {
            void* id = instance_;
            EXPECT_EQ(Guarded("deinstantiate", [&] { return lib_->Deinstantiate(id); }), ffgl::FF_SUCCESS);
        }
        instance_ = nullptr;
        input_.Release();
        target_.Release();
        spare_.Release();
    }

    // Creates the instance, a w x h host framebuffer (bound, viewport set) and an input picture.
    void Start(int w, int h, const std::function<vexa::host::Rgba(int, int)>& picture, int hardwareW = 0,
               int hardwareH = 0)
    {
        ASSERT_TRUE(target_.Create(w, h));
        vexa::host::TextureDesc desc;
        desc.width = w;
        desc.height = h;
        desc.hardwareWidth = hardwareW ? hardwareW : w;
        desc.hardwareHeight = hardwareH ? hardwareH : h;
        desc.internalFormat = GL_RGBA8;
        const std::vector<float> rgba = vexa::host::MakeRgba(w, h, picture);
        ASSERT_TRUE(input_.Create(desc, rgba.data()));
        target_.Bind();
        glViewport(0, 0, w, h);
        const ffgl::FFGLViewportStruct viewport = target_.Viewport();
        instance_ = Guarded("instantiate", [&] { return lib_->Instantiate(viewport); });
        ASSERT_NE(instance_, nullptr);
    }

    // Runs one GL-context call under the host-state guard. `hostViewport_` is the viewport the host has set
    // (offset by default; Frame() uses the whole target since the tests read the full picture). The host
    // framebuffer is `target_` when there is one, else a framebuffer of the guard's own.
    template <class Call>
    auto Guarded(const char* what, Call&& call, const GLint* viewport = nullptr) -> decltype(call())
    {
        const GLint offsetViewport[4] = {3, 2, 57, 31};
        const GLint* vp = viewport ? viewport : offsetViewport;
        const GLuint hostFbo = target_.Framebuffer() ? target_.Framebuffer() : SpareFramebuffer();
        vexa::host::SetNonDefaultHostState(
            hostFbo, ffgl::FFGLViewportStruct{GLuint(vp[0]), GLuint(vp[1]), GLuint(vp[2]), GLuint(vp[3])});
        glUseProgram(hostProgram_);
        EXPECT_EQ(vexa::host::TakeGlErrors(), "") << "before " << what << " (the test's own GL work)";
        const vexa::host::GlStateSnapshot before = vexa::host::Capture();
        auto result = call();
        const vexa::host::GlStateSnapshot after = vexa::host::Capture();
        EXPECT_TRUE(before == after) << what << " changed host state:\n" << vexa::host::Diff(before, after);
        EXPECT_EQ(vexa::host::TakeGlErrors(), "") << what << " left GL errors behind";
        glUseProgram(0);
        return result;
    }

    // A 16 x 16 framebuffer for guarded calls made before a test has a host target.
    GLuint SpareFramebuffer()
    {
        if (!spare_.Framebuffer()) spare_.Create(16, 16);
        return spare_.Framebuffer();
    }

    // Guarded resize of the current instance.
    uint32_t Resize(const ffgl::FFGLViewportStruct& viewport)
    {
        return Guarded("resize", [&] { return lib_->Resize(instance_, viewport); });
    }

    void Set(uint32_t index, float value) { ASSERT_EQ(lib_->SetParameter(instance_, index, value), ffgl::FF_SUCCESS); }

    // One host frame: time, then process with the input texture into the bound host framebuffer.
    uint32_t Frame(double hostTime)
    {
        lib_->SetTime(instance_, hostTime);
        ffgl::FFGLTextureStruct tex = input_.Descriptor();
        std::vector<ffgl::FFGLTextureStruct*> inputs{&tex};
        const GLint whole[4] = {0, 0, target_.Width(), target_.Height()};
        return Guarded("process", [&] { return lib_->ProcessOpenGL(instance_, inputs, target_.Framebuffer()); },
                       whole);
    }

    vexa::host::Pixels Output() const { return target_.ReadPixels(); }

    static vexa::host::HeadlessGl* gl_;
    static vexa::host::PluginLibrary* lib_;
    static GLuint hostProgram_;
    void* instance_ = nullptr;
    vexa::host::Texture2D input_;
    vexa::host::HostTarget target_;
    vexa::host::HostTarget spare_;
};

inline vexa::host::HeadlessGl* HostTest::gl_ = nullptr;
inline vexa::host::PluginLibrary* HostTest::lib_ = nullptr;
inline GLuint HostTest::hostProgram_ = 0;

// A colourful opaque test picture.
inline vexa::host::Rgba TestCard(int x, int y)
{
    return vexa::host::Rgba{float((x * 7) % 32) / 31.f, float((y * 5) % 24) / 23.f, float((x + y) % 16) / 15.f, 1.f};
}

}  // namespace vexa::test
