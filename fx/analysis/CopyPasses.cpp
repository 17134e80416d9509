// The two plain copies: the blit of a reduced main pass to the host, and the echo capture.
#include "GlslTexts.h"
#include "ffgl/Scopes.h"
#include "fx/analysis/AnalysisPasses.h"

namespace fx {

bool BlitPass::Create()
{
    static const char* const kNames[UniformCount] = {"src"};
    return program_.Create(vexa::glsl::blit_frag, kNames, UniformCount);
}

void BlitPass::Release()
{
    program_.Release();
}

// Draws into the caller's framebuffer and viewport: the blit is the frame's output into the host.
bool BlitPass::Draw(const ffglex::FFGLScreenQuad& quad, GLuint source)
{
    if (!program_.Ready()) return false;
    ffglex::ScopedShaderBinding program(program_.Id());
    ffglex::ScopedUnitTexture src(0, source);
    glUniform1i(program_.Location(Src), 0);
    quad.Draw();
    return true;
}

bool EchoCopyPass::Create()
{
    static const char* const kNames[UniformCount] = {"inputTexture", "maxUV"};
    return program_.Create(vexa::glsl::echo_copy_frag, kNames, UniformCount);
}

void EchoCopyPass::Release()
{
    program_.Release();
}

bool EchoCopyPass::Draw(const ffglex::FFGLScreenQuad& quad, const RenderTarget& target, GLuint source, float maxU,
                        float maxV)
{
    if (!program_.Ready() || !target.Present()) return false;
    ffglex::ScopedFramebuffer framebuffer(target.Framebuffer());
    glViewport(0, 0, target.Width(), target.Height());
    ffglex::ScopedShaderBinding program(program_.Id());
    ffglex::ScopedUnitTexture input(0, source);
    glUniform1i(program_.Location(InputTexture), 0);
    glUniform2f(program_.Location(MaxUV), maxU, maxV);
    quad.Draw();
    return true;
}

}  // namespace fx
