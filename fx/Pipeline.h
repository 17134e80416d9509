// Pipeline.h: the framework's GL resources and per-frame render operation for one effect instance.
//
// A frame, in order (fx/Pipeline.cpp reads the same way):
//   input       the host's input texture, checked before anything changes; field size; render scale and size
//   analysis    input stabiliser and reveal field (when wanted) -> mask, two blurs, field stabiliser -> motion
//               history -> frame step -> body velocity (two draws) -> inertia low-pass (big outputs) ->
//               inertia still tiles (fx/FieldAnalysis.cpp)
//   effect      echo capture, pre pass and its bin passes, state passes, each when the effect asked for it
//               (fx/EffectPasses.cpp; each feature is an object: EchoRing, PrePass, BinPasses, StatePasses)
//   output      the main pass into the host framebuffer, a pooled scaled target (then a blit) or the debris
//               scene (then the debris passes) (fx/Output.cpp)
// Every group of passes gives the host its viewport back; a frame leaves program 0, unit 0 active and the
// host's framebuffers bound.
//
// What a GL failure does to the picture (the only place this is written down):
//   failure                                         picture
//   a framework program fails to compile or link    the instance's GL initialisation fails: the host's
//     at GL initialisation (analysis passes, echo   instantiate call fails, nothing is ever drawn
//     copy, pre, state; the kit's main program)
//   the bin programs fail to compile or link        no candidate lists: the main pass searches every candidate,
//                                                   the same picture, drawn more slowly
//   the pre-holds-all main program fails to         the main program draws every frame: the same picture,
//     compile or link                               drawn more slowly where the pre table holds everything
//   the reveal program fails (compiled lazily)      no reveal field until the GL clean-up: the main pass binds
//                                                   no "revealField" (nothing counts as newly revealed)
//   the blit program fails (compiled lazily)        Render_Scale is ignored until the GL clean-up: the main
//                                                   pass draws at full size into the host framebuffer
//   the picture copy fails (its program at GL       an input texture larger than its picture is sampled as
//     initialisation, or its target in a frame)     it is, up to its picture's edge: the texels beyond it
//                                                   may blend into the edge pixels
//   the debris programs fail (compiled lazily)      no debris until the GL clean-up; the output routes as
//                                                   without debris
//   the still tiles' program fails, or the still    every pixel of the main pass takes the displacement
//     tiles cannot be made                          taps (the same picture, drawn more slowly)
//   the analysis fields cannot be made              the frame fails: nothing is drawn, the host framebuffer
//     (AllocateFields)                              keeps what it had; the next frame retries
//   stabTex cannot be made                          no input stabiliser and no reveal this frame: the host's
//                                                   input is the source picture; the next frame retries
//   revealField cannot be made                      no reveal this frame; the next frame retries
//   the echo ring cannot be made                    no capture; the main pass binds no "echoTex0..3"
//   preTex cannot be made                           no pre and no bin passes; the main pass binds no "preTex"
//   the state pair cannot be made                   no state passes; the main pass binds no "stateTex"
//   the candidate lists cannot be made              as when the bin programs fail, for this frame
//   the scaled target cannot be had from the pool   the main pass draws at full size into the host framebuffer
//   the debris scene or state cannot be made        no debris this frame; the output routes as without debris
//   an incomplete framebuffer                       counts as the target that could not be made (RenderTarget
//                                                   checks completeness when it creates one)
//   a missing input (no texture, an empty or        the frame fails before any GL call: nothing is drawn and
//     impossible size, a name that is no texture)   no state changes
//   a host framebuffer that is not complete         the same
#pragma once
#include "ffgl/FFGLTypes.h"
#include "fx/BinPasses.h"
#include "fx/EchoRing.h"
#include "fx/EffectProgram.h"
#include "fx/PrePass.h"
#include "fx/Sizes.h"
#include "fx/StatePasses.h"
#include "fx/analysis/AnalysisPasses.h"
#include "fx/debris/Debris.h"
#include "fx/diag/PerfLog.h"
#include "fx/gl/RenderTarget.h"

namespace fx {

class FXBase;
class UnitBindings;

// Above this many pixels at the render size, the body's displacement is low-passed once per frame into the
// inertia field (one draw over the 480-wide field) instead of by nine taps at every pixel of the main pass.
constexpr double kInertiaLowpassPixels = 4000000.0;

// Values of one frame, computed at its start.
struct FrameValues {
    GLuint inputTexture = 0;
    unsigned pictureW = 0, pictureH = 0;  // the picture in the host's input texture
    unsigned textureW = 0, textureH = 0;  // the texture itself (its hardware size), at least the picture's
    float maxU = 1.f, maxV = 1.f;         // the picture's share of the texture
    Size2 layer;                          // the kit's viewport size: the layer the host renders
    int fieldH = 16;
    float fieldTexelX = 1.f / kFieldW, fieldTexelY = 1.f / 16.f;
    GLint hostViewport[4] = {0, 0, 0, 0};
    float renderScale = 1.f;              // Render_Scale as chosen for this viewport
    Size2 scaled;                         // the render size: the host viewport at renderScale
    bool inertiaLowpass = false;          // generic inertia with a render size above kInertiaLowpassPixels
    float maskMode = 0.f, lumaKey = 0.f;  // the mask pass's settings
    float edgeSmooth = 0.f;               // Edge_Smooth
    float stabMinBlend = 1.f;             // the stabilisers' smallest share of the new frame
    GLuint source = 0;                    // what later passes sample as "inputTexture"
    float beatClock = 0.f;
    double hostTime = 0.0, hostStep = 0.0;  // the host's clock for this frame
};

// What the host says of a frame besides its textures, read by the kit before the frame.
struct HostFrame {
    double hostTime = 0.0;  // seconds (HostTime)
    double hostStep = 0.0;  // seconds since the previous frame's host time (HostStep)
    float barPhase = 0.f;
    ffgl::FFGLViewportStruct viewport{};  // the kit's viewport: the layer the host renders
};

// Where the main pass draws this frame.
struct OutputRoute {
    enum class Target { Host, Scaled, DebrisScene };
    Target target = Target::Host;
    GLuint framebuffer = 0;  // Scaled and DebrisScene: the target's; Host: the host's stays bound
    int width = 0, height = 0;
    DebrisParamValues debris;  // read once for the routing and the debris passes
    bool Offscreen() const { return target != Target::Host; }
};

class FramePipeline {
public:
    // `effect` gives the parameter uniforms, the programs' texts and the hooks around the main draw; the
    // configuration, the parameters a frame reads and the quad are the effect's and outlive the pipeline.
    FramePipeline(FXBase& effect, const FXConfig& config, const FrameParams& params,
                  const ffglex::FFGLScreenQuad& quad);
    ~FramePipeline();

    // Compiles the framework programs in their fixed order; false at the first failure. `mainProgram`: the kit's
    // main program, linked just before.
    bool InitGL(GLuint mainProgram);
    // One host frame. Called with the main program bound and the host framebuffer bound.
    ffgl::FFResult Render(ffgl::ProcessOpenGLStruct* pGL, const HostFrame& host);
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
    Size2 PreStoredSize() const { return pre_.Size(); }
    bool StabiliserActive() const { return stabActive_; }
    bool RevealActive() const { return revealActive_; }
    bool MainDrewScaled() const { return mainDrewScaled_; }
    // The last main pass drew with the pre-holds-all program (FXBase::EnablePreHoldsAllMain).
    bool MainDrewPreHoldsAll() const { return mainDrewPreHoldsAll_; }
    bool DebrisRanLastFrame() const { return debrisActive_; }
    int MaskWarmCounter() const { return maskWarm_.counter; }
    int PhysWarmCounter() const { return physWarm_.counter; }
    int StabWarmCounter() const { return stabWarm_.counter; }
    const RenderTarget& PreTex() const { return pre_.Target(); }
    const RenderTarget& PictureTex() const { return pictureTex_; }
    const PingPong& MaskField() const { return maskField_; }
    const PingPong& PhysField() const { return physField_; }
    const PingPong& MotionField() const { return motionField_; }
    const PingPong& RevealField() const { return revealField_; }
    const PingPong& StabTex() const { return stabTex_; }
    const DebrisSystem& Debris() const { return debris_; }
    const BinPasses& Bins() const { return bins_; }
    const RenderTarget& StillTiles() const { return stillTiles_; }
    bool StillSplitLastFrame() const { return stillReady_; }

private:
    // ---- phases of a frame (fx/Pipeline.cpp)
    bool ReadInput(const ffgl::ProcessOpenGLStruct* pGL, const HostFrame& host, FrameValues& f) const;
    void CopyPaddedPicture(FrameValues& f);
    void ReadMaskSettings(FrameValues& f) const;
    void SizeOutput(FrameValues& f);
    void EndFrame(const FrameValues& f);
    void RestoreViewport(const FrameValues& f) const;

    // ---- the analysis half (fx/FieldAnalysis.cpp)
    void StabiliserAndReveal(FrameValues& f);
    void FieldPasses(const FrameValues& f);
    bool InertiaStillTiles(const FrameValues& f);

    // ---- the effect's own passes (fx/EffectPasses.cpp)
    void EffectPasses(const FrameValues& f);
    void BinPassesAfterPre(const FrameValues& f);
    FrameInputs Inputs(const FrameValues& f) const;
    // Motion_Mode and Motion ask for the motion reveal, as the main program's wrapper reads them.
    bool RevealWanted() const;

    // ---- output (fx/Output.cpp)
    OutputRoute RouteOutput(const FrameValues& f);
    void MainPass(const FrameValues& f, const OutputRoute& route);
    void BindEffectSurfaces(const FrameValues& f, const EffectLocations& at, UnitBindings& units) const;
    void BlitScaled();
    void DebrisPasses(const FrameValues& f, const OutputRoute& route);

    FXBase& effect_;
    const FXConfig& config_;
    const FrameParams& params_;
    const ffglex::FFGLScreenQuad& quad_;
    GLuint mainProgram_ = 0;
    FrameValues frame_;
    int maxTexture_ = 16384;

    // Programs.
    MaskPass mask_;
    BlurPass blur_;
    MotionHistoryPass motion_;
    PhysicsPass physics_;
    InputStabPass inputStab_;
    FieldStabPass fieldStab_;
    InertiaLowpassPass inertiaLowpass_;
    InertiaStillPass stillPass_;
    RevealPass reveal_;  // lazy
    BlitPass blit_;      // lazy
    PictureCopyPass pictureCopy_;
    EffectProgram mainPreHoldsAll_;  // the main program for frames whose pre table holds everything it reads
    bool revealFailed_ = false;
    bool blitFailed_ = false;

    // Surfaces.
    RenderTarget fieldScratchA_, fieldScratchB_;
    PingPong maskField_, motionField_, physField_, physVTex_;  // physField and physVTex flip together
    RenderTarget inertiaField_;
    RenderTarget stillBlocks_, stillTiles_;  // InertiaStillSize of the field
    PingPong stabTex_, revealField_;
    RenderTarget pictureTex_;  // the picture of a host input larger than it
    SharedTargetHolder scaledTarget_;

    // The framework's features, each owning its program, targets, sizes and binding into the main pass.
    EchoRing echo_;
    PrePass pre_;
    BinPasses bins_;
    StatePasses state_;
    DebrisSystem debris_;
    EffectLocations mainLoc_;  // of the kit's main program, looked up when the framework's GL is initialised

    // Stored sizes and bookkeeping.
    Size2 fieldLayer_;  // the layer size the analysis fields were made for
    Size2 fieldSize_, stabSize_, scaledStored_;
    WarmUp maskWarm_, motionWarm_, physWarm_, stabWarm_, revealWarm_;
    float dt_ = 1.0f / 60.0f;
    double lastHostTime_ = -1.0;
    bool stabActive_ = false, revealActive_ = false;
    bool mainDrewScaled_ = false, debrisActive_ = false;
    bool mainDrewPreHoldsAll_ = false;
    bool stillReady_ = false;  // this frame's still tiles were drawn: the main pass reads them
    BeatClock beat_;
    PerfLog perf_;
};

}  // namespace fx
