// EchoRing.h: past pictures of the source, for an effect that asked for them (EnableHistory). A ring of up to
// four GL_RGBA8 targets at the history scale of the host viewport takes a copy of the source picture each
// time the capture interval has passed (every slot at once after a reset: the first capture, a new size, a
// gap in host time of more than 1.5 s or a step backwards). The main pass reads "echoTex0".."echoTex3", newest
// first (past the count the oldest repeats), their ages in seconds ("echoAge") and the count ("echoCount").
// The copy program is compiled at GL initialisation; the targets are made when their size changes. Release()
// in the GL clean-up.
#pragma once
#include "ffgl/Quad.h"
#include "fx/EffectInputs.h"
#include "fx/FXBase.h"
#include "fx/Sizes.h"
#include "fx/analysis/AnalysisPasses.h"
#include "fx/gl/RenderTarget.h"

namespace fx {

class EchoRing {
public:
    static constexpr int kSlots = 4;

    EchoRing() = default;
    EchoRing(const EchoRing&) = delete;
    EchoRing& operator=(const EchoRing&) = delete;

    // Takes the history settings; compiles the copy program when there is a history. False: a compile error.
    bool InitGL(const FXConfig& config);
    // Frees the program and the ring, forgets the size and the capture clock. Context current; safe twice.
    void Release();

    // Sizes the ring for a host viewport of viewportW x viewportH and captures `in.source` when `interval`
    // seconds have passed since the last capture at host time `now`. Leaves the viewport set: the caller
    // restores the host's.
    void Capture(const ffglex::FFGLScreenQuad& quad, const FrameInputs& in, int viewportW, int viewportH, double now,
                 double interval, int maxTexture);
    // On the bound main program: the ring, the ages at `now` and the count; nothing while there is no ring.
    void Bind(const EffectLocations& at, double now, UnitBindings& units) const;

    bool Present() const { return size_.w > 0; }
    Size2 Size() const { return size_; }

private:
    EchoCopyPass copy_;
    RenderTarget slots_[kSlots];
    Size2 size_;
    int count_ = 0;
    float scale_ = 0.5f;
    int write_ = 0;              // the slot the next capture goes to
    double lastCapture_ = -1.0;  // host time of the last capture; negative: none yet
    double captureTime_[kSlots] = {0, 0, 0, 0};
};

}  // namespace fx
