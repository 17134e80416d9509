// The plain copies: the blit of a reduced main pass to the host, the echo capture and the picture of a
// host input larger than its picture.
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
    // Only the program is checked, because the blit has no target of its own.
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
    // Returns early, with no GL state changed.
    if (!program_.Ready() || !target.Present()) return false;
    ffglex::ScopedFramebuffer framebuffer(target.Framebuffer());
    glViewport(0, 0, target.Width(), target.Height());
    ffglex::ScopedShaderBinding program(program_.Id());
    ffglex::ScopedUnitTexture input(0, source);
    glUniform1i(program_.Location(InputTexture), 0);
    // Example: a 1280 x 720 picture in a 2048 x 1024 texture gives maxUV (0.625, 0.703125), so the
    // slot is filled from the picture only.
    glUniform2f(program_.Location(MaxUV), maxU, maxV);
    quad.Draw();
    return true;
}

// Two-, three- and one-channel formats are widened to four channels, so the copy is always RGBA.
// Half floats map to RGBA16F; 32-bit floats and GL_R11F_G11F_B10F map to RGBA32F; GL_RGBA16 and
// GL_RGB16 map to GL_RGBA16; GL_RGB10_A2 stays as it is. Every other value, GL_RGBA8 included,
// gets GL_RGBA8.
GLenum PictureCopyFormat(GLint hostInternalFormat)
{
    switch (hostInternalFormat) {
        case GL_RGBA16F:
        case GL_RGB16F:
        case GL_RG16F:
        case GL_R16F:
            return GL_RGBA16F;
        case GL_RGBA32F:
        case GL_RGB32F:
        case GL_RG32F:
        case GL_R32F:
        case GL_R11F_G11F_B10F:
            return GL_RGBA32F;
        case GL_RGBA16:
        case GL_RGB16:
            return GL_RGBA16;
        case GL_RGB10_A2:
            return GL_RGB10_A2;
        default:
            return GL_RGBA8;
    }
}

bool PictureCopyPass::Create()
{
    static const char* const kNames[UniformCount] = {"inputTexture"};
    return program_.Create(vexa::glsl::picture_copy_frag, kNames, UniformCount);
}

void PictureCopyPass::Release()
{
    program_.Release();
}

bool PictureCopyPass::Draw(const ffglex::FFGLScreenQuad& quad, const RenderTarget& target, GLuint input)
{
    if (!program_.Ready() || !target.Present()) return false;
    // The target has the picture's size, so the viewport set next maps each output texel onto one
    // input texel.
    ffglex::ScopedFramebuffer framebuffer(target.Framebuffer());
    glViewport(0, 0, target.Width(), target.Height());
    ffglex::ScopedShaderBinding program(program_.Id());
    ffglex::ScopedUnitTexture source(0, input);
    glUniform1i(program_.Location(InputTexture), 0);
    quad.Draw();
    return true;
}

}  // namespace fx
