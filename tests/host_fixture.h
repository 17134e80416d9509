// host_fixture.h: a host for the built plug-in (the host library's session) in the shared context, for the
// host-driven tests.
#pragma once
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "ffgl/FFGLTypes.h"
#include "host/lib/GlStateGuard.h"
#include "host/lib/HostGl.h"
#include "host/lib/HostSession.h"
#include "host/lib/PluginHost.h"
#include "tests/gl_context.h"
#include "tests/glass_params.h"

namespace vexa::test {

// One host session for a whole test suite (the built plug-in, loaded and initialised, in the shared context);
// per test the session's input texture, host framebuffer and instance.
//
// Host-state guard: every call that runs with the GL context current goes through the library's
// HostStateCheck, either as the session's hooks (instantiate, resize, process, deinstantiate through the
// session) or through Guarded() for a test's own raw calls. It first puts the context into a non-default host
// state (the host framebuffer bound, the host's viewport, pixel-store and scissor values that are not the
// defaults and a host program bound), captures the state, makes the call, and fails the test on any
// difference afterwards or on a GL error the call left behind.
class HostTest : public GlTest, private vexa::host::PluginCallHooks {
protected:
    static void SetUpTestSuite()
    {
        std::string error;
        ASSERT_TRUE(MakeSharedContextCurrent(&error)) << error;
        session_ = new vexa::host::HostSession();
        session_->UseCurrentContext();
        ASSERT_TRUE(session_->Open(VEXA_PLUGIN_PATH, false, &error)) << error;
        lib_ = &session_->Library();
        hostProgram_ = vexa::host::MakeHostProgram();
        ASSERT_NE(hostProgram_, 0u);
    }
    static void TearDownTestSuite()
    {
        const bool current = MakeSharedContextCurrent();
        if (current && hostProgram_) glDeleteProgram(hostProgram_);
        hostProgram_ = 0;
        if (current) delete session_;  // deinstantiates, releases the surfaces, deinitialises and unloads
        session_ = nullptr;
        lib_ = nullptr;
    }
    void SetUp() override
    {
        GlTest::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_NE(session_, nullptr);
        session_->SetHooks(this);
    }
    void TearDown() override
    {
        if (!session_ || !MakeSharedContextCurrent()) return;
        EXPECT_EQ(session_->Deinstantiate(), ffgl::FF_SUCCESS);
        session_->SetHooks(nullptr);
        session_->ReleaseSurfaces();
        spare_.Release();
    }

    // Creates the instance, a w x h host framebuffer (bound, viewport set) and an input picture.
    void Start(int w, int h, const std::function<vexa::host::Rgba(int, int)>& picture, int hardwareW = 0,
               int hardwareH = 0)
    {
        std::string error;
        ASSERT_TRUE(session_->CreateTarget(w, h, &error)) << error;
        vexa::host::TextureDesc desc;
        desc.width = w;
        desc.height = h;
        desc.hardwareWidth = hardwareW ? hardwareW : w;
        desc.hardwareHeight = hardwareH ? hardwareH : h;
        desc.internalFormat = GL_RGBA8;
        const std::vector<float> rgba = vexa::host::MakeRgba(w, h, picture);
        ASSERT_TRUE(session_->CreateInput(desc, rgba.data(), &error)) << error;
        ASSERT_TRUE(Instantiate(target_.Viewport())) << "instantiate failed";
    }

    // A (new) instance with `viewport`, guarded; an earlier one is deinstantiated first.
    bool Instantiate(const ffgl::FFGLViewportStruct& viewport)
    {
        std::string error;
        return session_->Instantiate(viewport, &error);
    }

    // The instance the session holds (null: none).
    void* Instance() const { return session_->Instance(); }

    // Runs one GL-context call under the host-state guard. `viewport` is the viewport the host has set (offset
    // by default; the process call uses the whole target since the tests read the full picture). The host
    // framebuffer is the target when there is one, else a framebuffer of the guard's own.
    template <class Call>
    auto Guarded(const char* what, Call&& call, const GLint* viewport = nullptr) -> decltype(call())
    {
        BeginCheck(what, viewport);
        auto result = call();
        EndCheck(what);
        return result;
    }

    // Guarded resize of the current instance.
    uint32_t Resize(const ffgl::FFGLViewportStruct& viewport) { return session_->Resize(viewport); }

    void Set(uint32_t index, float value) { ASSERT_TRUE(session_->SetValue(index, value)); }

    // One host frame: time, then process with the input texture into the host framebuffer, guarded.
    uint32_t Frame(double hostTime)
    {
        vexa::host::FrameCall call;
        call.hostSeconds = hostTime;
        return session_->Frame(call);
    }

    vexa::host::Pixels Output() const { return target_.ReadPixels(); }

    static inline vexa::host::HostSession* session_ = nullptr;
    static inline const vexa::host::PluginLibrary* lib_ = nullptr;
    static inline GLuint hostProgram_ = 0;
    vexa::host::Texture2D& input_ = session_->Input();
    vexa::host::HostTarget& target_ = session_->Target();

private:
    // The session's calls, guarded like Guarded()'s.
    void Before(Call call) override
    {
        BeginCheck(vexa::host::CallName(call), call == Call::Process ? kWhole : nullptr);
    }
    void After(Call call) override { EndCheck(vexa::host::CallName(call)); }

    static constexpr GLint kWhole[4] = {-1, -1, -1, -1};  // the whole target

    void BeginCheck(const char* what, const GLint* viewport)
    {
        const GLint offsetViewport[4] = {3, 2, 57, 31};
        const GLint whole[4] = {0, 0, target_.Width(), target_.Height()};
        const GLint* vp = viewport == kWhole ? whole : viewport ? viewport : offsetViewport;
        const GLuint hostFbo = target_.Framebuffer() ? target_.Framebuffer() : SpareFramebuffer();
        const std::string earlier =
            check_.Begin(hostFbo, ffgl::FFGLViewportStruct{GLuint(vp[0]), GLuint(vp[1]), GLuint(vp[2]), GLuint(vp[3])},
                         hostProgram_);
        EXPECT_EQ(earlier, "") << "before " << what << " (the test's own GL work)";
    }
    void EndCheck(const char* what)
    {
        const std::string faults = check_.End();
        EXPECT_EQ(faults, "") << what << " changed host state or left GL errors behind";
    }

    // A 16 x 16 framebuffer for guarded calls made before a test has a host target.
    GLuint SpareFramebuffer()
    {
        if (!spare_.Framebuffer()) spare_.Create(16, 16);
        return spare_.Framebuffer();
    }

    vexa::host::HostStateCheck check_;
    vexa::host::HostTarget spare_;
};

// A colourful opaque test picture.
inline vexa::host::Rgba TestCard(int x, int y)
{
    return vexa::host::Rgba{float((x * 7) % 32) / 31.f, float((y * 5) % 24) / 23.f, float((x + y) % 16) / 15.f, 1.f};
}

}  // namespace vexa::test
