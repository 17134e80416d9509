// The frame pipeline: the order of a frame, the framework's programs, the analysis fields and the clean-up.
// The passes themselves: fx/FieldAnalysis.cpp (analysis half), fx/EffectPasses.cpp (echo, pre, bins, state),
// fx/Output.cpp (main pass, blit, debris).
#include "fx/Pipeline.h"

#include <algorithm>

#include "ffgl/Plugin.h"
#include "ffgl/PluginInfo.h"
#include "ffgl/Scopes.h"
#include "fx/FXBase.h"
#include "fx/diag/PassTimer.h"

namespace fx {

FramePipeline::FramePipeline(FXBase& effect, const FXConfig& config, const FrameParams& params,
                             const ffglex::FFGLScreenQuad& quad)
    : effect_(effect), config_(config), params_(params), quad_(quad)
{
}

FramePipeline::~FramePipeline() = default;

// ---------------------------------------------------------------- a frame

ffgl::FFResult FramePipeline::Render(ffgl::ProcessOpenGLStruct* pGL, const HostFrame& host)
{
    FrameValues& f = frame_;
    if (!ReadInput(pGL, host, f)) return ffgl::FF_FAIL;
    // The fields are made for one layer size: a layer resized by the host starts its analysis afresh, as an
    // instance made at the new size does, so a host that resizes and one that instantiates anew draw the same.
    if (f.layer != fieldLayer_) fieldSize_ = Size2{};
    if (!AllocateFields(f.fieldH)) return ffgl::FF_FAIL;
    fieldLayer_ = f.layer;
    ReadMaskSettings(f);
    SizeOutput(f);

    // The analysis half: where the subject is and how it moves.
    PassTimerBegin(PassSection::Stab);
    CopyPaddedPicture(f);
    StabiliserAndReveal(f);
    PassTimerBegin(PassSection::Fields);
    FieldPasses(f);
    RestoreViewport(f);

    // The effect's own passes, each when the effect asked for it.
    effect_.BeforeEffectPass();
    f.beatClock = beat_.Update(host.barPhase);
    EffectPasses(f);

    // Output: the main pass, then the blit of a reduced one or the debris passes over the scene.
    PassTimerBegin(PassSection::Main);
    const OutputRoute route = RouteOutput(f);
    MainPass(f, route);
    PassTimerBegin(PassSection::Blit);
    if (route.target == OutputRoute::Target::Scaled) BlitScaled();
    PassTimerBegin(PassSection::Debris);
    if (route.target == OutputRoute::Target::DebrisScene) DebrisPasses(f, route);

    EndFrame(f);
    return ffgl::FF_SUCCESS;
}

// The host's input, checked before anything changes; the analysis field height from the kit's viewport.
bool FramePipeline::ReadInput(const ffgl::ProcessOpenGLStruct* pGL, const HostFrame& host, FrameValues& f) const
{
    if (!pGL || pGL->numInputTextures == 0 || !pGL->inputTextures || !pGL->inputTextures[0]) return false;
    const ffgl::FFGLTextureStruct in = *pGL->inputTextures[0];
    if (in.Handle == 0 || in.Width == 0 || in.Height == 0 || in.HardwareWidth < in.Width ||
        in.HardwareHeight < in.Height || !glIsTexture(in.Handle)) {
        return false;
    }
    // A host that retries a failed frame with framebuffer 0 bound where that has no surface (a headless
    // context): nothing could be drawn there, and every draw would leave an error behind.
    if (glCheckFramebufferStatus(GL_DRAW_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) return false;

    f = FrameValues{};
    f.inputTexture = in.Handle;
    f.pictureW = in.Width;
    f.pictureH = in.Height;
    f.textureW = in.HardwareWidth;
    f.textureH = in.HardwareHeight;
    f.maxU = float(in.Width) / float(in.HardwareWidth);
    f.maxV = float(in.Height) / float(in.HardwareHeight);
    f.source = in.Handle;

    f.hostTime = host.hostTime;
    f.hostStep = host.hostStep;
    const ffgl::FFGLViewportStruct& kitViewport = host.viewport;
    f.layer = Size2{int(std::min<uint32_t>(kitViewport.width, 1u << 30)),
                    int(std::min<uint32_t>(kitViewport.height, 1u << 30))};
    f.fieldH = FieldHeight(f.layer.w, f.layer.h);
    f.fieldTexelX = 1.0f / float(kFieldW);
    f.fieldTexelY = 1.0f / float(f.fieldH);
    return true;
}

// A host texture larger than its picture (HardwareWidth > Width, say) is copied, picture only, into a texture
// of the picture's size, which every later pass then samples: filtering at the picture's edge then reads
// nothing of the texels beyond it, and the frame is the one a host with a texture of the picture's size gets.
void FramePipeline::CopyPaddedPicture(FrameValues& f)
{
    if (f.textureW == f.pictureW && f.textureH == f.pictureH) {
        pictureTex_.Release();  // only held while the host's textures are larger than their pictures
        return;
    }
    if (!pictureCopy_.Ready()) return;
    GLint hostFormat = 0;
    {
        ffglex::Scoped2DTextureBinding input(f.inputTexture);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &hostFormat);
    }
    const Size2 size{int(f.pictureW), int(f.pictureH)};
    const GLenum format = PictureCopyFormat(hostFormat);
    if (!FitsTexture(size, maxTexture_) || !pictureTex_.Ensure(size.w, size.h, format)) {
        pictureTex_.Release();
        return;
    }
    pictureCopy_.Draw(quad_, pictureTex_, f.inputTexture);
    RestoreViewport(f);
    f.inputTexture = f.source = pictureTex_.Texture();
    f.textureW = f.pictureW;
    f.textureH = f.pictureH;
    f.maxU = f.maxV = 1.0f;
}

// Mask mode and luma key; Scope below 0.5 makes the whole picture the subject (mask mode 2).
void FramePipeline::ReadMaskSettings(FrameValues& f) const
{
    const FrameParams& params = params_;
    f.maskMode = params.Value(FrameParam::MaskSource);
    if (params.Value(FrameParam::Scope) < 0.5f) f.maskMode = 2.0f;
    f.lumaKey = params.Value(FrameParam::LumaKey);
}

// The host viewport, the render scale and size, whether inertia is low-passed once; the stabilisers' smoothing constant
// (with the previous frame's step).
void FramePipeline::SizeOutput(FrameValues& f)
{
    const FrameParams& params = params_;
    glGetIntegerv(GL_VIEWPORT, f.hostViewport);
    perf_.PerfFrameBegin();
    const int vpW = f.hostViewport[2], vpH = f.hostViewport[3];
    f.renderScale = ChooseRenderScale(params.Value(FrameParam::RenderScale), vpW, vpH);
    f.scaled = ScaledSize(vpW, vpH, f.renderScale);
    f.inertiaLowpass = config_.genericInertia && double(f.scaled.w) * double(f.scaled.h) > kInertiaLowpassPixels;
    f.edgeSmooth = params.Value(FrameParam::EdgeSmooth);
    f.stabMinBlend = StabiliserMinBlend(f.edgeSmooth, dt_);
}

void FramePipeline::EndFrame(const FrameValues& f)
{
    glActiveTexture(GL_TEXTURE0);
    PassTimerFrameEnd();
    perf_.PerfFrameEnd(f.hostViewport[2], f.hostViewport[3], f.renderScale);
}

void FramePipeline::RestoreViewport(const FrameValues& f) const
{
    glViewport(f.hostViewport[0], f.hostViewport[1], f.hostViewport[2], f.hostViewport[3]);
}

// ---------------------------------------------------------------- programs and clean-up

bool FramePipeline::InitGL(GLuint mainProgram)
{
    const FXConfig& cfg = config_;
    GLint maxTexture = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTexture);
    maxTexture_ = std::max(1, int(maxTexture));
    if (const ffgl::CFFGLPluginInfo* info = ffgl::RegisteredPlugin()) {
        perf_.SetPluginName(info->GetPluginInfo()->PluginName, sizeof(info->GetPluginInfo()->PluginName));
    }

    // The kit has linked the main program just before.
    mainProgram_ = mainProgram;
    mainLoc_.Resolve(mainProgram_);

    if (!mask_.Create()) return false;
    if (!blur_.Create()) return false;
    if (cfg.motionFeature && !motion_.Create()) return false;
    if (cfg.stateEnabled && !state_.InitGL(effect_, cfg, effect_.StateBody())) return false;
    if (cfg.preEnabled && !pre_.InitGL(effect_, cfg, effect_.PreBody())) return false;
    // The lists only spare the main pass work: if they do not build, it searches without them.
    if (cfg.binsEnabled && cfg.preEnabled && !effect_.FullLoops())
        bins_.InitGL(effect_, cfg.bins, effect_.BinCellsBody(), effect_.BinsBody());
    // Only spares the main pass work: without it the main program draws every frame.
    if (cfg.preEnabled && !effect_.FullLoops() && !effect_.PreHoldsAllBody().empty())
        mainPreHoldsAll_.Compile(effect_, effect_.PreHoldsAllBody());
    debris_.SetFullLoops(effect_.FullLoops());
    // Needed only for host textures larger than their pictures; without it they are sampled as they are.
    pictureCopy_.Create();
    if (!echo_.InitGL(cfg)) return false;
    if (!physics_.Create()) return false;
    if (!inputStab_.Create()) return false;
    if (!fieldStab_.Create()) return false;
    if (cfg.genericInertia && !inertiaLowpass_.Create()) return false;
    // The still tiles only spare the main pass work: without them (and with the full loops) every pixel takes
    // the taps.
    if (cfg.genericInertia && !effect_.FullLoops()) stillPass_.Create();
    return true;
}

void FramePipeline::CleanGL()
{
    mask_.Release();
    blur_.Release();
    motion_.Release();
    physics_.Release();
    inertiaLowpass_.Release();
    stillPass_.Release();
    inputStab_.Release();
    fieldStab_.Release();
    reveal_.Release();
    blit_.Release();
    pictureCopy_.Release();
    echo_.Release();
    pre_.Release();
    state_.Release();
    debris_.Release();
    bins_.Release();
    mainPreHoldsAll_.Release();
    mainDrewPreHoldsAll_ = false;
    mainLoc_.Forget();
    mainProgram_ = 0;

    fieldScratchA_.Release();
    fieldScratchB_.Release();
    maskField_.Release();
    motionField_.Release();
    physField_.Release();
    physVTex_.Release();
    inertiaField_.Release();
    stillBlocks_.Release();
    stillTiles_.Release();
    stabTex_.Release();
    revealField_.Release();
    pictureTex_.Release();
    ReleaseSharedTarget(scaledTarget_);

    fieldLayer_ = fieldSize_ = stabSize_ = scaledStored_ = Size2{};
    stabActive_ = revealActive_ = stillReady_ = false;
    revealFailed_ = blitFailed_ = false;
    perf_.Release();
    PassTimerRelease();
}

// ---------------------------------------------------------------- analysis fields

bool FramePipeline::AllocateFields(int h)
{
    const FXConfig& cfg = config_;
    const bool present = fieldScratchA_.Present() && fieldScratchB_.Present() && maskField_.Present() &&
                         physField_.Present() && physVTex_.Present() &&
                         (!cfg.motionFeature || motionField_.Present()) &&
                         (!cfg.genericInertia || inertiaField_.Present());
    if (fieldSize_ == Size2{kFieldW, h} && present) return true;
    if (h < 1 || h > maxTexture_) return false;

    if (!fieldScratchA_.Recreate(kFieldW, h, GL_RGBA16F)) return false;
    if (!fieldScratchB_.Recreate(kFieldW, h, GL_RGBA16F)) return false;
    if (!maskField_.Recreate(kFieldW, h, GL_RGBA16F)) return false;
    fieldSize_ = Size2{kFieldW, h};
    maskWarm_.Restart();

    ffglex::ScopedViewport savedViewport;
    if (cfg.motionFeature) {
        if (!motionField_.Recreate(kFieldW, h, GL_RGBA16F)) return false;
        ClearTarget(motionField_.half[0]);
        ClearTarget(motionField_.half[1]);
        motionWarm_.Restart();
    }
    if (!physField_.Recreate(kFieldW, h, GL_RGBA16F) || !physVTex_.Recreate(kFieldW, h, GL_RGBA16F)) return false;
    if (cfg.genericInertia && !inertiaField_.Recreate(kFieldW, h, GL_RGBA16F)) return false;
    for (int i = 0; i < 2; ++i) {
        ClearTarget(physField_.half[i]);
        ClearTarget(physVTex_.half[i]);
    }
    physWarm_.Restart();
    lastHostTime_ = -1.0;
    return true;
}

}  // namespace fx
