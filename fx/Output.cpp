// Output: where the main pass draws (the host framebuffer, a pooled target at the render size followed by a
// blit, or the debris scene followed by the debris passes), the main pass with every binding the framework
// gives it, the blit and the hand-off to debris.
#include <algorithm>
#include <optional>

#include "ffgl/Scopes.h"
#include "fx/FXBase.h"
#include "fx/Pipeline.h"
#include "fx/UnitBindings.h"

namespace fx {

using ffglex::ScopedFramebuffer;
using ffglex::ScopedShaderBinding;

// Debris (when wanted and its scene can be had) draws the main pass into its scene; otherwise a render scale
// below 1 draws it into a pooled target for the blit; otherwise, and whenever a target cannot be had, it goes
// straight into the host framebuffer.
OutputRoute FramePipeline::RouteOutput(const FrameValues& f)
{
    const FXConfig& cfg = fx_.Config();
    OutputRoute route;
    route.debris = fx_.FrameParameters().DebrisValues();
    debrisActive_ = false;
    mainDrewScaled_ = false;
    if (DebrisWanted(route.debris, cfg.autoMaterial) && FitsTexture(f.scaled, maxTexture_) &&
        debris_.Setup(f.scaled.w, f.scaled.h)) {
        debrisActive_ = true;
        route.target = OutputRoute::Target::DebrisScene;
        route.framebuffer = debris_.SceneFramebuffer();
        route.width = debris_.SceneWidth();
        route.height = debris_.SceneHeight();
    } else if (f.s < 0.999f) {
        if (!blit_.Ready() && !blitFailed_ && !blit_.Create()) blitFailed_ = true;
        if (blit_.Ready() && FitsTexture(f.scaled, maxTexture_) &&
            AcquireSharedTarget(scaledTarget_, f.scaled.w, f.scaled.h)) {
            scaledStored_ = f.scaled;
            mainDrewScaled_ = true;
            route.target = OutputRoute::Target::Scaled;
            route.framebuffer = scaledTarget_.Target()->Framebuffer();
            route.width = f.scaled.w;
            route.height = f.scaled.h;
        } else {
            scaledStored_ = Size2{};
        }
    }
    return route;
}

// The main program is the kit's, bound by the process call with its standard and parameter uniforms set.
void FramePipeline::MainPass(const FrameValues& f, const OutputRoute& route)
{
    {
        std::optional<ScopedFramebuffer> framebuffer;
        if (route.Offscreen()) {
            framebuffer.emplace(route.framebuffer);
            glViewport(0, 0, route.width, route.height);
            ClearBoundToTransparent();
        }
        ScopedShaderBinding program(fx_.MainShader().GetGLID());
        UnitBindings units;
        BindFrameInputs(mainLoc_, f, units);
        if (route.Offscreen())
            glUniform2f(mainLoc_[EffectLocations::Resolution], float(route.width), float(route.height));
        BindEffectSurfaces(f, units);
        fx_.BeforeMainDraw();
        fx_.Quad().Draw();
        fx_.AfterMainDraw();
    }
    if (route.Offscreen()) RestoreViewport(f);
}

// What the framework's features and the effect's own passes made this frame, each only when present.
void FramePipeline::BindEffectSurfaces(const FrameValues& f, UnitBindings& units) const
{
    const FXConfig& cfg = fx_.Config();
    const EffectLocations& at = mainLoc_;
    if (cfg.genericInertia) {
        if (stillReady_) {
            units.Bind(14, stillTiles_.Texture());
            glUniform1i(at[EffectLocations::InertiaStill], 14);
        }
        glUniform2f(at[EffectLocations::FxStillTiles], stillReady_ ? float(stillTiles_.Width()) : 0.0f,
                    stillReady_ ? float(stillTiles_.Height()) : 0.0f);
        if (f.bigOutput && inertiaField_.Present()) {
            units.Bind(15, inertiaField_.Texture());
            glUniform1i(at[EffectLocations::InertiaField], 15);
            glUniform1f(at[EffectLocations::FxInertiaPre], 1.0f);
        } else {
            glUniform1f(at[EffectLocations::FxInertiaPre], 0.0f);
        }
    }
    if (cfg.motionFeature && revealField_.Present()) {
        units.Bind(6, revealField_.Current().Texture());
        glUniform1i(at[EffectLocations::RevealField], 6);
    }
    if (cfg.historyCount > 0 && echoSize_.w > 0) {
        // echoTex0 is the newest capture; past the count the oldest repeats.
        const int n = cfg.historyCount;
        const double now = HostTime();
        float age[4] = {0, 0, 0, 0};
        for (int i = 0; i < 4; ++i) {
            const int k = std::min(i, n - 1);
            const int slot = ((echoWrite_ - 1 - k) % n + n) % n;
            units.Bind(GLuint(9 + i), echoRing_[slot].Texture());
            glUniform1i(at[EffectLocations::Uniform(EffectLocations::EchoTex0 + i)], 9 + i);
            const double a = now - echoCaptureTime_[slot];
            age[i] = a > 0.0 ? float(a) : 0.0f;
        }
        glUniform4f(at[EffectLocations::EchoAge], age[0], age[1], age[2], age[3]);
        glUniform1i(at[EffectLocations::EchoCount], n);
    }
    if (cfg.stateEnabled && stateSize_.w > 0) BindState(at, units);
    BindPreTable(at, units);
    if (cfg.binsEnabled) {
        GLint layout[4];
        bins_.Layout(layout);
        if (bins_.Ready()) {
            units.Bind(BinPasses::kListsUnit, bins_.ListsTexture());
            glUniform1i(at[EffectLocations::BinLists], GLint(BinPasses::kListsUnit));
        }
        glUniform4i(at[EffectLocations::BinLayout], layout[0], layout[1], layout[2], layout[3]);
    }
}

// The reduced main pass, scaled up into the host framebuffer.
void FramePipeline::BlitScaled()
{
    const RenderTarget* scaled = scaledTarget_.Target();
    blit_.Draw(fx_.Quad(), scaled ? scaled->Texture() : 0);
}

// Debris: simulation, atlas and the final composite of the scene and the pieces into the host framebuffer.
void FramePipeline::DebrisPasses(const FrameValues& f, const OutputRoute& route)
{
    const FXConfig& cfg = fx_.Config();
    DebrisFrameInputs di;
    di.maskField = maskField_.Current().Texture();
    di.physField = physField_.Current().Texture();
    di.motionField = cfg.motionFeature ? motionField_.Current().Texture() : 0;
    di.dt = dt_;
    di.params = route.debris;
    di.autoMaterial = cfg.autoMaterial;
    for (int i = 0; i < 4; ++i) di.hostViewport[i] = f.hostViewport[i];
    debris_.Simulate(fx_.Quad(), di);
    debris_.Render(fx_.Quad(), di);
}

}  // namespace fx
