// Debris set-up and simulation on the GPU, driven with tiny synthetic fields: set-up failures, spawning,
// the live-piece step against its CPU formulas, and the atlas capture.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <set>

#include "GlslTexts.h"
#include "debris_test_support.h"
#include "ffgl/Scopes.h"
#include "tests/frame_compare.h"

namespace debris_test {
namespace {

constexpr int kW = 64, kH = 36;  // scene and field size of these tests
constexpr int kSolid = 1, kWater = 3, kViscous = 4, kGasFire = 5, kLight = 6, kSparks = 7, kSandDust = 8;

class DebrisState : public DebrisGlTest {
protected:
    void SetUp() override
    {
        DebrisGlTest::SetUp();
        inputs_.hostViewport[2] = kW;
        inputs_.hostViewport[3] = kH;
        inputs_.dt = 1.f / 60.f;
    }

    // Everything a spawn candidate tests passes everywhere: outline everywhere (wide blur 0.5), subject
    // moving at (0.5, 0) uv/s, opaque effect output.
    void EverywhereSpawnable(float sceneAlpha = 1.f)
    {
        SetFields(Uniform(kW, kH, {0, 0, 0.5f, 0}), Uniform(kW, kH, {0.5f, 0, 0, 0}));
        scene_ = Uniform(kW, kH, {0.2f * sceneAlpha, 0.3f * sceneAlpha, 0.4f * sceneAlpha, sceneAlpha});
    }

    // First debris frame of a fresh system with the current inputs and scene_.
    std::vector<Piece> FirstFrame()
    {
        fx::DebrisSystem d;
        EXPECT_TRUE(d.Setup(kW, kH));
        Upload(d.SceneTexture(), scene_);
        d.Simulate(Quad(), inputs_);
        std::vector<Piece> p = ReadPieces(d);
        d.Release();
        return p;
    }

    Pixels scene_;
};

std::set<int> Spawned(const std::vector<Piece>& pieces)
{
    std::set<int> s;
    for (int i = 0; i < kPieces; ++i)
        if (pieces[size_t(i)].spawned > 0.5f) s.insert(i);
    return s;
}

// ---------------------------------------------------------------- set-up

TEST_F(DebrisState, SetupWithoutRenderSizeFailsAndTouchesNothing)
{
    const int sizes[][2] = {{0, kH}, {kW, 0}, {-5, 10}, {0, 0}};
    for (const auto& s : sizes) {
        const vexa::host::GlStateSnapshot before = vexa::host::Capture();
        EXPECT_FALSE(debris_.Setup(s[0], s[1])) << s[0] << " x " << s[1];
        EXPECT_EQ(debris_.SceneFramebuffer(), 0u);
        EXPECT_FALSE(debris_.ProgramsReady()) << "nothing is built for an empty frame";
        EXPECT_FALSE(debris_.StatePresent());
        EXPECT_EQ(vexa::host::ChangesSince(before), "");
    }
    // The caller can still run a debris frame later.
    EXPECT_TRUE(debris_.Setup(kW, kH));
}

TEST_F(DebrisState, ProgramThatFailsToBuildDisablesDebrisWithoutRetry)
{
    const char* broken = "#version 410 core\nout vec4 fragColor;\nvoid main() { fragColor = undefinedThing; }\n";
    fx::DebrisSources sources = fx::DefaultDebrisSources();
    sources.atlas = broken;  // the second of the three: the first must be released again
    fx::DebrisSystem d(sources);
    const vexa::host::GlStateSnapshot before = vexa::host::Capture();

    testing::internal::CaptureStdout();
    EXPECT_FALSE(d.Setup(kW, kH));
    const std::string firstLog = testing::internal::GetCapturedStdout();
    EXPECT_NE(firstLog.find("Fragment Shader error: "), std::string::npos) << firstLog;
    EXPECT_TRUE(d.CompileFailed());
    EXPECT_FALSE(d.ProgramsReady());
    EXPECT_EQ(d.SceneFramebuffer(), 0u) << "no scene target: the main pass routes as without debris";
    EXPECT_FALSE(d.StatePresent());

    for (int frame = 0; frame < 3; ++frame) {
        testing::internal::CaptureStdout();
        EXPECT_FALSE(d.Setup(kW, kH));
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << "frame " << frame << " tried to build again";
    }
    d.Simulate(Quad(), inputs_);  // a caller that ignores the failure draws nothing
    d.Render(Quad(), inputs_);
    EXPECT_EQ(vexa::host::ChangesSince(before), "");

    // The GL clean-up clears the mark; the next set-up tries (and fails) once more.
    d.Release();
    EXPECT_FALSE(d.CompileFailed());
    testing::internal::CaptureStdout();
    EXPECT_FALSE(d.Setup(kW, kH));
    EXPECT_NE(testing::internal::GetCapturedStdout(), "");
    d.Release();
}

TEST_F(DebrisState, FreshSetupHasEveryPieceDeadAndEveryTileClear)
{
    ASSERT_TRUE(debris_.Setup(kW, kH));
    ASSERT_TRUE(debris_.StatePresent());
    EXPECT_NE(debris_.SceneFramebuffer(), 0u);
    EXPECT_EQ(debris_.SceneWidth(), kW);
    EXPECT_EQ(debris_.SceneHeight(), kH);
    for (bool current : {true, false}) {
        for (int k = 0; k < 4; ++k) {
            const fx::RenderTarget& t = debris_.StateTarget(k, current);
            EXPECT_EQ(t.Width(), kPieces);
            EXPECT_EQ(t.Height(), 1);
            EXPECT_EQ(t.Format(), GLenum(GL_RGBA32F));
            for (const Rgba& c : ReadTexture(t.Texture(), kPieces, 1).px)
                EXPECT_TRUE(c.r == 0 && c.g == 0 && c.b == 0 && c.a == 0);
        }
        const fx::RenderTarget& a = debris_.AtlasTarget(current);
        EXPECT_EQ(a.Width(), 384);
        EXPECT_EQ(a.Height(), 256);
        EXPECT_EQ(a.Format(), GLenum(GL_RGBA8));
        float sum = 0;
        for (const Rgba& c : ReadTexture(a.Texture(), 384, 256).px) sum += c.r + c.g + c.b + c.a;
        EXPECT_EQ(sum, 0.f);
    }
    // With nothing to break off, the first frame leaves all 96 dead.
    SetFields(Uniform(kW, kH, {}), Uniform(kW, kH, {}));
    UseMaterial(kSolid, 1.f);
    Upload(debris_.SceneTexture(), Uniform(kW, kH, {1, 1, 1, 1}));
    debris_.Simulate(Quad(), inputs_);
    for (const Piece& p : ReadPieces(debris_)) {
        EXPECT_EQ(p.life, 0.f);
        EXPECT_EQ(p.spawned, 0.f);
    }
    EXPECT_EQ(debris_.FrameCounter(), 1u);
    EXPECT_EQ(debris_.PairIndex(), 1);
    EXPECT_FLOAT_EQ(debris_.ParticleClock(), 1.f / 60.f);
}

TEST_F(DebrisState, RenderSizeChangeKeepsThePieces)
{
    ASSERT_TRUE(debris_.Setup(kW, kH));
    std::vector<Piece> pieces(kPieces);
    pieces[7] = Piece{0.25f, 0.75f, 0.1f, 0.f, 0.8f, 4.9f, 0.f, 0.f, 0.02f, 3.f, 0.f, 1.f, 0.f, 0.f, 0.f, 0.f};
    WritePieces(debris_, pieces);
    const GLuint s0 = debris_.StateTarget(0, true).Texture();

    ASSERT_TRUE(debris_.Setup(80, 40));
    EXPECT_EQ(debris_.SceneWidth(), 80);
    EXPECT_EQ(debris_.SceneHeight(), 40);
    EXPECT_EQ(debris_.StateTarget(0, true).Texture(), s0) << "state textures are not recreated";
    const Piece p = ReadPieces(debris_)[7];
    EXPECT_EQ(p.px, 0.25f);
    EXPECT_EQ(p.py, 0.75f);
    EXPECT_EQ(p.life, 0.8f);
}

TEST(DebrisSeed, SeedAndAspect)
{
    EXPECT_FLOAT_EQ(fx::DebrisSystem::SeedForCounter(1), 1.61803f);
    EXPECT_FLOAT_EQ(fx::DebrisSystem::SeedForCounter(9973), 1.f);
    EXPECT_FLOAT_EQ(fx::DebrisSystem::SeedForCounter(9975), 2.f * 0.61803f + 1.f);
    EXPECT_FLOAT_EQ(fx::DebrisSystem::AspectFor(64, 36), 64.f / 36.f);
    EXPECT_FLOAT_EQ(fx::DebrisSystem::AspectFor(64, 0), 1.7778f);
}

// ---------------------------------------------------------------- spawning

// Which dead pieces try to be born on the first frame, when every candidate point passes: exactly those
// with h21(i, seed) below min(amount * 0.6 * mSpawn, 0.95). Alpha below 0.6, or a still motion history,
// stops every birth.
TEST_F(DebrisState, SpawnProbabilityAlphaAndMotionGates)
{
    struct Case {
        const char* what;
        int row;
        float amount, alpha;
        int motion;       // -1 no motion feature, else the motion history value 0 / 1
        float threshold;  // expected spawn threshold; 0 = nothing may spawn
    };
    const Case cases[] = {
        {"Solid at 0.5", kSolid, 0.5f, 1.f, -1, 0.3f},
        {"Solid at 1", kSolid, 1.f, 1.f, -1, 0.6f},
        {"Sand Dust at 0.5", kSandDust, 0.5f, 1.f, -1, 0.9f},
        {"Sand Dust at 1 saturates", kSandDust, 1.f, 1.f, -1, 0.95f},
        {"Water at 1 saturates", kWater, 1.f, 1.f, -1, 0.95f},
        {"thin effect output", kSolid, 1.f, 0.55f, -1, 0.f},
        {"transparent effect output", kSolid, 1.f, 0.f, -1, 0.f},
        {"just opaque enough", kSolid, 1.f, 0.65f, -1, 0.6f},
        {"still motion history", kSolid, 1.f, 1.f, 0, 0.f},
        {"moving motion history", kSolid, 1.f, 1.f, 1, 0.6f},
    };
    const float seed = fx::DebrisSystem::SeedForCounter(1);
    int aboveSaturation = 0;
    for (int i = 0; i < kPieces; ++i) aboveSaturation += H21(float(i), seed) >= 0.95f + 1e-3f;
    ASSERT_GT(aboveSaturation, 0) << "the saturated cases must leave some pieces out to be meaningful";

    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EverywhereSpawnable(c.alpha);
        const Pixels motion = Uniform(kW, kH, {float(c.motion), 0, 0, 0});
        if (c.motion >= 0) inputs_.motionField = Texture(motion);
        UseMaterial(c.row, c.amount);
        const std::set<int> born = Spawned(FirstFrame());
        for (int i = 0; i < kPieces; ++i) {
            const float h = H21(float(i), seed);
            if (std::fabs(h - c.threshold) < 1e-3f) continue;  // too close to call across float units
            EXPECT_EQ(born.count(i) == 1, h < c.threshold) << "piece " << i << ", h21 " << h;
        }
    }
}

// A still subject (no body velocity) sheds nothing, except drips of materials with mDrip, and only where
// the outline faces downwards.
TEST_F(DebrisState, StillSubjectOnlyDripsFromItsUnderside)
{
    // Wide blur ramps across the middle of the frame; the outline normal points away from the subject.
    auto ramp = [](int dir) {
        return Pixels(kW, kH, [dir](int x, int y) {
            const float u = (float(x) + 0.5f) / kW, v = (float(y) + 0.5f) / kH;
            const float t = dir == 0 ? v : dir == 1 ? 1.f - v : u;  // 0: subject above, 1: below, 2: right
            const float b = std::min(std::max((t - 0.3f) / 0.4f, 0.f), 1.f);
            return Rgba{t > 0.5f ? 1.f : 0.f, b, b, 0.f};
        });
    };
    struct Case {
        const char* what;
        int row;
        int outline;  // 0 faces down, 1 faces up, 2 faces sideways
        bool drips;
    };
    const Case cases[] = {
        {"Water under a subject", kWater, 0, true},  {"Viscous under a subject", kViscous, 0, true},
        {"Water over a subject", kWater, 1, false},  {"Water beside a subject", kWater, 2, false},
        {"Solid under a subject", kSolid, 0, false}, {"Sparks under a subject", kSparks, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fx::DebrisSystem d;
        SetFields(ramp(c.outline), Uniform(kW, kH, {}));
        UseMaterial(c.row, 1.f);
        ASSERT_TRUE(d.Setup(kW, kH));
        Upload(d.SceneTexture(), Uniform(kW, kH, {0.5f, 0.5f, 0.5f, 1.f}));
        int births = 0;
        for (int frame = 0; frame < 8; ++frame) {
            d.Simulate(Quad(), inputs_);
            for (const Piece& p : ReadPieces(d)) {
                if (p.spawned < 0.5f) continue;
                ++births;
                // A drip: no throw, no depth, born on the outline band of the underside.
                EXPECT_EQ(p.vx, 0.f);
                EXPECT_EQ(p.vy, -0.05f);
                EXPECT_EQ(p.vz, 0.f);
                EXPECT_EQ(p.z, 0.f);
                EXPECT_EQ(p.life, 1.f);
                EXPECT_GT(p.py, 0.36f);
                EXPECT_LT(p.py, 0.64f);
            }
        }
        d.Release();
        if (c.drips)
            EXPECT_GT(births, 0);
        else
            EXPECT_EQ(births, 0);
    }
}

// ---------------------------------------------------------------- the live-piece step

class DebrisLiveStep : public DebrisState {
protected:
    // Runs the pieces with nothing being born (amount 0) over fieldImage_ and physImage_ (no subject when
    // they are empty). Every frame the GPU result must equal the CPU step taken from the GPU's previous
    // state. Returns the state after each frame.
    std::vector<std::vector<Piece>> Run(int row, float collide, float ground, const std::vector<Piece>& start,
                                        int frames)
    {
        std::vector<std::vector<Piece>> history;
        SetFields(fieldImage_.width ? fieldImage_ : Uniform(kW, kH, {}),
                  physImage_.width ? physImage_ : Uniform(kW, kH, {}));
        UseMaterial(row, 0.f, collide, ground);
        EXPECT_TRUE(debris_.Setup(kW, kH));
        if (!debris_.StatePresent()) return history;
        Upload(debris_.SceneTexture(), Uniform(kW, kH, {0, 0, 0, 1}));
        std::vector<Piece> pieces = start;
        pieces.resize(kPieces);
        WritePieces(debris_, pieces);
        for (int f = 0; f < frames; ++f) {
            const StepInputs in = NextStepInputs();
            const std::vector<Piece> prev = ReadPieces(debris_);
            debris_.Simulate(Quad(), inputs_);
            const std::vector<Piece> now = ReadPieces(debris_);
            for (int i = 0; i < kPieces; ++i) {
                const Piece& p = prev[size_t(i)];
                if (p.life <= 0.f) {
                    EXPECT_EQ(now[size_t(i)].life, 0.f) << "piece " << i << " was born with amount 0";
                    continue;
                }
                ExpectNear(now[size_t(i)],
                           StepLive(p, i, in, fieldImage_.width ? &fieldImage_ : nullptr,
                                    physImage_.width ? &physImage_ : nullptr),
                           i, f);
            }
            history.push_back(now);
        }
        return history;
    }

    static void ExpectNear(const Piece& got, const Piece& want, int i, int frame)
    {
        const float* g = reinterpret_cast<const float*>(&got);
        const float* w = reinterpret_cast<const float*>(&want);
        static const char* names[16] = {"px",   "py",    "vx",      "vy",    "life", "grav", "ang",  "spin",
                                        "size", "phase", "spawned", "lifeS", "z",    "vz",   "tilt", "tspd"};
        for (int k = 0; k < 16; ++k)
            EXPECT_NEAR(g[k], w[k], 2e-5f + 2e-4f * std::fabs(w[k]))
                << names[k] << " of piece " << i << " after frame " << frame + 1;
    }

    Pixels fieldImage_, physImage_;

    static Piece Make(float px, float py, float vx, float vy, float grav, float size, float z = 0.5f)
    {
        Piece p;
        p.px = px;
        p.py = py;
        p.vx = vx;
        p.vy = vy;
        p.life = 1.f;
        p.grav = grav;
        p.spin = 2.f;
        p.size = size;
        p.phase = 11.f;
        p.lifeS = 1.4f;
        p.z = z;  // off the subject's depth
        p.vz = 0.3f;
        p.tilt = 0.4f;
        p.tspd = 1.f;
        return p;
    }
};

// A piece dropped on the floor with mRest 0.45 ("Solid") bounces lower each time, stops bouncing once the
// rebound falls below 0.06 and then lies on the floor line sliding to rest; without `Ground` it falls out
// of the frame and dies at the bottom margin.
TEST_F(DebrisLiveStep, FloorBounceSettles)
{
    const float size = 0.02f, floorLine = 0.03f + size * 0.5f;
    const auto history = Run(kSolid, 1.f, 1.f, {Make(0.5f, 0.3f, 0.1f, 0.f, 4.9f, size)}, 150);
    ASSERT_EQ(history.size(), 150u);
    int bounces = 0;
    for (size_t f = 1; f < history.size(); ++f) bounces += history[f - 1][0].vy <= 0.f && history[f][0].vy > 0.f;
    EXPECT_GE(bounces, 3);
    float lastVx = 1.f;
    for (size_t f = history.size() - 30; f < history.size(); ++f) {
        const Piece& p = history[f][0];
        EXPECT_GT(p.life, 0.f);
        EXPECT_EQ(p.vy, 0.f) << "settled";
        EXPECT_FLOAT_EQ(p.py, floorLine);
        EXPECT_LT(p.vx, lastVx) << "slides to rest";
        EXPECT_GE(p.vx, 0.f);
        lastVx = p.vx;
    }
}

TEST_F(DebrisLiveStep, WithoutGroundPiecesFallOutAndDie)
{
    const auto history = Run(kSolid, 1.f, /*ground*/ 0.5f, {Make(0.5f, 0.3f, 0.1f, 0.f, 4.9f, 0.02f)}, 40);
    bool died = false;
    for (const auto& frame : history) {
        const Piece& p = frame[0];
        if (p.life <= 0.f) {
            EXPECT_LT(p.py, -0.2f);
            died = true;
            break;
        }
    }
    EXPECT_TRUE(died);
}

// "Gas Fire": negative gravity, the floor never holds it, it rises and dies above y = 1.35 (not 1.2).
TEST_F(DebrisLiveStep, GasFireRisesAndDiesAboveTheTopMargin)
{
    const float size = 0.03f;
    const auto history =
        Run(kGasFire, 1.f, 1.f, {Make(0.5f, 0.9f, 0.f, 0.3f, -0.9f, size), Make(0.3f, 0.02f, 0.f, -0.05f, -0.9f, size)},
            150);
    ASSERT_FALSE(history.empty());
    EXPECT_LT(history[0][1].py, 0.03f + size * 0.5f) << "no floor for a rising piece";
    bool passed12 = false, died = false;
    for (size_t f = 0; f < history.size() && !died; ++f) {
        const Piece& p = history[f][0];
        if (p.life <= 0.f) {
            EXPECT_GT(p.py, 1.35f);
            died = true;
        } else {
            passed12 = passed12 || p.py > 1.2f;
        }
    }
    EXPECT_TRUE(passed12) << "alive between 1.2 and 1.35";
    EXPECT_TRUE(died);
}

// Frame margins kill; side walls (only with collisions) reflect. One frame per case.
TEST_F(DebrisLiveStep, FrameMarginsAndSideWalls)
{
    struct Case {
        const char* what;
        int row;
        float collide;
        Piece start;
        bool alive;
        float wallX;  // -1: not at a wall; else the x the wall holds it at
    };
    const Case cases[] = {
        {"Light beyond the right margin", kLight, 1.f, Make(1.19f, 0.5f, 1.f, 0.f, 0.1f, 0.01f), false, -1},
        {"Light beyond the left margin", kLight, 1.f, Make(-0.19f, 0.5f, -1.f, 0.f, 0.1f, 0.01f), false, -1},
        {"Light below the bottom margin", kLight, 1.f, Make(0.5f, -0.19f, 0.f, -1.f, 0.1f, 0.01f), false, -1},
        {"Light above the top margin", kLight, 1.f, Make(0.5f, 1.34f, 0.f, 1.f, 0.1f, 0.01f), false, -1},
        {"Light between 1.2 and 1.35", kLight, 1.f, Make(0.5f, 1.25f, 0.f, 0.f, 0.1f, 0.01f), true, -1},
        {"Solid with Collide 0 leaves at the side", kSolid, 0.f, Make(1.19f, 0.5f, 1.f, 0.f, 4.9f, 0.02f), false, -1},
        {"Solid hits the right wall", kSolid, 1.f, Make(0.999f, 0.5f, 1.f, 0.f, 4.9f, 0.02f), true, 1.f},
        {"Solid hits the left wall", kSolid, 1.f, Make(0.001f, 0.5f, -1.f, 0.f, 4.9f, 0.02f), true, 0.f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto history = Run(c.row, c.collide, 1.f, {c.start}, 1);
        ASSERT_EQ(history.size(), 1u);
        const Piece& p = history[0][0];
        EXPECT_EQ(p.life > 0.f, c.alive);
        if (c.wallX >= 0.f) {
            EXPECT_EQ(p.px, c.wallX);
            EXPECT_LT(p.vx * c.start.vx, 0.f) << "reflected";
            EXPECT_LT(std::fabs(p.vx), 0.45f * std::fabs(c.start.vx) + 1e-3f) << "with mRest";
        }
        debris_.Release();
    }
}

// Inside the subject (mask above 0.5) a piece at the subject's depth is deflected when it moves into the
// surface and pushed back out along the outward normal of the wide blur; nothing happens off that depth,
// in its first 0.08 s, without collisions, or where the blur has no gradient.
TEST_F(DebrisLiveStep, SubjectCollision)
{
    // Subject on the right: wide blur rising along x, so the outward normal points to -x.
    const Pixels slope(kW, kH, [](int x, int) {
        const float u = (float(x) + 0.5f) / kW;
        return Rgba{u > 0.4f ? 1.f : 0.f, std::min(std::max((u - 0.4f) / 0.2f, 0.f), 1.f),
                    std::min(std::max((u - 0.3f) / 0.4f, 0.f), 1.f), 0.f};
    });
    const Pixels flat = Uniform(kW, kH, {1.f, 1.f, 1.f, 0.f});  // inside everywhere, no gradient
    const Pixels bodyMoving = Uniform(kW, kH, {0.1f, 0.05f, 0.f, 0.f});
    auto inside = [](float vx, float life, float z) {
        Piece p = Make(0.6f, 0.5f, vx, 0.f, 4.9f, 0.02f, z);
        p.life = life;
        p.vz = 0.f;
        return p;
    };
    struct Case {
        const char* what;
        int row;
        float collide;
        const Pixels* field;
        Piece start;
        bool touched;
    };
    const Case cases[] = {
        {"moving into the surface", kSolid, 1.f, &slope, inside(0.5f, 0.9f, 0.f), true},
        {"moving out of it: only pushed out", kSolid, 1.f, &slope, inside(-0.5f, 0.9f, 0.f), true},
        {"half Collide", kSolid, 0.5f, &slope, inside(0.5f, 0.9f, 0.1f), true},
        {"no gradient", kSolid, 1.f, &flat, inside(0.5f, 0.9f, 0.f), false},
        {"off the subject's depth", kSolid, 1.f, &slope, inside(0.5f, 0.9f, 0.3f), false},
        {"just born", kSolid, 1.f, &slope, inside(0.5f, 1.f, 0.f), false},
        {"Light passes through", kLight, 1.f, &slope, inside(0.5f, 0.9f, 0.f), false},
        {"Collide 0", kSolid, 0.f, &slope, inside(0.5f, 0.9f, 0.f), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fieldImage_ = *c.field;
        physImage_ = bodyMoving;
        const StepInputs free = [&] {
            UseMaterial(c.row, 0.f, c.collide, 1.f);
            return NextStepInputs();
        }();
        const auto history = Run(c.row, c.collide, 1.f, {c.start}, 1);
        ASSERT_EQ(history.size(), 1u);
        const Piece& got = history[0][0];
        const Piece untouched = StepLive(c.start, 0, free);  // the same step with no subject at all
        const bool differs = std::fabs(got.px - untouched.px) > 1e-3f || std::fabs(got.vx - untouched.vx) > 1e-3f;
        EXPECT_EQ(differs, c.touched);
        if (c.touched) {
            EXPECT_LT(got.px, untouched.px) << "pushed out towards -x";
        }
        debris_.Release();
    }
}

// A newborn piece takes its birth point, throw, depth speed, gravity, spin, size and life scale from the
// birth formulas. Every candidate passes here and the outline normal is 0, so candidate 0 is the birth point.
TEST_F(DebrisState, NewbornPiecesFollowTheBirthFormulas)
{
    struct Case {
        int row;
        float inertia;
        Rgba body;  // body velocity field
    };
    const Case cases[] = {
        {0, 1.f, {0.5f, 0.f, 0, 0}},                                                // "Fragment": light random gravity
        {kSolid, 1.f, {0.5f, 0.f, 0, 0}},     {kSolid, 0.5f, {0.1f, 0.05f, 0, 0}},  // gentler move, less inertia
        {kGasFire, 1.f, {0.1f, 0.05f, 0, 0}},                                       // rises
        {kWater, 2.f, {0.5f, 0.f, 0, 0}},                                           // shrinks with violence
        {kLight, 1.f, {0.f, -0.3f, 0, 0}},                                          // mG 0
    };
    const float aspect = fx::DebrisSystem::AspectFor(kW, kH);
    const float seed = fx::DebrisSystem::SeedForCounter(1);
    for (const Case& c : cases) {
        SCOPED_TRACE(fx::kDebrisMaterialLabels[c.row]);
        SetFields(Uniform(kW, kH, {0, 0, 0.5f, 0}), Uniform(kW, kH, c.body));
        scene_ = Uniform(kW, kH, {1, 1, 1, 1});
        UseMaterial(c.row, 1.f);
        inputs_.params.inertia = c.inertia;
        const fx::DebrisStateUniforms m = fx::MakeDebrisMaterialUniforms(c.row, 1.f, 1.f).state;
        const std::vector<Piece> pieces = FirstFrame();
        int checked = 0;
        for (int i = 0; i < kPieces; ++i) {
            const Piece& got = pieces[size_t(i)];
            if (got.spawned < 0.5f) continue;
            const float fi = float(i);
            const float bvx = c.body.r * 1.6f, bvy = c.body.g * 1.6f;
            const float spd = std::sqrt(bvx * aspect * bvx * aspect + bvy * bvy);
            const float hh[4] = {H21(fi, seed + 7.f), H21(fi + 9.f, seed), H21(seed, fi * 3.f),
                                 H21(seed * 0.7f, fi + 11.f)};
            const float cx = H21(fi * 1.37f, seed * 1.1f), cy = H21(fi, seed * 1.7f + 3.f);
            // Where the compiler's rounding of the hash arguments decides the value, there is nothing to compare.
            if (std::fabs(hh[2] - H21Folded(seed, 1.f, fi, 3.f)) > 1e-3f ||
                std::fabs(hh[3] - H21Folded(seed, 0.7f, fi + 11.f, 1.f)) > 1e-3f ||
                std::fabs(cx - H21Folded(fi, 1.37f, seed, 1.1f)) > 1e-3f)
                continue;
            const float strong = Smoothstep(0.15f, 1.2f, spd);
            const float ix = bvx * m.mInherit * c.inertia, iy = bvy * m.mInherit * c.inertia;
            float vx = ix + (hh[0] - 0.5f) * 0.14f / aspect * (0.5f + strong);
            float vy = iy + (hh[1] - 0.5f) * 0.14f * (0.5f + strong);
            const float vz = (hh[3] - 0.5f) * 2.f * (m.mPop * 1.8f + 0.15f) * (0.4f + strong) * c.inertia;
            const float grav = (m.mG >= 0.f && m.mG < 0.5f) ? 0.02f + 0.12f * hh[0] : m.mG * (0.8f + 0.4f * hh[0]);
            const float spin = (hh[1] - 0.5f) * 2.f * m.mSpin * (0.5f + strong);
            const float tspd = (hh[2] - 0.5f) * 2.f * (m.mSpin * 1.2f + 0.4f) * (0.4f + strong);
            const float sMid = 0.5f * (m.mSizeMin + m.mSizeMax);
            const float target = m.mSizeBy >= 0.f ? m.mSizeMax : m.mSizeMin;
            float size = (sMid + (target - sMid) * strong * std::fabs(m.mSizeBy)) * (0.65f + 0.7f * hh[2]);
            size *= std::exp((hh[3] - 0.5f) * 1.9f);
            size = std::min(std::max(size, m.mSizeMin * 0.4f), m.mSizeMax * 2.f);
            const float massK = std::min(std::max(size / sMid, 0.4f), 2.5f);
            const float share = 0.7f + 0.6f * Fract(hh[1] * 5.3f);
            vx = (vx - ix) / std::sqrt(massK) + ix * share;
            vy = (vy - iy) / std::sqrt(massK) + iy * share;
            const float lifeArg = hh[0] * 7.31f + hh[3];
            if (std::fabs(lifeArg - std::round(lifeArg)) < 1e-3f || Fract(hh[1] * 5.3f) > 0.999f) continue;  // wraps
            const float lifeS = 0.6f + 0.8f * Fract(lifeArg);

            auto near = [](float value, float want, float tol) {
                return std::fabs(value - want) <= tol + tol * std::fabs(want);
            };
            const float tol = 2e-3f;
            EXPECT_TRUE(near(got.px, cx, tol)) << i;
            EXPECT_TRUE(near(got.py, cy, tol)) << i;
            EXPECT_TRUE(near(got.vx, vx, tol)) << i << ": " << got.vx << " vs " << vx;
            EXPECT_TRUE(near(got.vy, vy, tol)) << i << ": " << got.vy << " vs " << vy;
            EXPECT_TRUE(near(got.vz, vz, tol)) << i << ": " << got.vz << " vs " << vz;
            EXPECT_TRUE(near(got.grav, grav, tol)) << i << ": " << got.grav << " vs " << grav;
            EXPECT_TRUE(near(got.spin, spin, tol)) << i;
            EXPECT_TRUE(near(got.tspd, tspd, tol)) << i;
            EXPECT_TRUE(near(got.size, size, tol)) << i << ": " << got.size << " vs " << size;
            EXPECT_TRUE(near(got.lifeS, lifeS, tol)) << i;
            EXPECT_NEAR(got.phase, hh[0] * 97.f, 0.05f) << i;
            EXPECT_EQ(got.life, 1.f);
            EXPECT_EQ(got.z, 0.f);
            EXPECT_EQ(got.ang, 0.f);
            EXPECT_EQ(got.tilt, 0.f);
            ++checked;
        }
        EXPECT_GT(checked, 20);
    }
}

// ---------------------------------------------------------------- atlas

// A piece's tile holds the picture around its birth point (a square of half-size `size` frame heights in
// the effect output of the birth frame) and keeps it while the piece lives; tiles of unborn pieces stay
// clear.
TEST_F(DebrisState, AtlasTileHoldsTheBirthPictureForLife)
{
    EverywhereSpawnable();
    UseMaterial(kSolid, 1.f);
    const Pixels scene = Pixels(kW, kH, [](int x, int y) {
                             return Rgba{(float(x) + 0.5f) / kW, (float(y) + 0.5f) / kH, 0.25f, 1.f};
                         }).Quantized8();
    ASSERT_TRUE(debris_.Setup(kW, kH));
    Upload(debris_.SceneTexture(), scene);
    debris_.Simulate(Quad(), inputs_);

    const float aspect = fx::DebrisSystem::AspectFor(kW, kH);
    const std::vector<Piece> born = ReadPieces(debris_);
    const Pixels atlas = ReadTexture(debris_.AtlasTarget(true).Texture(), 384, 256);
    int spawned = 0;
    for (int i = 0; i < kPieces; ++i) {
        const Piece& p = born[size_t(i)];
        const int tx0 = (i % 12) * 32, ty0 = (i / 12) * 32;
        for (int ty = 0; ty < 32; ty += 3) {
            for (int tx = 0; tx < 32; tx += 3) {
                const Rgba got = atlas.At(tx0 + tx, ty0 + ty);
                Rgba want{};
                if (p.spawned > 0.5f) {
                    const float lx = (float(tx) + 0.5f) / 16.f - 1.f, ly = (float(ty) + 0.5f) / 16.f - 1.f;
                    want = scene.Sample(p.px + lx * p.size / aspect, p.py + ly * p.size);
                }
                EXPECT_NEAR(got.r, want.r, 3.f / 255.f) << "piece " << i << " texel " << tx << "," << ty;
                EXPECT_NEAR(got.g, want.g, 3.f / 255.f) << "piece " << i << " texel " << tx << "," << ty;
                EXPECT_NEAR(got.a, want.a, 1.f / 255.f) << "piece " << i << " texel " << tx << "," << ty;
            }
        }
        spawned += p.spawned > 0.5f;
    }
    EXPECT_GT(spawned, 20);

    // New pictures and no new births: the tiles of living pieces stay exactly as they were.
    inputs_.params.debris = 0.f;
    for (int frame = 0; frame < 3; ++frame) {
        Upload(debris_.SceneTexture(), Uniform(kW, kH, {1.f, 0.f, 0.f, 1.f}));
        debris_.Simulate(Quad(), inputs_);
    }
    const std::vector<Piece> later = ReadPieces(debris_);
    const Pixels atlasLater = ReadTexture(debris_.AtlasTarget(true).Texture(), 384, 256);
    int kept = 0;
    for (int i = 0; i < kPieces; ++i) {
        if (born[size_t(i)].spawned < 0.5f || later[size_t(i)].life <= 0.f) continue;
        ++kept;
        vexa::test::FrameCompare tile;
        tile.area = vexa::test::CompareArea{(i % 12) * 32, (i / 12) * 32, 32, 32};
        const vexa::test::FrameDiff d = vexa::test::DiffFrames(atlasLater, atlas, tile);
        ASSERT_TRUE(d.Same()) << "piece " << i << ": " << d.Describe();
    }
    EXPECT_GT(kept, 10);
}

}  // namespace
}  // namespace debris_test
