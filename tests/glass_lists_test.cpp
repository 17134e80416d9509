// Glass with its candidate lists against Glass built with the full loops (FX_FULL_LOOPS, every pixel searching
// its whole window): the same frames, bit for bit, on a float host framebuffer, over a table of cases chosen to
// break the lists (shards outside the table, shards flying past the window's column clamp, a displaced P,
// extreme viewports, overflowing bins), with the shipped list layout. Also: every list holds each shard whose
// cell region, moved as the shard is, meets its bin (exact geometry, so that a list a hair short fails at any
// frame size), the reach each shard's list entry carries bounds the region where the cell search answers that
// shard, the lists are really used, and a smaller capacity makes bins overflow.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "effects/glass/Glass.h"
#include "ffgl/PluginInfo.h"
#include "fx/Pipeline.h"
#include "host/lib/HeadlessGl.h"
#include "host/lib/HostGl.h"
#include "tests/cpu_hash.h"
#include "tests/frame_compare.h"
#include "tests/host_fixture.h"
#include "tests/inprocess_fixture.h"

namespace {

using vexa::host::Pixels;
using vexa::host::Rgba;
using namespace vexa::test;

// One Glass instance drawing into its own float host framebuffer.
struct Rig {
    std::unique_ptr<glass::Glass> glass;
    fx::RenderTarget host;  // GL_RGBA32F: every bit of the output is compared

    bool Start(int w, int h, bool fullLoops, const fx::BinRequest& bins)
    {
        if (!host.Create(w, h, GL_RGBA32F)) return false;
        glass = std::make_unique<glass::Glass>(bins);
        glass->SetFullLoops(fullLoops);
        for (uint32_t i = 0; i < glass->GetNumParams(); ++i)
            glass->SetFloatParameter(i, glass->GetParam(i)->GetDefault());
        ffgl::FFGLViewportStruct vp{0, 0, uint32_t(w), uint32_t(h)};
        return glass->InitGL(&vp) == ffgl::FF_SUCCESS;
    }
    bool Frame(const vexa::host::Texture2D& input, double hostTime, float barPhase)
    {
        glass->SetTime(hostTime);
        glass->SetBeatInfo(120.f, barPhase);
        glBindFramebuffer(GL_FRAMEBUFFER, host.Framebuffer());
        glViewport(0, 0, host.Width(), host.Height());
        ffgl::FFGLTextureStruct tex = input.Descriptor();
        ffgl::FFGLTextureStruct* inputs[1] = {&tex};
        ffgl::ProcessOpenGLStruct pgl{1, inputs, host.Framebuffer()};
        const bool ok = glass->ProcessOpenGL(&pgl) == ffgl::FF_SUCCESS;
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        return ok;
    }
    Pixels Read() const { return vexa::host::ReadTexture(host.Texture(), host.Width(), host.Height()); }
    void Release()
    {
        if (glass) glass->DeInitGL();
        glass.reset();
        host.Release();
    }
};

// Bins of one frame's lists: how many have a list and how many overflowed, over the bins of the picture.
struct ListCensus {
    int listed = 0, overflowed = 0, builtForOtherAspect = 0;
};

ListCensus CountLists(const fx::BinPasses& bins, float shardSize, float aspect)
{
    constexpr int kBinsPerSide = glass::Layout::kBinsPerSide;
    ListCensus census;
    if (!bins.Ready()) return census;
    GLint layout[4];
    bins.Layout(layout);
    const Pixels px = vexa::host::ReadTexture(bins.Lists().Texture(), bins.Lists().Width(), bins.Lists().Height());
    const int across = kBinsPerSide * int(std::ceil(aspect / shardSize));
    const int up = kBinsPerSide * int(std::ceil(1.f / shardSize));
    for (int by = 0; by < up && by + layout[0] < layout[3]; ++by) {
        for (int bx = 0; bx < across && bx + layout[0] < layout[2]; ++bx) {
            const Rgba head = px.At((bx + layout[0]) * layout[1], by + layout[0]);
            if (std::fabs(head.g - aspect) > 1e-5f * aspect) ++census.builtForOtherAspect;
            if (head.r < 0.f) {
                ++census.overflowed;
            } else {
                ++census.listed;
            }
        }
    }
    return census;
}

// ---------------------------------------------------------------- the lists against the geometry
// Independent of the shaders: from the shard table a frame's pre pass wrote, the region where the cell search
// answers each shard (in double precision), moved, turned and squashed as the main pass undoes it, clipped to
// each bin. Every shard whose region meets a bin within 1.7 Shard_Size of its centre (where the search draws
// it) must be in that bin's list with a reach that bounds its region, unless the list says overflow. Exact
// geometry instead of pixel centres, so that a list a hair too short fails at any frame size.

struct Vec {
    double x, y;
};
using Polygon = std::vector<Vec>;

// The part of `poly` where a x + b y <= c.
Polygon ClipHalfPlane(const Polygon& poly, double a, double b, double c)
{
    Polygon out;
    for (size_t i = 0; i < poly.size(); ++i) {
        const Vec p = poly[i], q = poly[(i + 1) % poly.size()];
        const double fp = a * p.x + b * p.y - c, fq = a * q.x + b * q.y - c;
        if (fp <= 0.0) out.push_back(p);
        if ((fp < 0.0 && fq > 0.0) || (fp > 0.0 && fq < 0.0)) {
            const double t = fp / (fp - fq);
            out.push_back({p.x + (q.x - p.x) * t, p.y + (q.y - p.y) * t});
        }
    }
    return out;
}

// Distance from `c` to a convex polygon (0 inside).
double DistanceTo(const Polygon& poly, Vec c)
{
    bool inside = true;
    double best = 1e300;
    double sign = 0.0;
    for (size_t i = 0; i < poly.size(); ++i) {
        const Vec p = poly[i], q = poly[(i + 1) % poly.size()];
        const double ex = q.x - p.x, ey = q.y - p.y;
        const double cross = ex * (c.y - p.y) - ey * (c.x - p.x);
        if (cross != 0.0) {
            if (sign == 0.0) sign = cross;
            if ((cross > 0.0) != (sign > 0.0)) inside = false;
        }
        const double len2 = ex * ex + ey * ey;
        const double t = len2 > 0.0 ? std::clamp(((c.x - p.x) * ex + (c.y - p.y) * ey) / len2, 0.0, 1.0) : 0.0;
        best = std::min(best, std::hypot(p.x + ex * t - c.x, p.y + ey * t - c.y));
    }
    return inside ? 0.0 : best;
}

struct ShardMotion {
    Vec centre, seed;
    double rot, tilt, age;
};

class ShardGeometry {
public:
    ShardGeometry(const Pixels& table, double shardSize) : table_(table), S_(shardSize) {}

    bool InTable(int ix, int iy) const
    {
        return ix >= -1 && iy >= -1 && ix + 1 < glass::Layout::kTableCols && iy + 1 < glass::Layout::kTableRows;
    }
    ShardMotion Motion(int ix, int iy) const
    {
        const Rgba a = table_.At(ix + 1, 3 * (iy + 1)), b = table_.At(ix + 1, 3 * (iy + 1) + 1);
        return ShardMotion{{a.r, a.g}, {b.r, b.g}, a.b, a.a, b.b};
    }
    // The seed the cell search uses for square (ix, iy), as the shaders compute it.
    Vec Seed(int ix, int iy) const
    {
        const auto h = Hash22(float(ix) + 7.31f, float(iy) + 7.31f);
        return {(double(ix) + 0.15 + 0.7 * double(h[0])) * S_, (double(iy) + 0.15 + 0.7 * double(h[1])) * S_};
    }
    // The region where the cell search answers shard (ix, iy), relative to its seed: for each of the 9 squares
    // around it, the square's part nearer this seed than the other 8 seeds of that square's 3 x 3 block.
    std::vector<Polygon> Region(int ix, int iy) const
    {
        const Vec s = Seed(ix, iy);
        std::vector<Polygon> parts;
        for (int sy = iy - 1; sy <= iy + 1; ++sy)
            for (int sx = ix - 1; sx <= ix + 1; ++sx) {
                Polygon poly{{sx * S_ - s.x, sy * S_ - s.y},
                             {(sx + 1) * S_ - s.x, sy * S_ - s.y},
                             {(sx + 1) * S_ - s.x, (sy + 1) * S_ - s.y},
                             {sx * S_ - s.x, (sy + 1) * S_ - s.y}};
                for (int jy = sy - 1; jy <= sy + 1 && !poly.empty(); ++jy)
                    for (int jx = sx - 1; jx <= sx + 1 && !poly.empty(); ++jx) {
                        if (jx == ix && jy == iy) continue;
                        const Vec j = Seed(jx, jy);
                        const double dx = j.x - s.x, dy = j.y - s.y;
                        poly = ClipHalfPlane(poly, dx, dy, 0.5 * (dx * dx + dy * dy));
                    }
                if (poly.size() >= 3) parts.push_back(poly);
            }
        return parts;
    }
    // A point of the region (relative to the seed) where a pixel of the main pass finds it: the inverse of the
    // pass's motion undo.
    static Vec Moved(const ShardMotion& m, Vec l)
    {
        const double tc = (m.tilt < 0.0 ? -1.0 : 1.0) * std::max(std::fabs(m.tilt), 0.06);
        const double x = l.x * tc, y = l.y;
        const double c = std::cos(m.rot), sn = std::sin(m.rot);
        return {m.centre.x + c * x - sn * y, m.centre.y + sn * x + c * y};
    }

private:
    const Pixels& table_;
    double S_;
};

struct ListFaults {
    int bins = 0, missing = 0, shortReach = 0, skippedOutsideTable = 0;
    std::string first;
};

// Checks every bin of the picture that has a list against the geometry.
ListFaults CheckListsAgainstGeometry(const fx::FramePipeline& pipe, float shardSize)
{
    using glass::Layout;
    ListFaults faults;
    const fx::BinPasses& bins = pipe.Bins();
    GLint layout[4];
    bins.Layout(layout);
    const Pixels lists = vexa::host::ReadTexture(bins.Lists().Texture(), bins.Lists().Width(), bins.Lists().Height());
    const Pixels table = vexa::host::ReadTexture(pipe.PreTex().Texture(), Layout::kTableCols, 3 * Layout::kTableRows);
    const ShardGeometry geometry(table, shardSize);
    const double S = shardSize;
    const fx::Size2 scaled = pipe.LastFrame().scaled;
    const float aspect = float(scaled.w) / float(scaled.h);
    const int margin = layout[0], tpb = layout[1];
    const int across = Layout::kBinsPerSide * int(std::ceil(aspect / shardSize));
    const int up = Layout::kBinsPerSide * int(std::ceil(1.f / shardSize));
    for (int by = 0; by < up && by + margin < layout[3]; ++by)
        for (int bx = 0; bx < across && bx + margin < layout[2]; ++bx) {
            const int column = (bx + margin) * tpb, row = by + margin;
            const Rgba head = lists.At(column, row);
            if (head.r < 0.f || head.g != aspect) continue;  // overflow: the bin's pixels search the window
            ++faults.bins;
            std::vector<int> entries;
            for (int e = 0; e < int(head.r); ++e) {
                const int p = e + 2;
                entries.push_back(int(lists.At(column + p / 4, row)[p % 4]));
            }
            const int pcx = bx / Layout::kBinsPerSide, pcy = by / Layout::kBinsPerSide;
            const double lox = bx * S / Layout::kBinsPerSide, loy = by * S / Layout::kBinsPerSide;
            const double hix = (bx + 1) * S / Layout::kBinsPerSide, hiy = (by + 1) * S / Layout::kBinsPerSide;
            for (int dy = Layout::kWindowDyLo; dy <= Layout::kWindowDyHi; ++dy)
                for (int dx = Layout::kWindowDxLo; dx <= Layout::kWindowDxHi; ++dx) {
                    const int ix = pcx + dx, iy = pcy + dy;
                    if (!geometry.InTable(ix, iy)) {
                        ++faults.skippedOutsideTable;
                        continue;
                    }
                    const ShardMotion m = geometry.Motion(ix, iy);
                    // Far from the bin: no part of it within 1.7 S of the centre.
                    const double ox = m.centre.x - std::clamp(m.centre.x, lox, hix);
                    const double oy = m.centre.y - std::clamp(m.centre.y, loy, hiy);
                    if (ox * ox + oy * oy > 1.7 * S * 1.7 * S) continue;
                    bool meets = false;
                    double reach = 0.0;
                    for (const Polygon& part : geometry.Region(ix, iy)) {
                        Polygon moved;
                        for (const Vec& v : part) {
                            moved.push_back(ShardGeometry::Moved(m, v));
                            reach = std::max(reach, std::hypot(v.x, v.y));
                        }
                        Polygon inBin = ClipHalfPlane(moved, 1, 0, hix);
                        inBin = ClipHalfPlane(inBin, -1, 0, -lox);
                        inBin = ClipHalfPlane(inBin, 0, 1, hiy);
                        inBin = ClipHalfPlane(inBin, 0, -1, -loy);
                        if (inBin.size() >= 3 && DistanceTo(inBin, m.centre) <= 1.7 * S) meets = true;
                    }
                    if (!meets) continue;
                    const auto listed = std::find_if(entries.begin(), entries.end(), [&](int entry) {
                        const Layout::Entry e = Layout::Decode(entry);
                        return e.dx == dx && e.dy == dy;
                    });
                    char line[160];
                    if (listed == entries.end()) {
                        if (++faults.missing <= 3) {
                            std::snprintf(line, sizeof(line), "bin (%d, %d): shard (%d, %d) not listed\n", bx, by, ix,
                                          iy);
                            faults.first += line;
                        }
                        continue;
                    }
                    const int r = Layout::Decode(*listed).reach;
                    if (r != Layout::kNoReach && double(r) * S / Layout::kReachSteps < reach * (1.0 - 1e-6)) {
                        if (++faults.shortReach <= 3) {
                            std::snprintf(line, sizeof(line), "bin (%d, %d): shard (%d, %d) reach %d, needs %.4f\n", bx,
                                          by, ix, iy, r, reach / S * Layout::kReachSteps);
                            faults.first += line;
                        }
                    }
                }
        }
    return faults;
}

// The suite's context comes from the in-process host; its own instance stays unused: two rigs instead.
class GlassLists : public vexa::test::InProcessHost<glass::Glass> {
protected:
    void TearDown() override
    {
        fast_.Release();
        full_.Release();
        InProcessHost::TearDown();
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    }

    // Both rigs at w x h; the input is `picture`.
    void Start(int w, int h, const fx::BinRequest& bins, const std::function<Rgba(int, int)>& picture)
    {
        vexa::host::TextureDesc desc;
        desc.width = w;
        desc.height = h;
        const std::vector<float> rgba = vexa::host::MakeRgba(w, h, picture);
        ASSERT_TRUE(input_.Create(desc, rgba.data()));
        ASSERT_TRUE(fast_.Start(w, h, false, bins));
        ASSERT_TRUE(full_.Start(w, h, true, bins));
    }
    void Set(uint32_t param, float value)
    {
        fast_.glass->SetFloatParameter(param, value);
        full_.glass->SetFloatParameter(param, value);
    }

    Rig fast_, full_;
};

Rgba Opaque(int x, int y)
{
    return TestCard(x, y);
}

// A disc with alpha over transparency that moves across the picture from frame to frame: with Scope "Person"
// the body velocity and the spring follow it, so the main pass's P rides a displaced coordinate.
Rgba DiscAt(int x, int y, int w, int h, float centreX)
{
    const float dx = (float(x) + 0.5f) / float(h) - centreX, dy = (float(y) + 0.5f) / float(h) - 0.5f;
    const float a = std::sqrt(dx * dx + dy * dy) < 0.3f ? 1.f : 0.f;
    const Rgba c = TestCard(x, y);
    (void)w;
    return Rgba{c.r * a, c.g * a, c.b * a, a};
}

struct GlassCase {
    const char* name;
    int w, h;
    std::vector<std::pair<uint32_t, float>> params;  // on top of the defaults and Manual mode
    float barPhase = 0.f;
    bool movingSubject = false;
    int texelsPerBin = glass::Layout::kTexelsPerBin;  // the shipped layout; fewer texels make bins overflow
    // False where the frame cannot be drawn at all: a 16 x 4000 output needs analysis fields 120000 texels
    // high, beyond any texture; both builds must refuse it alike.
    bool drawable = true;
};

std::vector<GlassCase> Cases()
{
    return {
        {"default mid-shatter", 96, 54, {{kMode, Value(ModeOption::kManual)}, {kProgress, 0.6f}}},
        {"Shard_Size 0.05, shards outside the table",
         64,
         36,
         {{kMode, Value(ModeOption::kManual)}, {kProgress, 0.7f}, {kShardSize, 0.05f}}},
        {"Shard_Size 0.4", 64, 36, {{kMode, Value(ModeOption::kManual)}, {kProgress, 0.6f}, {kShardSize, 0.4f}}},
        {"Explode 3 and Spin 4 late: shards past the column clamp",
         64,
         36,
         {{kMode, Value(ModeOption::kManual)}, {kProgress, 0.97f}, {kExplode, 3.f}, {kSpin, 4.f}}},
        {"Gravity 3 at 0.95", 64, 36, {{kMode, Value(ModeOption::kManual)}, {kProgress, 0.95f}, {kGravity, 3.f}}},
        {"Crack_Spread 0", 64, 36, {{kMode, Value(ModeOption::kManual)}, {kProgress, 0.5f}, {kCrackSpread, 0.f}}},
        {"impact in a corner",
         64,
         36,
         {{kMode, Value(ModeOption::kManual)}, {kProgress, 0.75f}, {kImpactX, 0.f}, {kImpactY, 1.f}}},
        {"Beat (bars)", 64, 36, {{kMode, Value(ModeOption::kBeat)}, {kLoopTime, 1.f}, {kHold, 0.1f}}, 0.7f},
        {"Content Source",
         64,
         36,
         {{kMode, Value(ModeOption::kManual)}, {kProgress, 0.6f}, {kContent, Value(ContentOption::kSource)}}},
        {"Content Glass Only",
         64,
         36,
         {{kMode, Value(ModeOption::kManual)}, {kProgress, 0.6f}, {kContent, Value(ContentOption::kGlassOnly)}}},
        {"Content Source + Glass over transparency",
         64,
         36,
         {{kMode, Value(ModeOption::kManual)},
          {kProgress, 0.6f},
          {kContent, Value(ContentOption::kSourceAndGlass)},
          {kScope, Value(ScopeOption::kPerson)}},
         0.f,
         true},
        {"Render_Scale 50%",
         64,
         36,
         {{kMode, Value(ModeOption::kManual)}, {kProgress, 0.6f}, {kRenderScale, Value(RenderScaleOption::k50)}}},
        {"moving subject, Inertia 2",
         64,
         36,
         {{kMode, Value(ModeOption::kManual)},
          {kProgress, 0.6f},
          {kScope, Value(ScopeOption::kPerson)},
          {kInertia, 2.f}},
         0.f,
         true},
        {"4000 x 16", 4000, 16, {{kMode, Value(ModeOption::kManual)}, {kProgress, 0.6f}}},
        {"16 x 4000",
         16,
         4000,
         {{kMode, Value(ModeOption::kManual)}, {kProgress, 0.6f}},
         0.f,
         false,
         glass::Layout::kTexelsPerBin,
         false},
        {"16 x 64, a strip of two shard columns", 16, 64, {{kMode, Value(ModeOption::kManual)}, {kProgress, 0.6f}}},
        {"bins that overflow",
         64,
         36,
         {{kMode, Value(ModeOption::kManual)}, {kProgress, 0.8f}, {kExplode, 2.f}},
         0.f,
         false,
         glass::Layout::kTexelsPerBin - 1},
        {"debris over the shards",
         64,
         36,
         {{kMode, Value(ModeOption::kManual)},
          {kProgress, 0.6f},
          {kScope, Value(ScopeOption::kPerson)},
          {kMaterial, Value(MaterialOption::kSolid)},
          {kDebris, 1.f}},
         0.f,
         true},
    };
}

TEST_F(GlassLists, FramesEqualTheFullSearchBitForBit)
{
    // Two instances alive for the whole table keep every program in the program cache, so the cases' own
    // instances link nothing again.
    Rig keepFast, keepFull;
    ASSERT_TRUE(keepFast.Start(16, 16, false, glass::Glass::Bins()));
    ASSERT_TRUE(keepFull.Start(16, 16, true, glass::Glass::Bins()));
    for (const GlassCase& c : Cases()) {
        SCOPED_TRACE(c.name);
        fx::BinRequest bins = glass::Glass::Bins();
        bins.texelsPerBin = c.texelsPerBin;
        const int w = c.w, h = c.h;
        float discX = 0.3f;
        auto picture = [&](int x, int y) { return c.movingSubject ? DiscAt(x, y, w, h, discX) : Opaque(x, y); };
        Start(w, h, bins, picture);
        for (const auto& [param, value] : c.params) Set(param, value);

        // Moving cases run a few frames so the body velocity and the spring build up; every frame is compared.
        const int frames = c.movingSubject ? 5 : 1;
        for (int i = 0; i < frames; ++i) {
            if (c.movingSubject) {
                discX = 0.3f + 0.12f * float(i);
                const std::vector<float> rgba = vexa::host::MakeRgba(w, h, picture);
                input_.Upload(rgba.data());
            }
            const double t = 10.0 + i / 30.0;
            ASSERT_EQ(fast_.Frame(input_, t, c.barPhase), c.drawable);
            ASSERT_EQ(full_.Frame(input_, t, c.barPhase), c.drawable);
            if (!c.drawable) continue;
            EXPECT_TRUE(SameFrame(fast_.Read(), full_.Read())) << "frame " << i << ", the lists against the full loops";
        }

        if (!c.drawable) {
            fast_.Release();
            full_.Release();
            input_.Release();
            continue;
        }
        // The lists were built and used for this geometry (the full loops build none).
        const fx::BinPasses& lists = fast_.glass->Pipeline().Bins();
        ASSERT_TRUE(lists.Ready());
        EXPECT_FALSE(full_.glass->Pipeline().Bins().Ready());
        const float shardSize = fast_.glass->GetFloatParameter(kShardSize);
        const fx::Size2 scaled = fast_.glass->Pipeline().LastFrame().scaled;
        const ListCensus census = CountLists(lists, shardSize, float(scaled.w) / float(scaled.h));
        const ListFaults faults = CheckListsAgainstGeometry(fast_.glass->Pipeline(), shardSize);
        EXPECT_GT(faults.bins, 0);
        EXPECT_EQ(faults.missing, 0) << faults.first;
        EXPECT_EQ(faults.shortReach, 0) << faults.first;
        EXPECT_EQ(census.builtForOtherAspect, 0);
        EXPECT_GT(census.listed, 0);
        if (c.texelsPerBin < glass::Layout::kTexelsPerBin) {
            EXPECT_GT(census.overflowed, 0) << "the case must overflow some bins";
        }
        if (c.movingSubject) {
            // The spring really displaced the picture: the analysis has a non-zero displacement somewhere.
            const fx::PingPong& phys = fast_.glass->Pipeline().PhysField();
            const Pixels field = vexa::host::ReadTexture(phys.half[phys.index].Texture(), phys.half[phys.index].Width(),
                                                         phys.half[phys.index].Height());
            float largest = 0.f;
            for (const Rgba& t : field.px) largest = std::max({largest, std::fabs(t.b), std::fabs(t.a)});
            EXPECT_GT(largest, 1e-3f);
            // Some of the main pass's pixels skipped the displacement taps and some took them.
            const fx::RenderTarget& tiles = fast_.glass->Pipeline().StillTiles();
            ASSERT_TRUE(fast_.glass->Pipeline().StillSplitLastFrame());
            const Pixels still = vexa::host::ReadTexture(tiles.Texture(), tiles.Width(), tiles.Height());
            int stillTiles = 0;
            for (const Rgba& t : still.px) stillTiles += t.r < 0.00149f ? 1 : 0;
            EXPECT_GT(stillTiles, 0);
            EXPECT_LT(stillTiles, int(still.px.size()));
        }
        fast_.Release();
        full_.Release();
        input_.Release();
    }
    keepFast.Release();
    keepFull.Release();
}

// The lists against the geometry over whole loops at three shard sizes, with and without a strong spin: many
// more shard positions than the table of cases, each frame cheap (the lists are read, not drawn through).
TEST_F(GlassLists, ListsHoldEveryShardTheSearchFindsOverLoops)
{
    Start(64, 36, glass::Glass::Bins(), Opaque);
    Set(kMode, Value(ModeOption::kManual));
    int frames = 0, bins = 0;
    for (const float shardSize : {0.05f, 0.13f, 0.3f})
        for (const float spin : {1.f, 4.f}) {
            Set(kShardSize, shardSize);
            Set(kSpin, spin);
            Set(kExplode, spin > 1.f ? 3.f : 0.7f);
            for (int step = 0; step < 5; ++step) {
                const float progress = 0.3f + 0.12f * float(step);
                SCOPED_TRACE(testing::Message()
                             << "Shard_Size " << shardSize << ", Spin " << spin << ", Progress " << progress);
                Set(kProgress, progress);
                ASSERT_TRUE(fast_.Frame(input_, 10.0 + frames / 30.0, 0.f));
                ++frames;
                const ListFaults faults = CheckListsAgainstGeometry(fast_.glass->Pipeline(), shardSize);
                bins += faults.bins;
                EXPECT_EQ(faults.missing, 0) << faults.first;
                EXPECT_EQ(faults.shortReach, 0) << faults.first;
            }
        }
    EXPECT_GT(bins, frames * 100);
}

TEST_F(GlassLists, DefaultFramesNeedNoOverflow)
{
    // Mid-shatter at the defaults every bin of the picture has its list: no pixel falls back to the window.
    Start(96, 54, glass::Glass::Bins(), Opaque);
    Set(kMode, Value(ModeOption::kManual));
    Set(kProgress, 0.6f);
    ASSERT_TRUE(fast_.Frame(input_, 10.0, 0.f));
    const ListCensus census = CountLists(fast_.glass->Pipeline().Bins(), 0.13f, 96.f / 54.f);
    EXPECT_GT(census.listed, 0);
    EXPECT_EQ(census.overflowed, 0);
}

// The reach stored for each shard bounds the region where the cell search (the nearest of the 3 x 3 seeds
// around the square a point falls in) answers that shard, and is not much larger: sampled densely over the 9
// squares around the shard, with the seeds the pre pass wrote.
TEST_F(GlassLists, ReachBoundsTheCellSearch)
{
    Start(96, 54, glass::Glass::Bins(), Opaque);
    Set(kMode, Value(ModeOption::kManual));
    Set(kProgress, 0.f);
    const float S = 0.13f;
    ASSERT_TRUE(fast_.Frame(input_, 10.0, 0.f));
    const fx::FramePipeline& pipe = fast_.glass->Pipeline();
    const Pixels table =
        vexa::host::ReadTexture(pipe.PreTex().Texture(), glass::Layout::kTableCols, 3 * glass::Layout::kTableRows);
    const Pixels reach =
        vexa::host::ReadTexture(pipe.Bins().Cells().Texture(), glass::Layout::kTableCols, glass::Layout::kCellRows);
    // Seed of shard (ix, iy): row B of the table.
    auto seed = [&](int ix, int iy) {
        const Rgba b = table.At(ix + 1, 3 * (iy + 1) + 1);
        return std::array<double, 2>{b.r, b.g};
    };
    auto cellOf = [&](double qx, double qy) {
        const int cx = int(std::floor(qx / S)), cy = int(std::floor(qy / S));
        double best = 1e9;
        std::array<int, 2> id{cx, cy};
        for (int oy = -1; oy <= 1; ++oy)
            for (int ox = -1; ox <= 1; ++ox) {
                const auto s = seed(cx + ox, cy + oy);
                const double d = (qx - s[0]) * (qx - s[0]) + (qy - s[1]) * (qy - s[1]);
                if (d < best) {
                    best = d;
                    id = {cx + ox, cy + oy};
                }
            }
        return id;
    };
    constexpr int kSteps = 150;  // samples across the 3 S x 3 S block
    for (int iy = 1; iy <= 6; ++iy) {
        for (int ix = 1; ix <= 11; ++ix) {
            const auto s = seed(ix, iy);
            double farthest = 0.0;
            for (int j = 0; j <= kSteps; ++j)
                for (int i = 0; i <= kSteps; ++i) {
                    const double qx = (ix - 1 + 3.0 * i / kSteps) * S, qy = (iy - 1 + 3.0 * j / kSteps) * S;
                    const auto id = cellOf(qx, qy);
                    if (id[0] == ix && id[1] == iy) farthest = std::max(farthest, std::hypot(qx - s[0], qy - s[1]));
                }
            const double stored = reach.At(ix + 1, iy + 1).r * S;
            EXPECT_GE(stored, farthest) << "shard " << ix << ", " << iy;
            EXPECT_LE(stored, farthest + 0.05 * S) << "shard " << ix << ", " << iy;
        }
    }
}

}  // namespace
