// The echo ring: sizing, the capture clock and the binding into the main pass.
#include "fx/EchoRing.h"

#include <algorithm>

namespace fx {

bool EchoRing::InitGL(const FXConfig& config)
{
    count_ = config.historyCount;
    scale_ = config.historyScale;
    // Without a history no copy program is needed, and this succeeds.
    return count_ <= 0 || copy_.Create();
}

void EchoRing::Release()
{
    copy_.Release();
    for (RenderTarget& slot : slots_) slot.Release();
    size_ = Size2{};
    write_ = 0;
    lastCapture_ = -1.0;
}

void EchoRing::Capture(const ffglex::FFGLScreenQuad& quad, const FrameInputs& in, int viewportW, int viewportH,
                       double now, double interval, int maxTexture)
{
    const int n = count_;
    const Size2 size = CappedScaledSize(viewportW, viewportH, scale_);
    bool justMade = false;
    // The ring is rebuilt on a new size or when slot 0 is gone, as after Release.
    if (size != size_ || !slots_[0].Present()) {
        bool failed = !FitsTexture(size, maxTexture);
        for (int i = 0; i < kSlots; ++i) {
            if (i < n && !failed)
                failed = !slots_[i].Recreate(size.w, size.h, GL_RGBA8);
            else
                slots_[i].Release();
        }
        // A partly made ring is dropped whole. With size_ zero, the early return below stops any
        // capture and Bind does nothing.
        if (failed) {
            for (RenderTarget& slot : slots_) slot.Release();
        }
        size_ = failed ? Size2{} : size;
        justMade = true;
    }
    const double elapsed = lastCapture_ < 0.0 ? 1.0e9 : now - lastCapture_;
    // Without a previous capture, elapsed is taken as 1e9. A step backwards, a gap over 1.5 s or a
    // new ring also forces a reset.
    const bool reset = lastCapture_ < 0.0 || elapsed < 0.0 || elapsed > 1.5 || justMade;
    if (size_.w <= 0 || !(reset || elapsed >= interval)) return;

    auto capture = [&](int slot) {
        copy_.Draw(quad, slots_[slot], in.source, in.maxU, in.maxV);
        captureTime_[slot] = now;
    };
    if (reset) {
        // A reset fills all n slots with the same picture, so Bind never reads a slot that was
        // never captured.
        for (int i = 0; i < n; ++i) capture(i);
        write_ = 0;
    } else {
        capture(write_);
        write_ = (write_ + 1) % n;
    }
    lastCapture_ = now;
}

void EchoRing::Bind(const EffectLocations& at, double now, UnitBindings& units) const
{
    if (count_ <= 0 || size_.w <= 0) return;
    // echoTex0 is the newest capture; past the count the oldest repeats.
    const int n = count_;
    float age[kSlots] = {0, 0, 0, 0};
    for (int i = 0; i < kSlots; ++i) {
        const int k = std::min(i, n - 1);
        // The newest capture is at write_ - 1, and adding n keeps C++'s negative remainder in
        // range. With n = 3 and write_ = 0, i = 0 reads slot 2, and i = 3 (k = 2) reads slot 0.
        const int slot = ((write_ - 1 - k) % n + n) % n;
        at.BindTexture(EffectLocations::Uniform(EffectLocations::EchoTex0 + i), slots_[slot].Texture(), units);
        const double a = now - captureTime_[slot];
        // Negative ages, from a host clock that went backwards, are sent as 0.
        age[i] = a > 0.0 ? float(a) : 0.0f;
    }
    glUniform4f(at[EffectLocations::EchoAge], age[0], age[1], age[2], age[3]);
    glUniform1i(at[EffectLocations::EchoCount], n);
}

}  // namespace fx
