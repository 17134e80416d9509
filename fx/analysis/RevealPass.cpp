// Reveal: counts changed neighbours between two stabilised frames and keeps a fading trail.
#include "GlslTexts.h"
#include "ffgl/Scopes.h"
#include "fx/analysis/AnalysisPasses.h"

namespace fx {

bool RevealPass::Create()
{
    // The seven names are listed in the order of the uniform indices that Location takes below. A
    // failed build leaves Ready() false.
    static const char* const kNames[UniformCount] = {"curTex", "prevTex", "histTex", "texel", "thr", "decay", "warm"};
    return program_.Create(vexa::glsl::reveal_frag, kNames, UniformCount);
}

void RevealPass::Release()
{
    program_.Release();
}

bool RevealPass::Draw(const ffglex::FFGLScreenQuad& quad, const RenderTarget& target, GLuint current, GLuint previous,
                      GLuint history, const RevealParams& p)
{
    // Returns false without drawing when the program did not build or the target is absent.
    if (!program_.Ready() || !target.Present()) return false;
    ffglex::ScopedFramebuffer framebuffer(target.Framebuffer());
    glViewport(0, 0, target.Width(), target.Height());
    ffglex::ScopedShaderBinding program(program_.Id());
    // The current frame goes on unit 0, the previous frame on unit 1 and the history on unit 2.
    // The sampler uniforms below must name the same units.
    ffglex::ScopedUnitTexture cur(0, current);
    ffglex::ScopedUnitTexture prev(1, previous);
    ffglex::ScopedUnitTexture hist(2, history);
    glUniform1i(program_.Location(CurTex), 0);
    glUniform1i(program_.Location(PrevTex), 1);
    glUniform1i(program_.Location(HistTex), 2);
    // The texel size comes from RevealParams as a 2-vector. thr, decay and warm follow as floats
    // while the program is bound.
    glUniform2f(program_.Location(Texel), p.texelX, p.texelY);
    glUniform1f(program_.Location(Thr), p.thr);
    glUniform1f(program_.Location(Decay), p.decay);
    glUniform1f(program_.Location(Warm), p.warm);
    quad.Draw();
    return true;
}

}  // namespace fx
