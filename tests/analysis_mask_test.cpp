// Mask and blur passes: the raw subject field and its two separable Gaussians, against the formulas on the CPU.
#include <gtest/gtest.h>

#include "analysis_fixture.h"
#include "fx/analysis/AnalysisPasses.h"

namespace analysis_test {
namespace {

// Mask program at field texel (x, y) of a fieldW x fieldH field; `input` is the whole hardware texture.
Rgba MaskReference(const Pixels& input, int x, int y, int fieldW, int fieldH, const fx::MaskParams& p)
{
    const float u = CentreU(x, fieldW), v = CentreU(y, fieldH);
    const float ox = p.fieldTexelX * 0.25f, oy = p.fieldTexelY * 0.25f;
    const float taps[4][2] = {{-ox, -oy}, {ox, -oy}, {-ox, oy}, {ox, oy}};
    const int mode = int(p.maskMode + 0.5f);
    float m = 0, l = 0;
    for (const auto& t : taps) {
        const Rgba c = input.Sample(Clamp(u + t[0], 0, 1) * p.maxU, Clamp(v + t[1], 0, 1) * p.maxV);
        const float sr = c.a > 1e-4f ? c.r / c.a : 0, sg = c.a > 1e-4f ? c.g / c.a : 0,
                    sb = c.a > 1e-4f ? c.b / c.a : 0;
        const float luma = Luma(sr, sg, sb);
        float mask = c.a;
        if (mode == 1) mask = Smoothstep(p.lumaKey - 0.04f, p.lumaKey + 0.04f, luma) * (c.a >= 1e-4f ? 1.f : 0.f);
        if (mode == 2) mask = 1;
        m += mask;
        l += luma * c.a;
    }
    return {m * 0.25f, 0, 0, l * 0.25f};
}

// One axis of the blur program at texel (x, y): taps land on texel centres, edges clamp.
Rgba BlurReference(const Pixels& src, int x, int y, bool horizontal)
{
    const int dx = horizontal ? 1 : 0, dy = horizontal ? 0 : 1;
    float small = 0, smallW = 0, wide = 0, wideW = 0;
    for (int i = -4; i <= 4; ++i) {
        const float w = std::exp(-float(i * i) / 8.0f);
        const Rgba t = src.Clamped(x + dx * i, y + dy * i);
        small += w * (horizontal ? t.r : t.g);
        smallW += w;
    }
    for (int i = -7; i <= 7; ++i) {
        const float w = std::exp(-float(i * i) / 32.0f);
        const Rgba t = src.Clamped(x + dx * i * 3, y + dy * i * 3);
        wide += w * (horizontal ? t.r : t.b);
        wideW += w;
    }
    const Rgba c = src.At(x, y);
    return {c.r, small / smallW, wide / wideW, c.a};
}

// Premultiplied picture with every kind of texel: opaque, partly covered, transparent with colour left in it.
Pixels MixedPicture(int w, int h, int salt)
{
    return Pixels(w, h, [salt](int x, int y) {
        const float kind = Hash01(x, y, salt);
        const float a = kind < 0.25f ? 0.0f : kind < 0.5f ? 1.0f : Hash01(x, y, salt + 1);
        const float r = Hash01(x, y, salt + 2), g = Hash01(x, y, salt + 3), b = Hash01(x, y, salt + 4);
        // Transparent texels keep a colour: the mask and luma must ignore it.
        if (a == 0.0f) return Rgba{r, g, b, 0.0f};
        return Rgba{r * a, g * a, b * a, a};
    });
}

constexpr float kHalfTol = 1e-3f;  // a GL_RGBA16F value in 0..1, plus float rounding

// ---------------------------------------------------------------- mask

struct MaskRuleCase {
    const char* name;
    Rgba input;  // premultiplied, the same over the whole picture
    float maskMode, lumaKey;
    float wantMask, wantLuma;  // written down from the rule, not from the reference
};

// A picture of one colour gives the rule's value in every texel of r and a.
TEST_F(AnalysisGl, MaskRulesPerMode)
{
    const float key = 0.12f;
    const MaskRuleCase cases[] = {
        {"alpha, opaque", {0.5f, 0.5f, 0.5f, 1}, 0, key, 1, 0.5f},
        {"alpha, half covered", {0.1f, 0.2f, 0.3f, 0.5f}, 0, key, 0.5f, Luma(0.1f, 0.2f, 0.3f)},
        {"alpha, transparent with colour", {0.9f, 0.8f, 0.7f, 0}, 0, key, 0, 0},
        {"luma key, dark below 0.08", {0.06f, 0.06f, 0.06f, 1}, 1, key, 0, 0.06f},
        {"luma key, bright above 0.16", {0.17f, 0.17f, 0.17f, 1}, 1, key, 1, 0.17f},
        {"luma key, straight luma decides", {0.085f, 0.085f, 0.085f, 0.5f}, 1, key, 1, 0.085f},
        {"luma key, at the key", {0.12f, 0.12f, 0.12f, 1}, 1, key, 0.5f, 0.12f},
        {"luma key, transparent bright colour", {1, 1, 1, 0}, 1, key, 0, 0},
        {"luma key near 0, transparent", {0, 0, 0, 0}, 1, 0.02f, 0, 0},
        {"luma key near 0, opaque black", {0, 0, 0, 1}, 1, 0.02f, Smoothstep(-0.02f, 0.06f, 0), 0},
        {"whole picture, transparent", {0.4f, 0.3f, 0.2f, 0}, 2, key, 1, 0},
        {"whole picture, opaque", {0.25f, 0.25f, 0.25f, 1}, 2, key, 1, 0.25f},
        {"mode rounds to nearest", {0.06f, 0.06f, 0.06f, 1}, 0.6f, key, 0, 0.06f},
    };
    fx::MaskPass pass;
    ASSERT_TRUE(pass.Create());
    for (const MaskRuleCase& c : cases) {
        SCOPED_TRACE(c.name);
        GLuint input = Upload(Pixels(16, 9, c.input));
        fx::RenderTarget& field = Target(8, 4);
        Fill(field, Pixels(8, 4, Rgba{9, 9, 9, 9}));
        fx::MaskParams p;
        p.fieldTexelX = 1.0f / 8;
        p.fieldTexelY = 1.0f / 4;
        p.maskMode = c.maskMode;
        p.lumaKey = c.lumaKey;
        BindHostState();
        ASSERT_TRUE(pass.Draw(Quad(), field, input, p));
        ExpectHostStateKept();
        Pixels got = Read(field);
        Pixels want(8, 4, Rgba{c.wantMask, 0, 0, c.wantLuma});
        FrameDiff d = DiffFrames(got, want);
        EXPECT_LE(d.largest, kHalfTol) << d.Describe();
    }
    pass.Release();
}

struct MaskFieldCase {
    int picW, picH, hwW, hwH, fieldW, fieldH;
    float maskMode;
};

// A mixed picture inside a larger hardware texture whose spare area is opaque white: every field texel is
// the mean of its four footprint taps, and nothing outside the picture is read.
TEST_F(AnalysisGl, MaskAveragesFootprintWithinPicture)
{
    const MaskFieldCase cases[] = {
        {64, 36, 80, 48, 32, 18, 0},                               // 2:1, taps on input texel centres
        {64, 36, 80, 48, 32, 18, 1}, {50, 30, 64, 32, 48, 27, 0},  // taps between texels: bilinear
        {50, 30, 64, 32, 48, 27, 1}, {40, 24, 40, 24, 64, 36, 2},  // field finer than the picture
    };
    fx::MaskPass pass;
    ASSERT_TRUE(pass.Create());
    for (const MaskFieldCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.picW << "x" << c.picH << " in " << c.hwW << "x" << c.hwH << " -> "
                                        << c.fieldW << "x" << c.fieldH << " mode " << c.maskMode);
        const Pixels picture = MixedPicture(c.picW, c.picH, 11);
        const Rgba outside{1, 1, 1, 1};
        GLuint input = UploadPadded(picture, c.hwW, c.hwH, outside);
        Pixels full(c.hwW, c.hwH, outside);
        for (int y = 0; y < c.picH; ++y)
            for (int x = 0; x < c.picW; ++x) full.At(x, y) = picture.At(x, y);

        fx::MaskParams p;
        p.maxU = float(c.picW) / c.hwW;
        p.maxV = float(c.picH) / c.hwH;
        p.fieldTexelX = 1.0f / c.fieldW;
        p.fieldTexelY = 1.0f / c.fieldH;
        p.maskMode = c.maskMode;
        p.lumaKey = 0.3f;
        fx::RenderTarget& field = Target(c.fieldW, c.fieldH);
        BindHostState();
        ASSERT_TRUE(pass.Draw(Quad(), field, input, p));
        ExpectHostStateKept();
        Pixels want =
            Pixels(c.fieldW, c.fieldH, [&](int x, int y) { return MaskReference(full, x, y, c.fieldW, c.fieldH, p); });
        FrameDiff d = DiffFrames(Read(field), want);
        EXPECT_LE(d.largest, kHalfTol) << d.Describe();
    }
    pass.Release();
}

// ---------------------------------------------------------------- blur

// The horizontal pass blurs r into g and b, the vertical pass blurs g and b; r and a pass through both.
TEST_F(AnalysisGl, BlurIsSeparableGaussianPerAxis)
{
    const int w = 64, h = 36;
    // One bright texel, a soft ramp, and unrelated values in g and b that the horizontal pass must not read.
    const Pixels field = Pixels(w, h, [](int x, int y) {
        const float r = (x == 20 && y == 12) ? 1.0f : 0.3f * x / 63.0f + 0.2f * Hash01(x, y, 3);
        return Rgba{r, Hash01(x, y, 4), Hash01(x, y, 5), Hash01(x, y, 6)};
    });
    fx::BlurPass pass;
    ASSERT_TRUE(pass.Create());
    fx::RenderTarget& a = Target(w, h);
    fx::RenderTarget& b = Target(w, h);
    Fill(a, field);
    const Pixels aIn = Read(a);  // the half-float values the pass reads

    BindHostState();
    ASSERT_TRUE(pass.Draw(Quad(), b, a.Texture(), 1.0f / w, 0.0f, 0.0f));
    ExpectHostStateKept();
    const Pixels bOut = Read(b);
    FrameDiff dh = DiffFrames(bOut, Pixels(w, h, [&](int x, int y) { return BlurReference(aIn, x, y, true); }));
    EXPECT_LE(dh.largest, kHalfTol) << "horizontal: " << dh.Describe();

    BindHostState();
    ASSERT_TRUE(pass.Draw(Quad(), a, b.Texture(), 0.0f, 1.0f / h, 1.0f));
    ExpectHostStateKept();
    FrameDiff dv = DiffFrames(Read(a), Pixels(w, h, [&](int x, int y) { return BlurReference(bOut, x, y, false); }));
    EXPECT_LE(dv.largest, kHalfTol) << "vertical: " << dv.Describe();
    pass.Release();
}

// Scope "Full Frame" through the whole chain (mask, horizontal, vertical blur) on a 480-wide field: r, g and b
// are exactly 1 in every texel, edges included, whatever the picture holds; a keeps the picture's luma.
TEST_F(AnalysisGl, FullFrameFieldIsExactlyOneToTheEdges)
{
    const int fw = 480, fh = 16;
    const Pixels picture = MixedPicture(96, 54, 21);
    GLuint input = Upload(picture);
    fx::MaskPass mask;
    fx::BlurPass blur;
    ASSERT_TRUE(mask.Create());
    ASSERT_TRUE(blur.Create());
    fx::RenderTarget& scratchA = Target(fw, fh);
    fx::RenderTarget& scratchB = Target(fw, fh);
    fx::MaskParams p;
    p.fieldTexelX = 1.0f / fw;
    p.fieldTexelY = 1.0f / fh;
    p.maskMode = 2;
    BindHostState();
    ASSERT_TRUE(mask.Draw(Quad(), scratchA, input, p));
    ASSERT_TRUE(blur.Draw(Quad(), scratchB, scratchA.Texture(), 1.0f / fw, 0.0f, 0.0f));
    ASSERT_TRUE(blur.Draw(Quad(), scratchA, scratchB.Texture(), 0.0f, 1.0f / fh, 1.0f));
    ExpectHostStateKept();
    const Pixels got = Read(scratchA);
    int notOne = 0;
    for (const Rgba& t : got.px) notOne += (t.r != 1.0f) + (t.g != 1.0f) + (t.b != 1.0f);
    EXPECT_EQ(notOne, 0);
    const Pixels lumaWant = Pixels(fw, fh, [&](int x, int y) {
        return Rgba{1, 1, 1, MaskReference(picture, x, y, fw, fh, p).a};
    });
    // Three half-float writes: each may drop the last bit (Mesa converts towards zero).
    FrameDiff d = DiffFrames(got, lumaWant, Channels(0x8));
    EXPECT_LE(d.largest, 3 * kHalfTol) << d.Describe();
    mask.Release();
    blur.Release();
}

// A pass that is not ready, or a target that is absent, draws nothing and reports it.
TEST_F(AnalysisGl, DrawRefusesWithoutProgramOrTarget)
{
    fx::MaskPass pass;
    fx::RenderTarget& field = Target(8, 4);
    Fill(field, Pixels(8, 4, Rgba{0.25f, 0.25f, 0.25f, 0.25f}));
    GLuint input = Upload(Pixels(8, 4, Rgba{1, 1, 1, 1}));
    fx::MaskParams p;
    p.fieldTexelX = 1.0f / 8;
    p.fieldTexelY = 1.0f / 4;
    BindHostState();
    EXPECT_FALSE(pass.Draw(Quad(), field, input, p));
    ASSERT_TRUE(pass.Create());
    fx::RenderTarget absent;
    EXPECT_FALSE(pass.Draw(Quad(), absent, input, p));
    ExpectHostStateKept();
    FrameDiff d = DiffFrames(Read(field), Pixels(8, 4, Rgba{0.25f, 0.25f, 0.25f, 0.25f}));
    EXPECT_EQ(d.largest, 0.0f) << d.Describe();
    pass.Release();
    pass.Release();
    EXPECT_FALSE(pass.Ready());
}

}  // namespace
}  // namespace analysis_test
