// The effect's own passes, each run when the effect asked for it: the echo capture (EnableHistory), the pre
// pass (EnablePre) with the bin passes after it (EnableBins) and the state passes (EnableState); and the frame
// inputs every effect program reads.
#include <algorithm>

#include "ffgl/Scopes.h"
#include "fx/FXBase.h"
#include "fx/Pipeline.h"
#include "fx/UnitBindings.h"

namespace fx {

using ffglex::ScopedFramebuffer;
using ffglex::ScopedShaderBinding;

// The frame's source picture and analysis fields, as every effect program reads them.
FrameInputs FramePipeline::Inputs(const FrameValues& f) const
{
    FrameInputs in;
    in.source = f.source;
    in.maxU = f.maxU;
    in.maxV = f.maxV;
    in.maskField = maskField_.Current().Texture();
    in.fieldTexelX = f.fieldTexelX;
    in.fieldTexelY = f.fieldTexelY;
    in.beatClock = f.beatClock;
    in.motionField = fx_.Config().motionFeature ? motionField_.Current().Texture() : 0;
    in.physField = physField_.Current().Texture();
    return in;
}

// The state the last state pass wrote (the one the next iteration reads).
void FramePipeline::BindState(const EffectLocations& at, UnitBindings& units) const
{
    at.BindTexture(EffectLocations::StateTex, stateTex_.Current().Texture(), units);
    glUniform2f(at[EffectLocations::StateTexel], 1.0f / float(stateSize_.w), 1.0f / float(stateSize_.h));
    glUniform1f(at[EffectLocations::StateDt], stateDt_);
}

// The pre pass's table, when there is one this frame.
void FramePipeline::BindPreTable(const EffectLocations& at, UnitBindings& units) const
{
    if (!fx_.Config().preEnabled || preSize_.w < 1) return;
    at.BindTexture(EffectLocations::PreTex, preTex_.Texture(), units);
    glUniform2f(at[EffectLocations::PreTexel], 1.0f / float(preSize_.w), 1.0f / float(preSize_.h));
}

void FramePipeline::EchoCapture(const FrameValues& f)
{
    const FXConfig& cfg = fx_.Config();
    const int n = cfg.historyCount;
    const Size2 size = CappedScaledSize(f.hostViewport[2], f.hostViewport[3], cfg.historyScale);
    bool justMade = false;
    if (size != echoSize_ || !echoRing_[0].Present()) {
        bool failed = !FitsTexture(size, maxTexture_);
        for (int i = 0; i < 4; ++i) {
            echoRing_[i].Release();
            if (i < n && !failed) failed = !echoRing_[i].Create(size.w, size.h, GL_RGBA8);
        }
        if (failed) {
            for (RenderTarget& slot : echoRing_) slot.Release();
        }
        echoSize_ = failed ? Size2{} : size;
        justMade = true;
    }
    const double now = HostTime();
    const double last = echoLastCapture_;
    const double elapsed = last < 0.0 ? 1.0e9 : now - last;
    const bool reset = last < 0.0 || elapsed < 0.0 || elapsed > 1.5 || justMade;
    const FrameParams& params = fx_.FrameParameters();
    const double interval =
        params.Has(FrameParam::Delay) ? std::max(double(params.Value(FrameParam::Delay)), 0.02) : cfg.historyInterval;
    if (echoSize_.w <= 0 || !(reset || elapsed >= interval)) return;

    auto capture = [&](int slot) {
        echoCopy_.Draw(fx_.Quad(), echoRing_[slot], f.source, f.maxU, f.maxV);
        echoCaptureTime_[slot] = now;
    };
    if (reset) {
        for (int i = 0; i < n; ++i) capture(i);
        echoWrite_ = 0;
    } else {
        capture(echoWrite_);
        echoWrite_ = (echoWrite_ + 1) % n;
    }
    echoLastCapture_ = now;
    RestoreViewport(f);
}

void FramePipeline::PrePass(const FrameValues& f)
{
    const FXConfig& cfg = fx_.Config();
    const Size2 size =
        PreSize(f.hostViewport[3], f.s, f.scaled, cfg.preScale, cfg.prePixelLimit, cfg.preFixedW, cfg.preFixedH);
    const GLenum format = cfg.preFixedW > 0 ? GL_RGBA32F : GL_RGBA16F;
    if (size != preSize_ || !preTex_.Present()) {
        preTex_.Release();
        if (!FitsTexture(size, maxTexture_) || !preTex_.Create(size.w, size.h, format)) {
            preSize_ = Size2{};
            return;
        }
        preSize_ = size;
    }
    if (preSize_.w < 1 || !pre_.Ready()) return;
    {
        ScopedFramebuffer target(preTex_.Framebuffer());
        glViewport(0, 0, preSize_.w, preSize_.h);
        ScopedShaderBinding program(pre_.Id());
        pre_.SendStandardAndParams(fx_, float(f.scaled.w), float(f.scaled.h));
        UnitBindings units;
        BindFrameInputs(pre_.Locations(), Inputs(f), units);
        glUniform2f(pre_.Location(EffectLocations::PreTexel), 1.0f / float(preSize_.w), 1.0f / float(preSize_.h));
        fx_.Quad().Draw();
    }
    RestoreViewport(f);
}

void FramePipeline::BinPassesAfterPre(const FrameValues& f)
{
    if (!fx_.Config().binsEnabled || preSize_.w < 1 || !pre_.Ready()) {
        bins_.Skip();
        return;
    }
    BinFrameInputs in;
    in.frame = Inputs(f);
    in.preTex = preTex_.Texture();
    in.preSize = preSize_;
    in.scaled = f.scaled;
    in.maxTexture = maxTexture_;
    bins_.Draw(fx_, fx_.Quad(), in);
    RestoreViewport(f);
}

void FramePipeline::StatePasses(const FrameValues& f)
{
    const FXConfig& cfg = fx_.Config();
    const Size2 size = CappedScaledSize(f.hostViewport[2], f.hostViewport[3], cfg.stateScale);
    bool fresh = false;
    if (size != stateSize_ || !stateTex_.half[0].Present()) {
        if (FitsTexture(size, maxTexture_) && stateTex_.Recreate(size.w, size.h, GL_RGBA16F)) {
            stateSize_ = size;
            fresh = true;
        } else {
            stateTex_.Release();
            stateSize_ = Size2{};
        }
    }
    const double now = HostTime();
    const double last = stateLast_;
    const bool reset = fresh || last < 0.0 || now - last < 0.0 || now - last > 1.0;
    stateDt_ = reset ? 1.0f / 60.0f : std::clamp(float(now - last), 1.0f / 240.0f, 1.0f / 15.0f);
    stateLast_ = now;
    if (stateSize_.w < 1 || !state_.Ready()) return;

    if (reset) {
        ClearTarget(stateTex_.half[0]);
        ClearTarget(stateTex_.half[1]);
    }
    for (int i = 0; i < cfg.stateIterations; ++i) {
        {
            ScopedFramebuffer target(stateTex_.Next().Framebuffer());
            glViewport(0, 0, stateSize_.w, stateSize_.h);
            ScopedShaderBinding program(state_.Id());
            const EffectLocations& at = state_.Locations();
            glUniform1i(at[EffectLocations::StateIter], i);
            state_.SendStandardAndParams(fx_, float(f.hostViewport[2]), float(f.hostViewport[3]));
            UnitBindings units;
            BindFrameInputs(at, Inputs(f), units);
            BindState(at, units);
            BindPreTable(at, units);
            fx_.Quad().Draw();
        }
        stateTex_.Flip();
    }
    RestoreViewport(f);
}

}  // namespace fx
