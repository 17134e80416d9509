// Body program: optical-flow velocity of the subject and the inertial spring it drives.
#include "GlslTexts.h"
#include "ffgl/Scopes.h"
#include "fx/analysis/AnalysisPasses.h"

namespace fx {

bool PhysicsPass::Create()
{
    static const char* const kNames[UniformCount] = {"fieldTex", "physTex", "physVTex", "fieldTexel",
                                                     "dt",       "warm",    "inertia"};
    return program_.Create(vexa::glsl::physics_frag, kNames, UniformCount);
}

void PhysicsPass::Release()
{
    program_.Release();
}

bool PhysicsPass::Draw(const ffglex::FFGLScreenQuad& quad, const RenderTarget& spring, const RenderTarget& body,
                       GLuint field, GLuint phys, GLuint physV, const PhysicsParams& p)
{
    if (!program_.Ready() || !spring.Present() || !body.Present() || spring.Width() != body.Width() ||
        spring.Height() != body.Height()) {
        return false;
    }
    // The body target joins the spring target's framebuffer as its second colour attachment for this one
    // draw, and leaves it again afterwards, so both halves come from one evaluation of the flow.
    ffglex::ScopedFramebuffer framebuffer(spring.Framebuffer());
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT1, GL_TEXTURE_2D, body.Texture(), 0);
    static const GLenum kBoth[2] = {GL_COLOR_ATTACHMENT0, GL_COLOR_ATTACHMENT1};
    glDrawBuffers(2, kBoth);
    glViewport(0, 0, spring.Width(), spring.Height());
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
    quad.Draw();
    glDrawBuffers(1, kBoth);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT1, GL_TEXTURE_2D, 0, 0);
    return true;
}

}  // namespace fx
