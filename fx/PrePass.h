// PrePass.h: the effect's pre pass (EnablePre): once per frame, fxPre of the effect's text over a table of its
// own (GL_RGBA16F at the pre size, which follows the render size; GL_RGBA32F at a fixed size), drawn after the
// analysis and before the bin passes, the state passes and the main pass, which all read it as "preTex" with
// "preTexel". The program is compiled at GL initialisation; the target is made when its size changes.
// Release() in the GL clean-up.
#pragma once
#include <string>

#include "ffgl/Plugin.h"
#include "ffgl/Quad.h"
#include "fx/EffectProgram.h"
#include "fx/FXBase.h"
#include "fx/Sizes.h"
#include "fx/gl/RenderTarget.h"

namespace fx {

class PrePass {
public:
    PrePass() = default;
    PrePass(const PrePass&) = delete;
    PrePass& operator=(const PrePass&) = delete;

    // Takes the pre settings and compiles the pre body. False: a compile error, already reported.
    bool InitGL(const ffglqs::Plugin& plugin, const FXConfig& config, const std::string& body);
    // Frees the program and the table, forgets the size. Context current; safe to call twice.
    void Release();

    // Sizes the table for this frame (host viewport height, render scale and size) and draws it. Leaves the
    // viewport set: the caller restores the host's.
    void Draw(const ffglqs::Plugin& plugin, const ffglex::FFGLScreenQuad& quad, const FrameInputs& in, int viewportH,
              float renderScale, Size2 scaled, int maxTexture);
    // On a bound effect program: the table and its texel, when there is one this frame.
    void Bind(const EffectLocations& at, UnitBindings& units) const;

    // Whether this frame has a table drawn by the program (what the bin passes need).
    bool Drawn() const { return size_.w >= 1 && program_.Ready(); }
    Size2 Size() const { return size_; }
    const RenderTarget& Target() const { return target_; }

private:
    EffectProgram program_;
    RenderTarget target_;
    Size2 size_;
    int fixedW_ = 0, fixedH_ = 0;  // width 0: the size follows the render size
    float scale_ = 0.5f;
    double pixelLimit_ = 1036800.0;
};

}  // namespace fx
