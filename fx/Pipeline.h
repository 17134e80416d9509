// Pipeline.h: the framework's GL resources and per-frame render operation for one effect instance.
#pragma once
#include "ffgl/FFGLTypes.h"
#include "ffgl/Shader.h"

namespace fx {

class FXBase;

class FramePipeline {
public:
    explicit FramePipeline(FXBase& effect);
    ~FramePipeline();

    // Compiles the framework programs in their fixed order; false at the first failure.
    bool InitGL();
    // One host frame. Called with the main program bound and the host framebuffer bound.
    ffgl::FFResult Render(ffgl::ProcessOpenGLStruct* pGL);
    // Frees every program, target and pool reference; resets sizes and marks. Context current.
    void CleanGL();

    ffglex::FFGLShader& PreShader() { return pre_; }

private:
    FXBase& fx_;
    ffglex::FFGLShader pre_;
    ffglex::FFGLShader state_;
};

}  // namespace fx
