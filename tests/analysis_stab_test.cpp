// Temporal stabilisers: the field stabiliser on all four mask-field channels and the input stabiliser on the
// picture's alpha, against the formulas on the CPU; and the time-corrected uniform values both use.
#include <gtest/gtest.h>

#include "analysis_fixture.h"
#include "fx/analysis/AnalysisPasses.h"

namespace analysis_test {
namespace {

// ---------------------------------------------------------------- uniform values

struct DerivedCase {
    const char* name;
    float (*fn)(float, float);
    float value, dtSeconds;
    float want;  // written down from the rule's worked values
};

TEST(AnalysisUniforms, TimeCorrectedValues)
{
    const DerivedCase cases[] = {
        {"default smoothing at 60 fps", fx::StabiliserMinBlend, 0.8f, 1.0f / 60, 0.28f},
        {"default smoothing at 30 fps", fx::StabiliserMinBlend, 0.8f, 1.0f / 30, 1.0f - 0.72f * 0.72f},
        {"no smoothing", fx::StabiliserMinBlend, 0.0f, 1.0f / 60, 1.0f},
        {"full smoothing at 60 fps", fx::StabiliserMinBlend, 1.0f, 1.0f / 60, 0.1f},
        {"decay at 60 fps", fx::TrailDecay, 0.92f, 1.0f / 60, 0.92f},
        {"decay at 30 fps is squared", fx::TrailDecay, 0.92f, 1.0f / 30, 0.92f * 0.92f},
        {"decay above 0.999 acts as 0.999", fx::TrailDecay, 1.5f, 1.0f / 60, 0.999f},
        {"negative decay acts as 0", fx::TrailDecay, -0.3f, 1.0f / 60, 0.0f},
        {"decay 0 ends the trail", fx::TrailDecay, 0.0f, 1.0f / 15, 0.0f},
    };
    for (const DerivedCase& c : cases) {
        EXPECT_NEAR(c.fn(c.value, c.dtSeconds), c.want, 1e-6f) << c.name;
    }
    EXPECT_NEAR(fx::RevealThreshold(1.0f), 0.03f, 1e-7f);
    EXPECT_NEAR(fx::RevealThreshold(0.0f), 0.14f, 1e-7f);
    EXPECT_NEAR(fx::RevealThreshold(0.6f), 0.074f, 1e-7f);
}

// Hosts may store any finite value in a range parameter (the get call returns it unclamped); the constants
// derived from it act as if it were clamped to 0..1, at every frame rate: a negative Edge_Smooth must not
// raise a negative base to a fractional power (NaN), one above 1/0.9 must not make the blend negative, and a
// Motion_Sens out of range must not push the thresholds out of theirs.
TEST(AnalysisUniforms, OutOfRangeValuesActAsTheNearestEnd)
{
    const float dts[] = {1.0f / 240, 1.0f / 60, 1.0f / 45, 1.0f / 15};
    struct Case {
        float value;
        float clampedTo;
    };
    const Case cases[] = {{-1e30f, 0.f}, {-1.f, 0.f}, {2.f, 1.f}, {1e30f, 1.f}, {1.2f, 1.f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        for (float dt : dts) {
            const float amin = fx::StabiliserMinBlend(c.value, dt);
            EXPECT_EQ(amin, fx::StabiliserMinBlend(c.clampedTo, dt)) << "dt " << dt;
            EXPECT_TRUE(amin >= 0.f && amin <= 1.f) << "dt " << dt << ": amin " << amin;
        }
        EXPECT_EQ(fx::RevealThreshold(c.value), fx::RevealThreshold(c.clampedTo));
        EXPECT_EQ(fx::HistorySensitivity(c.value), c.clampedTo);
    }
    EXPECT_EQ(fx::HistorySensitivity(0.6f), 0.6f);
}

// ---------------------------------------------------------------- field stabiliser

Rgba FieldStabReference(Rgba c, Rgba p, float amin, float warm)
{
    if (!(warm > 0.5f)) return c;
    Rgba out;
    for (int i = 0; i < 4; ++i) {
        const float a = Clamp(amin + Smoothstep(0.06f, 0.35f, std::fabs(c[i] - p[i])), 0, 1);
        out[i] = Mix(p[i], c[i], a);
    }
    return out;
}

struct FieldStabCase {
    const char* name;
    Rgba cur, prev;
    float amin, warm;
};

TEST_F(AnalysisGl, FieldStabiliserBlendsEachChannel)
{
    const FieldStabCase cases[] = {
        // r: soft flicker below 0.06 (moves by amin only); g: partial; b: 0.35 or more (taken at once); a: none.
        {"per-channel blend", {0.55f, 0.4f, 0.9f, 0.3f}, {0.5f, 0.2f, 0.5f, 0.3f}, 0.28f, 1},
        {"jumps down are taken too", {0.1f, 0.0f, 0.6f, 0.2f}, {0.5f, 0.36f, 0.65f, 0.7f}, 0.28f, 1},
        {"amin 1 passes the raw field", {0.55f, 0.4f, 0.9f, 0.3f}, {0.5f, 0.2f, 0.5f, 0.9f}, 1.0f, 1},
        {"no minimum: only large changes move", {0.52f, 0.4f, 0.9f, 0.3f}, {0.5f, 0.2f, 0.5f, 0.3f}, 0.0f, 1},
        {"warm 0 ignores the history", {0.55f, 0.4f, 0.9f, 0.3f}, {0.5f, -3.0f, 900.0f, 0.28f}, 0.28f, 0},
    };
    fx::FieldStabPass pass;
    ASSERT_TRUE(pass.Create());
    for (const FieldStabCase& c : cases) {
        SCOPED_TRACE(c.name);
        fx::RenderTarget& cur = Target(6, 4);
        fx::RenderTarget& prev = Target(6, 4);
        fx::RenderTarget& out = Target(6, 4);
        Fill(cur, Pixels(6, 4, c.cur));
        Fill(prev, Pixels(6, 4, c.prev));
        const Rgba curIn = Read(cur).At(0, 0), prevIn = Read(prev).At(0, 0);
        BindHostState();
        ASSERT_TRUE(pass.Draw(Quad(), out, cur.Texture(), prev.Texture(), c.amin, c.warm));
        ExpectHostStateKept();
        FrameDiff d = DiffFrames(Read(out), Pixels(6, 4, FieldStabReference(curIn, prevIn, c.amin, c.warm)));
        EXPECT_LE(d.largest, 1e-3f) << d.Describe();
    }
    pass.Release();
}

// The worked values of the rule: a change of 0.05 moves by amin, 0.4 is taken at once.
TEST_F(AnalysisGl, FieldStabiliserWorkedValues)
{
    fx::FieldStabPass pass;
    ASSERT_TRUE(pass.Create());
    fx::RenderTarget& cur = Target(4, 4);
    fx::RenderTarget& prev = Target(4, 4);
    fx::RenderTarget& out = Target(4, 4);
    Fill(cur, Pixels(4, 4, Rgba{0.55f, 0.9f, 0.25f, 0.5f}));
    Fill(prev, Pixels(4, 4, Rgba{0.5f, 0.5f, 0.25f, 0.5f}));
    BindHostState();
    ASSERT_TRUE(pass.Draw(Quad(), out, cur.Texture(), prev.Texture(), 0.28f, 1.0f));
    const Rgba got = Read(out).At(2, 1);
    EXPECT_NEAR(got.r, 0.5f + 0.05f * 0.28f, 1e-3f);
    EXPECT_NEAR(got.g, 0.9f, 1e-3f);
    EXPECT_NEAR(got.b, 0.25f, 1e-3f);
    pass.Release();
}

// ---------------------------------------------------------------- input stabiliser

Rgba InputStabReference(Rgba c, Rgba p, float amin, float warm)
{
    const bool history = warm > 0.5f;
    const float k = Clamp(amin + Smoothstep(0.1f, 0.45f, std::fabs(c.a - p.a)), 0, 1);
    const float alpha = history ? Mix(p.a, c.a, k) : c.a;
    float s[3] = {0, 0, 0};
    for (int i = 0; i < 3; ++i) {
        if (c.a > 0.02f)
            s[i] = c[i] / c.a;
        else if (history && p.a > 1e-3f)
            s[i] = p[i] / p.a;
    }
    return {s[0] * alpha, s[1] * alpha, s[2] * alpha, alpha};
}

struct InputStabCase {
    const char* name;
    Rgba cur, prev;  // premultiplied
    float amin, warm;
    float wantAlpha;  // from the rule, to one decimal place of care
};

TEST_F(AnalysisGl, InputStabiliserFiltersAlphaKeepsColour)
{
    const float amin = 0.28f;
    const InputStabCase cases[] = {
        {"warm 0 passes the frame through", {0.2f, 0.3f, 0.1f, 0.6f}, {1, 1, 1, 1}, amin, 0, 0.6f},
        {"warm 0 ignores the history's colour", {0.0f, 0.0f, 0.0f, 0.01f}, {0.8f, 0.1f, 0.1f, 0.8f}, amin, 0, 0.01f},
        {"jump of 0.5 taken at once", {0.25f, 0.1f, 0.05f, 0.5f}, {0, 0, 0, 0}, amin, 1, 0.5f},
        {"jump down of 0.6 taken at once", {0.2f, 0.2f, 0.2f, 0.4f}, {0.5f, 0.5f, 0.5f, 1.0f}, amin, 1, 0.4f},
        {"jump of 0.08 moves by amin",
         {0.34f, 0.17f, 0.0f, 0.68f},
         {0.3f, 0.15f, 0.0f, 0.6f},
         amin,
         1,
         0.6f + 0.08f * amin},
        {"partial jump of 0.25",
         {0.2f, 0.2f, 0.2f, 0.85f},
         {0.3f, 0.3f, 0.3f, 0.6f},
         amin,
         1,
         0.6f + 0.25f * Clamp(amin + Smoothstep(0.1f, 0.45f, 0.25f), 0, 1)},
        {"just transparent keeps the last colour",
         {0.0f, 0.0f, 0.0f, 0.0f},
         {0.24f, 0.12f, 0.06f, 0.3f},
         amin,
         1,
         0.3f * (1 - Clamp(amin + Smoothstep(0.1f, 0.45f, 0.3f), 0, 1))},
        {"amin 1 passes the frame through", {0.1f, 0.2f, 0.3f, 0.7f}, {0.6f, 0.6f, 0.6f, 0.65f}, 1.0f, 1, 0.7f},
        {"nothing anywhere stays nothing", {0, 0, 0, 0}, {0, 0, 0, 0}, amin, 1, 0.0f},
    };
    fx::InputStabPass pass;
    ASSERT_TRUE(pass.Create());
    for (const InputStabCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Host input and stabTex are 8-bit surfaces.
        GLuint input = Upload(Pixels(10, 6, c.cur), GL_RGBA8);
        fx::RenderTarget& prev = Target(10, 6, GL_RGBA8);
        fx::RenderTarget& out = Target(10, 6, GL_RGBA8);
        Fill(prev, Pixels(10, 6, c.prev));
        Rgba cur8 = c.cur, prev8 = c.prev;
        for (int i = 0; i < 4; ++i) {
            cur8[i] = Unorm8(cur8[i]);
            prev8[i] = Unorm8(prev8[i]);
        }
        BindHostState();
        ASSERT_TRUE(pass.Draw(Quad(), out, input, prev.Texture(), c.amin, c.warm));
        ExpectHostStateKept();
        const Pixels got = Read(out);
        FrameDiff d = DiffFrames(got, Pixels(10, 6, InputStabReference(cur8, prev8, c.amin, c.warm)));
        EXPECT_LE(d.largest, 2.5f / 255) << d.Describe();
        EXPECT_NEAR(got.At(5, 3).a, c.wantAlpha, 2.5f / 255);
    }
    pass.Release();
}

// With warm 0 the output is the current frame, texel for texel, whatever the (never written) history holds.
TEST_F(AnalysisGl, InputStabiliserWarmUpCopiesPicture)
{
    const Pixels picture = (Pixels(24, 16, [](int x, int y) {
                               const float a = 0.03f + 0.97f * Hash01(x, y, 31);
                               return Rgba{a * Hash01(x, y, 32), a * Hash01(x, y, 33), a * Hash01(x, y, 34), a};
                           })).Quantized8();
    const Pixels junk = Pixels(24, 16, [](int x, int y) {
        return Rgba{Hash01(x, y, 41), Hash01(x, y, 42), Hash01(x, y, 43), Hash01(x, y, 44)};
    });
    fx::InputStabPass pass;
    ASSERT_TRUE(pass.Create());
    GLuint input = Upload(picture, GL_RGBA8);
    fx::RenderTarget& prev = Target(24, 16, GL_RGBA8);
    fx::RenderTarget& out = Target(24, 16, GL_RGBA8);
    Fill(prev, junk);
    BindHostState();
    ASSERT_TRUE(pass.Draw(Quad(), out, input, prev.Texture(), 0.28f, 0.0f));
    ExpectHostStateKept();
    FrameDiff d = DiffFrames(Read(out), picture);
    EXPECT_LE(d.largest, 1.5f / 255) << d.Describe();
    pass.Release();
}

}  // namespace
}  // namespace analysis_test
