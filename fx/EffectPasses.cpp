// The effect's own passes, each run when the effect asked for it: the echo capture (EnableHistory), the pre
// pass (EnablePre) with the bin passes after it (EnableBins) and the state passes (EnableState); and the frame
// inputs every effect program reads. Each feature is an object of its own; here are their order and inputs.
#include <algorithm>

#include "fx/FXBase.h"
#include "fx/Pipeline.h"
#include "fx/diag/PassTimer.h"

namespace fx {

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
    in.motionField = config_.motionFeature ? motionField_.Current().Texture() : 0;
    in.physField = physField_.Current().Texture();
    return in;
}

void FramePipeline::EffectPasses(const FrameValues& f)
{
    const FXConfig& cfg = config_;
    const FrameInputs in = Inputs(f);
    const int viewportW = f.hostViewport[2], viewportH = f.hostViewport[3];

    PassTimerBegin(PassSection::Hist);
    if (cfg.historyCount > 0) {
        // A Delay parameter of the effect's sets the capture interval.
        const FrameParams& params = params_;
        const double interval = params.Has(FrameParam::Delay) ? std::max(double(params.Value(FrameParam::Delay)), 0.02)
                                                              : cfg.historyInterval;
        echo_.Capture(quad_, in, viewportW, viewportH, f.hostTime, interval, maxTexture_);
        RestoreViewport(f);
    }
    PassTimerBegin(PassSection::Pre);
    if (cfg.preEnabled) {
        pre_.Draw(effect_, quad_, in, viewportH, f.renderScale, f.scaled, maxTexture_);
        RestoreViewport(f);
        BinPassesAfterPre(f);
    }
    PassTimerBegin(PassSection::State);
    if (cfg.stateEnabled) {
        state_.Draw(effect_, quad_, in, pre_, viewportW, viewportH, f.hostTime, maxTexture_);
        RestoreViewport(f);
    }
}

void FramePipeline::BinPassesAfterPre(const FrameValues& f)
{
    if (!config_.binsEnabled || !pre_.Drawn()) {
        bins_.Skip();
        return;
    }
    BinFrameInputs in;
    in.frame = Inputs(f);
    in.preTex = pre_.Target().Texture();
    in.preSize = pre_.Size();
    in.scaled = f.scaled;
    in.maxTexture = maxTexture_;
    bins_.Draw(effect_, quad_, in);
    RestoreViewport(f);
}

}  // namespace fx
