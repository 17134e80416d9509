// The debris layer: set-up, the simulation passes, the atlas pass and the render pass (the programs:
// fx/debris/DebrisPrograms.cpp).
#include "fx/debris/Debris.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <utility>

#include "GlslTexts.h"
#include "ffgl/Scopes.h"
#include "fx/Sizes.h"

namespace fx {

// Only hands the sources to programs_. The GL programs are built later by Setup, through
// programs_.Build.
DebrisSystem::DebrisSystem(const DebrisSources& sources) : programs_(sources) {}

namespace {

// Whether a blit of the scene (RGBA8, the host viewport's size) into the bound draw framebuffer writes the
// bytes the empty tiles' program writes: a framebuffer object (not the window's), not multisampled, drawing into
// its first colour attachment, which holds 8-bit unsigned normalised linear colour like the scene. The rest of
// what a blit skips and a draw would honour (blending, depth and stencil tests, colour masks, rasterizer
// discard) the host hands over off (ffgl/HostContract.h); the scissor test applies to both.
bool DrawFramebufferTakesSceneBytes()
{
    GLint framebuffer = 0, sampleBuffers = 0, drawBuffer = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &framebuffer);
    if (framebuffer == 0) return false;
    glGetIntegerv(GL_SAMPLE_BUFFERS, &sampleBuffers);
    glGetIntegerv(GL_DRAW_BUFFER0, &drawBuffer);
    // A multisampled target, or one drawing into anything but colour attachment 0, would not take
    // the scene's bytes one to one.
    if (sampleBuffers != 0 || drawBuffer != GL_COLOR_ATTACHMENT0) return false;
    auto attachment = [](GLenum name) {
        GLint value = 0;
        glGetFramebufferAttachmentParameteriv(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, name, &value);
        return value;
    };
    // This is checked first because, with nothing attached, the format queries below have no
    // object to describe.
    if (attachment(GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE) == GL_NONE) return false;
    // Only 8 bits in each of the four channels, unsigned normalised with linear (not sRGB)
    // encoding, matches the RGBA8 scene byte for byte.
    return attachment(GL_FRAMEBUFFER_ATTACHMENT_COMPONENT_TYPE) == GL_UNSIGNED_NORMALIZED &&
           attachment(GL_FRAMEBUFFER_ATTACHMENT_COLOR_ENCODING) == GL_LINEAR &&
           attachment(GL_FRAMEBUFFER_ATTACHMENT_RED_SIZE) == 8 &&
           attachment(GL_FRAMEBUFFER_ATTACHMENT_GREEN_SIZE) == 8 &&
           attachment(GL_FRAMEBUFFER_ATTACHMENT_BLUE_SIZE) == 8 &&
           attachment(GL_FRAMEBUFFER_ATTACHMENT_ALPHA_SIZE) == 8;
}

// Draws `instances` quads of debris_tile_quads.vert.glsl: a strip of four vertices each.
void DrawTileQuads(GLsizei instances)
{
    glDrawArraysInstanced(GL_TRIANGLE_STRIP, 0, 4, instances);
}

}  // namespace

float DebrisSystem::SeedForCounter(uint32_t counter)
{
    // Wraps the counter at 9973, scales it and adds 1, so the seed is never 0. Counter 1 gives
    // 1.61803; counter 10000 gives 27 * 0.61803 + 1 = 17.68681.
    return float(counter % 9973u) * 0.61803f + 1.0f;
}

float DebrisSystem::AspectFor(int w, int h)
{
    // A height below 1 takes the fixed 1.7778 instead of dividing by zero or a negative number.
    // 1920 x 1080 gives 1.7778 as well, to four places.
    return h < 1 ? 1.7778f : float(w) / float(h);
}

GLuint DebrisSystem::SceneFramebuffer() const
{
    return scene_.Empty() ? 0 : scene_.Target()->Framebuffer();
}

GLuint DebrisSystem::SceneTexture() const
{
    return scene_.Empty() ? 0 : scene_.Target()->Texture();
}

bool DebrisSystem::ProgramsReady() const
{
    return programs_.Ready();
}

void DebrisSystem::SetFullLoops(bool on)
{
    if (on == fullLoops_) return;
    fullLoops_ = on;
    programs_.Release();  // the next Setup builds the other render program
    // The tile lists are dropped too; without full loops they are remade at the next Render.
    // compileFailed_ is left as it is, so an earlier build failure still blocks Setup.
    tiles_.Release();
}

bool DebrisSystem::StatePresent() const
{
    // All eight state targets and both atlases must exist. pieces_ is not checked, because
    // CreateState makes it with the rest and releases every target when any one fails.
    for (const auto& copy : state_)
        for (const RenderTarget& t : copy)
            if (!t.Present()) return false;
    return atlas_[0].Present() && atlas_[1].Present();
}

bool DebrisSystem::Active() const
{
    // debrisW_ is above 0 only after a Setup that got past state creation, and Release sets it
    // back to 0.
    return ProgramsReady() && StatePresent() && !scene_.Empty() && debrisW_ > 0;
}

// ---------------------------------------------------------------- set-up and clean-up

bool DebrisSystem::CreateState()
{
    ReleaseState();  // a half-made set from an earlier failure starts again
    // Each copy gets four kPieces x 1 RGBA32F state targets (one texel per piece) and an RGBA8
    // atlas. Any failure releases everything made so far, so the state is all or nothing.
    for (int copy = 0; copy < 2; ++copy) {
        for (RenderTarget& t : state_[copy])
            if (!t.Create(kPieces, 1, GL_RGBA32F)) {
                ReleaseState();
                return false;
            }
        if (!atlas_[copy].Create(kAtlasW, kAtlasH, GL_RGBA8)) {
            ReleaseState();
            return false;
        }
    }
    // The pieces target is not cleared, because DrawPieces covers it with a full quad before
    // anything reads it.
    if (!pieces_.Create(kPieces, 2, GL_RGBA32F)) {
        ReleaseState();
        return false;
    }
    // Cleared once, here: every piece starts dead, every tile transparent.
    ffglex::ScopedViewport keepViewport;
    for (int copy = 0; copy < 2; ++copy) {
        for (const RenderTarget& t : state_[copy]) ClearTarget(t);
        ClearTarget(atlas_[copy]);
    }
    return true;
}

void DebrisSystem::ReleaseState()
{
    for (auto& copy : state_)
        for (RenderTarget& t : copy) t.Release();
    atlas_[0].Release();
    atlas_[1].Release();
    pieces_.Release();
}

bool DebrisSystem::Setup(int sceneW, int sceneH)
{
    if (sceneW <= 0 || sceneH <= 0) return false;
    if (!ProgramsReady()) {
        // After a failed build there is no retry until Release clears compileFailed_.
        if (compileFailed_) return false;
        if (!programs_.Build(fullLoops_)) {
            programs_.Release();
            compileFailed_ = true;  // sticky until the GL clean-up: frames run without debris
            return false;
        }
        // The maximum texture size is read only when the programs are built; DrawTiles passes it
        // to DebrisTileSize.
        GLint maxTexture = 0;
        glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTexture);
        maxTexture_ = maxTexture;
    }
    // The scene target is acquired at the requested size on every call. If that fails, the stored
    // sizes stay as they were.
    if (!AcquireSharedTarget(scene_, sceneW, sceneH)) return false;
    if (sceneW == debrisW_ && sceneH == debrisH_ && StatePresent()) return true;
    // A new size with the state already present only updates the stored sizes, and the simulation
    // carries on. State is created only when some of it is missing.
    if (!StatePresent() && !CreateState()) return false;
    debrisW_ = sceneW;
    debrisH_ = sceneH;
    return true;
}

void DebrisSystem::Release()
{
    // The pair index, ptime_ and frameCounter_ are left alone. Clearing compileFailed_ lets the
    // next Setup try the build again.
    programs_.Release();
    ReleaseState();
    tiles_.Release();
    ReleaseSharedTarget(scene_);
    debrisW_ = 0;
    debrisH_ = 0;
    compileFailed_ = false;
}

// ---------------------------------------------------------------- per frame

void DebrisSystem::Simulate(const ffglex::FFGLScreenQuad& quad, const DebrisFrameInputs& in)
{
    // When not active the step is skipped, and neither the clock nor the counter advances.
    if (!Active()) return;
    const float aspect = AspectFor(debrisW_, debrisH_);
    const float inertia = in.params.inertia;
    // The clock wraps at 4096 s: 4095.99 + 1/60 gives about 0.0067.
    ptime_ = std::fmod(ptime_ + in.dt, 4096.0f);
    // The counter is incremented before the seed, so the first simulated frame uses counter 1.
    ++frameCounter_;
    const float seed = SeedForCounter(frameCounter_);
    // A negative row from SelectDebrisRow falls back to material row 0.
    const int row = SelectDebrisRow(in.params.material, in.autoMaterial);
    const DebrisStateUniforms m =
        MakeDebrisMaterialUniforms(row < 0 ? 0 : row, in.params.collide, in.params.ground).state;
    // Without a motion field, unit 6 gets the mask field and useMotion is 0, so that unit is never
    // left on texture 0.
    const bool motion = in.motionField != 0;

    // Reads come from copy cur and writes go to copy next (the XOR swaps 0 and 1), so no pass
    // samples the texture it renders into.
    const int cur = pairIndex_;
    const int next = pairIndex_ ^ 1;
    const GLuint sceneTex = SceneTexture();

    // There is one pass per state texture. Each pass reads all four textures of copy cur, so the
    // stage order does not change any pass's inputs; the stage uniform selects the output.
    for (int stage = 0; stage < 4; ++stage) {
        ffglex::ScopedFramebuffer target(state_[next][stage].Framebuffer());
        glViewport(0, 0, kPieces, 1);
        ffglex::ScopedShaderBinding program(programs_.State().shader.GetGLID());
        ffglex::ScopedUnitTexture fx(0, sceneTex);
        ffglex::ScopedUnitTexture s0(1, state_[cur][0].Texture());
        ffglex::ScopedUnitTexture s1(2, state_[cur][1].Texture());
        ffglex::ScopedUnitTexture s2(3, state_[cur][2].Texture());
        ffglex::ScopedUnitTexture phys(4, in.physField);
        ffglex::ScopedUnitTexture field(5, in.maskField);
        ffglex::ScopedUnitTexture motionTex(6, motion ? in.motionField : in.maskField);
        ffglex::ScopedUnitTexture s3(7, state_[cur][3].Texture());
        const DebrisPrograms::StateLocations& L = programs_.State().at;
        glUniform1i(L.fxTex, 0);
        glUniform1i(L.s0Tex, 1);
        glUniform1i(L.s1Tex, 2);
        glUniform1i(L.s2Tex, 3);
        glUniform1i(L.physTex, 4);
        glUniform1i(L.fieldTex, 5);
        glUniform1i(L.motionTex, 6);
        glUniform1i(L.s3Tex, 7);
        glUniform1f(L.useMotion, motion ? 1.0f : 0.0f);
        glUniform1f(L.dt, in.dt);
        glUniform1f(L.amount, in.params.debris);
        glUniform1f(L.inertia, inertia);
        glUniform1f(L.seed, seed);
        glUniform1f(L.stage, float(stage));
        glUniform1f(L.aspect, aspect);
        DebrisPrograms::SetMaterial(L, m);
        quad.Draw();
    }

    {
        // The tiles of pieces born this frame take the picture under them; the others keep theirs.
        ffglex::ScopedFramebuffer target(atlas_[next].Framebuffer());
        glViewport(0, 0, kAtlasW, kAtlasH);
        ffglex::ScopedShaderBinding program(programs_.Atlas().shader.GetGLID());
        const DebrisPrograms::AtlasLocations& L = programs_.Atlas().at;
        ffglex::ScopedUnitTexture fx(0, sceneTex);
        // The atlas pass runs after the state loop because it samples s0 and s2 of copy next,
        // written this frame, beside the previous atlas of copy cur.
        ffglex::ScopedUnitTexture prev(1, atlas_[cur].Texture());
        ffglex::ScopedUnitTexture s0(2, state_[next][0].Texture());
        ffglex::ScopedUnitTexture s2(3, state_[next][2].Texture());
        glUniform1i(L.fxTex, 0);
        glUniform1i(L.prevAtlas, 1);
        glUniform1i(L.s0Tex, 2);
        glUniform1i(L.s2Tex, 3);
        glUniform1f(L.aspect, aspect);
        quad.Draw();
    }

    // The copies are flipped only after both passes, so DrawPieces, Render and StateTarget(k,
    // true) see this frame's state as current.
    pairIndex_ = next;
    // Every pass above set its own viewport, so the host's viewport is put back for whatever the
    // caller draws next.
    glViewport(in.hostViewport[0], in.hostViewport[1], in.hostViewport[2], in.hostViewport[3]);
}

void DebrisSystem::DrawPieces(const ffglex::FFGLScreenQuad& quad, const DebrisFrameInputs& in,
                              const DebrisRenderUniforms& m)
{
    const int cur = pairIndex_;
    ffglex::ScopedFramebuffer target(pieces_.Framebuffer());
    // The pieces target has two rows per piece. The tiles pass reads it on unit 0 and the render
    // programs on unit 7.
    glViewport(0, 0, kPieces, 2);
    ffglex::ScopedShaderBinding program(programs_.Pieces().shader.GetGLID());
    ffglex::ScopedUnitTexture s0(0, state_[cur][0].Texture());
    ffglex::ScopedUnitTexture s1(1, state_[cur][1].Texture());
    ffglex::ScopedUnitTexture s2(2, state_[cur][2].Texture());
    ffglex::ScopedUnitTexture s3(3, state_[cur][3].Texture());
    const DebrisPrograms::PiecesLocations& L = programs_.Pieces().at;
    glUniform1i(L.s0Tex, 0);
    glUniform1i(L.s1Tex, 1);
    glUniform1i(L.s2Tex, 2);
    glUniform1i(L.s3Tex, 3);
    glUniform1f(L.aspect, AspectFor(debrisW_, debrisH_));
    glUniform1f(L.lastDt, in.dt);
    DebrisPrograms::SetMaterial(L, m);
    quad.Draw();
}

bool DebrisSystem::DrawTiles(const ffglex::FFGLScreenQuad& quad, const DebrisFrameInputs& in, float tileScale[2])
{
    // The scale is zeroed first so that every false return leaves the caller an all-zero scale.
    tileScale[0] = tileScale[1] = 0.0f;
    if (fullLoops_) return false;
    const int vw = in.hostViewport[2], vh = in.hostViewport[3];
    const Size2 size = DebrisTileSize(vw, vh, maxTexture_);
    // A width below 1 from DebrisTileSize means there are no lists this frame.
    if (size.w < 1) return false;
    // The target is made or resized lazily to the grid's size; a failure means an untiled frame.
    if (!tiles_.Ensure(size.w, size.h, GL_RGBA32F)) return false;
    // This is the viewport's size in tiles. With 16-pixel tiles, 1920 x 1080 gives 120 and 67.5,
    // with the part tile counted as a fraction.
    tileScale[0] = float(vw) / float(kDebrisTilePixels);
    tileScale[1] = float(vh) / float(kDebrisTilePixels);

    ffglex::ScopedFramebuffer target(tiles_.Framebuffer());
    glViewport(0, 0, size.w, size.h);
    ffglex::ScopedShaderBinding program(programs_.Tiles().shader.GetGLID());
    ffglex::ScopedUnitTexture pieces(0, pieces_.Texture());
    const DebrisPrograms::TilesLocations& L = programs_.Tiles().at;
    glUniform1i(L.piecesTex, 0);
    glUniform1f(L.aspect, AspectFor(debrisW_, debrisH_));
    glUniform2f(L.tileScale, tileScale[0], tileScale[1]);
    quad.Draw();
    return true;
}

void DebrisSystem::SetRenderFrame(const DebrisPrograms::RenderLocations& L, const DebrisFrameInputs& in,
                                  const float tileScale[2], bool tiled, int tileKinds) const
{
    // These unit numbers must match the units Render binds: 0 scene, 1 atlas, 2..5 s0..s3, 6 tile
    // lists and 7 pieces.
    glUniform1i(L.fxTex, 0);
    glUniform1i(L.atlasTex, 1);
    glUniform1i(L.s0Tex, 2);
    glUniform1i(L.s1Tex, 3);
    glUniform1i(L.s2Tex, 4);
    glUniform1i(L.s3Tex, 5);
    glUniform1i(L.tileLists, 6);
    glUniform1f(L.aspect, AspectFor(debrisW_, debrisH_));
    glUniform1f(L.ptime, ptime_);
    glUniform1f(L.lastDt, in.dt);
    glUniform2f(L.tileScale, tileScale[0], tileScale[1]);
    // Sets the viewport origin in pixels and the reciprocal of its size. max(1, ...) keeps a
    // zero-sized viewport from dividing by zero.
    glUniform4f(L.viewportPx, float(in.hostViewport[0]), float(in.hostViewport[1]),
                1.0f / float(std::max(1, int(in.hostViewport[2]))), 1.0f / float(std::max(1, int(in.hostViewport[3]))));
    // The grid height is half the tile lists' height, the same count Render uses for tileCount.
    // Untiled programs get a 0 x 0 grid.
    glUniform2i(L.tileGrid, tiled ? tiles_.Width() : 0, tiled ? tiles_.Height() / 2 : 0);
    // One tile's size in clip units is 2 * tile pixels / viewport size. With 16-pixel tiles on a
    // 1920-wide viewport, that is 32 / 1920 = 0.01667.
    glUniform2f(L.tileClip, 2.0f * float(kDebrisTilePixels) / float(std::max(1, int(in.hostViewport[2]))),
                2.0f * float(kDebrisTilePixels) / float(std::max(1, int(in.hostViewport[3]))));
    glUniform1i(L.tileKinds, tileKinds);
    glUniform1i(L.piecesTex, 7);
}

void DebrisSystem::Render(const ffglex::FFGLScreenQuad& quad, const DebrisFrameInputs& in)
{
    // Reset first, so an inactive or untiled frame reports no blit.
    sceneBlitted_ = false;
    if (!Active()) return;
    const int row = SelectDebrisRow(in.params.material, in.autoMaterial);
    const DebrisRenderUniforms m =
        MakeDebrisMaterialUniforms(row < 0 ? 0 : row, in.params.collide, in.params.ground).render;
    const int cur = pairIndex_;

    // The pieces pass comes first because the tiles pass samples pieces_.
    DrawPieces(quad, in, m);
    float tileScale[2];
    // Tiling also needs the empty tiles' program. Without it, the frame falls back to one
    // full-program instance with a zero scale.
    const bool tiled = DrawTiles(quad, in, tileScale) && programs_.EmptyTiles().shader.IsReady();
    if (!tiled) tileScale[0] = tileScale[1] = 0.0f;
    // There is one instance per grid cell: a 120 x 68 grid gives 8160 quads. Untiled, a single
    // quad is drawn.
    const GLsizei tileCount = tiled ? GLsizei(tiles_.Width()) * GLsizei(tiles_.Height() / 2) : 1;
    glViewport(in.hostViewport[0], in.hostViewport[1], in.hostViewport[2], in.hostViewport[3]);
    ffglex::ScopedVAOBinding vao(programs_.TileQuadsVao());
    ffglex::ScopedUnitTexture tiles(6, tiled ? tiles_.Texture() : 0);
    ffglex::ScopedUnitTexture fx(0, SceneTexture());
    ffglex::ScopedUnitTexture atlas(1, atlas_[cur].Texture());
    ffglex::ScopedUnitTexture s0(2, state_[cur][0].Texture());
    ffglex::ScopedUnitTexture s1(3, state_[cur][1].Texture());
    ffglex::ScopedUnitTexture s2(4, state_[cur][2].Texture());
    ffglex::ScopedUnitTexture s3(5, state_[cur][3].Texture());
    ffglex::ScopedUnitTexture pieces(7, pieces_.Texture());
    if (tiled) {
        // First the effect output alone over the whole viewport, as the full program draws it where no piece and
        // no shadow reaches; then each kind of tile that lists something with the program that has what it needs.
        // One quad costs less than a quad per empty tile.
        // Where the scene has the viewport's size and the host's framebuffer its format, that is a blit of the same
        // bytes, which a software rasteriser does as a memory copy instead of running a program at every pixel.
        const int x = in.hostViewport[0], y = in.hostViewport[1], w = in.hostViewport[2], h = in.hostViewport[3];
        // The blit does not scale, so it needs the scene's size to equal the viewport's, and a
        // framebuffer that takes the scene's bytes.
        sceneBlitted_ = w == debrisW_ && h == debrisH_ && DrawFramebufferTakesSceneBytes();
        if (sceneBlitted_) {
            ffglex::ScopedReadFramebuffer scene(SceneFramebuffer());
            // Both rectangles are w x h, so GL_NEAREST copies texel for texel into the viewport at
            // x, y.
            glBlitFramebuffer(0, 0, w, h, x, y, x + w, y + h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        } else {
            ffglex::ScopedShaderBinding program(programs_.EmptyTiles().shader.GetGLID());
            // Drawn as one instance with no grid and tile kind 0, before the tile kinds, so they
            // land over it.
            SetRenderFrame(programs_.EmptyTiles().at, in, tileScale, false, 0);
            DrawTileQuads(1);
        }
        ffglex::ScopedShaderBinding program(programs_.FloorOnly().shader.GetGLID());
        SetRenderFrame(programs_.FloorOnly().at, in, tileScale, true, kTileFloorOnly);  // reads no material
        DrawTileQuads(tileCount);
    }
    const DebrisPrograms::RenderProgram* noFloor = nullptr;
    // RenderFor may also hand back a program without the floor through noFloor; otherwise noFloor
    // stays null.
    const DebrisPrograms::RenderProgram& full = programs_.RenderFor(row, m, &noFloor);
    // With that program, the pieces-only tiles skip the floor work; without it, the full program
    // takes those tiles too.
    if (tiled && noFloor != nullptr) {
        ffglex::ScopedShaderBinding program(noFloor->shader.GetGLID());
        SetRenderFrame(noFloor->at, in, tileScale, true, kTilePiecesOnly);
        DebrisPrograms::SetMaterial(noFloor->at, m);
        DrawTileQuads(tileCount);
    }
    ffglex::ScopedShaderBinding program(full.shader.GetGLID());
    // The mask limits the full program to pieces-and-floor tiles when noFloor drew the pieces-only
    // ones; otherwise it covers both kinds.
    SetRenderFrame(full.at, in, tileScale, tiled,
                   tiled && noFloor != nullptr ? kTilePiecesAndFloor : kTilePiecesOnly | kTilePiecesAndFloor);
    DebrisPrograms::SetMaterial(full.at, m);
    DrawTileQuads(tileCount);
}

}  // namespace fx
