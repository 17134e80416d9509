// Mask pass: the source picture reduced to the raw subject field.
#include "GlslTexts.h"
#include "ffgl/Scopes.h"
#include "fx/analysis/AnalysisPasses.h"

namespace fx {

bool MaskPass::Create()
{
    // The five names are listed in the order of the uniform indices that Location takes below. A
    // failed build leaves Ready() false.
    static const char* const kNames[UniformCount] = {"inputTexture", "maxUV", "fieldTexel", "maskMode", "lumaKey"};
    return program_.Create(vexa::glsl::mask_frag, kNames, UniformCount);
}

void MaskPass::Release()
{
    program_.Release();
}

bool MaskPass::Draw(const ffglex::FFGLScreenQuad& quad, const RenderTarget& target, GLuint source, const MaskParams& p)
{
    // Returns false without drawing when the program did not build or the target is absent.
    if (!program_.Ready() || !target.Present()) return false;
    ffglex::ScopedFramebuffer framebuffer(target.Framebuffer());
    glViewport(0, 0, target.Width(), target.Height());
    ffglex::ScopedShaderBinding program(program_.Id());
    // The source picture goes on unit 0, the unit the InputTexture sampler is set to next.
    ffglex::ScopedUnitTexture input(0, source);
    glUniform1i(program_.Location(InputTexture), 0);
    glUniform2f(program_.Location(MaxUV), p.maxU, p.maxV);
    glUniform2f(program_.Location(FieldTexel), p.fieldTexelX, p.fieldTexelY);
    // maskMode is passed as a float uniform, not an int, and must be set while the program is
    // bound.
    glUniform1f(program_.Location(MaskMode), p.maskMode);
    glUniform1f(program_.Location(LumaKey), p.lumaKey);
    quad.Draw();
    return true;
}

}  // namespace fx
