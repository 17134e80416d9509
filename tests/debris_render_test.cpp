// The debris render pass driven directly with synthetic piece states: the scene scaled to the host viewport,
// the lit grain against its CPU formula, front and back layering, glow, the end-of-life fade, the output
// invariants, and the GL state the frame passes hand back.
#include <gtest/gtest.h>

#include <cmath>

#include "debris_test_support.h"

namespace debris_test {
namespace {

constexpr int kW = 64, kH = 36;     // scene (render size)
constexpr int kVx = 6, kVy = 4;     // host viewport origin inside the host target
constexpr int kVw = 128, kVh = 72;  // host viewport size
constexpr int kSandDust = 8, kLight = 6, kSparks = 7;

class DebrisRender : public DebrisGlTest {
protected:
    void SetUp() override
    {
        DebrisGlTest::SetUp();
        ASSERT_TRUE(host_.Create(kVx + kVw + 3, kVy + kVh + 2, nullptr, GL_RGBA32F));
        inputs_.hostViewport[0] = kVx;
        inputs_.hostViewport[1] = kVy;
        inputs_.hostViewport[2] = kVw;
        inputs_.hostViewport[3] = kVh;
        ASSERT_TRUE(debris_.Setup(kW, kH));
    }
    void TearDown() override
    {
        host_.Release();
        DebrisGlTest::TearDown();
    }

    // Draws the given pieces over `scene` into the host target; returns the host viewport's pixels.
    Pixels Draw(int row, const Pixels& scene, const std::vector<Piece>& pieces)
    {
        UseMaterial(row, 1.f);
        Upload(debris_.SceneTexture(), scene);
        std::vector<Piece> all = pieces;
        all.resize(kPieces);
        WritePieces(debris_, all);
        glBindFramebuffer(GL_FRAMEBUFFER, host_.Framebuffer());
        glViewport(0, 0, host_.Width(), host_.Height());
        glClearColor(0.3f, 0.3f, 0.3f, 0.3f);
        glClear(GL_COLOR_BUFFER_BIT);
        glViewport(kVx, kVy, kVw, kVh);
        debris_.Render(Quad(), inputs_);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        const Pixels whole = ReadTexture(host_.Texture(), host_.Width(), host_.Height());
        return Pixels(kVw, kVh, [&](int x, int y) { return whole.At(kVx + x, kVy + y); });
    }

    static float UvX(int x) { return (float(x) + 0.5f) / kVw; }
    static float UvY(int y) { return (float(y) + 0.5f) / kVh; }

    vexa::host::HostTarget host_;  // the host framebuffer, float so that nothing is clamped
};

Piece Grain(float px, float py, float z, float life, float size = 0.05f)
{
    Piece p;
    p.px = px;
    p.py = py;
    p.life = life;
    p.size = size;
    p.phase = 2.f;
    p.lifeS = 1.f;
    p.z = z;
    return p;
}

// The grain ("Sand Dust", shape 7) at one pixel over a uniform scene F, with a clear atlas tile, no speed,
// no rotation: returns its premultiplied contribution after coverage, or nothing (alpha 0).
Rgba GrainAt(const Piece& p, int i, float u, float v, const Rgba& F)
{
    const float aspect = float(kW) / float(kH);
    const float persp = 2.f / std::max(2.f + p.z, 0.35f);
    const float cpx = aspect * 0.5f + (p.px * aspect - aspect * 0.5f) * persp;
    const float cpy = 0.5f + (p.py - 0.5f) * persp;
    const float sz0 = p.size * persp;
    const float life = p.life;
    if (life <= 0.f) return Rgba{};
    const float endB = 1.f - Smoothstep(0.f, 0.5f, life);
    const float sz = sz0 * (1.f + 0.35f * endB);  // mExpand 0
    const float lx = (u * aspect - cpx) / sz, ly = (v - cpy) / sz;
    const float r = std::sqrt(lx * lx + ly * ly);
    float m = 1.f - Smoothstep(0.7f, 1.f, r);

    const float k = 0.8f + 0.4f * H21(float(i), 3.f);
    const float alb = 0.7f * k;  // a clear tile un-premultiplies to the 0.7 grey
    const float envScale = std::min(F.a + 0.15f, 1.f);
    auto unpm = [](float c, float a, float d) { return a > 1e-3f ? c / a : d; };
    const float env[3] = {unpm(F.r, F.a, 0.f) * envScale, unpm(F.g, F.a, 0.f) * envScale,
                          unpm(F.b, F.a, 0.f) * envScale};
    const float nearFloor = std::exp(-std::max(p.py - 0.03f, 0.f) * 10.f);
    const float dif = 0.6202f;  // face-on: |n . Lk| with n = (0, 0, 1)
    float c[3];
    for (int ch = 0; ch < 3; ++ch) {
        const float bounce = unpm((&F.r)[ch], F.a, env[ch]) * 0.25f * nearFloor;
        const float col = alb * (0.34f + 0.8f * dif) + env[ch] * alb * 0.45f + bounce * alb;
        c[ch] = std::min(col, 1.f) * (0.72f + 0.56f * Fract(p.phase * 3.17f));
    }
    const float blob = std::exp(-r * r * 1.6f) * 0.85f;  // lf = l: fore is 1 face-on
    m = (m + (std::min(m, blob) + blob * 0.35f - m) * endB) * (1.f - 0.85f * endB);
    const float dof = std::min(std::max(std::fabs(p.z) * 0.35f, 0.f), 0.6f);
    m *= 1.f - dof * 0.35f;
    if (p.z > 0.f)
        for (float& ch : c) ch *= 1.f - std::min(std::max(p.z * 0.18f, 0.f), 0.45f);
    m *= Smoothstep(0.f, 0.3f, life);
    if (m <= 0.001f) return Rgba{};
    return Rgba{c[0] * m, c[1] * m, c[2] * m, m};
}

// over(a, b): a premultiplied over b.
Rgba Over(const Rgba& a, const Rgba& b)
{
    return Rgba{a.r + b.r * (1.f - a.a), a.g + b.g * (1.f - a.a), a.b + b.b * (1.f - a.a), a.a + b.a * (1.f - a.a)};
}

// The pass's last step: alpha into 0..1, colour into 0..alpha.
Rgba Final(Rgba o)
{
    o.a = std::min(std::max(o.a, 0.f), 1.f);
    o.r = std::min(std::max(o.r, 0.f), o.a);
    o.g = std::min(std::max(o.g, 0.f), o.a);
    o.b = std::min(std::max(o.b, 0.f), o.a);
    return o;
}

void ExpectPixel(const Rgba& got, const Rgba& want, float tol, const std::string& where)
{
    EXPECT_NEAR(got.r, want.r, tol) << where;
    EXPECT_NEAR(got.g, want.g, tol) << where;
    EXPECT_NEAR(got.b, want.b, tol) << where;
    EXPECT_NEAR(got.a, want.a, tol) << where;
}

// ---------------------------------------------------------------- tests

// With no live piece the output is the scene scaled from the render size to the host viewport (no blit
// needed), clamped so that no colour exceeds its alpha. Dead pieces near the floor cast no shadow.
TEST_F(DebrisRender, WithoutLivePiecesTheSceneIsScaledToTheViewport)
{
    struct Case {
        const char* what;
        Pixels scene;
    };
    const Case cases[] = {
        {"premultiplied picture", Pixels(kW, kH,
                                         [](int x, int y) {
                                             const float a = (x < 32) ? 1.f : float(y) / kH;
                                             return Rgba{a * float(x) / kW, a * 0.5f, a * float(y) / kH, a};
                                         })
                                      .Quantized8()},
        {"colour above alpha is clamped", Pixels(kW, kH,
                                                 [](int x, int) {
                                                     return Rgba{0.9f, 0.2f, float(x) / kW, 0.5f};
                                                 })
                                              .Quantized8()},
    };
    std::vector<Piece> dead;
    for (int i = 0; i < 10; ++i) dead.push_back(Grain(0.1f * float(i), 0.05f, 0.f, 0.f, 0.05f));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Pixels out = Draw(kSandDust, c.scene, dead);
        for (int y = 0; y < kVh; y += 5)
            for (int x = 0; x < kVw; x += 3) {
                Rgba want = c.scene.Sample(UvX(x), UvY(y));
                want.r = std::min(want.r, want.a);
                want.g = std::min(want.g, want.a);
                want.b = std::min(want.b, want.a);
                ExpectPixel(out.At(x, y), want, 2.f / 255.f, std::to_string(x) + "," + std::to_string(y));
            }
    }
}

// A lit grain at the frame centre, against its formula: in front of the subject plane (z < -0.05) it
// covers an opaque scene; behind it (z >= -0.05) the opaque scene covers it and a transparent scene shows it.
TEST_F(DebrisRender, LayeringOfALitGrain)
{
    struct Case {
        const char* what;
        float z;
        Rgba scene;
        bool visible;
    };
    const Case cases[] = {
        {"in front, opaque scene", -0.2f, {0.2f, 0.4f, 0.6f, 1.f}, true},
        {"in front, transparent scene", -0.2f, {0, 0, 0, 0}, true},
        {"at the plane, opaque scene", -0.05f, {0.2f, 0.4f, 0.6f, 1.f}, false},
        {"behind, opaque scene", 0.5f, {0.2f, 0.4f, 0.6f, 1.f}, false},
        {"behind, transparent scene", 0.5f, {0, 0, 0, 0}, true},
        {"behind, half-covering scene", 0.f, {0.1f, 0.1f, 0.1f, 0.5f}, true},
    };
    const int i = 5;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<Piece> pieces(size_t(i + 1));
        pieces[size_t(i)] = Grain(0.5f, 0.5f, c.z, 1.f);
        const Pixels scene = Uniform(kW, kH, c.scene).Quantized8();
        const Rgba F = scene.px[0];
        const Pixels out = Draw(kSandDust, scene, pieces);
        for (int dy = -1; dy <= 1; ++dy) {
            const int x = kVw / 2 + dy, y = kVh / 2 - dy;
            const Rgba g = GrainAt(pieces[size_t(i)], i, UvX(x), UvY(y), F);
            ASSERT_GT(g.a, 0.5f);
            const Rgba want = Final(c.z < -0.05f ? Over(g, F) : Over(F, g));
            ExpectPixel(out.At(x, y), want, 3e-3f, std::to_string(x) + "," + std::to_string(y));
            const bool differs = std::fabs(out.At(x, y).r - F.r) + std::fabs(out.At(x, y).a - F.a) > 0.02f;
            EXPECT_EQ(differs, c.visible);
        }
    }
}

// Coverage of a lone, still piece (life 1, z 0, opaque atlas tile) at one pixel, for the shapes
// whose coverage is their alpha: chunk, polygon, leaf, droplet, grain and pixel block.
float ShapeAlpha(const fx::DebrisRenderUniforms& m, const Piece& p, int i, float u, float v)
{
    const float aspect = float(kW) / float(kH), ph = p.phase, sz = p.size;
    const float cpx = p.px * aspect, cpy = p.py;
    const float Px = u * aspect, Py = v;
    float dx = Px - cpx - m.mFlutA / std::max(m.mFlutW, 1e-3f) * std::sin(ph), dy = Py - cpy;  // age 0
    if (m.mQuant > 0.5f) {
        const float q = std::max(sz, 0.004f);
        dx = Px - (std::floor(cpx / q) + 0.5f) * q;
        dy = Py - (std::floor(cpy / q) + 0.5f) * q;
    }
    const float ang = p.ang + (m.mFlutW > 0.f ? 0.7f * std::sin(ph * 1.3f) : 0.f);
    const float tilt = p.tilt + (m.mFlutW > 0.f ? 0.9f * std::sin(ph) : 0.f);
    const float fore = std::max(std::fabs(std::cos(tilt)), m.mShape == 2 ? 0.38f : 0.2f);
    const float ca = std::cos(ang), sa = std::sin(ang);
    const float lx = (ca * dx + sa * dy) / sz, ly = (-sa * dx + ca * dy) / sz;
    const float fx = lx / fore, fy = ly;
    const float satan = std::fabs(fx) + std::fabs(fy) < 1e-20f ? 0.f : std::atan2(fy, fx);
    const float rf = std::sqrt(fx * fx + fy * fy);
    float cov = 0.f, alpha = 1.f;
    switch (m.mShape) {
        case 0: {
            const float rr = 0.72f + 0.14f * std::sin(satan * 3.f + ph) + 0.08f * std::sin(satan * 5.f + ph * 1.7f);
            cov = 1.f - Smoothstep(rr - 0.06f, rr, rf);
            break;
        }
        case 1: {
            const float nn = 3.f + std::floor(Fract(ph * 0.37f) * 3.f);
            const float th = satan + ph, seg = 6.28318f / nn;
            const float rp = std::cos(3.14159f / nn) / std::cos(th - seg * std::floor(th / seg) - 3.14159f / nn);
            cov = 1.f - Smoothstep(0.82f * rp - 0.03f, 0.82f * rp, rf);
            break;
        }
        case 2: {
            const float w = 0.42f * std::pow(std::max(1.f - fy * fy, 0.f), 0.7f);
            cov = (1.f - Smoothstep(w - 0.05f, w, std::fabs(fx))) * (std::fabs(fy) <= 1.f ? 1.f : 0.f);
            break;
        }
        case 3: {
            const float qx = -dy / sz, qy = dx / sz;  // still: the droplet's axis is straight down
            const float r = std::sqrt(qx * qx + qy * qy);
            cov = 1.f - Smoothstep(0.85f, 1.f, r);
            const float nz = std::sqrt(std::max(1.f - r * r * 0.81f, 0.f));
            alpha = 0.85f + 0.15f * std::pow(1.f - nz, 3.f);
            break;
        }
        case 7:
            cov = 1.f - Smoothstep(0.7f, 1.f, std::sqrt(lx * lx + ly * ly));
            break;
        default: {
            if (H21(float(i), 0.f) < 0.18f) return 0.f;  // flickered off in the first 1/15 s slot
            const float mx = std::max(std::fabs(dx / sz), std::fabs(dy / sz));
            cov = mx <= 0.7f ? 1.f : 0.f;
        }
    }
    return cov > 0.001f ? cov * alpha : 0.f;
}

// Each shape's outline, orientation, flutter and grid snapping, through the alpha of a lone piece.
TEST_F(DebrisRender, ShapeCoverage)
{
    struct Case {
        int row;
        float phase, ang, tilt;
        int index;
    };
    // Pieces with h21(i, 0) well above and well below 0.18.
    const int lit = 29;
    int flickeredOff = 0;
    while (flickeredOff < lit && H21(float(flickeredOff), 0.f) > 0.17f) ++flickeredOff;
    ASSERT_GE(H21(float(lit), 0.f), 0.19f);
    ASSERT_LT(flickeredOff, lit);
    const Case cases[] = {
        {0, 0.5f, 0.f, 0.f, lit},        {0, 5.3f, 0.6f, 1.f, lit},  // chunk, turned and tilted
        {1, 0.5f, 0.f, 0.f, lit},        {1, 1.f, 0.f, 0.f, lit},
        {1, 5.3f, 2.f, 0.f, lit},  // 3, 4 and 5 sides
        {1, 1.f, 0.f, 1.5f, lit},  // nearly edge-on
        {2, 0.5f, 0.f, 0.f, lit},        {2, 4.f, 0.f, 0.f, lit},
        {2, 0.5f, 0.f, 1.4f, lit},                                          // leaf, fluttering
        {3, 1.f, 0.f, 0.f, lit},                                            // droplet
        {kSandDust, 1.f, 0.f, 0.f, lit},                                    // grain
        {9, 1.f, 0.f, 0.f, lit},         {9, 1.f, 0.f, 0.f, flickeredOff},  // pixel block
    };
    Upload(debris_.AtlasTarget(true).Texture(), Uniform(384, 256, {0.5f, 0.6f, 0.7f, 1.f}));
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(fx::kDebrisMaterialLabels[c.row]) + " phase " + std::to_string(c.phase) + " tilt " +
                     std::to_string(c.tilt) + " piece " + std::to_string(c.index));
        const int i = c.index;
        const fx::DebrisRenderUniforms m = fx::MakeDebrisMaterialUniforms(c.row, 1.f, 1.f).render;
        std::vector<Piece> pieces(size_t(lit + 1));
        Piece& p = pieces[size_t(i)];
        p = Grain(0.53f, 0.48f, 0.f, 1.f, 0.1f);
        p.phase = c.phase;
        p.ang = c.ang;
        p.tilt = c.tilt;
        const Pixels out = Draw(c.row, Uniform(kW, kH, {}), pieces);
        int inside = 0, compared = 0;
        for (int y = 0; y < kVh; ++y)
            for (int x = 0; x < kVw; ++x) {
                const float u = UvX(x), v = UvY(y);
                const float want = ShapeAlpha(m, p, i, u, v);
                // Skip pixels on a hard edge, where a hair of rounding decides.
                const float e = 2e-4f;
                if (std::fabs(ShapeAlpha(m, p, i, u + e, v) - want) > 0.02f ||
                    std::fabs(ShapeAlpha(m, p, i, u - e, v) - want) > 0.02f ||
                    std::fabs(ShapeAlpha(m, p, i, u, v + e) - want) > 0.02f ||
                    std::fabs(ShapeAlpha(m, p, i, u, v - e) - want) > 0.02f)
                    continue;
                ++compared;
                inside += want > 0.5f;
                EXPECT_NEAR(out.At(x, y).a, want, 4e-3f) << x << "," << y;
            }
        if (i == flickeredOff)
            EXPECT_EQ(inside, 0);
        else
            EXPECT_GT(inside, 10);
        EXPECT_GT(compared, kVw * kVh * 9 / 10);
    }
}

// Pieces in the last half of their life blur and fade; at life 0 they are gone.
TEST_F(DebrisRender, EndOfLifeFade)
{
    const float lives[] = {1.f, 0.6f, 0.4f, 0.2f, 0.05f, 0.f};
    const int i = 17;
    float previous = 2.f;
    for (float life : lives) {
        SCOPED_TRACE(life);
        std::vector<Piece> pieces(size_t(i + 1));
        pieces[size_t(i)] = Grain(0.5f, 0.5f, 0.f, life);
        const Pixels out = Draw(kSandDust, Uniform(kW, kH, {}), pieces);
        // The centre fades steadily; the soft rim first gains from the blur, then fades too.
        for (int dx : {0, 3}) {
            const int x = kVw / 2 + dx, y = kVh / 2;
            const Rgba want = Final(GrainAt(pieces[size_t(i)], i, UvX(x), UvY(y), Rgba{}));
            ExpectPixel(out.At(x, y), want, 2e-3f, dx ? "rim" : "centre");
        }
        const float centre = out.At(kVw / 2, kVh / 2).a;
        EXPECT_LE(centre, previous + 1e-4f);
        previous = centre;
    }
    EXPECT_EQ(previous, 0.f);
}

// The glowing shapes (star, spark) over a transparent scene give light whose alpha is its brightest
// channel, at most 1.
TEST_F(DebrisRender, GlowAlphaIsItsPeakChannel)
{
    for (int row : {kLight, kSparks}) {
        SCOPED_TRACE(fx::kDebrisMaterialLabels[row]);
        std::vector<Piece> pieces;
        for (int i = 0; i < 12; ++i) {
            Piece p = Grain(0.1f + 0.07f * float(i), 0.4f + 0.03f * float(i % 5), 0.f, 0.3f + 0.05f * float(i), 0.02f);
            p.vx = 0.2f * float(i % 3) - 0.2f;
            p.vy = 0.1f;
            p.phase = float(i) * 7.f;
            pieces.push_back(p);
        }
        // Bluish tiles, so the brightest channel is not red for the star.
        Upload(debris_.AtlasTarget(true).Texture(), Uniform(384, 256, {0.1f, 0.2f, 0.9f, 1.f}));
        const Pixels out = Draw(row, Uniform(kW, kH, {}), pieces);
        int lit = 0, blue = 0;
        for (const Rgba& c : out.px) {
            const float peak = std::max(c.r, std::max(c.g, c.b));
            EXPECT_NEAR(c.a, std::min(peak, 1.f), 1e-4f);
            lit += c.a > 0.05f;
            blue += c.a > 0.05f && c.b > c.r + 0.05f;
        }
        EXPECT_GT(lit, 20);
        if (row == kLight) {
            EXPECT_GT(blue, lit / 2) << "the star keeps the tile's hue";
        }
    }
}

// Every material, many pieces in every state: the output is valid premultiplied colour.
TEST_F(DebrisRender, OutputIsAlwaysValidPremultiplied)
{
    const Pixels scene = Pixels(kW, kH, [](int x, int y) {
                             const float a = x < kW / 2 ? 1.f : 0.f;
                             return Rgba{a * 0.8f, a * float(y) / kH, a * 0.3f, a};
                         }).Quantized8();
    std::vector<Piece> pieces(kPieces);
    for (int i = 0; i < kPieces; ++i) {
        Piece& p = pieces[size_t(i)];
        auto h = [i](float k) { return H21(float(i), k); };
        p.px = h(1.f);
        p.py = h(2.f) * 1.2f - 0.05f;
        p.vx = (h(3.f) - 0.5f) * 3.f;
        p.vy = (h(4.f) - 0.5f) * 3.f;
        p.life = h(5.f) * 1.1f - 0.1f;
        p.ang = h(6.f) * 6.f;
        p.size = 0.01f + 0.05f * h(7.f);
        p.phase = h(8.f) * 97.f;
        p.lifeS = 1.f;
        p.z = h(9.f) * 2.f - 1.f;
        p.tilt = h(10.f) * 6.f;
    }
    // Atlas tiles with colour, including some that are not valid premultiplied.
    Upload(debris_.AtlasTarget(true).Texture(), Pixels(384, 256, [](int x, int y) {
               return Rgba{float(x % 32) / 31.f, float(y % 32) / 31.f, 0.7f, float((x / 32 + y / 32) % 3) / 2.f};
           }));
    for (int row = 0; row < fx::kDebrisMaterialCount; ++row) {
        SCOPED_TRACE(fx::kDebrisMaterialLabels[row]);
        inputs_.dt = 1.f / 30.f;
        const Pixels out = Draw(row, scene, pieces);
        int bad = 0;
        for (const Rgba& c : out.px) {
            const bool ok = std::isfinite(c.r) && std::isfinite(c.a) && c.a >= 0.f && c.a <= 1.f && c.r >= 0.f &&
                            c.g >= 0.f && c.b >= 0.f && c.r <= c.a && c.g <= c.a && c.b <= c.a;
            bad += !ok;
        }
        EXPECT_EQ(bad, 0);
    }
}

// A whole debris frame (set-up, simulation, render) hands back the host's framebuffer and viewport, no
// program, unit 0 active and no texture bound; the render pass writes only inside the host viewport.
TEST_F(DebrisRender, FramePassesHandBackTheHostState)
{
    SetFields(Uniform(kW, kH, {0, 0, 0.5f, 0}), Uniform(kW, kH, {0.5f, 0, 0, 0}));
    UseMaterial(kSandDust, 1.f);
    glBindFramebuffer(GL_FRAMEBUFFER, host_.Framebuffer());
    glViewport(0, 0, host_.Width(), host_.Height());
    glClearColor(0.25f, 0.5f, 0.75f, 1.f);
    glClear(GL_COLOR_BUFFER_BIT);
    glViewport(kVx, kVy, kVw, kVh);
    const vexa::host::GlStateSnapshot before = vexa::host::Capture();
    for (int frame = 0; frame < 3; ++frame) {
        ASSERT_TRUE(debris_.Setup(kW, kH));
        {
            // The main pass stand-in: the pipeline clears the scene and draws into it.
            glBindFramebuffer(GL_FRAMEBUFFER, debris_.SceneFramebuffer());
            glViewport(0, 0, debris_.SceneWidth(), debris_.SceneHeight());
            glClearColor(0.4f, 0.4f, 0.4f, 1.f);
            glClear(GL_COLOR_BUFFER_BIT);
            glBindFramebuffer(GL_FRAMEBUFFER, host_.Framebuffer());
            glViewport(kVx, kVy, kVw, kVh);
        }
        debris_.Simulate(Quad(), inputs_);
        EXPECT_EQ(vexa::host::ChangesSince(before), "") << "after the simulation, frame " << frame;
        debris_.Render(Quad(), inputs_);
        EXPECT_EQ(vexa::host::ChangesSince(before), "") << "after the render pass, frame " << frame;
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    const Pixels whole = ReadTexture(host_.Texture(), host_.Width(), host_.Height());
    ExpectPixel(whole.At(kVx - 1, kVy + 5), {0.25f, 0.5f, 0.75f, 1.f}, 1e-6f, "left of the viewport");
    ExpectPixel(whole.At(kVx + 5, kVy + kVh), {0.25f, 0.5f, 0.75f, 1.f}, 1e-6f, "above the viewport");
    EXPECT_NEAR(whole.At(kVx + 3, kVy + kVh - 3).a, 1.f, 1e-3f) << "inside: the opaque scene";
}

}  // namespace
}  // namespace debris_test
