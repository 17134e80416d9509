// Inertia still tiles: where the main pass's taps of the spring displacement cannot move a pixel, so that its
// still program draws those pixels without the taps.
#include "GlslTexts.h"
#include "ffgl/Scopes.h"
#include "fx/analysis/AnalysisPasses.h"

namespace fx {

bool InertiaStillPass::Create()
{
    static const char* const kNames[UniformCount] = {"src", "stage", "reach"};
    return program_.Create(vexa::glsl::inertia_still_frag, kNames, UniformCount);
}

void InertiaStillPass::Release()
{
    program_.Release();
}

bool InertiaStillPass::Draw(const ffglex::FFGLScreenQuad& quad, const RenderTarget& blocks, const RenderTarget& tiles,
                            GLuint phys, int reachX, int reachY)
{
    if (!program_.Ready() || !blocks.Present() || !tiles.Present()) return false;
    ffglex::ScopedShaderBinding program(program_.Id());
    glUniform1i(program_.Location(Src), 0);
    glUniform2i(program_.Location(Reach), reachX, reachY);
    {
        ffglex::ScopedFramebuffer framebuffer(blocks.Framebuffer());
        glViewport(0, 0, blocks.Width(), blocks.Height());
        ffglex::ScopedUnitTexture physUnit(0, phys);
        glUniform1i(program_.Location(Stage), 0);
        quad.Draw();
    }
    ffglex::ScopedFramebuffer framebuffer(tiles.Framebuffer());
    glViewport(0, 0, tiles.Width(), tiles.Height());
    ffglex::ScopedUnitTexture blocksUnit(0, blocks.Texture());
    glUniform1i(program_.Location(Stage), 1);
    quad.Draw();
    return true;
}

}  // namespace fx
