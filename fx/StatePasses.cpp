// The state passes: the pair's size and clock, the iterations and the binding into the main pass.
#include "fx/StatePasses.h"

#include <algorithm>

#include "ffgl/Scopes.h"

namespace fx {

// The settings are stored before compiling, so they hold even when the compile fails; Draw then
// still steps the clock but returns before drawing.
bool StatePasses::InitGL(const ffglqs::Plugin& plugin, const FXConfig& config, const std::string& body)
{
    scale_ = config.stateScale;
    iterations_ = config.stateIterations;
    return program_.Compile(plugin, body);
}

void StatePasses::Release()
{
    program_.Release();
    pair_.Release();
    size_ = Size2{};
    last_ = -1.0;
}

void StatePasses::Draw(const ffglqs::Plugin& plugin, const ffglex::FFGLScreenQuad& quad, const FrameInputs& in,
                       const PrePass& pre, int viewportW, int viewportH, double now, int maxTexture)
{
    // Example: a 1920 x 1080 viewport at scale 0.5 gives 960 x 540.
    const Size2 size = CappedScaledSize(viewportW, viewportH, scale_);
    bool fresh = false;
    // A missing first half also covers the first frame after Release.
    if (size != size_ || !pair_.half[0].Present()) {
        fresh = FitsTexture(size, maxTexture) && pair_.Recreate(size.w, size.h, GL_RGBA16F);
        if (!fresh) pair_.Release();
        // On failure the size is zeroed, so Bind does nothing and the next frame tries again.
        size_ = fresh ? size : Size2{};
    }
    // A fresh pair holds uncleared texels, so it counts as a reset. Example: last 10.0 and now
    // 10.5 is no reset, and the 0.5 s step is clamped to 1/15.
    const bool reset = fresh || last_ < 0.0 || now - last_ < 0.0 || now - last_ > 1.0;
    dt_ = reset ? 1.0f / 60.0f : std::clamp(float(now - last_), 1.0f / 240.0f, 1.0f / 15.0f);
    // Updated even when nothing is drawn, so the clock keeps running without a pair or program.
    last_ = now;
    if (size_.w < 1 || !program_.Ready()) return;

    // Both halves start at zero, so the first iteration reads an empty state.
    if (reset) {
        ClearTarget(pair_.half[0]);
        ClearTarget(pair_.half[1]);
    }
    const EffectLocations& at = program_.Locations();
    for (int i = 0; i < iterations_; ++i) {
        {
            // The pass writes Next while Bind below samples Current, so each iteration reads the
            // half the one before wrote. The block's scopes end before Flip, which makes the
            // written half current.
            ffglex::ScopedFramebuffer framebuffer(pair_.Next().Framebuffer());
            glViewport(0, 0, size_.w, size_.h);
            ffglex::ScopedShaderBinding program(program_.Id());
            glUniform1i(at[EffectLocations::StateIter], i);
            program_.SendStandardAndParams(plugin, float(viewportW), float(viewportH));
            UnitBindings units;
            BindFrameInputs(at, in, units);
            Bind(at, units);
            pre.Bind(at, units);
            quad.Draw();
        }
        pair_.Flip();
    }
}

void StatePasses::Bind(const EffectLocations& at, UnitBindings& units) const
{
    // Without a pair no state uniforms are set.
    if (size_.w < 1) return;
    at.BindTexture(EffectLocations::StateTex, pair_.Current().Texture(), units);
    // Example: a 960 x 540 pair gives (1/960, 1/540).
    glUniform2f(at[EffectLocations::StateTexel], 1.0f / float(size_.w), 1.0f / float(size_.h));
    glUniform1f(at[EffectLocations::StateDt], dt_);
}

}  // namespace fx
