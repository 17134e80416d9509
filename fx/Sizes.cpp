/*
 * Turns viewport sizes, render scale, settings and texture limits into the integer sizes of the
 * pipeline's textures, and turns the host's step into a bounded frame step. All rounding goes
 * through NearestInt, and most sides have a floor of 8 or 16. A pixel cap shrinks both sides by
 * the square root of the excess, which keeps the aspect. The functions make no GL calls and depend
 * only on their arguments.
 */
#include "fx/Sizes.h"

#include <algorithm>
#include <cmath>

namespace fx {

int NearestInt(double v)
{
    // Non-finite input gives 0, and the clamp keeps the value within int range before the cast.
    if (!std::isfinite(v)) return 0;
    v = std::clamp(v, -2.0e9, 2.0e9);
    return int(std::round(v));  // std::round: halfway cases away from zero
}

int FieldHeight(int viewportW, int viewportH)
{
    const double w = std::max(1, viewportW);
    const double h = std::max(1, viewportH);
    // The field is 480 wide and keeps the layer's aspect: 1920 x 1080 gives 270 rows, and there
    // are never fewer than 16.
    return std::max(16, NearestInt(480.0 * h / w));
}

float ChooseRenderScale(float renderScaleOption, int w, int h)
{
    switch (NearestInt(renderScaleOption)) {
        case 1:
            return 1.0f;
        case 2:
            return 0.75f;
        case 3:
            return 0.5f;
        default:
            break;
    }
    // Any other option scales the pixel count towards 8294400: 33177600 pixels give 0.5. A result
    // of 0.92 or more renders at full size.
    const double pixels = double(w) * double(h);
    if (pixels <= 1.0) return 1.0f;
    const double c = std::sqrt(8294400.0 / pixels);
    return c < 0.92 ? float(c) : 1.0f;
}

Size2 ScaledSize(int viewportW, int viewportH, float s)
{
    return Size2{std::max(16, NearestInt(double(viewportW) * double(s))),
                 std::max(16, NearestInt(double(viewportH) * double(s)))};
}

Size2 CappedScaledSize(int viewportW, int viewportH, double scale)
{
    int w = std::max(8, NearestInt(double(viewportW) * scale));
    int h = std::max(8, NearestInt(double(viewportH) * scale));
    // Above 2073600 pixels both sides shrink by the root of the excess: 3840 x 2160 at scale 1
    // gives 1920 x 1080.
    const double ratio = double(w) * double(h) / 2073600.0;
    if (ratio > 1.0) {
        const double k = 1.0 / std::sqrt(ratio);
        w = std::max(8, int(double(w) * k));
        h = std::max(8, int(double(h) * k));
    }
    return Size2{w, h};
}

Size2 PreSize(int viewportH, float s, Size2 scaled, double preScale, double pixelLimit, int fixedW, int fixedH)
{
    if (fixedW > 0) return Size2{fixedW, fixedH};
    const double H = double(scaled.h);
    const int R = NearestInt(double(viewportH) * double(s));
    double p = preScale;
    // Above 720 rendered rows the table keeps at least 720 rows; at or below 720 a scale under 1
    // becomes 1. For example, 1920 x 1080 with scale 0.5 gives 1280 x 720, which is under a
    // 1036800 limit.
    if (R > 720) {
        if (H * p < 720.0) p = 720.0 / H;
    } else if (H * p < H) {
        p = 1.0;
    }
    int pw = std::max(8, NearestInt(p * double(scaled.w)));
    int ph = std::max(8, NearestInt(H * p));
    const double cap = std::max(4096.0, pixelLimit);
    const double ratio = double(pw) * double(ph) / cap;
    if (ratio > 1.0) {
        const double k = 1.0 / std::sqrt(ratio);
        pw = std::max(8, int(double(pw) * k));
        ph = std::max(8, int(double(ph) * k));
    }
    return Size2{pw, ph};
}

Size2 StabiliserSize(unsigned hardwareW, unsigned hardwareH, float s, Size2 scaled)
{
    int w = int(std::min<unsigned>(std::max(1u, hardwareW), 1u << 30));
    int h = int(std::min<unsigned>(std::max(1u, hardwareH), 1u << 30));
    // Below full render scale the stabiliser is never larger than the render size.
    if (s < 0.999f) {
        w = std::min(w, scaled.w);
        h = std::min(h, scaled.h);
    }
    return Size2{w, h};
}

Size2 BinListSize(Size2 scaled, float minBinSize, int texelsPerBin, int margin, int maxColumns, int maxTexture)
{
    if (scaled.w < 1 || scaled.h < 1 || !(minBinSize > 0.f) || texelsPerBin < 1 || maxTexture < 1) return Size2{};
    const double aspect = double(scaled.w) / double(scaled.h);
    // With minBinSize 0.125, a 16:9 aspect, margin 1, four texels per bin and ample limits: 15
    // bins across plus 2 give 68 texels, and 8 rows plus 2 give 10 rows.
    const double across = std::min(std::ceil(aspect / double(minBinSize)), double(std::max(maxColumns, 1)));
    const double columns = across + 2.0 * margin;
    const double rows = std::ceil(1.0 / double(minBinSize)) + 2.0 * margin;
    const int w = int(std::min(columns, double(maxTexture / texelsPerBin))) * texelsPerBin;
    const int h = int(std::min(rows, double(maxTexture)));
    return w < 1 || h < 1 ? Size2{} : Size2{w, h};
}

Size2 DebrisTileSize(int viewportW, int viewportH, int maxTexture)
{
    if (viewportW < 1 || viewportH < 1) return Size2{};
    const int tilesX = viewportW / kDebrisTilePixels + (viewportW % kDebrisTilePixels != 0 ? 1 : 0);
    const int tilesY = viewportH / kDebrisTilePixels + (viewportH % kDebrisTilePixels != 0 ? 1 : 0);
    // Each tile row takes two texel rows; a grid beyond the texture limit gives the empty size.
    if (tilesX > maxTexture || 2 * tilesY > maxTexture) return Size2{};
    return Size2{tilesX, 2 * tilesY};
}

Size2 InertiaStillSize(int fieldH, int tile)
{
    const int h = std::max(fieldH, 1);
    return Size2{(kFieldW + tile - 1) / tile, (h + tile - 1) / tile};
}

Size2 InertiaStillReach(int fieldH, double aspYX, int tile)
{
    // Texels a tap can reach beyond the tile: the disc's radius, the filter's neighbour and one to spare.
    const double squeeze = std::isfinite(aspYX) ? std::clamp(aspYX, 0.0, 1e6) : 1e6;
    const double acrossTexels = std::ceil(0.04 * squeeze * kFieldW) + 2.0;
    const double upTexels = std::ceil(0.04 * std::max(fieldH, 1)) + 2.0;
    const auto tiles = [&](double texels) { return int(std::min(std::ceil(texels / tile), 4096.0)); };
    return Size2{tiles(acrossTexels), tiles(upTexels)};
}

float FrameStep(double prevHostTime, double nowHostTime, double hostStep)
{
    // On the first frame, or when the clock did not advance, the step is 1/60; otherwise the
    // host's step is held between 1/240 and 1/15.
    if (prevHostTime < 0.0 || prevHostTime >= nowHostTime) return 1.0f / 60.0f;
    const double d = hostStep;
    if (d < 1.0 / 240.0) return 1.0f / 240.0f;
    if (d > 1.0 / 15.0) return 1.0f / 15.0f;
    return float(d);
}

}  // namespace fx
