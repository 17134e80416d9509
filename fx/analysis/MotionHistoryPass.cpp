// Motion history: luma change against the stored reference, with a decaying, spreading trail.
#include "GlslTexts.h"
#include "ffgl/Scopes.h"
#include "fx/analysis/AnalysisPasses.h"

namespace fx {

bool MotionHistoryPass::Create()
{
    // The seven names are listed in the order of the uniform indices that Location takes below. A
    // failed build leaves Ready() false, and Draw then refuses.
    static const char* const kNames[UniformCount] = {"inputTexture", "prevTex", "maxUV", "fieldTexel",
                                                     "sens",         "decay",   "warm"};
    return program_.Create(vexa::glsl::motion_history_frag, kNames, UniformCount);
}

void MotionHistoryPass::Release()
{
    program_.Release();
}

bool MotionHistoryPass::Draw(const ffglex::FFGLScreenQuad& quad, const RenderTarget& target, GLuint source,
                             GLuint previous, const MotionHistoryParams& p)
{
    // Returns false without drawing when the program did not build or the target is absent.
    if (!program_.Ready() || !target.Present()) return false;
    ffglex::ScopedFramebuffer framebuffer(target.Framebuffer());
    glViewport(0, 0, target.Width(), target.Height());
    ffglex::ScopedShaderBinding program(program_.Id());
    // The source goes on unit 0 and the stored previous result on unit 1. The two sampler uniforms
    // name the same units.
    ffglex::ScopedUnitTexture input(0, source);
    ffglex::ScopedUnitTexture prev(1, previous);
    glUniform1i(program_.Location(InputTexture), 0);
    glUniform1i(program_.Location(PrevTex), 1);
    glUniform2f(program_.Location(MaxUV), p.maxU, p.maxV);
    glUniform2f(program_.Location(FieldTexel), p.fieldTexelX, p.fieldTexelY);
    // sens, decay and warm go in as plain floats from MotionHistoryParams. All uniforms follow the
    // program binding, since glUniform writes the bound program.
    glUniform1f(program_.Location(Sens), p.sens);
    glUniform1f(program_.Location(Decay), p.decay);
    glUniform1f(program_.Location(Warm), p.warm);
    quad.Draw();
    return true;
}

}  // namespace fx
