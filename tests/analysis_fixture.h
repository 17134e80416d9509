// analysis_fixture.h: shared fixture of the analysis-pass tests: the shared GL context, the full-screen quad,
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
#include "host/lib/HostGl.h"
#include "tests/frame_compare.h"
#include "tests/gl_context.h"

namespace analysis_test {

using vexa::host::Pixels;
using vexa::host::Rgba;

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
// The analysis tests read `largest` of a frame compare: the largest absolute difference, with where it is.
using vexa::test::Channels;
using vexa::test::DiffFrames;
using vexa::test::FrameDiff;

class AnalysisGl : public vexa::test::QuadTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Texture of the image's size (format GL_RGBA8, GL_RGBA16F or GL_RGBA32F), linear, clamp to edge.
    GLuint Upload(const Pixels& img, GLenum format = GL_RGBA32F);
    // Texture of hwW x hwH holding `picture` in its lower-left corner and `outside` elsewhere (a host input
    // whose hardware size is larger than the picture).
    GLuint UploadPadded(const Pixels& picture, int hwW, int hwH, Rgba outside, GLenum format = GL_RGBA32F);
    // A render target released at the end of the test.
    fx::RenderTarget& Target(int w, int h, GLenum format = GL_RGBA16F);
    // Writes the image into a target's texture (sizes must match).
    void Fill(const fx::RenderTarget& target, const Pixels& img);
    Pixels Read(const fx::RenderTarget& target);

    // Puts the context into a host's non-default state (a non-zero framebuffer, an offset viewport, pixel-store
    // and scissor values that are not the defaults) and records it with the library's state guard; every pass
    // test draws with this state and then calls ExpectHostStateKept().
    void BindHostState();
    void ExpectHostStateKept();

private:
    std::vector<std::unique_ptr<fx::RenderTarget>> targets_;
    std::vector<GLuint> textures_;
    fx::RenderTarget host_;
    vexa::host::GlStateSnapshot hostState_;
};

}  // namespace analysis_test
