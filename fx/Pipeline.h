// Pipeline.h: the framework's GL resources and per-frame render operation for one effect instance.
//
// A frame: input stabiliser and reveal field (when wanted) -> mask, two blurs, field stabiliser -> motion
// history -> frame step -> body velocity (two draws) -> inertia low-pass (big outputs) -> echo capture, pre
// and state passes (when requested) -> main pass into the host framebuffer, a pooled scaled target (then a
// blit) or the debris scene (then the debris passes). Every group of passes gives the host its viewport
// back; a frame leaves program 0, unit 0 active and the host's framebuffers bound.
#pragma once
#include "ffgl/FFGLTypes.h"
#include "ffgl/Shader.h"
#include "fx/BinPasses.h"
#include "fx/Sizes.h"
#include "fx/analysis/AnalysisPasses.h"
#include "fx/debris/Debris.h"
#include "fx/diag/PerfLog.h"
#include "fx/gl/RenderTarget.h"

namespace fx {

class FXBase;

// Values of one frame, computed at its start.
struct FrameValues {
    GLuint inputTexture = 0;
    unsigned inW = 0, inH = 0, inHW = 0, inHH = 0;
    float maxU = 1.f, maxV = 1.f;
    int fieldH = 16;
    float fieldTexelX = 1.f / kFieldW, fieldTexelY = 1.f / 16.f;
    GLint hostViewport[4] = {0, 0, 0, 0};
    float s = 1.f;
    Size2 scaled;
    bool bigOutput = false;
    GLuint source = 0;  // what later passes sample as "inputTexture"
    float beatClock = 0.f;
};

class FramePipeline {
public:
    explicit FramePipeline(FXBase& effect);
    ~FramePipeline();

    // Compiles the framework programs in their fixed order; false at the first failure.
    bool InitGL();
    // One host frame. Called with the main program bound and the host framebuffer bound.
    ffgl::FFResult Render(ffgl::ProcessOpenGLStruct* pGL);
    // Frees every program, target and pool reference; resets sizes and marks. Context current.
    void CleanGL();

    // Makes the whole field set present at 480 x h; false on any creation failure.
    bool AllocateFields(int h);

    // ---- inspection for tests and tools
    float Dt() const { return dt_; }
    const FrameValues& LastFrame() const { return frame_; }
    Size2 FieldSize() const { return fieldSize_; }
    Size2 StabSize() const { return stabSize_; }
    Size2 ScaledStoredSize() const { return scaledStored_; }
    Size2 PreStoredSize() const { return preSize_; }
    bool StabiliserActive() const { return stabActive_; }
    bool RevealActive() const { return revealActive_; }
    bool MainDrewScaled() const { return mainDrewScaled_; }
    bool DebrisRanLastFrame() const { return debrisActive_; }
    int MaskWarmCounter() const { return maskWarm_.counter; }
    int PhysWarmCounter() const { return physWarm_.counter; }
    int StabWarmCounter() const { return stabWarm_.counter; }
    const RenderTarget& PreTex() const { return preTex_; }
    const PingPong& MaskField() const { return maskField_; }
    const PingPong& PhysField() const { return physField_; }
    const PingPong& MotionField() const { return motionField_; }
    const PingPong& RevealField() const { return revealField_; }
    const PingPong& StabTex() const { return stabTex_; }
    const DebrisSystem& Debris() const { return debris_; }
    const BinPasses& Bins() const { return bins_; }

private:
    bool Compile(ffglex::FFGLShader& shader, const std::string& body);
    void StabiliserAndReveal(FrameValues& f, float amin, float edgeSmooth);
    void AnalysisPasses(FrameValues& f, float amin, float edgeSmooth, float maskMode, float lumaKey);
    void EchoCapture(FrameValues& f);
    void PrePass(FrameValues& f);
    void BinPassesAfterPre(FrameValues& f);
    void StatePasses(FrameValues& f);
    void MainPassAndOutput(FrameValues& f);
    void BindFrameInputs(ffglex::FFGLShader& shader, const FrameValues& f, class UnitBindings& units);
    void RestoreViewport(const FrameValues& f) const;
    double HostTime() const;

    FXBase& fx_;
    FrameValues frame_;
    int maxTexture_ = 16384;

    // Programs.
    MaskPass mask_;
    BlurPass blur_;
    MotionHistoryPass motion_;
    ffglex::FFGLShader state_;
    ffglex::FFGLShader pre_;
    EchoCopyPass echoCopy_;
    PhysicsPass physics_;
    InputStabPass inputStab_;
    FieldStabPass fieldStab_;
    InertiaLowpassPass inertiaLowpass_;
    RevealPass reveal_;  // lazy
    BlitPass blit_;      // lazy
    bool revealFailed_ = false;
    bool blitFailed_ = false;

    // Surfaces.
    RenderTarget fieldScratchA_, fieldScratchB_;
    PingPong maskField_, motionField_, physField_, physVTex_;  // physField and physVTex flip together
    RenderTarget inertiaField_;
    PingPong stabTex_, revealField_;
    RenderTarget echoRing_[4];
    RenderTarget preTex_;
    PingPong stateTex_;
    SharedTargetHolder scaledTarget_;
    DebrisSystem debris_;
    BinPasses bins_;
    // The main program's bin uniforms, looked up once per main program (a new program id means a new link).
    struct MainBinLocations {
        GLuint program = 0;
        GLint lists = -1, layout = -1;
    } mainBinLoc_;

    // Stored sizes and bookkeeping.
    Size2 fieldSize_, stabSize_, scaledStored_, echoSize_, stateSize_, preSize_;
    WarmUp maskWarm_, motionWarm_, physWarm_, stabWarm_, revealWarm_;
    float dt_ = 1.0f / 60.0f;
    double lastHostTime_ = -1.0;
    bool stabActive_ = false, revealActive_ = false;
    bool mainDrewScaled_ = false, debrisActive_ = false;
    BeatClock beat_;
    int echoWrite_ = 0;
    double echoLastCapture_ = -1.0;
    double echoCaptureTime_[4] = {0, 0, 0, 0};
    double stateLast_ = -1.0;
    float stateDt_ = 1.0f / 60.0f;
    PerfLog perf_;
};

}  // namespace fx
