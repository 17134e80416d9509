// Sizes.h: the size rules of the framework's surfaces. Pure arithmetic, no GL.
#pragma once

namespace fx {

constexpr int kFieldW = 480;

// Nearest integer, ties away from zero.
int NearestInt(double v);

// max(16, nearest(480 * max(1, h) / max(1, w))).
int FieldHeight(int viewportW, int viewportH);

// Render scale from the Render_Scale option value (nearest integer: 1 Full, 2 75%, 3 50%; anything else Auto).
float ChooseRenderScale(float renderScaleOption, int w, int h);

struct Size2 {
    int w = 0, h = 0;
    bool operator==(const Size2& o) const { return w == o.w && h == o.h; }
    bool operator!=(const Size2& o) const { return !(*this == o); }
};

// True when a texture of size `s` can be made: at least 1 and at most maxTexture on each axis.
inline bool FitsTexture(Size2 s, int maxTexture)
{
    return s.w >= 1 && s.h >= 1 && s.w <= maxTexture && s.h <= maxTexture;
}

// max(16, nearest(viewport * s)) on each axis.
Size2 ScaledSize(int viewportW, int viewportH, float s);

// Echo (and state) size: max(8, nearest(viewport * scale)), capped at 2,073,600 texels.
Size2 CappedScaledSize(int viewportW, int viewportH, double scale);

// Pre size: follows the render size, never shorter than 720 rows unless the output is, capped at the
// pixel limit; a fixed size (fixedW > 0) replaces it.
Size2 PreSize(int viewportH, float s, Size2 scaled, double preScale, double pixelLimit, int fixedW, int fixedH);

// Input stabiliser size: the input's hardware size (each at least 1), limited to the render size below 0.999.
Size2 StabiliserSize(unsigned hardwareW, unsigned hardwareH, float s, Size2 scaled);

// Candidate lists (bin passes): bins of side minBinSize over a picture w / h wide and 1 high, at most
// maxColumns across, plus `margin` bins on each side; each bin is texelsPerBin texels of a row. Capped at
// maxTexture on each axis (bins beyond the cap have no list). (0, 0) when the render size is empty.
Size2 BinListSize(Size2 scaled, float minBinSize, int texelsPerBin, int margin, int maxColumns, int maxTexture);

// Debris tiles: one tile per 16 x 16 pixels of the host viewport (rounded up), two texels per tile, one above
// the other half; (0, 0) when the viewport is empty or a side would exceed maxTexture.
constexpr int kDebrisTilePixels = 16;
Size2 DebrisTileSize(int viewportW, int viewportH, int maxTexture);

// Inertia still tiles: one texel per tile of `tile` x `tile` analysis texels, rounded up.
Size2 InertiaStillSize(int fieldH, int tile);
// How many tiles on each side the main pass's displacement taps (a disc of 0.04 picture heights, squeezed by
// aspYX = render height / width across) and their filter's neighbour texel reach, with a texel to spare.
Size2 InertiaStillReach(int fieldH, double aspYX, int tile);

// Frame time step from host time: 1/60 when prev < 0 or prev >= now; else the host's step (seconds since the
// previous frame's host time) clamped to 1/240..1/15. The step comes from the host's own values: for a host
// that counts seconds it is exactly now - prev, for one that counts milliseconds it is their difference over
// 1000, without the rounding of times rescaled to seconds.
float FrameStep(double prevHostTime, double nowHostTime, double hostStep);

// Beat clock: whole bars counted across phase wraps plus the current phase.
struct BeatClock {
    float bars = 0.f;
    float lastPhase = 0.f;
    // Once per frame; returns bars + phase.
    float Update(float phase)
    {
        if (phase < lastPhase - 0.5f) bars += 1.f;
        lastPhase = phase;
        return bars + phase;
    }
};

}  // namespace fx
