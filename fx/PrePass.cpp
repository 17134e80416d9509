// The pre pass: its table's size, its draw and its binding into the later passes.
#include "fx/PrePass.h"

#include "ffgl/Scopes.h"

namespace fx {

// Stores the settings before compiling, so they are kept whether or not the compile succeeds; the
// pipeline's initialisation stops when this returns false.
bool PrePass::InitGL(const ffglqs::Plugin& plugin, const FXConfig& config, const std::string& body)
{
    fixedW_ = config.preFixedW;
    fixedH_ = config.preFixedH;
    scale_ = config.preScale;
    pixelLimit_ = config.prePixelLimit;
    return program_.Compile(plugin, body);
}

void PrePass::Release()
{
    program_.Release();
    target_.Release();
    size_ = Size2{};
}

void PrePass::Draw(const ffglqs::Plugin& plugin, const ffglex::FFGLScreenQuad& quad, const FrameInputs& in,
                   int viewportH, float renderScale, Size2 scaled, int maxTexture)
{
    // Recomputed every frame. If the size does not fit or the target cannot be made, the table is
    // freed and the size zeroed, so Bind binds nothing and Drawn is false.
    const Size2 size = PreSize(viewportH, renderScale, scaled, scale_, pixelLimit_, fixedW_, fixedH_);
    const GLenum format = fixedW_ > 0 ? GL_RGBA32F : GL_RGBA16F;
    if (!FitsTexture(size, maxTexture) || !target_.Ensure(size.w, size.h, format)) {
        target_.Release();
        size_ = Size2{};
        return;
    }
    size_ = size;
    // With no ready program the size is kept, so Bind still binds the table while Drawn reports
    // false.
    if (!program_.Ready()) return;

    ffglex::ScopedFramebuffer framebuffer(target_.Framebuffer());
    glViewport(0, 0, size_.w, size_.h);
    ffglex::ScopedShaderBinding program(program_.Id());
    program_.SendStandardAndParams(plugin, float(scaled.w), float(scaled.h));
    UnitBindings units;
    BindFrameInputs(program_.Locations(), in, units);
    // The texel is the reciprocal of the table's size: a 1280 x 720 table gives 1/1280 by 1/720.
    glUniform2f(program_.Location(EffectLocations::PreTexel), 1.0f / float(size_.w), 1.0f / float(size_.h));
    quad.Draw();
}

void PrePass::Bind(const EffectLocations& at, UnitBindings& units) const
{
    if (size_.w < 1) return;
    at.BindTexture(EffectLocations::PreTex, target_.Texture(), units);
    glUniform2f(at[EffectLocations::PreTexel], 1.0f / float(size_.w), 1.0f / float(size_.h));
}

}  // namespace fx
