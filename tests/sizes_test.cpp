// Surface size rules, render scale, frame step and beat clock.
#include "fx/Sizes.h"

#include <gtest/gtest.h>

namespace {

TEST(Sizes, FieldHeight)
{
    struct Row {
        int w, h, fieldH;
    };
    for (Row r : {Row{1920, 1080, 270}, Row{1080, 1920, 853}, Row{4000, 10, 16}, Row{0, 0, 480}, Row{64, 36, 270},
                  Row{1280, 720, 270}, Row{100, -5, 16}}) {
        EXPECT_EQ(fx::FieldHeight(r.w, r.h), r.fieldH) << r.w << "x" << r.h;
    }
}

TEST(Sizes, RenderScale)
{
    struct Row {
        float option;
        int w, h;
        float s;
    };
    for (Row r : {Row{0, 3840, 2160, 1.0f}, Row{0, 4096, 2160, 1.0f}, Row{0, 7680, 4320, 0.5f}, Row{0, 1, 1, 1.0f},
                  Row{0, 0, 0, 1.0f}, Row{1, 7680, 4320, 1.0f}, Row{2, 100, 100, 0.75f}, Row{3, 100, 100, 0.5f},
                  Row{2.4f, 100, 100, 0.75f}, Row{7, 7680, 4320, 0.5f}}) {
        EXPECT_FLOAT_EQ(fx::ChooseRenderScale(r.option, r.w, r.h), r.s) << r.option << " " << r.w << "x" << r.h;
    }
}

TEST(Sizes, ScaledSizeHasAMinimumOf16)
{
    EXPECT_EQ(fx::ScaledSize(1000, 31, 0.5f), (fx::Size2{500, 16}));
    EXPECT_EQ(fx::ScaledSize(1920, 1080, 0.5f), (fx::Size2{960, 540}));
}

TEST(Sizes, EchoAndStateSizes)
{
    EXPECT_EQ(fx::CappedScaledSize(1920, 1080, 0.5), (fx::Size2{960, 540}));
    EXPECT_EQ(fx::CappedScaledSize(7680, 4320, 0.5), (fx::Size2{1920, 1080}));
    EXPECT_EQ(fx::CappedScaledSize(10, 10, 0.5), (fx::Size2{8, 8}));
    EXPECT_EQ(fx::CappedScaledSize(3840, 2160, 1.0), (fx::Size2{1920, 1080}));
}

// Bin lists: bins of the smallest side over the picture, at most maxColumns across, plus the margins, each
// texelsPerBin texels wide; capped by the texture limit. The rows ask for bins of 0.025, 4 texels, 4 bins of
// margin and at most 128 columns (round numbers to check by hand; Glass asks for its own, in Glass::Bins).
TEST(Sizes, BinListSize)
{
    struct Row {
        fx::Size2 scaled;
        int maxTexture;
        fx::Size2 size;
    };
    for (Row r : {Row{{1920, 1080}, 16384, {4 * (72 + 8), 40 + 8}},  // ceil(1.778 / 0.025) = 72 across
                  Row{{64, 36}, 16384, {4 * (72 + 8), 48}},          // the same shape, the same lists
                  Row{{4000, 16}, 16384, {4 * (128 + 8), 48}},       // 250 wide: at most 128 columns
                  Row{{16, 4000}, 16384, {4 * (1 + 8), 48}},         // a sliver: one column
                  Row{{4000, 16}, 100, {100, 48}},                   // the texture limit drops columns
                  Row{{1920, 1080}, 40, {40, 40}},                   // and rows
                  Row{{0, 1080}, 16384, {0, 0}}}) {                  // nothing to draw
        EXPECT_EQ(fx::BinListSize(r.scaled, 0.025f, 4, 4, 128, r.maxTexture), r.size)
            << r.scaled.w << "x" << r.scaled.h << " limit " << r.maxTexture;
    }
}

// Debris tiles: two texels per 16 x 16 pixel tile (the floor masks below the others), partial tiles counted;
// none past the texture limit.
TEST(Sizes, DebrisTileSize)
{
    struct Row {
        int w, h, maxTexture;
        fx::Size2 size;
    };
    for (Row r : {Row{1920, 1080, 16384, {120, 136}}, Row{3840, 2160, 16384, {240, 270}}, Row{100, 61, 16384, {7, 8}},
                  Row{16, 16, 16384, {1, 2}}, Row{1, 1, 16384, {1, 2}}, Row{1920, 1080, 130, {0, 0}},
                  Row{1920, 1080, 136, {120, 136}}, Row{0, 1080, 16384, {0, 0}}, Row{1920, -1, 16384, {0, 0}}}) {
        EXPECT_EQ(fx::DebrisTileSize(r.w, r.h, r.maxTexture), r.size) << r.w << "x" << r.h;
    }
}

TEST(Sizes, PreSize)
{
    // Glass: fixed 64 x 51 whatever the output.
    EXPECT_EQ(fx::PreSize(2160, 1.f, {3840, 2160}, 0.5, 1036800, 64, 51), (fx::Size2{64, 51}));
    // No fixed size, scale 0.5 at 1920 x 1080, s = 1: raised to 720 rows.
    EXPECT_EQ(fx::PreSize(1080, 1.f, {1920, 1080}, 0.5, 1036800, 0, 0), (fx::Size2{1280, 720}));
    // An output of 720 rows or fewer runs at full size.
    EXPECT_EQ(fx::PreSize(360, 1.f, {640, 360}, 0.5, 1036800, 0, 0), (fx::Size2{640, 360}));
    // Large outputs are capped at the pixel limit.
    const fx::Size2 big = fx::PreSize(4320, 1.f, {7680, 4320}, 0.5, 1036800, 0, 0);
    EXPECT_LE(double(big.w) * big.h, 1036800.0);
    EXPECT_NEAR(double(big.w) / big.h, 16.0 / 9.0, 0.01);
}

TEST(Sizes, StabiliserSize)
{
    EXPECT_EQ(fx::StabiliserSize(2048, 2048, 1.0f, {1920, 1080}), (fx::Size2{2048, 2048}));
    EXPECT_EQ(fx::StabiliserSize(2048, 2048, 0.5f, {960, 540}), (fx::Size2{960, 540}));
    EXPECT_EQ(fx::StabiliserSize(0, 0, 1.0f, {16, 16}), (fx::Size2{1, 1}));
}

TEST(FrameStep, ClampsHostTimeDifferences)
{
    struct Row {
        double prev, now, step;
        float dt;
    };
    for (Row r :
         {Row{10.0, 10.0 + 1.0 / 30.0, 1.0 / 30.0, 1.0f / 30.0f}, Row{10.0, 10.002, 0.002, 1.0f / 240.0f},
          Row{10.0, 12.0, 2.0, 1.0f / 15.0f}, Row{10.0, 9.0, -1.0, 1.0f / 60.0f}, Row{10.0, 10.0, 0.0, 1.0f / 60.0f},
          Row{-1.0, 5.0, 6.0, 1.0f / 60.0f}, Row{-1.0, -1.0, 0.0, 1.0f / 60.0f},
          // The host's own step decides, not the difference of the two times.
          Row{10.0, 10.5, 1.0 / 30.0, 1.0f / 30.0f}}) {
        EXPECT_EQ(fx::FrameStep(r.prev, r.now, r.step), r.dt) << r.prev << " -> " << r.now;
    }
}

TEST(BeatClock, CountsBarsAcrossPhaseWraps)
{
    fx::BeatClock clock;
    const float phases[] = {0.90f, 0.95f, 0.02f, 0.10f};
    const float expected[] = {0.90f, 0.95f, 1.02f, 1.10f};
    for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(clock.Update(phases[i]), expected[i]) << i;

    fx::BeatClock jitter;
    jitter.Update(0.50f);
    EXPECT_FLOAT_EQ(jitter.Update(0.10f), 0.10f);  // a drop of less than half a bar is not a new bar
}

}  // namespace
