// The safe maths and the common library evaluated on the GPU. One test program holds every case; the pixel
// column picks the case, so a single draw and read-back checks a whole table against the CPU formulas.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "ffgl/Plugin.h"
#include "ffgl/Shader.h"
#include "fx/Assembly.h"
#include "fx/gl/RenderTarget.h"
#include "gl_fixture.h"
#include "host/lib/HostGl.h"
#include "tests/cpu_hash.h"

namespace {

using vexa::test::Fract;
using vexa::test::Hash22;
using vexa::test::Hash32;
using vexa::test::HashSeed3;

using vexa::host::Rgba;
using Vec4 = std::array<float, 4>;
// Kept in double so the atan expectations are rounded to float only once, when each want is built.
constexpr double kPi = 3.14159265358979323846;

// ---------------------------------------------------------------- CPU formulas, in float like the GPU

float Clamp01(float x)
{
    // A NaN input fails both comparisons and comes back as NaN.
    return x < 0.f ? 0.f : (x > 1.f ? 1.f : x);
}
float Smooth(float a, float b, float x)
{
    // Divides by b - a, so callers must pass distinct edges. The equal-edge GPU cases use literal
    // expectations instead. Example: Smooth(0.2, 0.6, 0.3) gives t = 0.25 and 0.0625 * 2.5 =
    // 0.15625.
    const float t = Clamp01((x - a) / (b - a));
    return t * t * (3.f - 2.f * t);
}
float Luma(float r, float g, float b)
{
    // The weights sum to 1, so white gives exactly 1, as the "luma weights" case and the luma-key
    // mask model expect.
    return 0.299f * r + 0.587f * g + 0.114f * b;
}

// Each step rounds in float, as the shader does. The hash11 cases therefore need only a 1e-4
// tolerance.
float Hash11(float p)
{
    p = Fract(p * 0.1031f);
    p *= p + 33.33f;
    p *= p + p;
    return Fract(p);
}
float Hash21(float x, float y)
{
    // The three lanes are built from x, y, x, so p2 starts equal to p0.
    float p0 = Fract(x * 0.1031f), p1 = Fract(y * 0.1031f), p2 = Fract(x * 0.1031f);
    // The dot product of p with p.yzx + 33.33, written out lane by lane.
    const float d = p0 * (p1 + 33.33f) + p1 * (p2 + 33.33f) + p2 * (p0 + 33.33f);
    p0 += d;
    p1 += d;
    p2 += d;
    // Takes (p.x + p.y) * p.z, then fract. The product of two values near 35 is where the 5e-3
    // hash tolerance is spent.
    return Fract((p0 + p1) * p2);
}

// ---------------------------------------------------------------- fixtures

// The input picture: 8 x 8 texels in the lower-left corner of a 16 x 16 texture whose other texels are
// opaque magenta, so any read past maxUV shows. Each 4 x 4 quadrant holds one colour (premultiplied).
const Rgba kLowerLeft{0.9f, 0.8f, 0.7f, 1.0f};      // opaque, bright
// Colour 0.3 / 0.5 etc. gives the straight (0.6, 0.4, 0.2) that the srcRGB and luma-key cases
// expect.
const Rgba kLowerRight{0.3f, 0.2f, 0.1f, 0.5f};     // half covered; straight (0.6, 0.4, 0.2)
// 1e-4 / 1e-4 = 1, so a plain division would yield white. The srcRGB and maskAt cases check that
// this alpha reads as black instead.
const Rgba kUpperLeft{1e-4f, 1e-4f, 1e-4f, 1e-4f};  // alpha at the 1e-4 limit; straight would be white
const Rgba kUpperRight{0.9f, 0.9f, 0.9f, 0.0f};     // transparent yet bright
const Rgba kOutside{1.0f, 0.0f, 1.0f, 1.0f};
// The picture fills half of each hardware axis, so maxUV is set to 8 / 16 = 0.5.
constexpr int kPicture = 8, kHardware = 16;

// Probe textures: 4 x 4, texel (x, y) = (x, y, x + 4 y, tag), mirrored-repeat wrapping, so a position the
// accessor fails to clamp reads an inner texel instead of the edge.
constexpr int kProbe = 4;
// The third channel x + 4 y is the texel's row-major index (0..15), so every texel of a probe
// reads differently. The fourth channel names which texture was sampled.
Vec4 ProbeTexel(int x, int y, int tag)
{
    return {float(x), float(y), float(x + 4 * y), float(tag)};
}
// Tags: echoTex0..3 carry 0..3, then maskField 4, motionField 5, physField 6, stateTex 7, preTex 8.
enum Tag { kEcho0 = 0, kMask = 4, kMotion = 5, kPhys = 6, kState = 7, kPre = 8, kTagCount = 9 };

// What maskField holds for a case: the probe, or one value in every channel of every texel.
enum class FieldFill { Probe, Ones, Half, Zeros };
// Probe maps to 0 here, but only Ones, Half and Zeros are ever passed; they give 1, 0.5 and 0.
float FillValue(FieldFill f)
{
    return f == FieldFill::Ones ? 1.f : (f == FieldFill::Half ? 0.5f : 0.f);
}

// One table row. Its index in the vector becomes its pixel column. Each channel is compared
// against want within tol, in the draw whose maskField matches field.
struct LibCase {
    std::string name;
    std::string glsl;  // a vec4 expression
    Vec4 want;
    float tol;
    bool fraction = false;  // hash output: compared around the unit circle and required in [0, 1)
    FieldFill field = FieldFill::Probe;
};

// "%.9g" keeps enough significant digits for a float to read back as the same value. A bare
// integer gets ".0" so it stays a float literal: 63 becomes "63.0", while -3.7 and 1e-4 (printed
// "0.0001") already contain a point.
std::string GlslFloat(float v)
{
    char text[32];
    std::snprintf(text, sizeof(text), "%.9g", double(v));
    std::string s = text;
    if (s.find_first_of(".e") == std::string::npos) s += ".0";
    return s;
}

// The order of the pushes fixes each case's pixel column, and CaseSource numbers the branches the
// same way.
std::vector<LibCase> BuildCases()
{
    std::vector<LibCase> c;
    // Ordinary cases default to an absolute tolerance of 1e-5 and the probe-filled maskField.
    auto add = [&](std::string name, std::string glsl, Vec4 want, float tol = 1e-5f,
                   FieldFill field = FieldFill::Probe) {
        c.push_back(LibCase{std::move(name), std::move(glsl), want, tol, false, field});
    };
    // Hash cases always run with the probe maskField. Their tolerance is compared as a distance
    // around the unit circle.
    auto addFraction = [&](std::string name, std::string glsl, Vec4 want, float tol) {
        c.push_back(LibCase{std::move(name), std::move(glsl), want, tol, true, FieldFill::Probe});
    };

    // ---- safe maths (zeroValue is a uniform 0, so nothing folds at compile time)
    add("fxPow negative base",
        "vec4( fxPow( -2.0 + zeroValue, 2.0 ), fxPow( zeroValue, 0.5 ), fxPow( 4.0, 0.5 ), 0.0 )",
        {0.f, 0.f, 2.f, 0.f});
    // Plain pow is expected to act like fxPow, so the negative base -1 yields 0 rather than NaN,
    // while 4 and 9 give 2 and 3.
    add("pow substituted, vectors", "vec4( pow( vec3( -1.0 + zeroValue, 4.0, 9.0 ), vec3( 0.5 ) ), 0.0 )",
        {0.f, 2.f, 3.f, 0.f});
    // The cube root of -8 must give 0 and that of 8 gives 2. Because pow(8, 1/3) is not exact, the
    // tolerance is 1e-4. The .yz of the squared vec4 are 4 and 9.
    add("fxPow vec2 and vec4",
        "vec4( fxPow( vec2( -8.0 + zeroValue, 8.0 ), vec2( 1.0 / 3.0 ) ), "
        "fxPow( vec4( -1.0, 2.0, 3.0, 4.0 ), vec4( 2.0 ) ).yz )",
        {0.f, 2.f, 4.f, 9.f}, 1e-4f);
    // Both fxSqrt and the substituted vector sqrt turn the negative operand into 0.
    add("fxSqrt negative", "vec4( fxSqrt( -4.0 + zeroValue ), sqrt( vec3( -1.0 + zeroValue, 4.0, 0.0 ) ) )",
        {0.f, 0.f, 2.f, 0.f});
    add("fxSqrt vec4", "sqrt( vec4( 9.0, -9.0 + zeroValue, 0.25, 16.0 ) )", {3.f, 0.f, 0.5f, 4.f});
    // Zero and negative arguments are both expected to give log(1e-30), about -69.08. At that
    // magnitude the 1e-3 tolerance is tight relative to float rounding.
    add("fxLog of zero and below",
        "vec4( fxLog( zeroValue ), log( -1.0 + zeroValue ), log( 1.0 ), fxLog( exp( 2.0 ) ) )",
        {float(std::log(1e-30)), float(std::log(1e-30)), 0.f, 2.f}, 1e-3f);
    add("fxLog vec3", "vec4( log( vec3( zeroValue, 1.0, exp( 1.0 ) ) ), 0.0 )", {float(std::log(1e-30)), 0.f, 1.f, 0.f},
        1e-3f);
    // log2(1e-30) is about -99.66. The remaining lanes are log2(8) = 3 and log2(0.5) = -1.
    add("fxLog2", "vec4( log2( zeroValue ), log2( vec3( -4.0 + zeroValue, 8.0, 0.5 ) ) )",
        {float(std::log2(1e-30)), float(std::log2(1e-30)), 3.f, -1.f}, 1e-3f);
    // atan(0, 0) must be 0, not NaN. atan(0, -1) gives pi and atan(1, -1) gives 0.75 pi; the
    // one-argument atan(1) gives pi / 4.
    add("fxAtan at the origin",
        "vec4( fxAtan( zeroValue, zeroValue ), atan( zeroValue, -1.0 ), atan( 1.0, -1.0 ), "
        "atan( 1.0 ) )",
        {0.f, float(kPi), float(0.75 * kPi), float(0.25 * kPi)}, 1e-5f);
    // A zero vec3 normalises to (0, 0, 1), whereas the next case expects zero vec2 and vec4 to
    // stay all zero.
    add("fxNormalize zero vec3", "vec4( normalize( vec3( zeroValue ) ), 0.0 )", {0.f, 0.f, 1.f, 0.f});
    add("fxNormalize zero vec2 and vec4",
        "vec4( fxNormalize( vec2( zeroValue ) ), fxNormalize( vec4( zeroValue ) ).xy )", {0.f, 0.f, 0.f, 0.f});
    // (3, 0, 4) has length 5, giving (0.6, 0, 0.8). (0, -2) normalises to y = -1.
    add("fxNormalize regular", "vec4( normalize( vec3( 3.0, 0.0, 4.0 ) ), normalize( vec2( 0.0, -2.0 ) ).y )",
        {0.6f, 0.f, 0.8f, -1.f});
    add("fxNormalize vec4", "normalize( vec4( 1.0, 1.0, 1.0, 1.0 ) )", {0.5f, 0.5f, 0.5f, 0.5f});
    // With equal edges the result acts as a step: x at or above the edge gives 1, below it 0. The
    // equal-edge zeros case also gives 1.
    add("fxSmoothstep equal edges",
        "vec4( smoothstep( 0.5, 0.5, 0.5 + zeroValue ), smoothstep( 0.5, 0.5, 0.49 ), smoothstep( 0.5, 0.5, 0.51 ), "
        "fxSmoothstep( zeroValue, zeroValue, zeroValue ) )",
        {1.f, 0.f, 1.f, 1.f});
    // Reversed edges still interpolate. smoothstep(1, 0, 0.25) has t = (0.25 - 1) / (0 - 1) =
    // 0.75, and 0.5625 * 1.5 = 0.84375.
    add("fxSmoothstep ordinary and reversed",
        "vec4( smoothstep( 0.2, 0.6, 0.3 ), smoothstep( 1.0, 0.0, 0.25 ), smoothstep( 0.0, 1.0, -3.0 ), "
        "smoothstep( 0.0, 1.0, 7.0 ) )",
        {Smooth(0.2f, 0.6f, 0.3f), 0.84375f, 0.f, 1.f});
    // At x = 1, t = 0.5 and 0.25 * 2 = 0.5. Out-of-range x clamps to 0 and 1.
    add("fxSmoothstep scalar edges, vector x", "smoothstep( 0.0, 2.0, vec4( -1.0, 0.5, 1.0, 3.0 ) )",
        {0.f, Smooth(0.f, 2.f, 0.5f), 0.5f, 1.f});
    // Lanes with equal edges (1 at 1, and 2 with x = 1) follow the step rule and give 1 and 0. The
    // other lanes interpolate normally.
    add("fxSmoothstep vector edges",
        "vec4( smoothstep( vec2( 1.0, 0.0 ), vec2( 1.0, 1.0 ), vec2( 1.0, 0.5 ) ), "
        "smoothstep( vec3( 0.0, 2.0, 0.0 ), vec3( 1.0, 2.0, 4.0 ), vec3( 0.25, 1.0, 1.0 ) ).xy )",
        {1.f, 0.5f, Smooth(0.f, 1.f, 0.25f), 0.f});
    // Per lane: 0.5 in [0, 1] gives 0.5; equal edges at 1 give 1; 3 in [2, 4] gives 0.5; the
    // reversed [3, 2] at 2.5 has t = 0.5 and gives 0.5.
    add("fxSmoothstep vec4 edges",
        "smoothstep( vec4( 0.0, 1.0, 2.0, 3.0 ), vec4( 1.0, 1.0, 4.0, 2.0 ), vec4( 0.5, 1.0, 3.0, 2.5 ) )",
        {0.5f, 1.f, 0.5f, 0.5f});

    // ---- hashes
    for (float p : {0.f, 1.f, 7.31f, -3.7f, 123.456f, 1000.5f}) {
        // The name uses the same GlslFloat text as the literal, so a failure message shows exactly
        // what the shader saw.
        addFraction("hash11(" + GlslFloat(p) + ")", "vec4( hash11( " + GlslFloat(p) + " ), 0.0, 0.0, 0.0 )",
                    {Hash11(p), 0, 0, 0}, 1e-4f);
    }
    // The last pairs are ids as the shard shader feeds them (id + 7.31, id * 1.37 + 11.1).
    const std::array<float, 2> points[] = {{0.f, 0.f},      {1.f, 2.f},       {7.31f, 8.31f}, {-12.5f, 40.25f},
                                           {63.f, 15.f},    {69.31f, 22.31f}, {9.73f, 9.73f}, {97.04f, 31.65f},
                                           {-0.27f, 11.1f}, {0.5f, -0.25f}};
    // Each point adds three cases, hash21, hash22 and hash32, compared against the CPU versions at
    // 5e-3.
    for (const auto& p : points) {
        const std::string arg = "vec2( " + GlslFloat(p[0]) + ", " + GlslFloat(p[1]) + " )";
        const std::string tag = "(" + GlslFloat(p[0]) + ", " + GlslFloat(p[1]) + ")";
        const auto h22 = Hash22(p[0], p[1]);
        const auto h32 = Hash32(p[0], p[1]);
        // Products of numbers near 35 before the last fract: a few float roundings apart on two machines.
        addFraction("hash21" + tag, "vec4( hash21( " + arg + " ), 0.0, 0.0, 0.0 )", {Hash21(p[0], p[1]), 0, 0, 0},
                    5e-3f);
        // The same tolerance as hash21 applies, for the same float-rounding reason.
        addFraction("hash22" + tag, "vec4( hash22( " + arg + " ), 0.0, 0.0 )", {h22[0], h22[1], 0, 0}, 5e-3f);
        addFraction("hash32" + tag, "vec4( hash32( " + arg + " ), 0.0 )", {h32[0], h32[1], h32[2], 0}, 5e-3f);
    }

    // ---- small helpers
    add("rot2 turns counter-clockwise", "vec4( rot2( 0.5 * PI ) * vec2( 1.0, 0.0 ), rot2( PI ) * vec2( 0.0, 1.0 ) )",
        {0.f, 1.f, 0.f, -1.f});
    // DrawCases sets resolution to 64 x 36. The expectations give ASPECT = 64 / 36, PX = 1 / 36
    // and toP scaling x by the aspect.
    add("aspect from resolution 64 x 36", "vec4( ASPECT(), PX(), toP( vec2( 0.5, 0.25 ) ) )",
        {64.f / 36.f, 1.f / 36.f, 0.5f * 64.f / 36.f, 0.25f});
    // A round trip must restore (0.3, 0.7). toUV of (1, 0) divides x by the aspect, giving 36 /
    // 64.
    add("toUV undoes toP", "vec4( toUV( toP( vec2( 0.3, 0.7 ) ) ), toUV( vec2( 1.0, 0.0 ) ) )",
        {0.3f, 0.7f, 36.f / 64.f, 0.f});
    // 0xFF8000 gives (1, 128 / 255, 0), and the blue channel of 0x0000FF gives 1.
    add("hex", "vec4( hex( 0xFF8000 ), hex( 0x0000FF ).b )", {1.f, 128.f / 255.f, 0.f, 1.f});
    // The expectations fit four stops evenly spaced at 0, 1/3, 2/3 and 1. At 0.4, local t = (0.4 -
    // 1/3) * 3 = 0.2 and 0.3 + 0.3 * 0.2 = 0.36. Positions outside 0..1 clamp to the first and
    // last stop.
    add("grad4 stops",
        "vec4( grad4( 0.5, vec3( 0.0 ), vec3( 0.3 ), vec3( 0.6 ), vec3( 0.9 ) ).x, "
        "grad4( -1.0, vec3( 0.1 ), vec3( 0.3 ), vec3( 0.6 ), vec3( 0.9 ) ).x, "
        "grad4( 2.0, vec3( 0.1 ), vec3( 0.3 ), vec3( 0.6 ), vec3( 0.9 ) ).x, "
        "grad4( 0.4, vec3( 0.1 ), vec3( 0.3 ), vec3( 0.6 ), vec3( 0.9 ) ).x )",
        {0.45f, 0.1f, 0.9f, 0.36f});
    add("luma weights",
        "vec4( luma( vec3( 1.0, 0.0, 0.0 ) ), luma( vec3( 0.0, 1.0, 0.0 ) ), "
        "luma( vec3( 0.0, 0.0, 1.0 ) ), luma( vec3( 1.0 ) ) )",
        {0.299f, 0.587f, 0.114f, 1.f});
    // hudCase returns col and alpha after hudOver has written through them. The hud is
    // premultiplied: alpha = 0.5 + 0.5 * 0.5 = 0.75, red = 0.3 + 0.2 * 0.5 * 0.5 = 0.35, then the
    // colour is divided by 0.75.
    add("hudOver", "hudCase( vec3( 0.2, 0.4, 0.6 ), 0.5, vec4( 0.3, 0.0, 0.0, 0.5 ) )",
        {0.35f / 0.75f, 0.1f / 0.75f, 0.15f / 0.75f, 0.75f});
    // With zero alpha on both layers, the colour must survive unchanged rather than be divided by
    // zero coverage.
    add("hudOver with nothing keeps the colour", "hudCase( vec3( 0.2, 0.4, 0.6 ), 0.0, vec4( 0.0 ) )",
        {0.2f, 0.4f, 0.6f, 0.f});

    // ---- output and compositing
    add("safePM NaN in red", "safePM( vec4( nanValue, 0.5, 0.5, 0.5 ) )", {0, 0, 0, 0});
    add("safePM NaN in alpha", "safePM( vec4( 0.2, 0.2, 0.2, nanValue ) )", {0, 0, 0, 0});
    add("safePM infinity", "safePM( vec4( 0.1, infValue, 0.1, 1.0 ) )", {0, 0, 0, 0});
    add("safePM negative infinity", "safePM( vec4( 0.1, 0.1, -infValue, 1.0 ) )", {0, 0, 0, 0});
    // Premultiplied colour may not exceed alpha, so 0.8 is lowered to 0.5.
    add("safePM colour above alpha", "safePM( vec4( 0.8, 0.2, 0.1, 0.5 ) )", {0.5f, 0.2f, 0.1f, 0.5f});
    // Clamping to 0..1 comes first: alpha 1.5 becomes 1, so the green value 2 is limited to 1 and
    // -0.5 becomes 0.
    add("safePM clamps first", "safePM( vec4( -0.5, 2.0, 0.3, 1.5 ) )", {0.f, 1.f, 0.3f, 1.f});
    // Colour and coverage are both clamped to 0..1 before multiplying. Coverage 2 acts as 1.
    add("outPM clamps colour and coverage", "outPM( vec3( 1.5, 0.5, -0.2 ), 2.0 )", {1.f, 0.5f, 0.f, 1.f});
    add("outPM premultiplies", "outPM( vec3( 0.8, 0.4, 0.2 ), 0.5 )", {0.4f, 0.2f, 0.1f, 0.5f});
    add("outPM negative coverage", "outPM( vec3( 1.0 ), -1.0 )", {0, 0, 0, 0});
    // Premultiplied top plus bottom times (1 - top alpha): 0.2 + 0.4 * 0.5 = 0.4 and 0.5 + 0.8 *
    // 0.5 = 0.9.
    add("over", "over( vec4( 0.2, 0.1, 0.0, 0.5 ), vec4( 0.4, 0.4, 0.4, 0.8 ) )", {0.4f, 0.3f, 0.2f, 0.9f});
    add("over opaque top", "over( vec4( 0.1, 0.2, 0.3, 1.0 ), vec4( 0.9 ) )", {0.1f, 0.2f, 0.3f, 1.f});
    add("over transparent top", "over( vec4( 0.0 ), vec4( 0.3, 0.2, 0.1, 0.6 ) )", {0.3f, 0.2f, 0.1f, 0.6f});

    // ---- input picture
    auto v4 = [](const Rgba& r) { return Vec4{r.r, r.g, r.b, r.a}; };
    // srcPM positions run 0..1 over the 8 x 8 picture; 0.1875 is the centre of picture texel 1.
    // Every case here must read a quadrant colour and never the magenta past maxUV.
    add("srcPM inside", "srcPM( vec2( 0.1875, 0.1875 ) )", v4(kLowerLeft));
    add("srcPM above and right of the picture", "srcPM( vec2( 1.7, 1.3 ) )", v4(kUpperRight));
    // Exactly (1, 1) must stay on the last picture texel and not blend in the magenta region
    // beyond maxUV.
    add("srcPM at the far corner", "srcPM( vec2( 1.0, 1.0 ) )", v4(kUpperRight));
    add("srcPM left and above", "srcPM( vec2( -0.4, 1.9 ) )", v4(kUpperLeft));
    add("srcPM right and below", "srcPM( vec2( 1.2, -5.0 ) )", v4(kLowerRight));
    add("srcPM at the right edge", "srcPM( vec2( 0.999, 0.25 ) )", v4(kLowerRight));
    // srcRGB returns straight colour: 0.3 / 0.5, 0.2 / 0.5 and 0.1 / 0.5.
    add("srcRGB straight colour", "vec4( srcRGB( vec2( 0.6875, 0.1875 ) ), 0.0 )", {0.6f, 0.4f, 0.2f, 0.f});
    add("srcRGB opaque", "vec4( srcRGB( vec2( 0.1875, 0.1875 ) ), 0.0 )", {0.9f, 0.8f, 0.7f, 0.f});
    // An alpha of exactly 1e-4 reads as black, not white. The fourth lane is a filler 1 so that
    // every channel is still compared.
    add("srcRGB black at alpha 1e-4", "vec4( srcRGB( vec2( 0.1875, 0.6875 ) ), 1.0 )", {0.f, 0.f, 0.f, 1.f});
    add("srcRGB black at alpha 0", "vec4( srcRGB( vec2( 0.6875, 0.6875 ) ), 1.0 )", {0.f, 0.f, 0.f, 1.f});

    // ---- accessors: positions beyond 0..1 read the edge texel
    auto probe = [](int x, int y, int tag) { return ProbeTexel(x, y, tag); };
    // field reads maskField. Because probes use mirrored repeat, an unclamped 1.3 would fetch an
    // inner texel rather than texel (3, 3).
    add("field clamps high", "field( vec2( 1.7, 1.3 ) )", probe(3, 3, kMask));
    add("field clamps low", "field( vec2( -0.5, -2.0 ) )", probe(0, 0, kMask));
    // 0.125 is the centre of column 0 of a 4-wide texture. Linear filtering at texel centres
    // returns the stored texel exactly.
    add("field clamps one axis", "field( vec2( 0.125, 1.5 ) )", probe(0, 3, kMask));
    add("motionAt clamps", "motionAt( vec2( 2.0, 0.375 ) )", probe(3, 1, kMotion));
    // The expectations show that bodyVel takes .xy of physField at texel (0, 2) and inertiaD takes
    // .zw at texel (3, 3): 15 = 3 + 4 * 3, and the tag is 6.
    add("bodyVel and inertiaD clamp", "vec4( bodyVel( vec2( -1.0, 0.625 ) ), inertiaD( vec2( 5.0, 5.0 ) ) )",
        {0.f, 2.f, 15.f, float(kPhys)});
    add("stateAt clamps", "stateAt( vec2( 1.2, -0.3 ) )", probe(3, 0, kState));
    add("preAt clamps", "preAt( vec2( -3.0, 0.875 ) )", probe(0, 3, kPre));
    // The cell readers pick the texel that contains the point: 0.3 * 4 = 1.2 gives column 1, and y
    // = 2.0 clamps to row 3.
    add("stateCell clamps", "stateCell( vec2( 0.3, 2.0 ) )", probe(1, 3, kState));
    add("preCell clamps", "preCell( vec2( -0.6, 0.6 ) )", probe(0, 2, kPre));
    // 0.74 * 4 = 2.96 must give column 2 exactly. Linear filtering would give about 2.46, so this
    // checks that no interpolation happens.
    add("preCell inside", "preCell( vec2( 0.74, 0.26 ) )", probe(2, 1, kPre));
    for (int i : {0, 1, 2, 3, 4, 9, -1, -7}) {
        // Indices 0..2 select their own echo texture, and every other index, negatives included,
        // is expected to read echoTex3.
        const int tag = (i >= 0 && i <= 2) ? i : 3;
        add("echoAt(" + std::to_string(i) + ")", "echoAt( " + std::to_string(i) + ", vec2( 1.5, -1.0 ) )",
            probe(3, 0, kEcho0 + tag));
    }

    // ---- relief functions on constant fields
    const std::string uvMid = "vec2( 0.4, 0.6 )";
    // Fields are constant, so uvMid need not be a texel centre. A field of ones must hand the
    // colour back unchanged.
    add("vol3D on a full field gives col back", "vec4( vol3D( vec3( 0.2, 0.5, 0.9 ), " + uvMid + ", 1.0 ), 0.0 )",
        {0.2f, 0.5f, 0.9f, 0.f}, 1e-5f, FieldFill::Ones);
    add("vol3DPM on a full field gives pm back", "vol3DPM( vec4( 0.1, 0.25, 0.45, 0.5 ), " + uvMid + ", 1.0 )",
        {0.1f, 0.25f, 0.45f, 0.5f}, 1e-5f, FieldFill::Ones);
    // The gradient of a constant field is zero for both second arguments tried, 2 and 0.
    add("fieldGrad of a constant field", "vec4( fieldGrad( " + uvMid + ", 2 ), fieldGrad( " + uvMid + ", 0 ) )",
        {0, 0, 0, 0}, 1e-5f, FieldFill::Ones);
    {
        // Constant field 0.5: the normal faces the viewer, so only the occlusion term changes the colour.
        const float ao = Smooth(0.f, 0.6f, 0.5f) * 0.45f + 0.55f;
        const float k = 0.5f + 0.5f * ao;
        add("vol3D on a half field is col times occlusion",
            "vec4( vol3D( vec3( 0.2, 0.5, 0.9 ), " + uvMid + ", 0.5 ), 0.0 )", {0.2f * k, 0.5f * k, 0.9f * k, 0.f},
            1e-5f, FieldFill::Half);
    }
    // Even over the half field, which would scale the colour by about 0.98, amount 0.001 must
    // return the colour within 1e-6.
    add("vol3D off below amount 0.001", "vec4( vol3D( vec3( 0.2, 0.5, 0.9 ), " + uvMid + ", 0.001 ), 0.0 )",
        {0.2f, 0.5f, 0.9f, 0.f}, 1e-6f, FieldFill::Half);
    // A zero tolerance demands exact zeros.
    add("rimTube3 width 0 is transparent",
        "rimTube3( " + uvMid + ", 0.0, vec3( 0.1, 0.2, 0.3 ), vec3( 0.9, 0.6, 0.3 ), vec3( 1.0 ), 0.5, 0.0, 0.0 )",
        {0, 0, 0, 0}, 0.f, FieldFill::Half);
    {
        // The same tube with width 1 sits on the contour (b = 0.5 = cb), flat, so the normal faces the viewer.
        const double lx = -0.4, ly = 0.6, lz = 0.7, len = std::sqrt(lx * lx + ly * ly + lz * lz);
        const double df = lz / len, sp = std::pow(df, 20.0 + 60.0 * 0.5);
        const double c0[3] = {0.1, 0.2, 0.3}, c1[3] = {0.9, 0.6, 0.3};
        Vec4 want{};
        // Per channel this is mix(c0, c1, df) scaled by (0.45 + 0.7 df), plus 0.9 times the
        // specular term. It is computed in double and rounded once to float.
        for (int i = 0; i < 3; ++i) want[i] = float((c0[i] + (c1[i] - c0[i]) * df) * (0.45 + 0.7 * df) + sp * 0.9);
        want[3] = 1.f;
        add("rimTube3 width 1 on the contour",
            "rimTube3( " + uvMid + ", 1.0, vec3( 0.1, 0.2, 0.3 ), vec3( 0.9, 0.6, 0.3 ), vec3( 1.0 ), 0.5, 0.0, 0.0 )",
            want, 1e-4f, FieldFill::Half);
    }
    // A transparent input over an empty field stays fully transparent.
    add("make3DPM of nothing over an empty field", "make3DPM( vec4( 0.0 ), " + uvMid + ", 0.9, 0.6, 0.7 )",
        {0, 0, 0, 0}, 1e-6f, FieldFill::Zeros);
    add("vol3D on an empty field gives col back", "vec4( vol3D( vec3( 0.2, 0.5, 0.9 ), " + uvMid + ", 1.0 ), 0.0 )",
        {0.2f, 0.5f, 0.9f, 0.f}, 1e-5f, FieldFill::Zeros);
    // Over a full field the uncovered pixel gets only the shadow: (0.55 + 0.35) * shadow, at most 0.9.
    add("make3DPM of nothing over a full field is shadow", "make3DPM( vec4( 0.0 ), " + uvMid + ", 0.9, 0.6, 0.7 )",
        {0, 0, 0, 0.9f * 0.7f}, 1e-5f, FieldFill::Ones);
    // A last argument of 2.0 would give 1.8, which is capped at 0.9.
    add("make3DPM shadow stops at 0.9", "make3DPM( vec4( 0.0 ), " + uvMid + ", 0.9, 0.6, 2.0 )", {0, 0, 0, 0.9f}, 1e-5f,
        FieldFill::Ones);
    return c;
}

// Test program text: helpers, then one branch per case; the pixel column is the case index.
std::string CaseSource(const std::vector<LibCase>& cases)
{
    // r starts at -99 so a column that matches no branch shows a value no case expects. hudCase
    // exists because hudOver returns its result through col and alpha.
    std::string s =
        "uniform float zeroValue;\n"
        "uniform float nanValue;\n"
        "uniform float infValue;\n"
        "vec4 hudCase( vec3 col, float alpha, vec4 hud )\n"
        "{\n"
        "    hudOver( col, alpha, hud );\n"
        "    return vec4( col, alpha );\n"
        "}\n"
        "vec4 libCase( int i )\n"
        "{\n"
        "    vec4 r = vec4( -99.0 );\n";
    // Sibling ifs rather than a chain of returns: returns become nested branches, and a software
    // rasteriser may cap the nesting depth.
    for (size_t i = 0; i < cases.size(); ++i) {
        // One branch per case. Each branch compares against the constant index, so only the
        // column's own expression is assigned.
        s += "    if ( i == " + std::to_string(i) + " ) r = " + cases[i].glsl + ";\n";
    }
    // gl_FragCoord.x is a pixel centre such as 3.5, which truncates to 3. With a target as wide as
    // the case list and one row high, each column runs exactly one case.
    s += "    return r;\n}\n"
         "void main() { fragColor = libCase( int( gl_FragCoord.x ) ); }\n";
    return s;
}

// Complete fragment text the way the framework builds one, with the parameter uniforms the library reads.
std::string CompleteText(const std::string& source)
{
    // The four parameter uniforms are declared ahead of the assembled body so the library's mask
    // and inertia code has them to read.
    return std::string(ffglqs::Plugin::FragmentHeader()) +
           "uniform float Scope;\nuniform float Mask_Source;\nuniform float Luma_Key;\nuniform float Inertia;\n" +
           fx::AssembleMainBody(source, fx::Switches{false, false, false});
}

class GlslLibrary : public gltest::GlSuite {
protected:
    void SetUp() override
    {
        gltest::GlSuite::SetUp();
        ASSERT_FALSE(HasFatalFailure());

        // Indexed [row][column], with row 0 at y < 4: the lower half of the picture.
        const Rgba* quadrants[2][2] = {{&kLowerLeft, &kLowerRight}, {&kUpperLeft, &kUpperRight}};
        const std::vector<float> picture = vexa::host::MakeRgba(kPicture, kPicture, [&](int x, int y) {
            return *quadrants[y < kPicture / 2 ? 0 : 1][x < kPicture / 2 ? 0 : 1];
        });
        vexa::host::TextureDesc desc;
        desc.width = desc.height = kPicture;
        // The 8 x 8 picture sits in a 16 x 16 allocation whose other texels take the kOutside
        // colour.
        desc.hardwareWidth = desc.hardwareHeight = kHardware;
        desc.internalFormat = GL_RGBA32F;
        desc.outside = kOutside;
        std::string error;
        ASSERT_TRUE(input_.Create(desc, picture.data(), &error)) << error;

        // One probe per Tag value, with linear filtering and mirrored repeat, so clamping faults
        // show up as inner texels.
        for (int tag = 0; tag < kTagCount; ++tag) {
            const vexa::host::Pixels probe(kProbe, kProbe, [tag](int x, int y) {
                const Vec4 t = ProbeTexel(x, y, tag);
                return Rgba{t[0], t[1], t[2], t[3]};
            });
            probes_[tag] = vexa::test::MakeTexture(probe, GL_RGBA32F, GL_LINEAR, GL_MIRRORED_REPEAT);
            ASSERT_NE(probes_[tag], 0u);
        }
        // Only the Ones, Half and Zeros slots get textures; slot 0 (Probe) stays 0 and is never
        // bound.
        for (FieldFill f : {FieldFill::Ones, FieldFill::Half, FieldFill::Zeros}) {
            const float v = FillValue(f);
            fills_[int(f)] = vexa::test::MakeTexture(vexa::host::Pixels(kProbe, kProbe, Rgba{v, v, v, v}));
            ASSERT_NE(fills_[int(f)], 0u);
        }
    }
    void TearDown() override
    {
        shader_.FreeGLResources();
        target_.Release();
        input_.Release();
        // glDeleteTextures ignores zero names, so the unused fills_ slot and any slot left unset
        // after a failed SetUp assertion do no harm.
        glDeleteTextures(GLsizei(probes_.size()), probes_.data());
        glDeleteTextures(GLsizei(fills_.size()), fills_.data());
    }

    struct MaskOptions {
        // The defaults match the first row of the mask table: Full Frame, alpha source, key 0.12.
        float scope = 0.f, maskSource = 0.f, lumaKey = 0.12f;
    };

    // Draws every case with maskField holding `field` and the given mask options.
    vexa::host::Pixels DrawCases(FieldFill field, const MaskOptions& mask)
    {
        // Probe mode binds the tagged mask probe; any other mode binds the constant texture of
        // that fill.
        const GLuint maskTexture = field == FieldFill::Probe ? probes_[kMask] : fills_[int(field)];
        // Units 0..9 pair each sampler name in the program with its texture.
        const std::vector<gltest::SamplerBinding> samplers = {
            {"inputTexture", 0, input_.Id()},     {"echoTex0", 1, probes_[0]},      {"echoTex1", 2, probes_[1]},
            {"echoTex2", 3, probes_[2]},          {"echoTex3", 4, probes_[3]},      {"maskField", 5, maskTexture},
            {"motionField", 6, probes_[kMotion]}, {"physField", 7, probes_[kPhys]}, {"stateTex", 8, probes_[kState]},
            {"preTex", 9, probes_[kPre]},
        };
        return Draw(shader_, target_, samplers, [&] {
            shader_.Set("resolution", 64.f, 36.f);
            // Both axes of maxUV are 8 / 16 = 0.5, the picture's share of the hardware texture.
            shader_.Set("maxUV", float(kPicture) / kHardware, float(kPicture) / kHardware);
            // One texel of the 4 x 4 fields is 0.25 in each axis.
            shader_.Set("fieldTexel", 1.f / kProbe, 1.f / kProbe);
            shader_.Set("time", 0.f);
            shader_.Set("Inertia", 0.f);
            shader_.Set("Scope", mask.scope);
            shader_.Set("Mask_Source", mask.maskSource);
            shader_.Set("Luma_Key", mask.lumaKey);
            shader_.Set("zeroValue", 0.f);
            // NaN and infinity arrive as uniforms, so the compiler cannot fold away the safePM
            // checks.
            shader_.Set("nanValue", std::numeric_limits<float>::quiet_NaN());
            shader_.Set("infValue", std::numeric_limits<float>::infinity());
        });
    }

    bool BuildProgram(const std::string& source, int width)
    {
        // On a compile failure no target is created and the test gets false.
        const std::string failure = gltest::CompileEffectProgram(shader_, CompleteText(source));
        EXPECT_TRUE(failure.empty()) << failure;
        if (!failure.empty()) return false;
        // EXPECT rather than ASSERT, so the function still returns a value. Present() then reports
        // whether the target exists.
        EXPECT_TRUE(target_.Create(width, 1, GL_RGBA32F));
        return target_.Present();
    }

    vexa::host::Texture2D input_;
    std::array<GLuint, kTagCount> probes_{};
    // Indexed by int(FieldFill), so the four slots line up with the enum order Probe, Ones, Half,
    // Zeros.
    std::array<GLuint, 4> fills_{};
    ffglex::FFGLShader shader_;
    fx::RenderTarget target_;
};

float Channel(const Rgba& c, int i)
{
    // Index 0..2 give r, g, b, and any other index gives alpha.
    return i == 0 ? c.r : i == 1 ? c.g : i == 2 ? c.b : c.a;
}

TEST_F(GlslLibrary, MatchesCpuFormulas)
{
    const std::vector<LibCase> cases = BuildCases();
    // All cases compile into one program, one column per case.
    ASSERT_TRUE(BuildProgram(CaseSource(cases), int(cases.size())));

    // One draw for each maskField fill. Each case is checked only in the draw whose fill it asked
    // for, and the other columns are ignored.
    for (FieldFill field : {FieldFill::Probe, FieldFill::Ones, FieldFill::Half, FieldFill::Zeros}) {
        const vexa::host::Pixels got = DrawCases(field, MaskOptions{});
        ASSERT_EQ(got.px.size(), cases.size());
        for (size_t i = 0; i < cases.size(); ++i) {
            const LibCase& k = cases[i];
            if (k.field != field) continue;
            const Rgba c = got.At(int(i), 0);
            for (int ch = 0; ch < 4; ++ch) {
                const float v = Channel(c, ch), want = k.want[size_t(ch)];
                if (k.fraction) {
                    const float d = std::fabs(v - want);
                    // The hash comparison uses distance around the unit circle. 0.999 against
                    // 0.001 differs by 0.998, but fmin gives 0.002, so a rounding that crosses the
                    // wrap still passes.
                    EXPECT_LE(std::fmin(d, 1.f - d), k.tol)
                        << k.name << " channel " << ch << ": " << v << " vs " << want;
                    EXPECT_TRUE(v >= 0.f && v < 1.f) << k.name << " channel " << ch << ": " << v;
                } else {
                    // Non-hash cases use a plain absolute tolerance.
                    EXPECT_NEAR(v, want, k.tol) << k.name << " channel " << ch;
                }
            }
        }
    }
}

// maskAt inside the four quadrants under each combination of Scope, Mask_Source and Luma_Key.
TEST_F(GlslLibrary, MaskAtFollowsScopeAndSource)
{
    // Texel centres inside each quadrant, so filtering returns the stored colour exactly.
    const float centres[4][2] = {{0.1875f, 0.1875f}, {0.6875f, 0.1875f}, {0.1875f, 0.6875f}, {0.6875f, 0.6875f}};
    // Kept parallel to centres, so q indexes both the column and its stored colour.
    const Rgba colours[4] = {kLowerLeft, kLowerRight, kUpperLeft, kUpperRight};
    std::vector<LibCase> cases;
    for (const auto& p : centres) {
        // Each case reads maskAt at one quadrant centre. The want and tol fields go unused because
        // the expectation is modelled per option below.
        cases.push_back(
            LibCase{"maskAt", "vec4( maskAt( vec2( " + GlslFloat(p[0]) + ", " + GlslFloat(p[1]) + " ) ) )", {}, 0.f});
    }
    ASSERT_TRUE(BuildProgram(CaseSource(cases), 4));

    const MaskOptions table[] = {
        {0.f, 0.f, 0.12f},   // Full Frame, alpha
        {0.f, 1.f, 0.12f},   // Full Frame ignores the luma key
        {1.f, 0.f, 0.12f},   // Person, alpha
        {1.f, 1.f, 0.12f},   // Person, luma key
        {1.f, 1.f, 0.42f},   // luma key on the slope of the lower-right quadrant
        {1.f, 1.f, 0.5f},    // luma key above it
        {1.f, 1.f, 0.0f},    // key 0: alpha 1e-4 reads black yet passes the step (0.5); alpha 0 gives 0
        {1.f, 0.6f, 0.42f},  // option value rounds to Luma Key
        {0.4f, 1.f, 0.42f},  // scope rounds down to Full Frame
    };
    for (const MaskOptions& m : table) {
        // Every option row redraws the same four-column program with new Scope, Mask_Source and
        // Luma_Key uniforms.
        const vexa::host::Pixels got = DrawCases(FieldFill::Probe, m);
        for (int q = 0; q < 4; ++q) {
            const Rgba& c = colours[q];
            float want = c.a;
            // A Scope below 0.5 means Full Frame, where every quadrant expects 1 whatever the
            // source.
            if (m.scope < 0.5f) {
                want = 1.f;
            } else if (int(m.maskSource + 0.5f) == 1) {
                // Luma uses straight colour only above alpha 1e-4, but the step factor passes at
                // exactly 1e-4. Example: lower right at key 0.42 has luma about 0.437, so t =
                // 0.7125 and the mask is about 0.80.
                const bool covered = c.a > 1e-4f;
                const float l = covered ? Luma(c.r / c.a, c.g / c.a, c.b / c.a) : 0.f;
                want = Smooth(m.lumaKey - 0.04f, m.lumaKey + 0.04f, l) * (c.a >= 1e-4f ? 1.f : 0.f);
            }
            // Only the red channel is compared, since the case writes the scalar mask into every
            // lane.
            EXPECT_NEAR(got.At(q, 0).r, want, 1e-4f)
                << "quadrant " << q << " scope " << m.scope << " source " << m.maskSource << " key " << m.lumaKey;
        }
    }
}

// Calls whose substituted name has no overload for the argument types must not build, and the failure is
// reported as one "Fragment Shader error: " line.
TEST_F(GlslLibrary, CallsWithoutSafeOverloadDoNotCompile)
{
    struct CompileCase {
        const char* body;
        bool builds;
    };
    // Rows that fail have no overload for their types: log on vec2, log2 on vec4, pow of a vec3
    // with a float exponent. The vec3 log, scalar log2 and vec3-with-vec3 pow must build.
    const CompileCase table[] = {
        {"fragColor = vec4( log( vec2( 2.0 ) ), 0.0, 1.0 );", false},
        {"fragColor = log2( vec4( 2.0 ) );", false},
        {"fragColor = vec4( pow( vec3( 2.0 ), 2.0 ), 1.0 );", false},
        {"fragColor = vec4( log( vec3( 2.0 ) ), 1.0 );", true},
        {"fragColor = vec4( log2( 2.0 ), pow( vec3( 2.0 ), vec3( 2.0 ) ) );", true},
    };
    for (const CompileCase& k : table) {
        const std::string text = CompleteText(std::string("void main() { ") + k.body + " }\n");
        ffglex::FFGLShader shader;
        // Stdout is captured because Compile prints its errors there. A clean build must print
        // nothing.
        testing::internal::CaptureStdout();
        const bool built = shader.Compile(ffglqs::Plugin::VertexShader(), text);
        const std::string printed = testing::internal::GetCapturedStdout();
        EXPECT_EQ(built, k.builds) << k.body << "\n" << printed;
        EXPECT_EQ(shader.IsReady(), k.builds) << k.body;
        if (k.builds) {
            EXPECT_EQ(printed, "") << k.body;
        } else {
            // rfind with position 0 tests only that the output begins with the prefix.
            EXPECT_EQ(printed.rfind("Fragment Shader error: ", 0), 0u) << k.body << "\n" << printed;
        }
        // Each row has its own shader, freed before the next row compiles.
        shader.FreeGLResources();
    }
}

}  // namespace
