// The debris render pass with its tile lists against the render program built with the full loop
// (FX_FULL_LOOPS, every pixel visiting all 96 pieces): the same output, bit for bit, on a float host
// framebuffer, for every material and for pieces all alive, on the floor, at the frame edges, flying at the
// camera and fading out. The tile lists must also really cull (a tile lists fewer than all live pieces), and
// hold every piece and floor shadow that reaches a tile's exact rectangle.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "debris_test_support.h"
#include "tests/frame_compare.h"

namespace debris_test {
namespace {

// A small generator, the same sequence on every platform.
class Sequence {
public:
    explicit Sequence(uint32_t seed) : state_(seed) {}
    float Next()  // 0..1
    {
        state_ = state_ * 1664525u + 1013904223u;
        return float(state_ >> 8) / float(1u << 24);
    }
    float In(float lo, float hi) { return lo + (hi - lo) * Next(); }

private:
    uint32_t state_;
};

// FewOnTheFloor: as OnTheFloor with one piece in sixteen alive, so that shadows reach tiles no piece reaches.
enum class Layout { Scattered, OnTheFloor, FewOnTheFloor, AtTheEdges };

// 96 pieces: live ones of the layout's kind (all of them when `allAlive`, else every fifth is dead), with
// speeds, spins, tilts, depths in front of and behind the subject plane and ages up to the end of life.
std::vector<Piece> Pieces(Layout layout, bool allAlive, float vyBias, uint32_t seed)
{
    Sequence r(seed);
    std::vector<Piece> pieces(kPieces);
    for (int i = 0; i < kPieces; ++i) {
        Piece& p = pieces[size_t(i)];
        p.size = r.In(0.004f, 0.06f);
        switch (layout) {
            case Layout::Scattered:
                p.px = r.In(-0.1f, 1.1f);
                p.py = r.In(-0.05f, 1.1f);
                break;
            case Layout::OnTheFloor:
            case Layout::FewOnTheFloor:
                p.px = r.In(0.f, 1.f);
                p.py = 0.03f + p.size * 0.5f + r.In(0.f, 0.15f);
                break;
            case Layout::AtTheEdges: {
                const float edge[] = {0.f, 1.f, 0.002f, 0.998f};
                const bool vertical = r.Next() < 0.5f;
                const float along = r.In(0.f, 1.f), at = edge[i % 4];
                p.px = vertical ? at : along;
                p.py = vertical ? along : at;
                break;
            }
        }
        p.vx = r.In(-1.5f, 1.5f);
        p.vy = r.In(-1.5f, 1.5f) + vyBias;
        p.life = (allAlive || i % 5 != 0) ? r.In(0.02f, 1.f) : 0.f;
        if (layout == Layout::FewOnTheFloor && i % 16 != 0) p.life = 0.f;
        p.grav = r.In(-1.f, 5.f);
        p.ang = r.In(-3.f, 3.f);
        p.spin = r.In(-8.f, 8.f);
        p.phase = r.In(0.f, 97.f);
        p.lifeS = r.In(0.6f, 1.4f);
        p.z = r.In(-1.1f, 2.5f);
        p.vz = r.In(-1.f, 1.f);
        p.tilt = r.In(-3.f, 3.f);
        p.tspd = r.In(-5.f, 5.f);
    }
    return pieces;
}

// The tile lists against the pieces, independent of the tiles shader: every live piece whose reach (as the
// pieces pass wrote it) meets a tile's exact rectangle is in its drawing mask, and every live piece whose floor
// shadow can be above zero somewhere in a tile (exp of less than -87 is below the smallest normal float) is in
// its floor mask. Exact rectangles instead of pixel centres, so that a piece reaching a tile's corner by a hair
// counts at any viewport size.
struct TileFaults {
    int missingPieces = 0, missingShadows = 0;
    std::string first;
};

TileFaults CheckTilesAgainstPieces(const Pixels& masks, const Pixels& piecesPass, const GLint viewport[4],
                                   double aspect)
{
    TileFaults faults;
    const double scaleX = viewport[2] / 16.0, scaleY = viewport[3] / 16.0;
    const int down = masks.height / 2;
    for (int ty = 0; ty < down; ++ty)
        for (int tx = 0; tx < masks.width; ++tx) {
            const double lox = tx / scaleX * aspect, hix = (tx + 1) / scaleX * aspect;
            const double loy = ty / scaleY, hiy = (ty + 1) / scaleY;
            const Rgba& drawn = masks.At(tx, ty);
            const Rgba& shadows = masks.At(tx, ty + down);
            for (int i = 0; i < kPieces; ++i) {
                const auto listed = [&](const Rgba& m) {
                    return (uint32_t((&m.r)[i / 24]) >> uint32_t(i % 24) & 1u) != 0u;
                };
                const Rgba reach = piecesPass.At(i, 1);
                const double ox = reach.r - std::clamp(double(reach.r), lox, hix);
                const double oy = reach.g - std::clamp(double(reach.g), loy, hiy);
                const bool meets = reach.a > 0.f && ox * ox + oy * oy <= double(reach.b) * double(reach.b);
                char line[120];
                if (meets && !listed(drawn) && ++faults.missingPieces <= 3) {
                    std::snprintf(line, sizeof(line), "tile (%d, %d): piece %d not listed\n", tx, ty, i);
                    faults.first += line;
                }
                const Rgba shadow = piecesPass.At(i, 0);
                if (loy >= 0.08 || shadow.a <= 0.5f) continue;
                const double sx = shadow.r - std::clamp(double(shadow.r), lox, hix);
                const double sy = (std::clamp(0.03, loy, std::min(hiy, 0.08)) - 0.03) * 5.0;
                if ((sx * sx + sy * sy) / double(shadow.g) < 87.0 && !listed(shadows) && ++faults.missingShadows <= 3) {
                    std::snprintf(line, sizeof(line), "tile (%d, %d): shadow of piece %d not listed\n", tx, ty, i);
                    faults.first += line;
                }
            }
        }
    return faults;
}

// An opaque atlas with a different colour in every texel of a tile.
Pixels GradientAtlas()
{
    return Pixels(fx::DebrisSystem::kAtlasW, fx::DebrisSystem::kAtlasH,
                  [](int x, int y) {
                      return Rgba{float(x % 32) / 31.f, float(y % 32) / 31.f, 0.7f, 1.f};
                  })
        .Quantized8();
}

class DebrisTiles : public DebrisGlTest {
protected:
    void SetUp() override
    {
        DebrisGlTest::SetUp();
        full_.SetFullLoops(true);
    }
    void TearDown() override
    {
        full_.Release();
        host_.Release();
        DebrisGlTest::TearDown();
    }

    // Draws the pieces over the scene with `d` into the host viewport (x, y, w, h) of a float host target.
    Pixels Draw(fx::DebrisSystem& d, const std::vector<Piece>& pieces, const Pixels& scene, const Pixels& atlas,
                const GLint viewport[4])
    {
        EXPECT_TRUE(d.Setup(kSceneW, kSceneH));
        Upload(d.SceneTexture(), scene);
        Upload(d.AtlasTarget(true).Texture(), atlas);
        WritePieces(d, pieces);
        for (int i = 0; i < 4; ++i) inputs_.hostViewport[i] = viewport[i];
        glBindFramebuffer(GL_FRAMEBUFFER, host_.Framebuffer());
        glViewport(0, 0, host_.Width(), host_.Height());
        glClearColor(0.3f, 0.3f, 0.3f, 0.3f);
        glClear(GL_COLOR_BUFFER_BIT);
        glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
        d.Render(Quad(), inputs_);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        return ReadTexture(host_.Texture(), host_.Width(), host_.Height());
    }

    fx::DebrisSystem full_;
    vexa::host::HostTarget host_;  // the host framebuffer, float so that nothing is clamped
};

struct TileCase {
    const char* name;
    int row;  // material row: 0 Fragment .. 9 Digital
    Layout layout;
    bool allAlive;
    float vyBias = 0.f;
    int viewport[4] = {6, 4, 128, 72};
};

std::vector<TileCase> TileCases()
{
    std::vector<TileCase> cases;
    const char* const names[] = {"Fragment (chunk)",  "Solid (polygon)",  "Leaf Paper (leaf)", "Water (droplet)",
                                 "Viscous (droplet)", "Gas Fire (cloud)", "Light (star)",      "Sparks (streak)",
                                 "Sand Dust (grain)", "Digital (block)"};
    for (int row = 0; row < 10; ++row) cases.push_back({names[row], row, Layout::Scattered, true});
    cases.push_back({"Gas Fire rising, some dead", 5, Layout::Scattered, false, 1.2f});
    cases.push_back({"Solid on the floor", 1, Layout::OnTheFloor, true});
    cases.push_back({"Sand Dust on the floor, some dead", 8, Layout::OnTheFloor, false});
    cases.push_back({"Solid, a few pieces on the floor", 1, Layout::FewOnTheFloor, true});
    cases.push_back({"Sparks at the frame edges", 7, Layout::AtTheEdges, true});
    TileCase odd{"Solid at the edges, a viewport of partial tiles", 1, Layout::AtTheEdges, true};
    const int oddViewport[4] = {3, 5, 100, 61};
    std::memcpy(odd.viewport, oddViewport, sizeof(oddViewport));
    cases.push_back(odd);
    return cases;
}

TEST_F(DebrisTiles, OutputEqualsTheFullLoopBitForBit)
{
    ASSERT_TRUE(host_.Create(140, 80, nullptr, GL_RGBA32F));
    // A scene with opaque, half-covered and empty parts, and an atlas with a different colour in every tile.
    const Pixels scene = Pixels(kSceneW, kSceneH, [](int x, int y) {
                             const float a = x < 20 ? 1.f : (x < 44 ? 0.5f : 0.f);
                             return Rgba{a * float(x) / kSceneW, a * float(y) / kSceneH, a * 0.4f, a};
                         }).Quantized8();
    const Pixels atlas = Pixels(fx::DebrisSystem::kAtlasW, fx::DebrisSystem::kAtlasH, [](int x, int y) {
                             const float a = ((x / 7 + y / 5) % 3 == 0) ? 0.f : 1.f;
                             return Rgba{a * float(x % 32) / 31.f, a * float(y % 32) / 31.f, a * 0.7f, a};
                         }).Quantized8();
    uint32_t seed = 1;
    // Tiles of each kind over all cases (pieces alone, both, floor shadows alone): each is drawn by a program of
    // its own, so each must have been compared.
    int kinds[3] = {0, 0, 0};
    for (const TileCase& c : TileCases()) {
        SCOPED_TRACE(c.name);
        UseMaterial(c.row, 1.f);
        const std::vector<Piece> pieces = Pieces(c.layout, c.allAlive, c.vyBias, seed++);
        const Pixels fast = Draw(debris_, pieces, scene, atlas, c.viewport);
        const Pixels full = Draw(full_, pieces, scene, atlas, c.viewport);
        EXPECT_TRUE(vexa::test::SameFrame(fast, full)) << "the tiles against the full loop";

        // The lists cull: some tile lists fewer pieces than are alive, and some lists one at least.
        const fx::RenderTarget& tiles = debris_.TileLists();
        ASSERT_TRUE(tiles.Present());
        const Pixels masks = ReadTexture(tiles.Texture(), tiles.Width(), tiles.Height());
        int alive = 0;
        for (const Piece& p : pieces) alive += p.life > 0.f ? 1 : 0;
        int fewest = kPieces, most = 0;
        for (int ty = 0; ty < masks.height / 2; ++ty)  // the drawing masks; the floor masks sit below
            for (int tx = 0; tx < masks.width; ++tx) {
                const Rgba& m = masks.At(tx, ty);
                int n = 0;
                for (float word : {m.r, m.g, m.b, m.a})
                    for (uint32_t bits = uint32_t(word); bits != 0u; bits &= bits - 1u) ++n;
                fewest = std::min(fewest, n);
                most = std::max(most, n);
                const Rgba& f = masks.At(tx, ty + masks.height / 2);
                const bool shadows = f.r != 0.f || f.g != 0.f || f.b != 0.f || f.a != 0.f;
                if (n > 0 || shadows) ++kinds[n > 0 ? (shadows ? 1 : 0) : 2];
            }
        EXPECT_LT(fewest, alive);
        EXPECT_GT(most, 0);
        const fx::RenderTarget& piecesPass = debris_.PiecesTarget();
        const TileFaults faults =
            CheckTilesAgainstPieces(masks, ReadTexture(piecesPass.Texture(), piecesPass.Width(), piecesPass.Height()),
                                    c.viewport, fx::DebrisSystem::AspectFor(kSceneW, kSceneH));
        EXPECT_EQ(faults.missingPieces, 0) << faults.first;
        EXPECT_EQ(faults.missingShadows, 0) << faults.first;
        EXPECT_FALSE(full_.TileLists().Present());
    }
    EXPECT_GT(kinds[0], 0) << "no tile with pieces alone";
    EXPECT_GT(kinds[1], 0) << "no tile with pieces and floor shadows";
    EXPECT_GT(kinds[2], 0) << "no tile with floor shadows alone";
}

// The reach the tile lists test is the distance within which a piece can draw anything, tighter than the render
// pass's own test for the shapes with a hard outline. One live piece at a time, drawn by the full loop (which
// lists nothing, so it cannot hide a piece that reaches too far): every pixel that differs from the frame without
// it lies within the reach the pieces pass wrote. For every material, over the life (the blob that grows beyond
// the outline at the end), fast and still, seen edge-on and face-on, in front of and behind the subject plane,
// on a long step (the travel squeeze).
TEST_F(DebrisTiles, NothingIsDrawnBeyondAPiecesListedReach)
{
    ASSERT_TRUE(host_.Create(140, 80, nullptr, GL_RGBA32F));
    const GLint viewport[4] = {6, 4, 128, 72};
    const Pixels scene = Pixels(kSceneW, kSceneH, [](int x, int) {
                             const float a = x < 32 ? 0.5f : 0.f;  // a half-covered half and an empty one
                             return Rgba{a * 0.6f, a * 0.3f, a * 0.2f, a};
                         }).Quantized8();
    const Pixels atlas = GradientAtlas();
    struct Variant {
        float life, vx, vy, z, tilt, dt;
    };
    const Variant variants[] = {
        {1.0f, 0.f, 0.f, 0.f, 0.f, 1.f / 60.f},       // face-on, still
        {0.6f, 1.5f, -1.f, -0.8f, 1.4f, 1.f / 15.f},  // edge-on, fast, in front, a long step
        {0.45f, -1.f, 0.5f, 0.5f, 0.3f, 1.f / 30.f},  // the blob beginning
        {0.3f, 0.f, 0.f, 0.f, 0.f, 1.f / 60.f},       // the blob at its widest
        {0.12f, 0.8f, 0.8f, -0.3f, 2.6f, 1.f / 15.f}, {0.03f, 0.f, 0.f, 0.f, 0.f, 1.f / 60.f},
    };
    const double aspect = fx::DebrisSystem::AspectFor(kSceneW, kSceneH);
    std::vector<Piece> none(kPieces);
    for (int row = 0; row < 10; ++row) {
        UseMaterial(row, 1.f);
        const Pixels without = Draw(full_, none, scene, atlas, viewport);
        for (const Variant& v : variants) {
            SCOPED_TRACE(testing::Message() << "material row " << row << ", life " << v.life);
            inputs_.dt = v.dt;
            std::vector<Piece> pieces(kPieces);
            Piece& p = pieces[size_t(17 + row)];  // any piece but the first: its index picks its atlas tile
            p = Piece{0.45f, 0.55f, v.vx, v.vy, v.life, 0.f, 0.7f, 2.f, 0.1f, 11.3f + float(row),
                      0.f,   1.f,   v.z,  0.f,  v.tilt, 1.f};
            const Pixels with = Draw(full_, pieces, scene, atlas, viewport);
            const Rgba reach = ReadTexture(full_.PiecesTarget().Texture(), kPieces, 2).At(17 + row, 1);
            int drawn = 0, beyond = 0;
            double farthest = 0.0;
            for (int y = viewport[1]; y < viewport[1] + viewport[3]; ++y)
                for (int x = viewport[0]; x < viewport[0] + viewport[2]; ++x) {
                    if (with.At(x, y) == without.At(x, y)) continue;
                    ++drawn;
                    const double px = (x - viewport[0] + 0.5) / viewport[2] * aspect - reach.r;
                    const double py = (y - viewport[1] + 0.5) / viewport[3] - reach.g;
                    const double d = std::sqrt(px * px + py * py);
                    farthest = std::max(farthest, d);
                    if (d > reach.b) ++beyond;
                }
            EXPECT_GT(drawn, 0) << "the piece is drawn";
            EXPECT_EQ(beyond, 0) << "drawn up to " << farthest << " from its centre, listed reach " << reach.b;
        }
    }
}

// Where the scene has the viewport's size, the effect output under the tiles is a blit into an 8-bit host
// framebuffer and the program's draw into any other: either way the frame is the full loop's, byte for byte, at
// the viewport's place.
TEST_F(DebrisTiles, SceneBlitDrawsTheProgramsBytes)
{
    const Pixels scene = Pixels(kSceneW, kSceneH, [](int x, int y) {
                             const float a = (x + y) % 7 == 0 ? 0.f : ((x / 5 + y) % 3 ? 1.f : 0.45f);
                             return Rgba{a * float(x) / kSceneW, a * float(y) / kSceneH, a * float(x * y % 9) / 9.f, a};
                         }).Quantized8();
    const Pixels atlas = GradientAtlas();
    struct Row {
        GLenum format;
        int width;  // of the viewport
        bool blit;
    };
    const Row rows[] = {
        {GL_RGBA8, kSceneW, true},       // the scene's size and format
        {GL_RGBA32F, kSceneW, false},    // a float framebuffer
        {GL_RGBA16F, kSceneW, false},    // a half-float one
        {GL_RGBA8, kSceneW - 2, false},  // a viewport narrower than the scene: the program scales
    };
    UseMaterial(1, 1.f);
    const std::vector<Piece> pieces = Pieces(Layout::Scattered, true, 0.f, 11);
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << "format 0x" << std::hex << r.format << std::dec << ", viewport width "
                                        << r.width);
        host_.Release();
        ASSERT_TRUE(host_.Create(kSceneW + 10, kSceneH + 9, nullptr, r.format));
        const GLint viewport[4] = {6, 4, r.width, kSceneH};
        const Pixels fast = Draw(debris_, pieces, scene, atlas, viewport);
        EXPECT_EQ(debris_.SceneBlitted(), r.blit);
        const Pixels full = Draw(full_, pieces, scene, atlas, viewport);
        EXPECT_FALSE(full_.SceneBlitted());
        EXPECT_TRUE(vexa::test::SameFrame(fast, full));
    }
}

// Where no piece is alive every tile lists nothing: each pixel of the host viewport shows the scene texel under
// it, at the viewport's place in the framebuffer (here the scene has the viewport's size, so every pixel
// centre is a texel centre), and nothing outside the viewport changes.
TEST_F(DebrisTiles, EmptyTilesShowTheSceneInPlace)
{
    ASSERT_TRUE(host_.Create(80, 48, nullptr, GL_RGBA32F));
    const Pixels scene = Pixels(kSceneW, kSceneH, [](int x, int y) {
                             const float a = (x + 2 * y) % 5 == 0 ? 0.f : ((x / 3 + y) % 2 ? 1.f : 0.6f);
                             return Rgba{a * float(x) / kSceneW, a * float(y) / kSceneH, a * float(x * y % 7) / 7.f, a};
                         }).Quantized8();
    const Pixels atlas(fx::DebrisSystem::kAtlasW, fx::DebrisSystem::kAtlasH, [](int, int) { return Rgba{1, 0, 0, 1}; });
    std::vector<Piece> pieces = Pieces(Layout::Scattered, true, 0.f, 7);
    for (Piece& p : pieces) p.life = 0.f;
    const GLint viewport[4] = {6, 4, kSceneW, kSceneH};
    UseMaterial(1, 1.f);
    const Pixels got = Draw(debris_, pieces, scene, atlas, viewport);
    const Pixels want(host_.Width(), host_.Height(), [&](int x, int y) {
        const bool inside =
            x >= viewport[0] && x < viewport[0] + viewport[2] && y >= viewport[1] && y < viewport[1] + viewport[3];
        return inside ? scene.At(x - viewport[0], y - viewport[1]) : Rgba{0.3f, 0.3f, 0.3f, 0.3f};
    });
    vexa::test::FrameCompare close;
    close.tolerance = 2.5e-7f;  // a millionth over the four channels
    close.listed = 3;
    const vexa::test::FrameDiff d = vexa::test::DiffFrames(got, want, close);
    EXPECT_TRUE(d.Same()) << d.Describe();
}

}  // namespace
}  // namespace debris_test
