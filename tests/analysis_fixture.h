// analysis_fixture.h: shared fixture of the analysis-pass tests: a headless GL context, the full-screen quad,
// CPU images with GL-style sampling, uploads, read-backs and a check that a pass leaves the host's state alone.
#pragma once
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ffgl/GL.h"
#include "ffgl/Quad.h"
#include "fx/gl/RenderTarget.h"
#include "host/lib/GlStateGuard.h"
#include "host/lib/HeadlessGl.h"

namespace analysis_test {

struct Rgba {
    float r = 0, g = 0, b = 0, a = 0;
    float operator[](int i) const { return i == 0 ? r : i == 1 ? g : i == 2 ? b : a; }
    float& operator[](int i) { return i == 0 ? r : i == 1 ? g : i == 2 ? b : a; }
};

inline Rgba operator+(Rgba x, Rgba y)
{
    return {x.r + y.r, x.g + y.g, x.b + y.b, x.a + y.a};
}
inline Rgba operator*(Rgba x, float s)
{
    return {x.r * s, x.g * s, x.b * s, x.a * s};
}

// A CPU picture in GL order: row 0 is the bottom row.
struct Image {
    int w = 0, h = 0;
    std::vector<Rgba> px;

    Image() = default;
    Image(int width, int height, Rgba fill = {}) : w(width), h(height), px(size_t(width) * height, fill) {}
    template <class F>
    static Image Make(int width, int height, F f)
    {
        Image img(width, height);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) img.At(x, y) = f(x, y);
        return img;
    }
    Rgba& At(int x, int y) { return px[size_t(y) * w + x]; }
    const Rgba& At(int x, int y) const { return px[size_t(y) * w + x]; }
    // Texel with clamp-to-edge addressing.
    const Rgba& Clamped(int x, int y) const
    {
        x = x < 0 ? 0 : (x >= w ? w - 1 : x);
        y = y < 0 ? 0 : (y >= h ? h - 1 : y);
        return At(x, y);
    }
};

// GL_LINEAR with GL_CLAMP_TO_EDGE at (u, v), 0..1 over the image.
inline Rgba SampleLinear(const Image& img, float u, float v)
{
    const float x = u * img.w - 0.5f, y = v * img.h - 0.5f;
    const float x0 = std::floor(x), y0 = std::floor(y);
    const float fx = x - x0, fy = y - y0;
    const int ix = int(x0), iy = int(y0);
    Rgba bottom = img.Clamped(ix, iy) * (1 - fx) + img.Clamped(ix + 1, iy) * fx;
    Rgba top = img.Clamped(ix, iy + 1) * (1 - fx) + img.Clamped(ix + 1, iy + 1) * fx;
    return bottom * (1 - fy) + top * fy;
}

// Centre of texel (x, y) in uv.
inline float CentreU(int x, int w)
{
    return (x + 0.5f) / w;
}

inline float Smoothstep(float e0, float e1, float x)
{
    float t = (x - e0) / (e1 - e0);
    t = t < 0 ? 0 : (t > 1 ? 1 : t);
    return t * t * (3 - 2 * t);
}
inline float Clamp(float x, float lo, float hi)
{
    return x < lo ? lo : (x > hi ? hi : x);
}
inline float Mix(float a, float b, float t)
{
    return a * (1 - t) + b * t;
}
inline float Luma(float r, float g, float b)
{
    return 0.299f * r + 0.587f * g + 0.114f * b;
}

// Deterministic value in [0, 1) per texel and salt, for fixtures with structure but no pattern.
inline float Hash01(int x, int y, int salt)
{
    uint32_t h = uint32_t(x) * 73856093u ^ uint32_t(y) * 19349663u ^ uint32_t(salt) * 83492791u;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    return float(h & 0xFFFFFFu) / 16777216.0f;
}

// Value as an 8-bit normalised texture holds it.
inline float Unorm8(float v)
{
    return std::round(Clamp(v, 0, 1) * 255.0f) / 255.0f;
}
inline Image QuantiseUnorm8(Image img)
{
    for (Rgba& p : img.px)
        for (int c = 0; c < 4; ++c) p[c] = Unorm8(p[c]);
    return img;
}

// Largest absolute difference between two images over the channels in `mask` (bit c = channel c), with
// where it occurred, for readable failures.
struct ImageDiff {
    float maxAbs = 0;
    int x = -1, y = -1, channel = -1;
    float got = 0, want = 0;
    std::string Describe() const;
};
ImageDiff Compare(const Image& got, const Image& want, unsigned channelMask = 0xF);

class AnalysisGl : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override;
    void TearDown() override;

    // Texture of the image's size (format GL_RGBA8, GL_RGBA16F or GL_RGBA32F), linear, clamp to edge.
    GLuint Upload(const Image& img, GLenum format = GL_RGBA32F);
    // Texture of hwW x hwH holding `picture` in its lower-left corner and `outside` elsewhere (a host input
    // whose hardware size is larger than the picture).
    GLuint UploadPadded(const Image& picture, int hwW, int hwH, Rgba outside, GLenum format = GL_RGBA32F);
    // A render target released at the end of the test.
    fx::RenderTarget& Target(int w, int h, GLenum format = GL_RGBA16F);
    // Writes the image into a target's texture (sizes must match).
    void Fill(const fx::RenderTarget& target, const Image& img);
    Image Read(const fx::RenderTarget& target);

    // Puts the context into a host's non-default state (a non-zero framebuffer, an offset viewport, pixel-store
    // and scissor values that are not the defaults) and records it with the library's state guard; every pass
    // test draws with this state and then calls ExpectHostStateKept().
    void BindHostState();
    void ExpectHostStateKept();

    static ffglex::FFGLScreenQuad& Quad() { return *quad_; }

private:
    static vexa::host::HeadlessGl* gl_;
    static ffglex::FFGLScreenQuad* quad_;
    static std::string glError_;
    std::vector<std::unique_ptr<fx::RenderTarget>> targets_;
    std::vector<GLuint> textures_;
    fx::RenderTarget host_;
    vexa::host::GlStateSnapshot hostState_;
};

}  // namespace analysis_test
