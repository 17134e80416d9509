// Body program: optical-flow velocity of the subject and the inertial spring it drives.
#include "GlslTexts.h"
#include "ffgl/Scopes.h"
#include "fx/analysis/AnalysisPasses.h"

namespace fx {

bool PhysicsPass::Create()
{
    static const char* const kNames[UniformCount] = {"fieldTex", "physTex", "physVTex", "fieldTexel",
                                                     "dt",       "warm",    "inertia",  "stage"};
    return program_.Create(vexa::glsl::physics_frag, kNames, UniformCount);
}

void PhysicsPass::Release()
{
    program_.Release();
}

bool PhysicsPass::Draw(const ffglex::FFGLScreenQuad& quad, const RenderTarget& target, GLuint field, GLuint phys,
                       GLuint physV, const PhysicsParams& p)
{
    if (!program_.Ready() || !target.Present()) return false;
    ffglex::ScopedFramebuffer framebuffer(target.Framebuffer());
    glViewport(0, 0, target.Width(), target.Height());
    ffglex::ScopedShaderBinding program(program_.Id());
    ffglex::ScopedUnitTexture fieldUnit(0, field);
    ffglex::ScopedUnitTexture physUnit(1, phys);
    ffglex::ScopedUnitTexture physVUnit(2, physV);
    glUniform1i(program_.Location(FieldTex), 0);
    glUniform1i(program_.Location(PhysTex), 1);
    glUniform1i(program_.Location(PhysVTex), 2);
    glUniform2f(program_.Location(FieldTexel), p.fieldTexelX, p.fieldTexelY);
    glUniform1f(program_.Location(Dt), p.dt);
    glUniform1f(program_.Location(Warm), p.warm);
    glUniform1f(program_.Location(Inertia), p.inertia);
    glUniform1f(program_.Location(Stage), p.stage);
    quad.Draw();
    return true;
}

}  // namespace fx
