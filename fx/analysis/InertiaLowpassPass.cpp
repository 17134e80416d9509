// Inertia low-pass: the spring displacement taken through nine taps once per frame, so that big outputs do
// not take them per output pixel.
#include "GlslTexts.h"
#include "ffgl/Scopes.h"
#include "fx/analysis/AnalysisPasses.h"

namespace fx {

bool InertiaLowpassPass::Create()
{
    static const char* const kNames[UniformCount] = {"physTex", "aspYX"};
    return program_.Create(vexa::glsl::inertia_lowpass_frag, kNames, UniformCount);
}

void InertiaLowpassPass::Release()
{
    program_.Release();
}

bool InertiaLowpassPass::Draw(const ffglex::FFGLScreenQuad& quad, const RenderTarget& target, GLuint phys, float aspYX)
{
    if (!program_.Ready() || !target.Present()) return false;
    ffglex::ScopedFramebuffer framebuffer(target.Framebuffer());
    glViewport(0, 0, target.Width(), target.Height());
    ffglex::ScopedShaderBinding program(program_.Id());
    ffglex::ScopedUnitTexture physUnit(0, phys);
    glUniform1i(program_.Location(PhysTex), 0);
    glUniform1f(program_.Location(AspYX), aspYX);
    quad.Draw();
    return true;
}

}  // namespace fx
