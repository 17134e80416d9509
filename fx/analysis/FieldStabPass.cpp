// Field stabiliser: recursive filter that calms the flicker of the mask field.
#include "GlslTexts.h"
#include "ffgl/Scopes.h"
#include "fx/analysis/AnalysisPasses.h"

namespace fx {

bool FieldStabPass::Create()
{
    static const char* const kNames[UniformCount] = {"curTex", "prevTex", "amin", "warm"};
    return program_.Create(vexa::glsl::field_stab_frag, kNames, UniformCount);
}

void FieldStabPass::Release()
{
    program_.Release();
}

bool FieldStabPass::Draw(const ffglex::FFGLScreenQuad& quad, const RenderTarget& target, GLuint current,
                         GLuint previous, float amin, float warm)
{
    // Returns early, with no GL state changed.
    if (!program_.Ready() || !target.Present()) return false;
    ffglex::ScopedFramebuffer framebuffer(target.Framebuffer());
    glViewport(0, 0, target.Width(), target.Height());
    ffglex::ScopedShaderBinding program(program_.Id());
    // Current and previous fields sit on units 0 and 1; both are unbound when the function
    // returns.
    ffglex::ScopedUnitTexture cur(0, current);
    ffglex::ScopedUnitTexture prev(1, previous);
    glUniform1i(program_.Location(CurTex), 0);
    glUniform1i(program_.Location(PrevTex), 1);
    // With amin exactly 1 the raw field passes through. warm is 1 while the pair's counter is
    // below 1.
    glUniform1f(program_.Location(Amin), amin);
    glUniform1f(program_.Location(Warm), warm);
    quad.Draw();
    return true;
}

}  // namespace fx
