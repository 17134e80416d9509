// The frame pipeline.
#include "fx/Pipeline.h"

#include "ffgl/Plugin.h"
#include "ffgl/Scopes.h"
#include "fx/FXBase.h"

namespace fx {

FramePipeline::FramePipeline(FXBase& effect) : fx_(effect) {}

FramePipeline::~FramePipeline() = default;

bool FramePipeline::InitGL()
{
    const std::string vertex = ffglqs::Plugin::VertexShader();
    const std::string header = std::string(ffglqs::Plugin::FragmentHeader()) + fx_.UniformDeclarations();
    if (fx_.Config().stateEnabled && !state_.Compile(vertex, header + fx_.StateBody())) return false;
    if (fx_.Config().preEnabled && !pre_.Compile(vertex, header + fx_.PreBody())) return false;
    return true;
}

ffgl::FFResult FramePipeline::Render(ffgl::ProcessOpenGLStruct* pGL)
{
    if (!pGL || pGL->numInputTextures == 0 || !pGL->inputTextures || !pGL->inputTextures[0]) return ffgl::FF_FAIL;
    const ffgl::FFGLTextureStruct& in = *pGL->inputTextures[0];
    ffglex::FFGLShader& main = fx_.MainShader();
    ffglex::ScopedShaderBinding program(main.GetGLID());
    ffglex::ScopedUnitTexture source(0, in.Handle);
    main.SetInt("inputTexture", 0);
    main.Set("maxUV", float(in.Width) / float(in.HardwareWidth), float(in.Height) / float(in.HardwareHeight));
    fx_.Quad().Draw();
    return ffgl::FF_SUCCESS;
}

void FramePipeline::CleanGL()
{
    pre_.FreeGLResources();
    state_.FreeGLResources();
}

}  // namespace fx
