// AnalysisPasses.h: the subject-analysis passes and the copy passes, one class per program.
//
// Every pass follows the same contract:
// - Create() compiles the analysis vertex shader with the pass's fragment text (through the program cache)
//   and looks its uniform locations up once; false means a compile or link error (already reported) and
//   nothing held. Release() drops the program; context current; safe to call twice.
// - Draw() renders one full-screen quad into `target` with the viewport (0, 0, target width, target height).
//   The viewport is left as set: the caller restores the host viewport after a group of passes. Inputs are
//   bound each on its own texture unit as listed; afterwards program 0 and unit 0 are current, every unit
//   used has texture 0 and the caller's framebuffer bindings are back. Draw() returns false, drawing
//   nothing, when the program is not ready or the target is absent.
// - Ping-pong flipping and warm-up counting are the caller's: "warm" is 1 when the pair's counter is below 1.
// Field passes work on the 480 x fieldH analysis field (GL_RGBA16F); fieldTexel = (1/480, 1/fieldH).
#pragma once
#include "ffgl/GL.h"
#include "ffgl/Quad.h"
#include "fx/analysis/AnalysisProgram.h"
#include "fx/gl/RenderTarget.h"

namespace fx {

// ---------------------------------------------------------------- uniform values derived from parameters

// Minimum per-frame blend of the stabilisers: 1 - (0.9 x edgeSmooth) ^ (60 x dtSeconds), the power in double,
// with edgeSmooth clamped to 0..1.
float StabiliserMinBlend(float edgeSmooth, float dtSeconds);
// Per-frame trail decay: clamp(motionDecay, 0, 0.999) ^ (60 x dtSeconds), the power in double.
float TrailDecay(float motionDecay, float dtSeconds);
// Change threshold of the reveal pass: 0.14 - 0.11 x motionSens, motionSens clamped to 0..1.
float RevealThreshold(float motionSens);
// The motion history's "sens": motionSens clamped to 0..1 (the shader mixes its threshold with it).
float HistorySensitivity(float motionSens);

// ---------------------------------------------------------------- mask field

struct MaskParams {
    float maxU = 1.0f, maxV = 1.0f;  // picture width / hardware width, picture height / hardware height
    float fieldTexelX = 0.0f, fieldTexelY = 0.0f;
    float maskMode = 0.0f;  // 0 alpha, 1 luma key, 2 whole picture (Scope "Full Frame")
    float lumaKey = 0.12f;
};

// Source picture -> fieldScratchA: r mask, g = b = 0, a coverage-weighted luma.
// Unit 0: the source texture ("inputTexture"), premultiplied, host layout (sampled up to maxUV).
class MaskPass {
public:
    bool Create();
    void Release();
    bool Ready() const { return program_.Ready(); }
    bool Draw(const ffglex::FFGLScreenQuad& quad, const RenderTarget& target, GLuint source, const MaskParams& p);

private:
    enum Uniform { InputTexture, MaxUV, FieldTexel, MaskMode, LumaKey, UniformCount };
    AnalysisProgram program_;
};

// One axis of the separable blurs: fieldScratchA -> fieldScratchB (horizontal: dir (1/480, 0), passIndex 0),
// then fieldScratchB -> fieldScratchA (vertical: dir (0, 1/fieldH), passIndex 1). r and a pass through, g is
// the small Gaussian (sigma 2 texels), b the wide one (15 taps 3 texels apart).
// Unit 0: the field to blur ("src").
class BlurPass {
public:
    bool Create();
    void Release();
    bool Ready() const { return program_.Ready(); }
    bool Draw(const ffglex::FFGLScreenQuad& quad, const RenderTarget& target, GLuint source, float dirX, float dirY,
              float passIndex);

private:
    enum Uniform { Src, Dir, PassIndex, UniformCount };
    AnalysisProgram program_;
};

// ---------------------------------------------------------------- temporal stabilisation

// fieldScratchA and maskField[index] -> maskField[index ^ 1]; all four channels filtered.
// Unit 0: the blurred raw field ("curTex"); unit 1: the previous stabilised field ("prevTex").
// amin: StabiliserMinBlend when Edge_Smooth > 0.001, else exactly 1 (raw field passes through).
class FieldStabPass {
public:
    bool Create();
    void Release();
    bool Ready() const { return program_.Ready(); }
    bool Draw(const ffglex::FFGLScreenQuad& quad, const RenderTarget& target, GLuint current, GLuint previous,
              float amin, float warm);

private:
    enum Uniform { CurTex, PrevTex, Amin, Warm, UniformCount };
    AnalysisProgram program_;
};

// Host input and stabTex[index] -> stabTex[index ^ 1] (RGBA8, the input's hardware size, possibly limited to
// the render size); alpha filtered, colour from the current frame where it has coverage. The whole hardware
// area is copied (no maxUV), so the picture's maxUV stays valid for the result.
// Unit 0: the host input ("inputTexture"); unit 1: the previous result ("prevTex"). amin: StabiliserMinBlend.
// With warm 0 nothing of the previous result is used.
class InputStabPass {
public:
    bool Create();
    void Release();
    bool Ready() const { return program_.Ready(); }
    bool Draw(const ffglex::FFGLScreenQuad& quad, const RenderTarget& target, GLuint input, GLuint previous, float amin,
              float warm);

private:
    enum Uniform { InputTexture, PrevTex, Amin, Warm, UniformCount };
    AnalysisProgram program_;
};

// ---------------------------------------------------------------- motion

struct MotionHistoryParams {
    float maxU = 1.0f, maxV = 1.0f;
    float fieldTexelX = 0.0f, fieldTexelY = 0.0f;
    float sens = 0.6f;   // Motion_Sens
    float decay = 1.0f;  // TrailDecay(Motion_Decay, previous dt)
    float warm = 0.0f;
};

// Source picture and motionField[index] -> motionField[index ^ 1]: r history, g raw motion, b luma, a 1.
// Unit 0: the source texture ("inputTexture"); unit 1: the previous history ("prevTex").
class MotionHistoryPass {
public:
    bool Create();
    void Release();
    bool Ready() const { return program_.Ready(); }
    bool Draw(const ffglex::FFGLScreenQuad& quad, const RenderTarget& target, GLuint source, GLuint previous,
              const MotionHistoryParams& p);

private:
    enum Uniform { InputTexture, PrevTex, MaxUV, FieldTexel, Sens, Decay, Warm, UniformCount };
    AnalysisProgram program_;
};

struct RevealParams {
    float texelX = 0.0f, texelY = 0.0f;  // 1 / stabTex size
    float thr = 0.074f;                  // RevealThreshold(Motion_Sens)
    float decay = 1.0f;                  // TrailDecay(Motion_Decay, previous dt)
    float warm = 0.0f;                   // 1 only when the reveal and input stabiliser counters are both below 1
};

// Two consecutive stabilised inputs and revealField[index] -> revealField[index ^ 1] (RGBA8, stabTex size,
// host layout): r history, g raw motion, b 0, a 1. With warm 0 the previous history is not read, so a
// freshly made (uncleared) surface never leaks into the result.
// Unit 0: newest stabTex ("curTex"); unit 1: the previous stabTex ("prevTex"); unit 2: revealField[index]
// ("histTex").
class RevealPass {
public:
    bool Create();
    void Release();
    bool Ready() const { return program_.Ready(); }
    bool Draw(const ffglex::FFGLScreenQuad& quad, const RenderTarget& target, GLuint current, GLuint previous,
              GLuint history, const RevealParams& p);

private:
    enum Uniform { CurTex, PrevTex, HistTex, Texel, Thr, Decay, Warm, UniformCount };
    AnalysisProgram program_;
};

// ---------------------------------------------------------------- body velocity and inertial spring

struct PhysicsParams {
    float fieldTexelX = 0.0f, fieldTexelY = 0.0f;
    float dt = 1.0f / 60.0f;  // this frame's step, seconds
    float warm = 0.0f;
    float inertia = 0.0f;  // Inertia parameter
};

// The body program, drawn once per frame from the previous frame's halves into both next halves:
// `spring` (physVTex[index ^ 1]) gets (spring velocity xy, soft mask, luma), `body` (physField[index ^ 1])
// gets (body velocity xy, displacement xy). The two targets must have the same size.
// Units: 0 maskField ("fieldTex"), 1 physField[index] ("physTex"), 2 physVTex[index] ("physVTex").
class PhysicsPass {
public:
    bool Create();
    void Release();
    bool Ready() const { return program_.Ready(); }
    bool Draw(const ffglex::FFGLScreenQuad& quad, const RenderTarget& spring, const RenderTarget& body, GLuint field,
              GLuint phys, GLuint physV, const PhysicsParams& p);

private:
    enum Uniform { FieldTex, PhysTex, PhysVTex, FieldTexel, Dt, Warm, Inertia, UniformCount };
    AnalysisProgram program_;
};

// Newest physField -> inertiaField: rg the nine-tap low-passed displacement, b 0, a 1.
// Unit 0: physField ("physTex"). aspYX = host viewport height / max(1, host viewport width).
class InertiaLowpassPass {
public:
    bool Create();
    void Release();
    bool Ready() const { return program_.Ready(); }
    bool Draw(const ffglex::FFGLScreenQuad& quad, const RenderTarget& target, GLuint phys, float aspYX);

private:
    enum Uniform { PhysTex, AspYX, UniformCount };
    AnalysisProgram program_;
};

// Newest physField -> blocks -> tiles: per tile of kStillTile x kStillTile field texels, r = the largest length of
// the spring displacement that a main-pass tap of a pixel of the tile can read (blocks: over the tile's own
// texels; tiles: over the tiles within `reach` of it). Unit 0 in both draws. Both targets InertiaStillSize.
class InertiaStillPass {
public:
    static constexpr int kStillTile = 8;
    bool Create();
    void Release();
    bool Ready() const { return program_.Ready(); }
    bool Draw(const ffglex::FFGLScreenQuad& quad, const RenderTarget& blocks, const RenderTarget& tiles, GLuint phys,
              int reachX, int reachY);

private:
    enum Uniform { Src, Stage, Reach, UniformCount };
    AnalysisProgram program_;
};

// ---------------------------------------------------------------- copies

// Copies "src" unchanged over whatever framebuffer is bound, in the current viewport (the blit of a reduced
// main pass back to the host). Binds no framebuffer and sets no viewport. Unit 0: the texture ("src").
class BlitPass {
public:
    bool Create();
    void Release();
    bool Ready() const { return program_.Ready(); }
    bool Draw(const ffglex::FFGLScreenQuad& quad, GLuint source);

private:
    enum Uniform { Src, UniformCount };
    AnalysisProgram program_;
};

// Copies the valid part (0..maxUV) of the source picture, stretched over the whole target (an echo slot).
// Unit 0: the source texture ("inputTexture").
class EchoCopyPass {
public:
    bool Create();
    void Release();
    bool Ready() const { return program_.Ready(); }
    bool Draw(const ffglex::FFGLScreenQuad& quad, const RenderTarget& target, GLuint source, float maxU, float maxV);

private:
    enum Uniform { InputTexture, MaxUV, UniformCount };
    AnalysisProgram program_;
};

// The format of the picture copy for a host texture of `hostInternalFormat`: one that holds every value of the
// host's exactly (RGBA8 for 8-bit and unknown formats).
GLenum PictureCopyFormat(GLint hostInternalFormat);

// Copies the picture part of a host input texture, texel for texel, into `target` (the picture's size): with it
// a texture larger than its picture is sampled like one that fits, and nothing of the texels beyond the picture
// can blend into an edge. Unit 0: the host input ("inputTexture").
class PictureCopyPass {
public:
    bool Create();
    void Release();
    bool Ready() const { return program_.Ready(); }
    bool Draw(const ffglex::FFGLScreenQuad& quad, const RenderTarget& target, GLuint input);

private:
    enum Uniform { InputTexture, UniformCount };
    AnalysisProgram program_;
};

}  // namespace fx
