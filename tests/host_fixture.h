// host_fixture.h: a host for the built plug-in on a headless context, shared by the host-driven tests.
#pragma once
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "ffgl/FFGLTypes.h"
#include "host/lib/GlTestKit.h"
#include "host/lib/HeadlessGl.h"
#include "host/lib/PluginHost.h"

namespace vexa::test {

// Parameter indices of the Glass effect as the host sees them.
enum GlassParam : uint32_t {
    kMode = 0, kLoopTime, kProgress, kHold, kContent, kShardSize, kGravity, kExplode, kSpin, kCrackSpread,
    kEdgeGlow, kGlassTint, kEmptyGlass, kImpactX, kImpactY, kMotionMode, kMotion, kMotionSens, kMotionDecay,
    kDebris, kCollide, kGround, kMaterial, kEdgeSmooth, kInertia, kScope, kMaskSource, kLumaKey, kRenderScale,
    kGlassParamCount
};

// One loaded library and one context for a whole test suite; an instance, an input texture and a host
// framebuffer per test.
class HostTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        std::string error;
        gl_ = new vexa::host::HeadlessGl();
        ASSERT_TRUE(gl_->Create(&error)) << error;
        lib_ = new vexa::host::PluginLibrary();
        ASSERT_TRUE(lib_->Load(VEXA_PLUGIN_PATH, &error)) << error;
    }
    static void TearDownTestSuite()
    {
        if (lib_) {
            lib_->Deinitialise();
            lib_->Unload();
        }
        delete lib_;
        lib_ = nullptr;
        if (gl_) gl_->Destroy();
        delete gl_;
        gl_ = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(gl_->MakeCurrent()); }
    void TearDown() override
    {
        if (instance_) lib_->Deinstantiate(instance_);
        instance_ = nullptr;
        input_.Release();
        target_.Release();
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
        instance_ = lib_->Instantiate(target_.Viewport());
        ASSERT_NE(instance_, nullptr);
    }

    void Set(uint32_t index, float value) { ASSERT_EQ(lib_->SetParameter(instance_, index, value), ffgl::FF_SUCCESS); }

    // One host frame: time, then process with the input texture into the bound host framebuffer.
    uint32_t Frame(double hostTime)
    {
        lib_->SetTime(instance_, hostTime);
        target_.Bind();
        glViewport(0, 0, target_.Width(), target_.Height());
        ffgl::FFGLTextureStruct tex = input_.Descriptor();
        std::vector<ffgl::FFGLTextureStruct*> inputs{&tex};
        return lib_->ProcessOpenGL(instance_, inputs, target_.Framebuffer());
    }

    vexa::host::Pixels Output() const { return target_.ReadPixels(); }

    static vexa::host::HeadlessGl* gl_;
    static vexa::host::PluginLibrary* lib_;
    void* instance_ = nullptr;
    vexa::host::Texture2D input_;
    vexa::host::HostTarget target_;
};

inline vexa::host::HeadlessGl* HostTest::gl_ = nullptr;
inline vexa::host::PluginLibrary* HostTest::lib_ = nullptr;

// A colourful opaque test picture.
inline vexa::host::Rgba TestCard(int x, int y)
{
    return vexa::host::Rgba{float((x * 7) % 32) / 31.f, float((y * 5) % 24) / 23.f, float((x + y) % 16) / 15.f, 1.f};
}

}  // namespace vexa::test
