// The frame pipeline: surfaces, framework programs and the render operation of one effect instance.
#include "fx/Pipeline.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "ffgl/PluginInfo.h"
#include "ffgl/Plugin.h"
#include "ffgl/Scopes.h"
#include "fx/FXBase.h"
#include "fx/diag/PassTimer.h"

namespace fx {

using ffglex::ScopedFramebuffer;
using ffglex::ScopedShaderBinding;

// Texture bindings of one pass: binds on demand, unbinds every unit it touched and leaves unit 0 active.
class UnitBindings {
public:
    UnitBindings() = default;
    UnitBindings(const UnitBindings&) = delete;
    UnitBindings& operator=(const UnitBindings&) = delete;
    ~UnitBindings()
    {
        for (int i = 0; i < count_; ++i) {
            glActiveTexture(GL_TEXTURE0 + units_[i]);
            glBindTexture(GL_TEXTURE_2D, 0);
        }
        glActiveTexture(GL_TEXTURE0);
    }
    void Bind(GLuint unit, GLuint texture)
    {
        glActiveTexture(GL_TEXTURE0 + unit);
        glBindTexture(GL_TEXTURE_2D, texture);
        if (count_ < kMax) units_[count_++] = unit;
    }

private:
    static constexpr int kMax = 16;
    GLuint units_[kMax] = {};
    int count_ = 0;
};

namespace {

bool Fits(Size2 s, int maxTexture) { return s.w >= 1 && s.h >= 1 && s.w <= maxTexture && s.h <= maxTexture; }

}  // namespace

FramePipeline::FramePipeline(FXBase& effect) : fx_(effect) {}

FramePipeline::~FramePipeline() = default;

double FramePipeline::HostTime() const { return fx_.HostTime(); }

void FramePipeline::RestoreViewport(const FrameValues& f) const
{
    glViewport(f.hostViewport[0], f.hostViewport[1], f.hostViewport[2], f.hostViewport[3]);
}

bool FramePipeline::Compile(ffglex::FFGLShader& shader, const std::string& body)
{
    const std::string fragment = std::string(ffglqs::Plugin::FragmentHeader()) + fx_.UniformDeclarations() + body;
    return shader.Compile(ffglqs::Plugin::VertexShader(), fragment);
}

bool FramePipeline::InitGL()
{
    const FXConfig& cfg = fx_.Config();
    GLint maxTexture = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTexture);
    maxTexture_ = std::max(1, int(maxTexture));
    if (const ffgl::CFFGLPluginInfo* info = ffgl::RegisteredPlugin()) {
        perf_.SetPluginName(info->GetPluginInfo()->PluginName, sizeof(info->GetPluginInfo()->PluginName));
    }

    if (!mask_.Create()) return false;
    if (!blur_.Create()) return false;
    if (cfg.motionFeature && !motion_.Create()) return false;
    if (cfg.stateEnabled && !Compile(state_, fx_.StateBody())) return false;
    if (cfg.preEnabled && !Compile(pre_, fx_.PreBody())) return false;
    // The lists only spare the main pass work: if they do not build, it searches without them.
    if (cfg.binsEnabled && cfg.preEnabled && !fx_.FullLoops())
        bins_.InitGL(fx_, cfg.bins, fx_.BinCellsBody(), fx_.BinsBody());
    debris_.SetFullLoops(fx_.FullLoops());
    if (cfg.historyCount > 0 && !echoCopy_.Create()) return false;
    if (!physics_.Create()) return false;
    if (!inputStab_.Create()) return false;
    if (!fieldStab_.Create()) return false;
    if (cfg.genericInertia && !inertiaLowpass_.Create()) return false;
    return true;
}

void FramePipeline::CleanGL()
{
    mask_.Release();
    blur_.Release();
    motion_.Release();
    physics_.Release();
    inertiaLowpass_.Release();
    inputStab_.Release();
    fieldStab_.Release();
    reveal_.Release();
    blit_.Release();
    echoCopy_.Release();
    pre_.FreeGLResources();
    state_.FreeGLResources();
    debris_.Release();
    bins_.Release();
    mainBinLoc_ = MainBinLocations{};

    fieldScratchA_.Release();
    fieldScratchB_.Release();
    maskField_.Release();
    motionField_.Release();
    physField_.Release();
    physVTex_.Release();
    inertiaField_.Release();
    stabTex_.Release();
    revealField_.Release();
    for (RenderTarget& slot : echoRing_) slot.Release();
    preTex_.Release();
    stateTex_.Release();
    ReleaseSharedTarget(scaledTarget_);

    fieldSize_ = stabSize_ = scaledStored_ = echoSize_ = stateSize_ = preSize_ = Size2{};
    echoWrite_ = 0;
    echoLastCapture_ = -1.0;
    stateLast_ = -1.0;
    stabActive_ = revealActive_ = false;
    revealFailed_ = blitFailed_ = false;
    perf_.Release();
    PassTimerRelease();
}

bool FramePipeline::AllocateFields(int h)
{
    const FXConfig& cfg = fx_.Config();
    const bool present = fieldScratchA_.Present() && fieldScratchB_.Present() && maskField_.Present() &&
                         physField_.Present() && physVTex_.Present() &&
                         (!cfg.motionFeature || motionField_.Present()) &&
                         (!cfg.genericInertia || inertiaField_.Present());
    if (fieldSize_ == Size2{kFieldW, h} && present) return true;
    if (h < 1 || h > maxTexture_) return false;

    fieldScratchA_.Release();
    if (!fieldScratchA_.Create(kFieldW, h, GL_RGBA16F)) return false;
    fieldScratchB_.Release();
    if (!fieldScratchB_.Create(kFieldW, h, GL_RGBA16F)) return false;
    for (RenderTarget& half : maskField_.half) {
        half.Release();
        if (!half.Create(kFieldW, h, GL_RGBA16F)) return false;
    }
    fieldSize_ = Size2{kFieldW, h};
    maskWarm_.Restart();

    ffglex::ScopedViewport savedViewport;
    if (cfg.motionFeature) {
        if (!motionField_.Recreate(kFieldW, h, GL_RGBA16F)) return false;
        ClearTarget(motionField_.half[0]);
        ClearTarget(motionField_.half[1]);
        motionWarm_.Restart();
    }
    for (int i = 0; i < 2; ++i) {
        physField_.half[i].Release();
        if (!physField_.half[i].Create(kFieldW, h, GL_RGBA16F)) return false;
        physVTex_.half[i].Release();
        if (!physVTex_.half[i].Create(kFieldW, h, GL_RGBA16F)) return false;
        if (i == 0 && cfg.genericInertia) {
            inertiaField_.Release();
            if (!inertiaField_.Create(kFieldW, h, GL_RGBA16F)) return false;
        }
        ClearTarget(physField_.half[i]);
        ClearTarget(physVTex_.half[i]);
    }
    physWarm_.Restart();
    lastHostTime_ = -1.0;
    return true;
}

ffgl::FFResult FramePipeline::Render(ffgl::ProcessOpenGLStruct* pGL)
{
    // 1. The input, checked before anything changes.
    if (!pGL || pGL->numInputTextures == 0 || !pGL->inputTextures || !pGL->inputTextures[0]) return ffgl::FF_FAIL;
    const ffgl::FFGLTextureStruct in = *pGL->inputTextures[0];
    if (in.Handle == 0 || in.Width == 0 || in.Height == 0 || in.HardwareWidth < in.Width ||
        in.HardwareHeight < in.Height || !glIsTexture(in.Handle)) {
        return ffgl::FF_FAIL;
    }

    FrameValues& f = frame_;
    f = FrameValues{};
    f.inputTexture = in.Handle;
    f.inW = in.Width;
    f.inH = in.Height;
    f.inHW = in.HardwareWidth;
    f.inHH = in.HardwareHeight;
    f.maxU = float(in.Width) / float(in.HardwareWidth);
    f.maxV = float(in.Height) / float(in.HardwareHeight);
    f.source = in.Handle;

    // 2. Analysis field size from the kit's viewport.
    const ffgl::FFGLViewportStruct& kitViewport = fx_.Viewport();
    f.fieldH = FieldHeight(int(std::min<uint32_t>(kitViewport.width, 1u << 30)),
                           int(std::min<uint32_t>(kitViewport.height, 1u << 30)));
    f.fieldTexelX = 1.0f / float(kFieldW);
    f.fieldTexelY = 1.0f / float(f.fieldH);
    if (!AllocateFields(f.fieldH)) return ffgl::FF_FAIL;

    // 3. Mask settings.
    float maskMode = fx_.ReadParam("Mask_Source", 0.0f);
    const ffglqs::Param* scope = fx_.FindParamByName("Scope");
    if (scope && scope->GetValue() < 0.5f) maskMode = 2.0f;
    const float lumaKey = fx_.ReadParam("Luma_Key", 0.12f);

    // 4. Host viewport, render scale and size.
    glGetIntegerv(GL_VIEWPORT, f.hostViewport);
    perf_.PerfFrameBegin();
    const int vpW = f.hostViewport[2], vpH = f.hostViewport[3];
    f.s = ChooseRenderScale(fx_.ReadParam("Render_Scale", 0.0f), vpW, vpH);
    f.scaled = ScaledSize(vpW, vpH, f.s);
    f.bigOutput = fx_.Config().genericInertia && double(f.scaled.w) * double(f.scaled.h) > 4000000.0;

    // 5-7. Input stabiliser and reveal field.
    PassTimerBegin(PassSection::Stab);
    const float edgeSmooth = fx_.ReadParam("Edge_Smooth", 0.8f);
    const float amin = StabiliserMinBlend(edgeSmooth, dt_);
    StabiliserAndReveal(f, amin, edgeSmooth);

    // 8-16. Field analysis and physics.
    PassTimerBegin(PassSection::Fields);
    AnalysisPasses(f, amin, edgeSmooth, maskMode, lumaKey);

    // 17.
    RestoreViewport(f);
    fx_.BeforeEffectPass();
    f.beatClock = beat_.Update(fx_.BarPhase());

    // 18-20. The effect's own passes.
    PassTimerBegin(PassSection::Hist);
    if (fx_.Config().historyCount > 0) EchoCapture(f);
    PassTimerBegin(PassSection::Pre);
    if (fx_.Config().preEnabled) {
        PrePass(f);
        BinPassesAfterPre(f);
    }
    PassTimerBegin(PassSection::State);
    if (fx_.Config().stateEnabled) StatePasses(f);

    // 21-23. Main pass, blit, debris.
    MainPassAndOutput(f);

    // 24. End of frame.
    glActiveTexture(GL_TEXTURE0);
    PassTimerFrameEnd();
    perf_.PerfFrameEnd(vpW, vpH, f.s);
    return ffgl::FF_SUCCESS;
}

void FramePipeline::StabiliserAndReveal(FrameValues& f, float amin, float edgeSmooth)
{
    const FXConfig& cfg = fx_.Config();
    const ffglqs::Param* scope = fx_.FindParamByName("Scope");
    const bool scopeOn = scope ? scope->GetValue() >= 0.5f : true;
    bool revealWanted = false;
    if (cfg.motionFeature) {
        const ffglqs::Param* motion = fx_.FindParamByName("Motion");
        revealWanted = fx_.ReadParam("Motion_Mode", 0.0f) > 0.5f && (!motion || motion->GetValue() > 0.001f);
    }
    const bool stabWanted = (scopeOn && edgeSmooth > 0.001f) || revealWanted;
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

    const Size2 size = StabiliserSize(f.inHW, f.inHH, f.s, f.scaled);
    if (size != stabSize_ || !stabTex_.Present()) {
        stabTex_.Release();
        revealField_.Release();
        stabSize_ = size;
        stabWarm_.Restart();
        revealWarm_.Restart();
        if (!Fits(size, maxTexture_) || !stabTex_.Recreate(size.w, size.h, GL_RGBA8)) return;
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
    inputStab_.Draw(fx_.Quad(), stabTex_.Next(), f.inputTexture, stabTex_.Current().Texture(), amin,
                    stabWarm_.Warm());
    stabTex_.Flip();
    stabWarm_.Step();
    f.source = stabTex_.Current().Texture();

    if (revealRuns) {
        RevealParams rp;
        rp.texelX = 1.0f / float(size.w);
        rp.texelY = 1.0f / float(size.h);
        rp.thr = RevealThreshold(fx_.ReadParam("Motion_Sens", 0.6f));
        rp.decay = TrailDecay(fx_.ReadParam("Motion_Decay", 0.92f), dt_);
        rp.warm = (revealWarm_.counter < 1 && stabWarm_.counter < 1) ? 1.0f : 0.0f;
        reveal_.Draw(fx_.Quad(), revealField_.Next(), f.source, stabTex_.half[previous].Texture(),
                     revealField_.Current().Texture(), rp);
        revealField_.Flip();
        revealWarm_.Step();
    }
}

void FramePipeline::AnalysisPasses(FrameValues& f, float amin, float edgeSmooth, float maskMode, float lumaKey)
{
    const FXConfig& cfg = fx_.Config();
    const ffglex::FFGLScreenQuad& quad = fx_.Quad();

    MaskParams mp;
    mp.maxU = f.maxU;
    mp.maxV = f.maxV;
    mp.fieldTexelX = f.fieldTexelX;
    mp.fieldTexelY = f.fieldTexelY;
    mp.maskMode = maskMode;
    mp.lumaKey = lumaKey;
    mask_.Draw(quad, fieldScratchA_, f.source, mp);
    blur_.Draw(quad, fieldScratchB_, fieldScratchA_.Texture(), 1.0f / float(kFieldW), 0.0f, 0.0f);
    blur_.Draw(quad, fieldScratchA_, fieldScratchB_.Texture(), 0.0f, 1.0f / float(f.fieldH), 1.0f);
    fieldStab_.Draw(quad, maskField_.Next(), fieldScratchA_.Texture(), maskField_.Current().Texture(),
                    edgeSmooth > 0.001f ? amin : 1.0f, maskWarm_.Warm());
    maskField_.Flip();
    maskWarm_.Step();

    if (cfg.motionFeature) {
        MotionHistoryParams hp;
        hp.maxU = f.maxU;
        hp.maxV = f.maxV;
        hp.fieldTexelX = f.fieldTexelX;
        hp.fieldTexelY = f.fieldTexelY;
        hp.sens = HistorySensitivity(fx_.ReadParam("Motion_Sens", 0.5f));
        hp.decay = TrailDecay(fx_.ReadParam("Motion_Decay", 0.9f), dt_);
        hp.warm = motionWarm_.Warm();
        motion_.Draw(quad, motionField_.Next(), f.source, motionField_.Current().Texture(), hp);
        motionField_.Flip();
        motionWarm_.Step();
    }

    // The frame step: everything before used the previous frame's.
    const double now = HostTime();
    dt_ = FrameStep(lastHostTime_, now);
    lastHostTime_ = now;

    const float inertia = fx_.ReadParam("Inertia", 1.0f);
    PhysicsParams pp;
    pp.fieldTexelX = f.fieldTexelX;
    pp.fieldTexelY = f.fieldTexelY;
    pp.dt = dt_;
    pp.warm = physWarm_.Warm();
    pp.inertia = inertia;
    pp.stage = 0.0f;
    const GLuint field = maskField_.Current().Texture();
    const GLuint phys = physField_.Current().Texture();
    const GLuint physV = physVTex_.Current().Texture();
    physics_.Draw(quad, physVTex_.Next(), field, phys, physV, pp);
    pp.stage = 1.0f;
    physics_.Draw(quad, physField_.Next(), field, phys, physV, pp);
    physField_.Flip();
    physVTex_.Flip();
    physWarm_.Step();

    if (f.bigOutput && inertia > 0.0f && inertiaField_.Present()) {
        const float aspYX = float(f.hostViewport[3]) / float(std::max(1, int(f.hostViewport[2])));
        inertiaLowpass_.Draw(quad, inertiaField_, physField_.Current().Texture(), aspYX);
    }
}

void FramePipeline::BindFrameInputs(ffglex::FFGLShader& shader, const FrameValues& f, UnitBindings& units)
{
    units.Bind(0, f.source);
    shader.SetInt("inputTexture", 0);
    shader.Set("maxUV", f.maxU, f.maxV);
    units.Bind(1, maskField_.Current().Texture());
    shader.SetInt("maskField", 1);
    shader.Set("fieldTexel", f.fieldTexelX, f.fieldTexelY);
    shader.Set("beatClock", f.beatClock);
    if (fx_.Config().motionFeature) {
        units.Bind(3, motionField_.Current().Texture());
        shader.SetInt("motionField", 3);
    }
    units.Bind(5, physField_.Current().Texture());
    shader.SetInt("physField", 5);
}

void FramePipeline::EchoCapture(FrameValues& f)
{
    const FXConfig& cfg = fx_.Config();
    const int n = cfg.historyCount;
    const Size2 size = CappedScaledSize(f.hostViewport[2], f.hostViewport[3], cfg.historyScale);
    bool justMade = false;
    if (size != echoSize_ || !echoRing_[0].Present()) {
        bool failed = !Fits(size, maxTexture_);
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
    const ffglqs::Param* delay = fx_.FindParamByName("Delay");
    const double interval = delay ? std::max(double(delay->GetValue()), 0.02) : cfg.historyInterval;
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

void FramePipeline::PrePass(FrameValues& f)
{
    const FXConfig& cfg = fx_.Config();
    const Size2 size = PreSize(f.hostViewport[3], f.s, f.scaled, cfg.preScale, cfg.prePixelLimit, cfg.preFixedW,
                               cfg.preFixedH);
    const GLenum format = cfg.preFixedW > 0 ? GL_RGBA32F : GL_RGBA16F;
    if (size != preSize_ || !preTex_.Present()) {
        preTex_.Release();
        if (!Fits(size, maxTexture_) || !preTex_.Create(size.w, size.h, format)) {
            preSize_ = Size2{};
            return;
        }
        preSize_ = size;
    }
    if (preSize_.w < 1 || !pre_.IsReady()) return;
    {
        ScopedFramebuffer target(preTex_.Framebuffer());
        glViewport(0, 0, preSize_.w, preSize_.h);
        ScopedShaderBinding program(pre_.GetGLID());
        fx_.SendDefaultUniforms(pre_);
        fx_.SendParams(pre_);
        pre_.Set("resolution", float(f.scaled.w), float(f.scaled.h));
        UnitBindings units;
        BindFrameInputs(pre_, f, units);
        pre_.Set("preTexel", 1.0f / float(preSize_.w), 1.0f / float(preSize_.h));
        fx_.Quad().Draw();
    }
    RestoreViewport(f);
}

void FramePipeline::BinPassesAfterPre(FrameValues& f)
{
    if (!fx_.Config().binsEnabled || preSize_.w < 1 || !pre_.IsReady()) {
        bins_.Skip();
        return;
    }
    BinFrameInputs in;
    in.source = f.source;
    in.maxU = f.maxU;
    in.maxV = f.maxV;
    in.maskField = maskField_.Current().Texture();
    in.fieldTexelX = f.fieldTexelX;
    in.fieldTexelY = f.fieldTexelY;
    in.beatClock = f.beatClock;
    in.motionField = fx_.Config().motionFeature ? motionField_.Current().Texture() : 0;
    in.physField = physField_.Current().Texture();
    in.preTex = preTex_.Texture();
    in.preSize = preSize_;
    in.scaled = f.scaled;
    in.maxTexture = maxTexture_;
    bins_.Draw(fx_, fx_.Quad(), in);
    RestoreViewport(f);
}

void FramePipeline::StatePasses(FrameValues& f)
{
    const FXConfig& cfg = fx_.Config();
    const Size2 size = CappedScaledSize(f.hostViewport[2], f.hostViewport[3], cfg.stateScale);
    bool fresh = false;
    if (size != stateSize_ || !stateTex_.half[0].Present()) {
        if (Fits(size, maxTexture_) && stateTex_.Recreate(size.w, size.h, GL_RGBA16F)) {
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
    if (stateSize_.w < 1 || !state_.IsReady()) return;

    if (reset) {
        ClearTarget(stateTex_.half[0]);
        ClearTarget(stateTex_.half[1]);
    }
    for (int i = 0; i < cfg.stateIterations; ++i) {
        {
            ScopedFramebuffer target(stateTex_.Next().Framebuffer());
            glViewport(0, 0, stateSize_.w, stateSize_.h);
            ScopedShaderBinding program(state_.GetGLID());
            state_.SetInt("stateIter", i);
            fx_.SendDefaultUniforms(state_);
            fx_.SendParams(state_);
            state_.Set("resolution", float(f.hostViewport[2]), float(f.hostViewport[3]));
            UnitBindings units;
            BindFrameInputs(state_, f, units);
            units.Bind(8, stateTex_.Current().Texture());
            state_.SetInt("stateTex", 8);
            state_.Set("stateTexel", 1.0f / float(stateSize_.w), 1.0f / float(stateSize_.h));
            state_.Set("stateDt", stateDt_);
            if (cfg.preEnabled && preSize_.w > 0) {
                units.Bind(4, preTex_.Texture());
                state_.SetInt("preTex", 4);
                state_.Set("preTexel", 1.0f / float(preSize_.w), 1.0f / float(preSize_.h));
            }
            fx_.Quad().Draw();
        }
        stateTex_.Flip();
    }
    RestoreViewport(f);
}

void FramePipeline::MainPassAndOutput(FrameValues& f)
{
    const FXConfig& cfg = fx_.Config();
    const ffglex::FFGLScreenQuad& quad = fx_.Quad();
    PassTimerBegin(PassSection::Main);

    // Output routing.
    const DebrisParamValues debrisParams = ReadDebrisParams([this](const char* name, float& value) {
        const ffglqs::Param* p = fx_.FindParamByName(name);
        if (!p) return false;
        value = p->GetValue();
        return true;
    });
    debrisActive_ = false;
    mainDrewScaled_ = false;
    GLuint target = 0;
    int targetW = 0, targetH = 0;
    if (DebrisWanted(debrisParams, cfg.autoMaterial) && Fits(f.scaled, maxTexture_) &&
        debris_.Setup(f.scaled.w, f.scaled.h)) {
        debrisActive_ = true;
        target = debris_.SceneFramebuffer();
        targetW = debris_.SceneWidth();
        targetH = debris_.SceneHeight();
    } else if (f.s < 0.999f) {
        if (!blit_.Ready() && !blitFailed_ && !blit_.Create()) blitFailed_ = true;
        if (blit_.Ready() && Fits(f.scaled, maxTexture_) &&
            AcquireSharedTarget(scaledTarget_, f.scaled.w, f.scaled.h)) {
            scaledStored_ = f.scaled;
            target = scaledTarget_.Target()->Framebuffer();
            targetW = f.scaled.w;
            targetH = f.scaled.h;
            mainDrewScaled_ = true;
        } else {
            scaledStored_ = Size2{};
        }
    }
    const bool offscreen = debrisActive_ || mainDrewScaled_;

    // Main pass.
    {
        std::optional<ScopedFramebuffer> framebuffer;
        if (offscreen) {
            framebuffer.emplace(target);
            glViewport(0, 0, targetW, targetH);
            ClearBoundToTransparent();
        }
        ffglex::FFGLShader& main = fx_.MainShader();
        ScopedShaderBinding program(main.GetGLID());
        UnitBindings units;
        BindFrameInputs(main, f, units);
        if (offscreen) main.Set("resolution", float(targetW), float(targetH));
        if (cfg.genericInertia) {
            if (f.bigOutput && inertiaField_.Present()) {
                units.Bind(15, inertiaField_.Texture());
                main.SetInt("inertiaField", 15);
                main.Set("fxInertiaPre", 1.0f);
            } else {
                main.Set("fxInertiaPre", 0.0f);
            }
        }
        if (cfg.motionFeature && revealField_.Present()) {
            units.Bind(6, revealField_.Current().Texture());
            main.SetInt("revealField", 6);
        }
        if (cfg.historyCount > 0 && echoSize_.w > 0) {
            const int n = cfg.historyCount;
            const double now = HostTime();
            static const char* const kEchoNames[4] = {"echoTex0", "echoTex1", "echoTex2", "echoTex3"};
            float age[4] = {0, 0, 0, 0};
            for (int i = 0; i < 4; ++i) {
                const int k = std::min(i, n - 1);
                const int slot = ((echoWrite_ - 1 - k) % n + n) % n;
                units.Bind(GLuint(9 + i), echoRing_[slot].Texture());
                main.SetInt(kEchoNames[i], 9 + i);
                const double a = now - echoCaptureTime_[slot];
                age[i] = a > 0.0 ? float(a) : 0.0f;
            }
            main.Set("echoAge", age[0], age[1], age[2], age[3]);
            main.SetInt("echoCount", n);
        }
        if (cfg.stateEnabled && stateSize_.w > 0) {
            units.Bind(8, stateTex_.Current().Texture());
            main.SetInt("stateTex", 8);
            main.Set("stateTexel", 1.0f / float(stateSize_.w), 1.0f / float(stateSize_.h));
            main.Set("stateDt", stateDt_);
        }
        if (cfg.preEnabled && preSize_.w > 0) {
            units.Bind(4, preTex_.Texture());
            main.SetInt("preTex", 4);
            main.Set("preTexel", 1.0f / float(preSize_.w), 1.0f / float(preSize_.h));
        }
        if (cfg.binsEnabled) {
            if (mainBinLoc_.program != main.GetGLID()) {
                mainBinLoc_.program = main.GetGLID();
                mainBinLoc_.lists = glGetUniformLocation(mainBinLoc_.program, "binLists");
                mainBinLoc_.layout = glGetUniformLocation(mainBinLoc_.program, "binLayout");
            }
            GLint layout[4];
            bins_.Layout(layout);
            if (bins_.Ready()) {
                units.Bind(BinPasses::kListsUnit, bins_.ListsTexture());
                glUniform1i(mainBinLoc_.lists, GLint(BinPasses::kListsUnit));
            }
            glUniform4i(mainBinLoc_.layout, layout[0], layout[1], layout[2], layout[3]);
        }
        fx_.BeforeMainDraw();
        quad.Draw();
        fx_.AfterMainDraw();
    }
    if (offscreen) RestoreViewport(f);

    // Blit of a reduced main pass.
    PassTimerBegin(PassSection::Blit);
    if (mainDrewScaled_) {
        const RenderTarget* scaled = scaledTarget_.Target();
        blit_.Draw(quad, scaled ? scaled->Texture() : 0);
    }

    // Debris: simulation, atlas and the final composite into the host framebuffer.
    PassTimerBegin(PassSection::Debris);
    if (debrisActive_) {
        DebrisFrameInputs di;
        di.maskField = maskField_.Current().Texture();
        di.physField = physField_.Current().Texture();
        di.motionField = cfg.motionFeature ? motionField_.Current().Texture() : 0;
        di.dt = dt_;
        di.params = debrisParams;
        di.autoMaterial = cfg.autoMaterial;
        for (int i = 0; i < 4; ++i) di.hostViewport[i] = f.hostViewport[i];
        debris_.Simulate(quad, di);
        debris_.Render(quad, di);
    }
}

}  // namespace fx
