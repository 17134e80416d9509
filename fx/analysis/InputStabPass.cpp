// Input stabiliser: recursive filter on the alpha of the host input.
#include "GlslTexts.h"
#include "ffgl/Scopes.h"
#include "fx/analysis/AnalysisPasses.h"

namespace fx {

// Returns false from the build when the program fails; Draw then sees Ready() false and refuses.
bool InputStabPass::Create()
{
    // The names are listed in the order of the uniform indices that Location takes below.
    static const char* const kNames[UniformCount] = {"inputTexture", "prevTex", "amin", "warm"};
    return program_.Create(vexa::glsl::input_stab_frag, kNames, UniformCount);
}

void InputStabPass::Release()
{
    program_.Release();
}

bool InputStabPass::Draw(const ffglex::FFGLScreenQuad& quad, const RenderTarget& target, GLuint input, GLuint previous,
                         float amin, float warm)
{
    // Returns false without drawing when the program did not build or the target is absent.
    if (!program_.Ready() || !target.Present()) return false;
    ffglex::ScopedFramebuffer framebuffer(target.Framebuffer());
    glViewport(0, 0, target.Width(), target.Height());
    ffglex::ScopedShaderBinding program(program_.Id());
    // The input goes on unit 0 and the previous result on unit 1. The sampler uniforms below name
    // the same units, and they are set after binding because glUniform writes the bound program.
    ffglex::ScopedUnitTexture in(0, input);
    ffglex::ScopedUnitTexture prev(1, previous);
    glUniform1i(program_.Location(InputTexture), 0);
    glUniform1i(program_.Location(PrevTex), 1);
    glUniform1f(program_.Location(Amin), amin);
    glUniform1f(program_.Location(Warm), warm);
    quad.Draw();
    return true;
}

}  // namespace fx
