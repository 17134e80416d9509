// Motion history (field resolution) and reveal field (stabilised-input resolution), against the formulas on
// the CPU, plus the behaviours they exist for: thresholds from the sensitivity, decaying trails, and a
// reveal that ignores a lone flickering pixel but catches a moving edge.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "analysis_fixture.h"
#include "fx/analysis/AnalysisPasses.h"

namespace analysis_test {
namespace {

float LumOf(const Rgba& c)
{
    return Luma(c.r, c.g, c.b);
}

// Mean luma of the four footprint taps of field texel (x, y), as the motion history measures it.
float FootprintLuma(const Pixels& input, int x, int y, int fieldW, int fieldH, const fx::MotionHistoryParams& p)
{
    const float u = CentreU(x, fieldW), v = CentreU(y, fieldH);
    const float ox = p.fieldTexelX * 0.25f, oy = p.fieldTexelY * 0.25f;
    float sum = 0;
    for (float sx : {-ox, ox})
        for (float sy : {-oy, oy})
            sum += LumOf(input.Sample(Clamp(u + sx, 0, 1) * p.maxU, Clamp(v + sy, 0, 1) * p.maxV));
    return sum * 0.25f;
}

Rgba MotionReference(const Pixels& input, const Pixels& prev, int x, int y, const fx::MotionHistoryParams& p)
{
    const float lc = FootprintLuma(input, x, y, prev.width, prev.height, p);
    const Rgba pc = prev.At(x, y);
    const float thr = Mix(0.14f, 0.012f, p.sens);
    const float raw = Smoothstep(thr, thr * 2.5f + 0.02f, std::fabs(lc - pc.b)) * p.warm;
    // Neighbour offsets are whole texels: they land on texel centres, clamped at the edges.
    const float nb = 0.25f * (prev.Clamped(x + 1, y).r + prev.Clamped(x - 1, y).r + prev.Clamped(x, y + 1).r +
                              prev.Clamped(x, y - 1).r);
    const float hist = std::max(raw, Mix(pc.r, nb, 0.5f) * p.decay);
    return {hist, raw, lc, 1};
}

Rgba RevealReference(const Pixels& cur, const Pixels& prev, const Pixels& hist, int x, int y, const fx::RevealParams& p)
{
    float n = 0;
    for (int j = -1; j <= 1; ++j)
        for (int i = -1; i <= 1; ++i) {
            const Rgba c = cur.Clamped(x + i, y + j), q = prev.Clamped(x + i, y + j);
            n += std::max(std::fabs(LumOf(c) - LumOf(q)), std::fabs(c.a - q.a) * 0.8f) >= p.thr ? 1.0f : 0.0f;
        }
    const float raw = Smoothstep(2.5f, 5.0f, n) * p.warm;
    const float hb = 0.5f * hist.At(x, y).r + 0.125f * (hist.Clamped(x + 2, y).r + hist.Clamped(x - 2, y).r +
                                                        hist.Clamped(x, y + 2).r + hist.Clamped(x, y - 2).r);
    // A fresh (uncleared) reveal surface is only read once warm.
    const float h = std::max(raw, p.warm > 0.5f ? hb * p.decay : 0.0f);
    return {h, raw, 0, 1};
}

// ---------------------------------------------------------------- motion history

struct MotionCase {
    float sens, decay, warm;
};

// A mixed picture in a larger hardware texture, and a stored reference luma that differs from the picture's by
// -0.14..0.14 across each row, so every sensitivity meets changes below, inside and above its soft threshold.
TEST_F(AnalysisGl, MotionHistoryMatchesFormula)
{
    const int picW = 64, picH = 36, hwW = 72, hwH = 40, fw = 32, fh = 18;
    const MotionCase cases[] = {{0.6f, 0.92f, 1}, {0.0f, 0.5f, 1}, {1.0f, 0.999f, 1}, {0.6f, 0.92f, 0}};
    const Pixels picture = Pixels(picW, picH, [](int x, int y) {
        const float a = 0.5f + 0.5f * Hash01(x, y, 51);
        return Rgba{a * Hash01(x, y, 52), a * Hash01(x, y, 53), a * Hash01(x, y, 54), a};
    });
    Pixels full(hwW, hwH, Rgba{1, 1, 1, 1});
    for (int y = 0; y < picH; ++y)
        for (int x = 0; x < picW; ++x) full.At(x, y) = picture.At(x, y);
    GLuint input = UploadPadded(picture, hwW, hwH, Rgba{1, 1, 1, 1});

    fx::MotionHistoryPass pass;
    ASSERT_TRUE(pass.Create());
    for (const MotionCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "sens " << c.sens << " decay " << c.decay << " warm " << c.warm);
        fx::MotionHistoryParams p;
        p.maxU = float(picW) / hwW;
        p.maxV = float(picH) / hwH;
        p.fieldTexelX = 1.0f / fw;
        p.fieldTexelY = 1.0f / fh;
        p.sens = c.sens;
        p.decay = c.decay;
        p.warm = c.warm;
        fx::RenderTarget& prev = Target(fw, fh);
        fx::RenderTarget& out = Target(fw, fh);
        Fill(prev, Pixels(fw, fh, [&](int x, int y) {
                 const float offset = ((x % 8) - 3.5f) * 0.04f;
                 return Rgba{Hash01(x, y, 55), 0.7f, FootprintLuma(full, x, y, fw, fh, p) + offset, 0.3f};
             }));
        const Pixels prevIn = Read(prev);
        BindHostState();
        ASSERT_TRUE(pass.Draw(Quad(), out, input, prev.Texture(), p));
        ExpectHostStateKept();
        const Pixels want = Pixels(fw, fh, [&](int x, int y) { return MotionReference(full, prevIn, x, y, p); });
        FrameDiff d = DiffFrames(Read(out), want);
        EXPECT_LE(d.largest, 2e-3f) << d.Describe();
    }
    pass.Release();
}

struct ThresholdCase {
    float sens, lumaChange, wantRaw;
};

// Motion_Sens 1 sets the threshold to 0.012 (full motion from 0.05), 0 sets it to 0.14 (full from 0.37).
TEST_F(AnalysisGl, MotionThresholdFollowsSensitivity)
{
    const ThresholdCase cases[] = {
        {1.0f, 0.011f, 0}, {1.0f, 0.051f, 1}, {0.0f, 0.139f, 0}, {0.0f, 0.371f, 1}, {0.0f, 0.05f, 0},
    };
    fx::MotionHistoryPass pass;
    ASSERT_TRUE(pass.Create());
    GLuint input = Upload(Pixels(16, 8, Rgba{0.5f, 0.5f, 0.5f, 1}));
    for (const ThresholdCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "sens " << c.sens << " change " << c.lumaChange);
        fx::RenderTarget& prev = Target(8, 4, GL_RGBA32F);
        fx::RenderTarget& out = Target(8, 4);
        Fill(prev, Pixels(8, 4, Rgba{0, 0, 0.5f - c.lumaChange, 1}));
        fx::MotionHistoryParams p;
        p.fieldTexelX = 1.0f / 8;
        p.fieldTexelY = 1.0f / 4;
        p.sens = c.sens;
        p.decay = 0.92f;
        p.warm = 1;
        BindHostState();
        ASSERT_TRUE(pass.Draw(Quad(), out, input, prev.Texture(), p));
        const Rgba got = Read(out).At(4, 2);
        EXPECT_NEAR(got.g, c.wantRaw, 1e-3f);
        EXPECT_NEAR(got.r, c.wantRaw, 1e-3f);  // no history to keep
        EXPECT_NEAR(got.b, 0.5f, 1e-3f);       // the new reference luma
    }
    pass.Release();
}

// A still picture: the trail decays by `decay` per frame (through a mix with its neighbours) and is gone at once
// with decay 0.
TEST_F(AnalysisGl, MotionTrailDecaysOnStillPicture)
{
    fx::MotionHistoryPass pass;
    ASSERT_TRUE(pass.Create());
    GLuint input = Upload(Pixels(16, 8, Rgba{0.3f, 0.3f, 0.3f, 1}));
    for (float decay : {0.92f, 0.5f, 0.0f}) {
        SCOPED_TRACE(testing::Message() << "decay " << decay);
        fx::RenderTarget& prev = Target(8, 4, GL_RGBA32F);
        fx::RenderTarget& out = Target(8, 4);
        Fill(prev, Pixels(8, 4, Rgba{0.8f, 0, 0.3f, 1}));
        fx::MotionHistoryParams p;
        p.fieldTexelX = 1.0f / 8;
        p.fieldTexelY = 1.0f / 4;
        p.decay = decay;
        p.warm = 1;
        BindHostState();
        ASSERT_TRUE(pass.Draw(Quad(), out, input, prev.Texture(), p));
        FrameDiff d = DiffFrames(Read(out), Pixels(8, 4, Rgba{0.8f * decay, 0, 0.3f, 1}));
        EXPECT_LE(d.largest, 1e-3f) << d.Describe();
    }
    pass.Release();
}

// ---------------------------------------------------------------- reveal

struct RevealCase {
    float thr, decay, warm;
};

// Changes are 0 or large (>= 0.25), so the step decisions are far from every threshold used.
TEST_F(AnalysisGl, RevealMatchesFormula)
{
    const int w = 40, h = 24;
    const Pixels prevPic = (Pixels(w, h, [](int x, int y) {
                               const float g = 0.3f + 0.4f * Hash01(x, y, 61);
                               return Rgba{g, g, g, 1};
                           })).Quantized8();
    const Pixels curPic = (Pixels(w, h, [&](int x, int y) {
                              Rgba c = prevPic.At(x, y);
                              const bool block = x >= 5 && x < 12 && y >= 4 && y < 9;
                              const bool band = x >= 20 && x < 23;
                              const bool single = (x == 30 && y == 18) || (x == 2 && y == 20);
                              const bool alphaOnly = x >= 32 && x < 38 && y >= 2 && y < 8;
                              if (block || band || single) c = Rgba{c.r + 0.28f, c.g + 0.28f, c.b + 0.28f, 1};
                              // Alpha alone changes by 0.15: counts through its 0.8 weight (0.12) for every threshold
                              // but 0.14.
                              if (alphaOnly) c.a = 0.85f;
                              return c;
                          })).Quantized8();
    const Pixels histPic = (Pixels(w, h, [](int x, int y) { return Rgba{Hash01(x, y, 62), 0, 0, 1}; })).Quantized8();
    const RevealCase cases[] = {{0.074f, 0.92f, 1}, {0.03f, 0.5f, 1}, {0.14f, 0.999f, 1}, {0.074f, 0.92f, 0}};
    fx::RevealPass pass;
    ASSERT_TRUE(pass.Create());
    for (const RevealCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "thr " << c.thr << " decay " << c.decay << " warm " << c.warm);
        fx::RenderTarget& cur = Target(w, h, GL_RGBA8);
        fx::RenderTarget& prev = Target(w, h, GL_RGBA8);
        fx::RenderTarget& hist = Target(w, h, GL_RGBA8);
        fx::RenderTarget& out = Target(w, h, GL_RGBA8);
        Fill(cur, curPic);
        Fill(prev, prevPic);
        Fill(hist, histPic);
        fx::RevealParams p;
        p.texelX = 1.0f / w;
        p.texelY = 1.0f / h;
        p.thr = c.thr;
        p.decay = c.decay;
        p.warm = c.warm;
        BindHostState();
        ASSERT_TRUE(pass.Draw(Quad(), out, cur.Texture(), prev.Texture(), hist.Texture(), p));
        ExpectHostStateKept();
        const Pixels want =
            Pixels(w, h, [&](int x, int y) { return RevealReference(curPic, prevPic, histPic, x, y, p); });
        FrameDiff d = DiffFrames(Read(out), want);
        EXPECT_LE(d.largest, 1.5f / 255) << d.Describe();
    }
    pass.Release();
}

struct RevealSequenceCase {
    const char* name;
    std::function<Rgba(int x, int y, int frame)> picture;
    bool revealed;
};

// Frames run through the reveal pass with its ping-pong history: a lone pixel flickering on and off never
// enters the field; an edge moving three pixels a frame is fully revealed along its path every frame.
TEST_F(AnalysisGl, RevealIgnoresFlickerCatchesMovingEdge)
{
    const int w = 40, h = 24;
    const RevealSequenceCase cases[] = {
        {"single flickering pixel",
         [](int x, int y, int frame) {
             const bool on = x == 20 && y == 12 && frame % 2 == 1;
             return on ? Rgba{1, 1, 1, 1} : Rgba{0.2f, 0.2f, 0.2f, 1};
         },
         false},
        {"edge three pixels a frame",
         [](int x, int, int frame) {
             return x < 6 + 3 * frame ? Rgba{0.9f, 0.9f, 0.9f, 1} : Rgba{0.1f, 0.1f, 0.1f, 1};
         },
         true},
    };
    fx::RevealPass pass;
    ASSERT_TRUE(pass.Create());
    for (const RevealSequenceCase& c : cases) {
        SCOPED_TRACE(c.name);
        fx::RenderTarget* pics[2] = {&Target(w, h, GL_RGBA8), &Target(w, h, GL_RGBA8)};
        fx::RenderTarget* hist[2] = {&Target(w, h, GL_RGBA8), &Target(w, h, GL_RGBA8)};
        Fill(*hist[0], Pixels(w, h));
        fx::RevealParams p;
        p.texelX = 1.0f / w;
        p.texelY = 1.0f / h;
        p.thr = fx::RevealThreshold(0.6f);
        p.decay = 0.92f;
        p.warm = 1;
        Fill(*pics[0], Pixels(w, h, [&](int x, int y) { return c.picture(x, y, 0); }));
        int index = 0;
        for (int frame = 1; frame <= 6; ++frame) {
            fx::RenderTarget& cur = *pics[frame % 2];
            fx::RenderTarget& prev = *pics[(frame + 1) % 2];
            Fill(cur, Pixels(w, h, [&](int x, int y) { return c.picture(x, y, frame); }));
            BindHostState();
            ASSERT_TRUE(pass.Draw(Quad(), *hist[index ^ 1], cur.Texture(), prev.Texture(), hist[index]->Texture(), p));
            ExpectHostStateKept();
            index ^= 1;
            const Pixels field = Read(*hist[index]);
            float maxR = 0;
            for (const Rgba& t : field.px) maxR = std::max(maxR, t.r);
            if (c.revealed) {
                // The band of changed pixels this frame is x = 3 + 3 frame .. 5 + 3 frame; its middle row of
                // texels sees nine changed taps.
                EXPECT_NEAR(field.At(4 + 3 * frame, 12).g, 1.0f, 1.0f / 255) << "frame " << frame;
                EXPECT_NEAR(field.At(4 + 3 * frame, 12).r, 1.0f, 1.0f / 255) << "frame " << frame;
                EXPECT_EQ(field.At(39, 12).r, 0.0f) << "frame " << frame;
            } else {
                EXPECT_EQ(maxR, 0.0f) << "frame " << frame;
            }
        }
    }
    pass.Release();
}

}  // namespace
}  // namespace analysis_test
