// inprocess_fixture.h: drives an effect object in this process the way the dispatcher does (defaults, GL
// initialisation, time, process, GL clean-up), so tests can inspect the framework's bookkeeping.
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ffgl/Dispatch.h"
#include "fx/Pipeline.h"
#include "host/lib/HostGl.h"
#include "tests/gl_context.h"
#include "tests/host_fixture.h"

namespace vexa::test {

using vexa::host::Rgba;

template <class Effect>
class InProcessHost : public GlTest {
protected:
    static void SetUpTestSuite()
    {
        ASSERT_TRUE(MakeSharedContextCurrent());
        ASSERT_TRUE(ffgl::InitGLLoaderOnce());
    }
    void TearDown() override { Stop(); }

    // Ends the instance as the host's clean-up does and frees the input and target, so that Start can run again.
    void Stop()
    {
        if (glass_) {
            glass_->DeInitGL();
            glass_.reset();
        }
        input_.Release();
        target_.Release();
    }

    void Start(int w, int h, int hardwareW = 0, int hardwareH = 0,
               const std::function<Rgba(int, int)>& picture = TestCard, GLenum targetFormat = GL_RGBA8)
    {
        ASSERT_TRUE(target_.Create(w, h, nullptr, targetFormat));
        vexa::host::TextureDesc desc;
        desc.width = w;
        desc.height = h;
        desc.hardwareWidth = hardwareW ? hardwareW : w;
        desc.hardwareHeight = hardwareH ? hardwareH : h;
        const std::vector<float> rgba = vexa::host::MakeRgba(w, h, picture);
        ASSERT_TRUE(input_.Create(desc, rgba.data()));
        glass_ = std::make_unique<Effect>();
        for (uint32_t i = 0; i < glass_->GetNumParams(); ++i)
            glass_->SetFloatParameter(i, glass_->GetParam(i)->GetDefault());
        ffgl::FFGLViewportStruct vp{0, 0, uint32_t(w), uint32_t(h)};
        ASSERT_EQ(glass_->InitGL(&vp), ffgl::FF_SUCCESS);
    }

    // One frame; with bindTarget false the caller has bound the host framebuffer and set the viewport.
    uint32_t Frame(double hostTime, bool setTime = true, bool bindTarget = true)
    {
        if (setTime) glass_->SetTime(hostTime);
        if (bindTarget) {
            target_.Bind();
            glViewport(0, 0, target_.Width(), target_.Height());
        }
        ffgl::FFGLTextureStruct tex = input_.Descriptor();
        ffgl::FFGLTextureStruct* inputs[1] = {&tex};
        ffgl::ProcessOpenGLStruct pgl{1, inputs, target_.Framebuffer()};
        return glass_->ProcessOpenGL(&pgl);
    }

    fx::FramePipeline& Pipe() { return glass_->Pipeline(); }

    // Sets the parameter the host shows as `name`; false when there is none.
    bool SetByName(const char* name, float value)
    {
        const ffglqs::Param* param = glass_->FindParamByName(name);
        for (uint32_t i = 0; param && i < glass_->GetNumParams(); ++i) {
            if (glass_->GetParam(i) == param) {
                glass_->SetFloatParameter(i, value);
                return true;
            }
        }
        return false;
    }

    std::unique_ptr<Effect> glass_;
    vexa::host::Texture2D input_;
    vexa::host::HostTarget target_;
};

}  // namespace vexa::test
