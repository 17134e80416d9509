// StatePasses.h: the effect's memory from one frame to the next (EnableState). A GL_RGBA16F pair at the state
// scale of the host viewport; each frame, after the pre pass, fxState of the effect's text runs the requested
// number of iterations, each reading the state the one before wrote ("stateTex", "stateIter") and writing the
// other half. The main pass reads the newest as "stateTex" with "stateTexel" and "stateDt". The pair starts
// cleared at a new size and after a gap in host time of more than 1 s or a step backwards. The program is
// compiled at GL initialisation; Release() in the GL clean-up.
#pragma once
#include <string>

#include "ffgl/Plugin.h"
#include "ffgl/Quad.h"
#include "fx/EffectProgram.h"
#include "fx/FXBase.h"
#include "fx/PrePass.h"
#include "fx/Sizes.h"
#include "fx/gl/RenderTarget.h"

namespace fx {

class StatePasses {
public:
    StatePasses() = default;
    StatePasses(const StatePasses&) = delete;
    StatePasses& operator=(const StatePasses&) = delete;

    // Takes the state settings and compiles the state body. False: a compile error, already reported.
    bool InitGL(const ffglqs::Plugin& plugin, const FXConfig& config, const std::string& body);
    // Frees the program and the pair, forgets the size and the clock. Context current; safe to call twice.
    void Release();

    // Sizes the pair for a host viewport of viewportW x viewportH, steps the state clock to host time `now` and
    // runs the iterations, each with the frame inputs and the pre table. Leaves the viewport set: the caller
    // restores the host's.
    void Draw(const ffglqs::Plugin& plugin, const ffglex::FFGLScreenQuad& quad, const FrameInputs& in,
              const PrePass& pre, int viewportW, int viewportH, double now, int maxTexture);
    // On a bound effect program: the newest state, its texel and the state step, when there is a pair.
    void Bind(const EffectLocations& at, UnitBindings& units) const;

    Size2 Size() const { return size_; }

private:
    EffectProgram program_;
    PingPong pair_;
    Size2 size_;
    float scale_ = 1.0f;
    int iterations_ = 1;
    double last_ = -1.0;       // host time of the last state frame; negative: none yet
    float dt_ = 1.0f / 60.0f;  // "stateDt"
};

}  // namespace fx
