// The analysis half of a frame: input stabiliser and reveal field, mask, blurs, field stabiliser, motion
// history, the frame step, body velocity and the inertia low-pass. Each pass is drawn by its own object
// (fx/analysis/); here is the decision which run, their surfaces' bookkeeping and their uniforms' values.
#include <algorithm>

#include "fx/FXBase.h"
#include "fx/Pipeline.h"

namespace fx {

bool FramePipeline::RevealWanted() const
{
    return config_.motionFeature && params_.Value(FrameParam::MotionMode) > 0.5f &&
           params_.Value(FrameParam::Motion) > 0.001f;
}

void FramePipeline::StabiliserAndReveal(FrameValues& f)
{
    const FrameParams& params = params_;
    const bool scopeOn = params.Value(FrameParam::Scope) >= 0.5f;
    const bool revealWanted = RevealWanted();
    const bool stabWanted = (scopeOn && f.edgeSmooth > 0.001f) || revealWanted;
    if (!stabWanted) {
        stabActive_ = revealActive_ = false;
        return;
    }
    if (!stabActive_) {
        stabWarm_.Restart();
        revealWarm_.Restart();
    }
    if (revealWanted && !revealActive_) revealWarm_.Restart();
    stabActive_ = true;
    revealActive_ = revealWanted;

    const Size2 size = StabiliserSize(f.textureW, f.textureH, f.renderScale, f.scaled);
    if (size != stabSize_ || !stabTex_.Present()) {
        stabTex_.Release();
        revealField_.Release();
        stabSize_ = size;
        stabWarm_.Restart();
        revealWarm_.Restart();
        if (!FitsTexture(size, maxTexture_) || !stabTex_.Recreate(size.w, size.h, GL_RGBA8)) return;
    }

    bool revealRuns = revealWanted;
    if (revealWanted) {
        if (!reveal_.Ready() && !revealFailed_ && !reveal_.Create()) revealFailed_ = true;
        if (!reveal_.Ready()) {
            revealRuns = false;
        } else if (!revealField_.Present()) {
            revealWarm_.Restart();
            if (!revealField_.Recreate(size.w, size.h, GL_RGBA8)) revealRuns = false;
        }
    }

    const int previous = stabTex_.index;
    inputStab_.Draw(quad_, stabTex_.Next(), f.inputTexture, stabTex_.Current().Texture(), f.stabMinBlend,
                    stabWarm_.Warm());
    stabTex_.Flip();
    stabWarm_.Step();
    f.source = stabTex_.Current().Texture();

    if (revealRuns) {
        RevealParams rp;
        rp.texelX = 1.0f / float(size.w);
        rp.texelY = 1.0f / float(size.h);
        rp.thr = RevealThreshold(params.Value(FrameParam::RevealSens));
        rp.decay = TrailDecay(params.Value(FrameParam::RevealDecay), dt_);
        rp.warm = (revealWarm_.counter < 1 && stabWarm_.counter < 1) ? 1.0f : 0.0f;
        reveal_.Draw(quad_, revealField_.Next(), f.source, stabTex_.half[previous].Texture(),
                     revealField_.Current().Texture(), rp);
        revealField_.Flip();
        revealWarm_.Step();
    }
}

void FramePipeline::FieldPasses(const FrameValues& f)
{
    const FXConfig& cfg = config_;
    const FrameParams& params = params_;
    const ffglex::FFGLScreenQuad& quad = quad_;

    MaskParams mp;
    mp.maxU = f.maxU;
    mp.maxV = f.maxV;
    mp.fieldTexelX = f.fieldTexelX;
    mp.fieldTexelY = f.fieldTexelY;
    mp.maskMode = f.maskMode;
    mp.lumaKey = f.lumaKey;
    mask_.Draw(quad, fieldScratchA_, f.source, mp);
    blur_.Draw(quad, fieldScratchB_, fieldScratchA_.Texture(), 1.0f / float(kFieldW), 0.0f, 0.0f);
    blur_.Draw(quad, fieldScratchA_, fieldScratchB_.Texture(), 0.0f, 1.0f / float(f.fieldH), 1.0f);
    fieldStab_.Draw(quad, maskField_.Next(), fieldScratchA_.Texture(), maskField_.Current().Texture(),
                    f.edgeSmooth > 0.001f ? f.stabMinBlend : 1.0f, maskWarm_.Warm());
    maskField_.Flip();
    maskWarm_.Step();

    if (cfg.motionFeature) {
        MotionHistoryParams hp;
        hp.maxU = f.maxU;
        hp.maxV = f.maxV;
        hp.fieldTexelX = f.fieldTexelX;
        hp.fieldTexelY = f.fieldTexelY;
        hp.sens = HistorySensitivity(params.Value(FrameParam::HistorySens));
        hp.decay = TrailDecay(params.Value(FrameParam::HistoryDecay), dt_);
        hp.warm = motionWarm_.Warm();
        motion_.Draw(quad, motionField_.Next(), f.source, motionField_.Current().Texture(), hp);
        motionField_.Flip();
        motionWarm_.Step();
    }

    // The frame step: everything before used the previous frame's.
    const double now = f.hostTime;
    dt_ = FrameStep(lastHostTime_, now, f.hostStep);
    lastHostTime_ = now;

    const float inertia = params.Value(FrameParam::Inertia);
    PhysicsParams pp;
    pp.fieldTexelX = f.fieldTexelX;
    pp.fieldTexelY = f.fieldTexelY;
    pp.dt = dt_;
    pp.warm = physWarm_.Warm();
    pp.inertia = inertia;
    physics_.Draw(quad, physVTex_.Next(), physField_.Next(), maskField_.Current().Texture(),
                  physField_.Current().Texture(), physVTex_.Current().Texture(), pp);
    physField_.Flip();
    physVTex_.Flip();
    physWarm_.Step();

    if (f.inertiaLowpass && inertia > 0.0f && inertiaField_.Present()) {
        const float aspYX = float(f.hostViewport[3]) / float(std::max(1, int(f.hostViewport[2])));
        inertiaLowpass_.Draw(quad, inertiaField_, physField_.Current().Texture(), aspYX);
    }
    // Big outputs read the low-passed field instead of taking the taps.
    stillReady_ = cfg.genericInertia && inertia > 0.0f && !f.inertiaLowpass && InertiaStillTiles(f);
}

// The still tiles of this frame, when their program is there.
bool FramePipeline::InertiaStillTiles(const FrameValues& f)
{
    if (!stillPass_.Ready()) return false;
    constexpr int kTile = InertiaStillPass::kStillTile;
    const Size2 size = InertiaStillSize(f.fieldH, kTile);
    if (!stillBlocks_.Ensure(size.w, size.h, GL_RGBA32F) || !stillTiles_.Ensure(size.w, size.h, GL_RGBA32F)) {
        stillBlocks_.Release();
        stillTiles_.Release();
        return false;
    }
    // The taps' disc is squeezed across by the main pass's height / width: the kit's viewport on the host
    // framebuffer, the render size on a target of the plug-in's own. The larger reaches farther.
    const double kitYX = double(f.layer.h) / double(std::max(1, f.layer.w));
    const double scaledYX = double(f.scaled.h) / double(std::max(1, f.scaled.w));
    const Size2 reach = InertiaStillReach(f.fieldH, std::max(kitYX, scaledYX), kTile);
    return stillPass_.Draw(quad_, stillBlocks_, stillTiles_, physField_.Current().Texture(), reach.w, reach.h);
}

}  // namespace fx
