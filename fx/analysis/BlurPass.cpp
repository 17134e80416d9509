// Blur pass: one axis of the small and wide separable Gaussians of the mask.
#include "GlslTexts.h"
#include "ffgl/Scopes.h"
#include "fx/analysis/AnalysisPasses.h"

namespace fx {

bool BlurPass::Create()
{
    static const char* const kNames[UniformCount] = {"src", "dir", "passIndex"};
    return program_.Create(vexa::glsl::blur_frag, kNames, UniformCount);
}

void BlurPass::Release()
{
    program_.Release();
}

bool BlurPass::Draw(const ffglex::FFGLScreenQuad& quad, const RenderTarget& target, GLuint source, float dirX,
                    float dirY, float passIndex)
{
    // Returns early, with no GL state changed.
    if (!program_.Ready() || !target.Present()) return false;
    // The scopes restore the shader, then the unit's texture, then the framebuffer when the
    // function returns.
    ffglex::ScopedFramebuffer framebuffer(target.Framebuffer());
    glViewport(0, 0, target.Width(), target.Height());
    ffglex::ScopedShaderBinding program(program_.Id());
    ffglex::ScopedUnitTexture src(0, source);
    // The sampler reads unit 0, where the scope above bound the source.
    glUniform1i(program_.Location(Src), 0);
    glUniform2f(program_.Location(Dir), dirX, dirY);
    // Sent as a float: 0 is the horizontal axis, 1 the vertical.
    glUniform1f(program_.Location(PassIndex), passIndex);
    quad.Draw();
    return true;
}

}  // namespace fx
