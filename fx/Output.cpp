// Output: where the main pass draws (the host framebuffer, a pooled target at the render size followed by a
// blit, or the debris scene followed by the debris passes), the main pass with the frame inputs and what each
// feature made this frame (each binds its own), the blit and the hand-off to debris.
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
    const FXConfig& cfg = config_;
    OutputRoute route;
    route.debris = params_.DebrisValues();
    debrisActive_ = false;
    mainDrewScaled_ = false;
    if (DebrisWanted(route.debris, cfg.autoMaterial) && FitsTexture(f.scaled, maxTexture_) &&
        debris_.Setup(f.scaled.w, f.scaled.h)) {
        debrisActive_ = true;
        route.target = OutputRoute::Target::DebrisScene;
        route.framebuffer = debris_.SceneFramebuffer();
        route.width = debris_.SceneWidth();
        route.height = debris_.SceneHeight();
    } else if (f.renderScale < 0.999f) {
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

// The main program is the kit's, bound by the process call with its standard and parameter uniforms set; on
// frames whose pre table holds everything the main pass reads and without the motion reveal, the framework's
// lighter copy of it, given the same uniforms here.
void FramePipeline::MainPass(const FrameValues& f, const OutputRoute& route)
{
    {
        std::optional<ScopedFramebuffer> framebuffer;
        if (route.Offscreen()) {
            framebuffer.emplace(route.framebuffer);
            glViewport(0, 0, route.width, route.height);
            ClearBoundToTransparent();
        }
        const ffgl::FFGLViewportStruct& viewport = effect_.Viewport();
        const int width = route.Offscreen() ? route.width : int(viewport.width);
        const int height = route.Offscreen() ? route.height : int(viewport.height);
        mainDrewPreHoldsAll_ =
            mainPreHoldsAll_.Ready() && pre_.Drawn() && !RevealWanted() && effect_.PreHoldsAll(width, height);
        const EffectLocations& at = mainDrewPreHoldsAll_ ? mainPreHoldsAll_.Locations() : mainLoc_;
        ScopedShaderBinding program(mainDrewPreHoldsAll_ ? mainPreHoldsAll_.Id() : mainProgram_);
        if (mainDrewPreHoldsAll_) mainPreHoldsAll_.SendStandardAndParams(effect_, float(width), float(height));
        UnitBindings units;
        BindFrameInputs(at, Inputs(f), units);
        if (route.Offscreen() && !mainDrewPreHoldsAll_)
            glUniform2f(at[EffectLocations::Resolution], float(route.width), float(route.height));
        BindEffectSurfaces(f, at, units);
        effect_.BeforeMainDraw();
        quad_.Draw();
        effect_.AfterMainDraw();
    }
    if (route.Offscreen()) RestoreViewport(f);
}

// What the framework's features and the effect's own passes made this frame, each only when present.
void FramePipeline::BindEffectSurfaces(const FrameValues& f, const EffectLocations& at, UnitBindings& units) const
{
    const FXConfig& cfg = config_;
    if (cfg.genericInertia) {
        if (stillReady_) at.BindTexture(EffectLocations::InertiaStill, stillTiles_.Texture(), units);
        glUniform2f(at[EffectLocations::FxStillTiles], stillReady_ ? float(stillTiles_.Width()) : 0.0f,
                    stillReady_ ? float(stillTiles_.Height()) : 0.0f);
        // The wrapper's taps read the low-passed field on big outputs, the spring displacement itself otherwise.
        const bool lowpassed = f.inertiaLowpass && inertiaField_.Present();
        at.BindTexture(EffectLocations::InertiaField,
                       lowpassed ? inertiaField_.Texture() : physField_.Current().Texture(), units);
        glUniform1f(at[EffectLocations::FxInertiaPre], lowpassed ? 1.0f : 0.0f);
    }
    if (cfg.motionFeature && revealField_.Present()) {
        at.BindTexture(EffectLocations::RevealField, revealField_.Current().Texture(), units);
    }
    echo_.Bind(at, f.hostTime, units);
    state_.Bind(at, units);
    pre_.Bind(at, units);
    if (cfg.binsEnabled) bins_.Bind(at, units);
}

// The reduced main pass, scaled up into the host framebuffer.
void FramePipeline::BlitScaled()
{
    const RenderTarget* scaled = scaledTarget_.Target();
    blit_.Draw(quad_, scaled ? scaled->Texture() : 0);
}

// Debris: simulation, atlas and the final composite of the scene and the pieces into the host framebuffer.
void FramePipeline::DebrisPasses(const FrameValues& f, const OutputRoute& route)
{
    const FXConfig& cfg = config_;
    DebrisFrameInputs di;
    di.maskField = maskField_.Current().Texture();
    di.physField = physField_.Current().Texture();
    di.motionField = cfg.motionFeature ? motionField_.Current().Texture() : 0;
    di.dt = dt_;
    di.params = route.debris;
    di.autoMaterial = cfg.autoMaterial;
    for (int i = 0; i < 4; ++i) di.hostViewport[i] = f.hostViewport[i];
    debris_.Simulate(quad_, di);
    debris_.Render(quad_, di);
}

}  // namespace fx
