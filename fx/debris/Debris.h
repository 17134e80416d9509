// Debris.h: the debris particle layer. 96 pieces break off the effect output where the subject moves,
// are simulated on the GPU (four 96 x 1 RGBA32F state textures, double-buffered) and are drawn, each with
// the picture captured in its tile of a 384 x 256 atlas, behind and in front of the effect output.
//
// Frame order (frame pipeline):
//   1. Setup(scaledW, scaledH) when DebrisWanted(); false = no debris this frame (route the main pass as usual).
//   2. Main pass into SceneFramebuffer() (cleared to 0 first, viewport 0, 0, SceneWidth(), SceneHeight()).
//   3. Simulate(quad, inputs): four state passes, the atlas pass, the pair flip. Restores the host viewport.
//   4. Render(quad, inputs): works out per piece what the lists and the floor shadows need (the pieces pass,
//      96 x 2), lists per 16 x 16 pixel tile of the host viewport the pieces and the floor shadows that reach
//      it (the tiles pass, into a target made lazily at the viewport's tile count), then draws the final
//      picture into the currently bound framebuffer with the host viewport: the effect output alone over the
//      whole viewport, then the tiles that list something, each kind (floor shadows alone, pieces alone, both)
//      with a program of its own (one instanced draw of tile quads each). This is the frame's output.
// Release() in the GL clean-up. All calls on the render thread with the instance's context current.
#pragma once
#include <cstdint>

#include "ffgl/GL.h"
#include "ffgl/Quad.h"
#include "ffgl/Shader.h"
#include "fx/debris/DebrisMaterials.h"
#include "fx/debris/DebrisPrograms.h"
#include "fx/gl/RenderTarget.h"

namespace fx {

// What a debris frame reads from the frame pipeline.
struct DebrisFrameInputs {
    GLuint maskField = 0;      // current maskField half: mask field of this frame (r, g, b = mask and blurs)
    GLuint physField = 0;      // current physField half: body velocity in rg, uv units / s
    GLuint motionField = 0;    // current motionField half; 0 when the motion feature is off (the mask is used)
    float dt = 1.0f / 60.0f;   // this frame's step, s (already clamped to 1/240 .. 1/15)
    DebrisParamValues params;  // Material, Debris, Collide, Ground, Inertia (fallbacks applied)
    int autoMaterial = 0;      // the effect's auto material, 0..9
    GLint hostViewport[4] = {0, 0, 0, 0};  // x, y, width, height from the start of the frame
};

class DebrisSystem {
public:
    static constexpr int kPieces = kDebrisPieces;
    static constexpr int kAtlasW = 384, kAtlasH = 256;

    explicit DebrisSystem(const DebrisSources& sources = DefaultDebrisSources());
    ~DebrisSystem() = default;
    DebrisSystem(const DebrisSystem&) = delete;
    DebrisSystem& operator=(const DebrisSystem&) = delete;

    // Makes debris ready for a frame at render size w x h. Builds the programs the first time (DebrisPrograms;
    // a build failure is sticky until Release(): no retry per frame), acquires the pooled scene target at
    // w x h, and creates the pieces target and creates and clears the ten state and atlas textures the first
    // time. A new render size never
    // touches the pieces. False: run the frame without debris. Leaves the caller's bindings and viewport.
    bool Setup(int sceneW, int sceneH);

    // The scene target the main pass draws into (0 / empty before a successful Setup).
    GLuint SceneFramebuffer() const;
    GLuint SceneTexture() const;
    int SceneWidth() const { return debrisW_; }
    int SceneHeight() const { return debrisH_; }

    // One simulation step: the four state passes, the atlas pass and the flip. Requires a successful Setup
    // this frame (does nothing otherwise). Ends with the host viewport of `in` restored, program 0, unit 0
    // active and the caller's framebuffers bound.
    void Simulate(const ffglex::FFGLScreenQuad& quad, const DebrisFrameInputs& in);

    // Draws the scene with the pieces into the currently bound framebuffer over in.hostViewport. Uses the
    // state written by this frame's Simulate. Does nothing without a successful Setup.
    void Render(const ffglex::FFGLScreenQuad& quad, const DebrisFrameInputs& in);

    // GL clean-up: frees the programs, the eleven textures, the tile lists and the scene-target reference; clears
    // the compile-failed mark and the stored sizes. The pair index, the clock and the frame counter stay.
    void Release();

    // Builds the render program with FX_FULL_LOOPS (every pixel visits all 96 pieces) and skips the tiles
    // pass; for comparisons. Programs already built are rebuilt at the next Setup.
    void SetFullLoops(bool on);
    bool FullLoops() const { return fullLoops_; }
    // The tile lists of the last Render (absent with full loops or before the first one).
    const RenderTarget& TileLists() const { return tiles_; }
    // The pieces pass's target of the last Render: per piece, the floor-shadow terms and the reach.
    const RenderTarget& PiecesTarget() const { return pieces_; }
    // The last Render copied the scene into the host's framebuffer with a blit rather than with the empty tiles'
    // program (where that framebuffer takes the scene's bytes as they are: Debris.cpp).
    bool SceneBlitted() const { return sceneBlitted_; }

    // Inspection (tests and diagnostics).
    bool CompileFailed() const { return compileFailed_; }
    bool ProgramsReady() const;
    bool StatePresent() const;
    int PairIndex() const { return pairIndex_; }
    float ParticleClock() const { return ptime_; }
    uint32_t FrameCounter() const { return frameCounter_; }
    // State texture k (0..3 = s0Tex..s3Tex) and the atlas, current copy or the other one.
    const RenderTarget& StateTarget(int k, bool current) const
    {
        return state_[current ? pairIndex_ : pairIndex_ ^ 1][k];
    }
    const RenderTarget& AtlasTarget(bool current) const { return atlas_[current ? pairIndex_ : pairIndex_ ^ 1]; }

    // The seed and aspect the state program gets on a frame (pure; exposed for tests).
    static float SeedForCounter(uint32_t counter);
    static float AspectFor(int w, int h);

private:
    bool CreateState();
    void ReleaseState();
    bool Active() const;
    // The pieces pass into pieces_, from the newest state.
    void DrawPieces(const ffglex::FFGLScreenQuad& quad, const DebrisFrameInputs& in, const DebrisRenderUniforms& m);
    // The tiles pass into tiles_ at the host viewport's tile count; false when there are no lists this frame.
    bool DrawTiles(const ffglex::FFGLScreenQuad& quad, const DebrisFrameInputs& in, float tileScale[2]);
    // Sets the uniforms every render program shares (textures on units 0..7, the view, the tile grid).
    // tileKinds: the kinds of tile drawn (debris_tile_quads.vert.glsl).
    void SetRenderFrame(const DebrisPrograms::RenderLocations& L, const DebrisFrameInputs& in, const float tileScale[2],
                        bool tiled, int tileKinds) const;

    DebrisPrograms programs_;
    bool compileFailed_ = false;
    bool fullLoops_ = false;
    bool sceneBlitted_ = false;

    RenderTarget state_[2][4];  // [copy][s0..s3], 96 x 1 RGBA32F
    RenderTarget atlas_[2];     // 384 x 256 RGBA8
    RenderTarget pieces_;       // 96 x 2 RGBA32F: the pieces pass
    int pairIndex_ = 0;         // current copy of all five pairs
    SharedTargetHolder scene_;  // fxTex, the pooled scene target
    int debrisW_ = 0, debrisH_ = 0;
    RenderTarget tiles_;  // tile lists, DebrisTileSize of the host viewport, GL_RGBA32F
    int maxTexture_ = 0;  // GL_MAX_TEXTURE_SIZE, read when the programs are built

    float ptime_ = 0.0f;         // particle clock, s, wraps at 4096
    uint32_t frameCounter_ = 0;  // feeds the seed only
};

}  // namespace fx
