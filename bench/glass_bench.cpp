// glass_bench.cpp: what a Glass frame costs when a host drives the built plug-in through plugMain, next to two
// baselines drawn by this program at the same size in the same run.
//
// Usage (from the build directory; the target is vexa_bench, not part of ctest: it measures and asserts nothing)
//   bench/vexa_bench                   1280x720, 1920x1080 and 3840x2160 with per-section times
//   bench/vexa_bench --quick           fewer frames (one warm-up, one or two timed frames per size)
//   bench/vexa_bench --sizes=720,1080  only these output heights (16:9), any of 720, 1080, 2160
//   bench/vexa_bench --debris-sizes=720,1080  glass+debris at these of the sizes (default 1080; "none": off)
//   bench/vexa_bench --debris-amounts=0.35,1  the Debris values of the glass+debris rows (default both)
//   bench/vexa_bench --auto-loop       Glass in Mode "Auto Loop" on its own wall clock, instead of Manual at 0.6
//   bench/vexa_bench --loop-sweep=10   Glass over one whole loop: 10 timed frames at evenly spaced phases
//   bench/vexa_bench --section-frames=30  a pass-timing window of 30 real frames per size (slow, exact)
//   bench/vexa_bench --no-sections     whole-frame times only (no pass-timing child process)
//   bench/vexa_bench --plugin=FILE     another build of the plug-in (an earlier one, to compare in one sitting)
//   Google Benchmark flags (--benchmark_filter=glass, --benchmark_repetitions=3, ...) are passed on; the
//   summary table at the end is printed whatever the console format.
// On a 2-core llvmpipe machine a mid-shatter Glass frame costs about a second at 1080p (several at 4K), so the
// default run takes several minutes and --quick a few; the glass+debris rows add about a minute each at 1080p
// (--debris-sizes=none skips them).
//
// What is measured, per output size:
// - glass:   one host frame (set time, bind the host framebuffer and viewport, FF_PROCESS_OPENGL) of the plug-in
//            at default parameters, mid-shatter. By default Mode is Manual with Progress 0.6: the shader then
//            draws exactly what Auto Loop draws at 0.6 of its 4 s loop, every frame, so the cost is repeatable.
//            --auto-loop keeps Mode at Auto Loop, whose progress follows the plug-in's wall clock, so the frames
//            land on whatever phases of the loop the frame rate gives (crack, break, fall).
//            --loop-sweep=N times N frames per size whose Progress steps through one loop at (i + 0.5) / N, so
//            the average covers the crack, break and fall phases evenly, whatever the frame rate (Auto Loop
//            draws exactly the Manual picture at the same progress).
// - glass+debris: the same Glass frame with the debris layer on (at the --debris-sizes only). Glass's
//            defaults draw no debris (Material "None"), and under its default Scope "Full Frame" the whole
//            picture is the subject, with no outline for pieces to break off. So this instance has Scope
//            "Person" (the subject keyed by its alpha), Material "Solid" and a Debris amount (0.35, the default,
//            and 1, as many pieces in flight as the pool holds; --debris-amounts), and its input is a
//            walking figure with alpha over transparency, drawn anew for every frame's host time (drawing it
//            is not timed): pieces break off the moving outline, so they are in flight during the timed
//            frames, after kDebrisWarmupFrames warm-up frames. The input and the scope differ from glass, so
//            the whole-frame difference between the two rows is not the debris cost alone; that is the
//            "debris" section (the debris state, atlas and render passes).
// - copy:    a passthrough pass: one texture read per pixel into a framebuffer of the same size.
// - voronoi: one static Voronoi-edge pass: per pixel a 3x3 cell search over hashed seeds (the Glass shard
//            size), the distance to the bisector of the two nearest seeds as the edge, one texture read. This
//            is the least per-pixel work any shard effect does.
// Every timed frame ends with glFinish, so wall-clock time is the frame's full cost on the GL implementation.
// The table gives each frame and the main and debris sections as multiples of the Voronoi pass of the same
// size (main/vor, debris/vor): one run's ratios compare across machines and loads far better than milliseconds.
// The per-section times come from the plug-in's own pass timing (FX_PASS_TIMES: GPU time of each of the
// sections stab, fields, hist, pre, state, main, blit, debris; without debris the "debris" and, at full render
// scale, the "blit" section time an empty stretch). Pass timing waits for the GPU after every frame,
// so it runs in a child process (this program again, started with FX_PASS_TIMES set) and never in the process
// that times whole frames; see RunSectionsChild for how its 30-frame windows are filled. The analysis cost is
// the sum of the stab and fields sections.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#if !defined(_WIN32)
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
extern char** environ;
#endif

#include "ffgl/FFGLTypes.h"
#include "ffgl/GL.h"
#include "host/lib/GlTestKit.h"
#include "host/lib/HeadlessGl.h"
#include "host/lib/PluginHost.h"

namespace {

using vexa::host::HeadlessGl;
using vexa::host::HostTarget;
using vexa::host::Instance;
using vexa::host::PluginLibrary;
using vexa::host::Rgba;
using vexa::host::Texture2D;

constexpr int kSectionCount = 8;
const char* const kSectionNames[kSectionCount] = {"stab", "fields", "hist", "pre", "state", "main", "blit", "debris"};
constexpr int kFramesPerTimingLine = 30;  // the plug-in prints its averages every 30 frames
constexpr float kManualProgress = 0.6f;
constexpr float kShardSize = 0.13f;  // Glass's default Shard_Size, used by the Voronoi baseline
constexpr double kHostFrameSeconds = 1.0 / 60.0;
// The glass+debris instance: Scope "Person", Material "Solid", Debris at its default amount.
constexpr float kScopePerson = 1.0f;
constexpr float kMaterialSolid = 3.0f;
constexpr float kDefaultDebrisAmount = 0.35f;
// Frames before the timed glass+debris frames: the body velocity is zero for the first two frames after the
// analysis fields are made, so the first pieces spawn in the third; the debris render pass visits only the
// pieces near each pixel, so its cost follows how many are flying, and the warm-up lets the pool fill up.
constexpr int kDebrisWarmupFrames = 12;

struct FrameCounts {
    int baseline;  // timed frames of each baseline
    int glass;     // timed frames of Glass
    int sections;  // Glass frames inside the pass-timing window (1..30)
    int debris;    // timed glass+debris frames, and its frames inside the pass-timing window
};

struct OutputSize {
    int w, h;
    const char* label;
    FrameCounts normal, quick;
};
// A mid-shatter Glass frame costs tens of Voronoi passes, about a second per frame at 1080p on llvmpipe, so the
// counts are small.
const OutputSize kAllSizes[] = {
    {1280, 720, "1280x720", {20, 5, 5, 2}, {5, 2, 2, 1}},
    {1920, 1080, "1920x1080", {10, 3, 3, 2}, {3, 1, 1, 1}},
    {3840, 2160, "3840x2160", {4, 2, 2, 1}, {2, 1, 1, 1}},
};

struct Options {
    bool quick = false;
    bool autoLoop = false;
    bool sections = true;
    bool sectionsChild = false;  // this process is the pass-timing child
    int sectionFrames = 0;       // --section-frames: overrides FrameCounts::sections when > 0
    std::vector<OutputSize> sizes;
    std::vector<int> debrisHeights{1080};  // --debris-sizes: glass+debris at those of `sizes` with these heights
    std::vector<float> debrisAmounts{kDefaultDebrisAmount, 1.0f};  // --debris-amounts: one glass+debris row each
    int loopSweep = 0;                     // --loop-sweep: timed frames spread over one loop (0: off)
    std::string plugin = VEXA_PLUGIN_PATH;  // --plugin: the plug-in file

    const FrameCounts& Counts(const OutputSize& size) const { return quick ? size.quick : size.normal; }
    int WarmupFrames() const { return quick ? 1 : 2; }  // the first frame compiles, allocates and warms up
    bool Debris(const OutputSize& size) const
    {
        return std::find(debrisHeights.begin(), debrisHeights.end(), size.h) != debrisHeights.end();
    }
    int SectionFrames(const OutputSize& size, bool withDebris) const
    {
        const int counted = loopSweep > 0 ? loopSweep : withDebris ? Counts(size).debris : Counts(size).sections;
        return std::clamp(sectionFrames > 0 ? sectionFrames : counted, 1, 30);
    }
    // Timed whole frames of Glass (with or without debris) per size.
    int GlassFrames(const OutputSize& size, bool withDebris) const
    {
        if (loopSweep > 0) return loopSweep;
        return withDebris ? Counts(size).debris : Counts(size).glass;
    }
};

// "0.35", "1.00": a Debris amount as it appears in names and labels.
std::string AmountText(float amount)
{
    char text[16];
    std::snprintf(text, sizeof(text), "%.2f", double(amount));
    return text;
}

// The name of the glass+debris row with Debris `amount`, and of its measurements at `size` in the pass-timing
// output.
std::string DebrisRow(float amount)
{
    return "glass+debris@" + AmountText(amount);
}
std::string DebrisLabel(const OutputSize& size, float amount)
{
    return std::string(size.label) + "+debris@" + AmountText(amount);
}

// How the Glass instance of a rig is set up.
struct GlassSettings {
    bool autoLoop = false;  // else Mode Manual at `progress`
    float progress = kManualProgress;
    int loopSweep = 0;            // > 0: Manual, the timed frames step Progress through one loop in this many phases
    std::optional<float> debris;  // Debris, when not the default
    bool withDebris = false;      // the glass+debris instance: Scope, Material and Debris as above, input the figure
    float debrisAmount = kDefaultDebrisAmount;  // Debris of the glass+debris instance
};

// ---------------------------------------------------------------- baseline programs

const char* const kQuadVertex = R"(#version 410 core
// Full-output quad as a 4-vertex strip from gl_VertexID; uv 0..1, y up.
out vec2 uv;
void main()
{
    vec2 p = vec2( float( gl_VertexID & 1 ), float( gl_VertexID >> 1 ) );
    uv = p;
    gl_Position = vec4( 2.0 * p - 1.0, 0.0, 1.0 );
}
)";

const char* const kCopyFragment = R"(#version 410 core
// Passthrough: the input texel under the pixel.
uniform sampler2D src;
in vec2 uv;
out vec4 fragColor;
void main() { fragColor = texture( src, uv ); }
)";

const char* const kVoronoiFragment = R"(#version 410 core
// Static Voronoi edges over the input: 3x3 search of hashed seeds in cells of side cellSize (picture heights),
// edge = distance to the bisector of the two nearest seeds, drawn as a light line over the input.
uniform sampler2D src;
uniform vec2 resolution;
uniform float cellSize;
in vec2 uv;
out vec4 fragColor;

vec2 hash22( vec2 p )
{
    vec3 p3 = fract( vec3( p.xyx ) * vec3( 0.1031, 0.1030, 0.0973 ) );
    p3 += dot( p3, p3.yzx + 33.33 );
    return fract( ( p3.xx + p3.yz ) * p3.zy );
}

void main()
{
    vec2 P = uv * vec2( resolution.x / resolution.y, 1.0 );
    float S = cellSize;
    vec2 c0 = floor( P / S );
    float d1 = 1e9, d2 = 1e9;
    vec2 s1 = vec2( 0.0 ), s2 = vec2( 0.0 );
    for ( int oy = -1; oy <= 1; oy++ ) {
        for ( int ox = -1; ox <= 1; ox++ ) {
            vec2 id = c0 + vec2( float( ox ), float( oy ) );
            vec2 s = ( id + 0.15 + 0.7 * hash22( id + 7.31 ) ) * S;
            vec2 dq = P - s;
            float d = dot( dq, dq );
            if ( d < d1 ) {
                d2 = d1;
                s2 = s1;
                d1 = d;
                s1 = s;
            } else if ( d < d2 ) {
                d2 = d;
                s2 = s;
            }
        }
    }
    float edge = dot( 0.5 * ( s1 + s2 ) - P, normalize( s2 - s1 + vec2( 1e-6 ) ) );
    float line = 1.0 - smoothstep( 0.0, 1.5 / resolution.y, edge );
    vec4 c = texture( src, uv );
    fragColor = mix( c, vec4( c.a ), line );
}
)";

const char* const kFigureFragment = R"(#version 410 core
// The glass+debris input: a walking figure over transparency, premultiplied as a host hands it in. It walks
// to and fro across the frame (8 s per round trip, about 2 field texels per 60 Hz frame at the centre) and
// swings its arms and legs once a second. Lengths in picture heights.
uniform vec2 resolution;
uniform float t;  // host seconds
in vec2 uv;
out vec4 fragColor;

float capsule( vec2 p, vec2 a, vec2 b, float r )
{
    vec2 pa = p - a, ba = b - a;
    float h = clamp( dot( pa, ba ) / dot( ba, ba ), 0.0, 1.0 );
    return length( pa - ba * h ) - r;
}

// The end of a limb of `len` hanging from `from`, turned by `angle` (0 = straight down).
vec2 limb( vec2 from, float len, float angle ) { return from + len * vec2( sin( angle ), -cos( angle ) ); }

// Lays `colour` over c where the signed distance d is negative, with a one-pixel edge.
void over( inout vec4 c, vec3 colour, float d, float pixel )
{
    float a = clamp( 0.5 - d / pixel, 0.0, 1.0 );
    c = vec4( colour * a, a ) + c * ( 1.0 - a );
}

void main()
{
    float aspect = resolution.x / resolution.y;
    float pixel = 1.0 / resolution.y;
    vec2 p = uv * vec2( aspect, 1.0 );
    float cx = aspect * ( 0.5 + 0.3 * sin( 6.2831853 * t / 8.0 ) );
    float swing = sin( 6.2831853 * t );
    vec2 hip = vec2( cx, 0.42 ), shoulder = vec2( cx, 0.66 ), head = vec2( cx, 0.78 );
    vec2 kneeA = limb( hip, 0.15, 0.45 * swing ), kneeB = limb( hip, 0.15, -0.45 * swing );
    vec2 footA = limb( kneeA, 0.15, 0.45 * swing - 0.25 * max( 0.0, -swing ) );
    vec2 footB = limb( kneeB, 0.15, -0.45 * swing - 0.25 * max( 0.0, swing ) );
    vec2 elbowA = limb( shoulder, 0.12, -0.5 * swing ), handA = limb( elbowA, 0.12, 0.3 - 0.5 * swing );
    vec2 elbowB = limb( shoulder, 0.12, 0.5 * swing ), handB = limb( elbowB, 0.12, 0.3 + 0.5 * swing );
    vec4 c = vec4( 0.0 );
    over( c, vec3( 0.12, 0.22, 0.55 ), capsule( p, hip, kneeB, 0.04 ), pixel );
    over( c, vec3( 0.12, 0.22, 0.55 ), capsule( p, kneeB, footB, 0.035 ), pixel );
    over( c, vec3( 0.95, 0.74, 0.60 ), capsule( p, shoulder, elbowB, 0.034 ), pixel );
    over( c, vec3( 0.95, 0.74, 0.60 ), capsule( p, elbowB, handB, 0.03 ), pixel );
    bool stripe = mod( ( p.y - hip.y ) * 30.0 + 10.0, 2.0 ) < 1.0;
    over( c, stripe ? vec3( 0.92, 0.18, 0.20 ) : vec3( 0.98, 0.82, 0.15 ), capsule( p, hip, shoulder, 0.065 ), pixel );
    over( c, vec3( 0.95, 0.76, 0.62 ), length( p - head ) - 0.07, pixel );
    over( c, vec3( 0.25, 0.14, 0.08 ), max( length( p - head ) - 0.066, head.y + 0.015 - p.y ), pixel );
    over( c, vec3( 0.16, 0.28, 0.65 ), capsule( p, hip, kneeA, 0.04 ), pixel );
    over( c, vec3( 0.16, 0.28, 0.65 ), capsule( p, kneeA, footA, 0.035 ), pixel );
    over( c, vec3( 0.97, 0.78, 0.64 ), capsule( p, shoulder, elbowA, 0.034 ), pixel );
    over( c, vec3( 0.97, 0.78, 0.64 ), capsule( p, elbowA, handA, 0.03 ), pixel );
    fragColor = c;
}
)";

GLuint CompileStage(GLenum stage, const char* text, std::string* error)
{
    const GLuint shader = glCreateShader(stage);
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (ok) return shader;
    char log[2048] = {};
    glGetShaderInfoLog(shader, sizeof(log), nullptr, log);
    *error = std::string(stage == GL_VERTEX_SHADER ? "Vertex Shader error: " : "Fragment Shader error: ") + log;
    glDeleteShader(shader);
    return 0;
}

// A linked vertex + fragment program; 0 with `error` set on failure.
GLuint LinkProgram(const char* vertex, const char* fragment, std::string* error)
{
    const GLuint vs = CompileStage(GL_VERTEX_SHADER, vertex, error);
    if (!vs) return 0;
    const GLuint fs = CompileStage(GL_FRAGMENT_SHADER, fragment, error);
    if (!fs) {
        glDeleteShader(vs);
        return 0;
    }
    const GLuint program = glCreateProgram();
    glAttachShader(program, vs);
    glAttachShader(program, fs);
    glLinkProgram(program);
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (ok) return program;
    char log[2048] = {};
    glGetProgramInfoLog(program, sizeof(log), nullptr, log);
    *error = std::string("Link error: ") + log;
    glDeleteProgram(program);
    return 0;
}

// ---------------------------------------------------------------- one output size

// A colourful opaque picture with some structure, the same for every pass.
Rgba TestPicture(int x, int y)
{
    return Rgba{float((x * 7) % 256) / 255.f, float((y * 5) % 256) / 255.f, float((x + 3 * y) % 97) / 96.f, 1.f};
}

// The walking-figure program of the glass+debris input, drawn with the full-output quad of the baselines.
struct FigureProgram {
    GLuint program = 0, vao = 0;
    GLint resolution = -1, time = -1;
};

// The host side of one output size: the input picture, the host framebuffer and, for Glass, an instance.
class SizeRig {
public:
    // Without `glass` the rig serves the baselines only. The glass+debris rig draws its input with `figure`.
    bool Create(const PluginLibrary& lib, int w, int h, const GlassSettings* glass, const FigureProgram& figure,
                std::string* error)
    {
        lib_ = &lib;
        if (!target_.Create(w, h, error)) return false;
        if (glass && glass->withDebris) {
            // A host framebuffer's texture doubles as the input texture the figure is drawn into.
            if (!figureTarget_.Create(w, h, error)) return false;
            figure_ = &figure;
            texture_ = ffgl::FFGLTextureStruct{uint32_t(w), uint32_t(h), uint32_t(w), uint32_t(h),
                                               figureTarget_.Texture()};
        } else {
            vexa::host::TextureDesc desc;
            desc.width = w;
            desc.height = h;
            desc.internalFormat = GL_RGBA8;
            const std::vector<float> rgba = vexa::host::MakeRgba(w, h, TestPicture);
            if (!input_.Create(desc, rgba.data(), error)) return false;
            texture_ = input_.Descriptor();
        }
        inputs_.assign(1, &texture_);
        if (!glass) return true;
        target_.Bind();
        if (!glass_.Create(lib, target_.Viewport())) {
            *error = "the plug-in refused to instantiate at " + std::to_string(w) + "x" + std::to_string(h);
            return false;
        }
        bool ok = true;
        if (!glass->autoLoop) ok = SetParam("Mode", 1.0f) && SetParam("Progress", glass->progress);
        loopSweep_ = glass->autoLoop ? 0 : glass->loopSweep;
        if (glass->debris) ok = ok && SetParam("Debris", *glass->debris);
        if (glass->withDebris) {
            ok = ok && SetParam("Scope", kScopePerson) && SetParam("Material", kMaterialSolid) &&
                 SetParam("Debris", glass->debrisAmount);
        }
        if (!ok) *error = "cannot set the Glass parameters";
        return ok;
    }

    // Draws the input of the next Glass frame, finished on the GL side: the walking figure at the frame's host
    // time for the glass+debris rig; nothing for the others, whose picture stays.
    void PrepareInput()
    {
        if (!figure_) return;
        figureTarget_.Bind();
        glUseProgram(figure_->program);
        glUniform2f(figure_->resolution, float(figureTarget_.Width()), float(figureTarget_.Height()));
        glUniform1f(figure_->time, float(hostSeconds_ + kHostFrameSeconds));
        glBindVertexArray(figure_->vao);
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        glBindVertexArray(0);
        glUseProgram(0);
        glFinish();
    }

    // One host frame into the host framebuffer, finished on the GL side. False when the plug-in fails it.
    bool GlassFrame()
    {
        if (loopSweep_ > 0 && sweeping_) {
            const float progress = (float(sweepFrame_ % loopSweep_) + 0.5f) / float(loopSweep_);
            ++sweepFrame_;
            if (!SetParam("Progress", progress)) return false;
        }
        hostSeconds_ += kHostFrameSeconds;
        lib_->SetTime(glass_.Id(), hostSeconds_);
        target_.Bind();
        const uint32_t result = lib_->ProcessOpenGL(glass_.Id(), inputs_, target_.Framebuffer());
        glFinish();
        return result == ffgl::FF_SUCCESS;
    }

    // From here on (the timed frames), a loop-sweep rig steps Progress through the loop, one phase per frame.
    void BeginSweep()
    {
        sweeping_ = true;
        sweepFrame_ = 0;
    }

    // One baseline pass with `program` over the whole host framebuffer, finished on the GL side.
    void BaselineFrame(GLuint program, GLuint vao)
    {
        target_.Bind();
        glUseProgram(program);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, input_.Id());
        glBindVertexArray(vao);
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        glBindVertexArray(0);
        glBindTexture(GL_TEXTURE_2D, 0);
        glUseProgram(0);
        glFinish();
    }

    void Release()
    {
        glass_.Release();
        input_.Release();
        figureTarget_.Release();
        target_.Release();
    }

private:
    // Sets the parameter called `name` (looked up by name, as the host shows it).
    bool SetParam(const char* name, float value) const
    {
        const uint32_t count = lib_->NumParameters();
        for (uint32_t i = 0; i < count; ++i) {
            const std::optional<std::string> n = lib_->ParameterName(i);
            if (n && *n == name) return lib_->SetParameter(glass_.Id(), i, value) == ffgl::FF_SUCCESS;
        }
        return false;
    }

    const PluginLibrary* lib_ = nullptr;
    HostTarget target_;
    Texture2D input_;           // the test picture, or
    HostTarget figureTarget_;   // the walking figure, drawn anew for every frame (glass+debris)
    const FigureProgram* figure_ = nullptr;
    Instance glass_;  // released explicitly, before the context goes
    ffgl::FFGLTextureStruct texture_{};
    std::vector<ffgl::FFGLTextureStruct*> inputs_;  // {&texture_}: what the process call hands over
    double hostSeconds_ = 0.0;
    int loopSweep_ = 0;  // phases of the loop sweep (0: Progress stays)
    bool sweeping_ = false;
    int sweepFrame_ = 0;
};

// The context, the library and the baseline programs of one process.
struct BenchHost {
    HeadlessGl gl;
    PluginLibrary lib;
    GLuint copy = 0, voronoi = 0, vao = 0;
    GLint voronoiResolution = -1;
    FigureProgram figure;
    std::string renderer;

    bool Create(bool withBaselines, const std::string& plugin, std::string* error)
    {
        if (!gl.Create(error)) return false;
        if (const GLubyte* r = glGetString(GL_RENDERER)) renderer = reinterpret_cast<const char*>(r);
        if (!lib.Load(plugin, error)) return false;
        glGenVertexArrays(1, &vao);
        figure.vao = vao;
        figure.program = LinkProgram(kQuadVertex, kFigureFragment, error);
        if (!figure.program) return false;
        figure.resolution = glGetUniformLocation(figure.program, "resolution");
        figure.time = glGetUniformLocation(figure.program, "t");
        if (!withBaselines) return true;
        copy = LinkProgram(kQuadVertex, kCopyFragment, error);
        if (!copy) return false;
        voronoi = LinkProgram(kQuadVertex, kVoronoiFragment, error);
        if (!voronoi) return false;
        glUseProgram(copy);
        glUniform1i(glGetUniformLocation(copy, "src"), 0);
        glUseProgram(voronoi);
        glUniform1i(glGetUniformLocation(voronoi, "src"), 0);
        glUniform1f(glGetUniformLocation(voronoi, "cellSize"), kShardSize);
        voronoiResolution = glGetUniformLocation(voronoi, "resolution");
        glUseProgram(0);
        return true;
    }

    void Release()
    {
        if (copy) glDeleteProgram(copy);
        if (voronoi) glDeleteProgram(voronoi);
        if (figure.program) glDeleteProgram(figure.program);
        if (vao) glDeleteVertexArrays(1, &vao);
        copy = voronoi = vao = 0;
        figure = FigureProgram();
        lib.Deinitialise();
        lib.Unload();
        gl.Destroy();
    }
};

// ---------------------------------------------------------------- whole-frame timing (Google Benchmark)

enum class Pass { Copy, Voronoi, Glass, GlassDebris };
const char* PassName(Pass p)
{
    switch (p) {
        case Pass::Copy: return "copy";
        case Pass::Voronoi: return "voronoi";
        case Pass::Glass: return "glass";
        case Pass::GlassDebris: break;
    }
    return "glass+debris";
}

// `debrisAmount` is the Debris value of a glass+debris pass.
void RunPass(benchmark::State& state, BenchHost& host, const OutputSize& size, Pass pass, float debrisAmount,
             const Options& options)
{
    SizeRig rig;
    std::string error;
    GlassSettings settings;
    settings.autoLoop = options.autoLoop;
    settings.loopSweep = options.loopSweep;
    settings.withDebris = pass == Pass::GlassDebris;
    settings.debrisAmount = debrisAmount;
    const bool glass = pass == Pass::Glass || pass == Pass::GlassDebris;
    if (!rig.Create(host.lib, size.w, size.h, glass ? &settings : nullptr, host.figure, &error)) {
        rig.Release();
        state.SkipWithError(error.c_str());
        return;
    }
    if (pass == Pass::Voronoi) {
        glUseProgram(host.voronoi);
        glUniform2f(host.voronoiResolution, float(size.w), float(size.h));
        glUseProgram(0);
    }
    bool ok = true;
    auto frame = [&] {
        if (glass) {
            ok = rig.GlassFrame() && ok;
        } else {
            rig.BaselineFrame(pass == Pass::Copy ? host.copy : host.voronoi, host.vao);
        }
    };
    const int warmup = settings.withDebris ? kDebrisWarmupFrames : options.WarmupFrames();
    for (int i = 0; i < warmup; ++i) {
        rig.PrepareInput();
        frame();
    }
    rig.BeginSweep();
    for (auto _ : state) {
        if (settings.withDebris) {
            state.PauseTiming();  // the host's own drawing of the input is no part of the plug-in's frame
            rig.PrepareInput();
            state.ResumeTiming();
        }
        frame();
    }
    const std::string glErrors = vexa::host::TakeGlErrors();
    rig.Release();
    if (!ok) state.SkipWithError("the plug-in failed a frame");
    if (!glErrors.empty()) state.SkipWithError(("GL errors: " + glErrors).c_str());
}

// Keeps the console output of Google Benchmark and remembers ms per frame by benchmark name.
class TableReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            if (run.error_occurred) continue;
            const std::string name = run.run_name.function_name;
            if (run.run_type == Run::RT_Iteration) {
                Totals& t = iterations_[name];
                t.seconds += run.real_accumulated_time;
                t.frames += double(run.iterations);
            } else if (run.aggregate_name == "mean") {
                meanMs_[name] = run.GetAdjustedRealTime();  // the benchmarks report in milliseconds
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    // Mean ms per frame, or NaN when the benchmark did not run.
    double Ms(const std::string& name) const
    {
        const auto it = iterations_.find(name);
        if (it != iterations_.end() && it->second.frames > 0) return 1000.0 * it->second.seconds / it->second.frames;
        const auto mean = meanMs_.find(name);
        return mean != meanMs_.end() ? mean->second : std::nan("");
    }

private:
    struct Totals {
        double seconds = 0, frames = 0;
    };
    std::map<std::string, Totals> iterations_;
    std::map<std::string, double> meanMs_;
};

// ---------------------------------------------------------------- per-section timing (child process)

struct SectionTimes {
    bool valid = false;
    int frames = 0;  // frames at the measured size that the times come from
    double ms[kSectionCount] = {};
    double Analysis() const { return ms[0] + ms[1]; }
    double Sum() const
    {
        double s = 0;
        for (double v : ms) s += v;
        return s;
    }
};

// Parses "passes ms: stab %f fields %f ... debris %f".
bool ParseTimingLine(const std::string& line, SectionTimes* out)
{
    std::istringstream in(line);
    std::string word;
    if (!(in >> word) || word != "passes" || !(in >> word) || word != "ms:") return false;
    for (int k = 0; k < kSectionCount; ++k) {
        if (!(in >> word) || word != kSectionNames[k] || !(in >> out->ms[k])) return false;
    }
    out->valid = true;
    return true;
}

// The lines the plug-in writes to standard error, captured in a temporary file behind file descriptor 2.
class StderrCapture {
public:
    bool Begin()
    {
#if defined(_WIN32)
        return false;
#else
        file_ = std::tmpfile();
        if (!file_) return false;
        std::fflush(stderr);
        savedFd_ = dup(2);
        return savedFd_ >= 0 && dup2(fileno(file_), 2) >= 0;
#endif
    }
    // The complete lines written since the last call.
    std::vector<std::string> TakeLines()
    {
        std::vector<std::string> lines;
        if (!file_) return lines;
        std::fflush(stderr);
        std::fseek(file_, long(offset_), SEEK_SET);
        char buffer[512];
        while (std::fgets(buffer, sizeof(buffer), file_)) {
            std::string line(buffer);
            if (line.empty() || line.back() != '\n') break;  // not complete yet
            offset_ += line.size();
            line.pop_back();
            lines.push_back(line);
        }
        std::fseek(file_, 0, SEEK_END);
        return lines;
    }
    // Writes a captured line that is not a timing line to the original standard error.
    void Forward(const std::string& line) const
    {
#if !defined(_WIN32)
        if (savedFd_ < 0) return;
        const std::string text = line + "\n";
        if (write(savedFd_, text.data(), text.size()) < 0) return;
#else
        (void)line;
#endif
    }
    // Puts the original standard error back.
    void End()
    {
#if !defined(_WIN32)
        if (savedFd_ >= 0) {
            std::fflush(stderr);
            dup2(savedFd_, 2);
            close(savedFd_);
            savedFd_ = -1;
        }
        if (file_) std::fclose(file_);
        file_ = nullptr;
#endif
    }

private:
    std::FILE* file_ = nullptr;
    int savedFd_ = -1;
    size_t offset_ = 0;
};

// The pass-timing child. FX_PASS_TIMES is set, so the plug-in sums the GPU time of each section over every
// frame of the process and prints the averages after each 30 frames. Thirty 4K Glass frames would take many
// minutes on llvmpipe, so a window holds N frames at the measured size and 30 - N frames of a padding
// instance: a 240x8 output (the smallest analysis fields, 480x16) in Manual at Progress 0 with Debris 0.
// The padding's own per-frame times come from windows of padding frames only, one just before and one just
// after the measured window (so a change in machine load between them shows less), and are subtracted:
//   size_k = (30 * window_k - (30 - N) * padding_k) / N
// With N = 30 (--section-frames=30) nothing is subtracted.
// Writes "sections <label> <N> v0 .. v7" and "padding <label> v0 .. v7" lines to standard output.
int RunSectionsChild(const Options& options)
{
    BenchHost host;
    std::string error;
    StderrCapture capture;
    if (!capture.Begin()) {
        std::fprintf(stderr, "cannot capture standard error\n");
        return 1;
    }
    SizeRig pad;
    auto fail = [&](const std::string& why) {
        pad.Release();
        capture.End();
        std::fprintf(stderr, "pass timing: %s\n", why.c_str());
        return 1;
    };
    if (!host.Create(false, options.plugin, &error)) return fail(error);
    GlassSettings padSettings;
    padSettings.progress = 0.0f;
    padSettings.debris = 0.0f;
    if (!pad.Create(host.lib, 240, 8, &padSettings, host.figure, &error)) return fail(error);

    long framesCounted = 0;  // the plug-in's frame count: every frame that succeeds reaches its frame end
    auto frames = [&](SizeRig& rig, int count) {
        for (int i = 0; i < count; ++i) {
            rig.PrepareInput();
            if (!rig.GlassFrame()) return false;
            ++framesCounted;
        }
        return true;
    };
    auto closeWindow = [&] {
        const int rest = int((kFramesPerTimingLine - framesCounted % kFramesPerTimingLine) % kFramesPerTimingLine);
        return frames(pad, rest);
    };
    // The timing lines written since the last call; other lines go on to the real standard error.
    auto takeTimes = [&] {
        std::vector<SectionTimes> times;
        for (const std::string& line : capture.TakeLines()) {
            SectionTimes t;
            if (ParseTimingLine(line, &t)) {
                times.push_back(t);
            } else {
                capture.Forward(line);
            }
        }
        return times;
    };
    // One window of padding frames alone (a window must just have closed).
    auto paddingWindow = [&](SectionTimes* out) {
        if (!frames(pad, kFramesPerTimingLine)) return false;
        const std::vector<SectionTimes> times = takeTimes();
        if (times.size() != 1) return false;
        *out = times[0];
        return true;
    };

    // The padding's warm-up, in a dropped window.
    if (!frames(pad, options.WarmupFrames()) || !closeWindow()) return fail("the padding instance failed a frame");
    takeTimes();

    // One measured window of Glass at `size` (glass+debris with `withDebris`), printed under `label`.
    auto measure = [&](const OutputSize& size, bool withDebris, float debrisAmount, const std::string& label) {
        const int n = options.SectionFrames(size, withDebris);
        SizeRig rig;
        GlassSettings settings;
        settings.autoLoop = options.autoLoop;
        settings.loopSweep = options.loopSweep;
        settings.withDebris = withDebris;
        settings.debrisAmount = debrisAmount;
        SectionTimes before, after;
        std::vector<SectionTimes> window;
        bool ok = rig.Create(host.lib, size.w, size.h, &settings, host.figure, &error);
        ok = ok && frames(rig, withDebris ? kDebrisWarmupFrames : options.WarmupFrames()) && closeWindow();
        takeTimes();  // the window with the warm-up frames
        ok = ok && paddingWindow(&before);
        rig.BeginSweep();
        ok = ok && frames(rig, n) && closeWindow();
        if (ok) window = takeTimes();
        ok = ok && paddingWindow(&after);
        rig.Release();
        if (!ok || window.size() != 1) {
            error = "no clean pass-timing windows at " + label + (error.empty() ? "" : ": ") + error;
            return false;
        }
        SectionTimes padding;
        for (int k = 0; k < kSectionCount; ++k) padding.ms[k] = 0.5 * (before.ms[k] + after.ms[k]);
        std::printf("sections %s %d", label.c_str(), n);
        for (int k = 0; k < kSectionCount; ++k) {
            const double total = kFramesPerTimingLine * window[0].ms[k] - (kFramesPerTimingLine - n) * padding.ms[k];
            std::printf(" %.6f", std::max(0.0, total / n));
        }
        std::printf("\npadding %s", label.c_str());
        for (double v : padding.ms) std::printf(" %.6f", v);
        std::printf("\n");
        std::fflush(stdout);
        return true;
    };
    for (const OutputSize& size : options.sizes) {
        if (!measure(size, false, kDefaultDebrisAmount, size.label)) return fail(error);
        if (!options.Debris(size)) continue;
        for (float amount : options.debrisAmounts)
            if (!measure(size, true, amount, DebrisLabel(size, amount))) return fail(error);
    }
    pad.Release();
    host.Release();
    capture.End();
    return 0;
}

// Starts this program again with FX_PASS_TIMES set and reads its "sections" lines, keyed by size label.
std::map<std::string, SectionTimes> RunSectionsInChild(const char* self, const Options& options, std::string* error)
{
    std::map<std::string, SectionTimes> result;
#if defined(_WIN32)
    (void)self;
    (void)options;
    *error = "per-section timing needs a POSIX system";
#else
    std::vector<std::string> args{self, "--sections-child"};
    if (options.autoLoop) args.emplace_back("--auto-loop");
    if (options.quick) args.emplace_back("--quick");
    if (options.sectionFrames > 0) args.push_back("--section-frames=" + std::to_string(options.sectionFrames));
    if (options.loopSweep > 0) args.push_back("--loop-sweep=" + std::to_string(options.loopSweep));
    args.push_back("--plugin=" + options.plugin);
    std::string amounts = "--debris-amounts=";
    for (size_t i = 0; i < options.debrisAmounts.size(); ++i)
        amounts += (i ? "," : "") + AmountText(options.debrisAmounts[i]);
    args.push_back(amounts);
    std::string sizes = "--sizes=";
    for (size_t i = 0; i < options.sizes.size(); ++i) sizes += (i ? "," : "") + std::to_string(options.sizes[i].h);
    args.push_back(sizes);
    std::string debrisSizes = "--debris-sizes=";
    for (size_t i = 0; i < options.debrisHeights.size(); ++i)
        debrisSizes += (i ? "," : "") + std::to_string(options.debrisHeights[i]);
    args.push_back(options.debrisHeights.empty() ? "--debris-sizes=none" : debrisSizes);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    // The environment of this process plus FX_PASS_TIMES, built before the child exists.
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        if (std::strncmp(*e, "FX_PASS_TIMES=", 14) != 0) env.emplace_back(*e);
    }
    env.emplace_back("FX_PASS_TIMES=1");
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);

    int fds[2];
    if (pipe(fds) != 0) {
        *error = "pipe failed";
        return result;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addclose(&actions, fds[1]);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, "/proc/self/exe", &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (spawned != 0) {
        close(fds[0]);
        *error = std::string("cannot start the pass-timing process: ") + std::strerror(spawned);
        return result;
    }
    std::string output;
    char buffer[4096];
    for (ssize_t n; (n = read(fds[0], buffer, sizeof(buffer))) != 0;) {
        if (n < 0) break;
        output.append(buffer, size_t(n));
    }
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream in(line);
        std::string word, label;
        SectionTimes t;
        bool ok = bool(in >> word);
        if (ok && word == "padding" && (in >> label)) {
            label = "padding/" + label;
            t.frames = kFramesPerTimingLine;
        } else if (!ok || word != "sections" || !(in >> label >> t.frames)) {
            std::printf("%s\n", line.c_str());  // the child's other output, e.g. a shader error
            continue;
        }
        for (double& v : t.ms) ok = ok && bool(in >> v);
        t.valid = ok;
        if (ok) result[label] = t;
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) *error = "the pass-timing process failed (see above)";
#endif
    return result;
}

// ---------------------------------------------------------------- table

// A right-aligned number of `width` characters, or "-" when it was not measured.
std::string Cell(double v, int width, int decimals = 2)
{
    char text[64];
    if (std::isnan(v) || std::isinf(v)) {
        std::snprintf(text, sizeof(text), "%*s", width, "-");
    } else {
        std::snprintf(text, sizeof(text), "%*.*f", width, decimals, v);
    }
    return text;
}

void PrintTable(const Options& options, const BenchHost& host, const TableReporter& reporter,
                const std::map<std::string, SectionTimes>& sections, const std::string& sectionsError)
{
    std::printf("\nVexa Glass frame cost on %s, ms per frame\n", host.renderer.c_str());
    std::printf("plug-in:  %s\n", options.plugin.c_str());
    if (options.autoLoop) {
        std::printf(
            "glass:    Mode Auto Loop on the plug-in's own wall clock (the frames sweep its 4 s loop), other "
            "parameters default\n");
    } else if (options.loopSweep > 0) {
        std::printf(
            "glass:    one whole loop: Mode Manual, the %d timed frames at Progress (i + 0.5) / %d (what Auto Loop "
            "draws over its 4 s loop: crack, break and fall), other parameters default\n",
            options.loopSweep, options.loopSweep);
    } else {
        std::printf(
            "glass:    Mode Manual, Progress %.1f (mid-shatter: what Auto Loop draws at %.1f of its 4 s loop), "
            "other parameters default\n",
            double(kManualProgress), double(kManualProgress));
    }
    bool anyDebris = false;
    for (const OutputSize& size : options.sizes) anyDebris = anyDebris || options.Debris(size);
    if (anyDebris) {
        std::printf(
            "glass+debris@a: as glass, plus Scope \"Person\", Material \"Solid\", Debris a, on a walking figure "
            "with alpha (drawn untimed before each frame), pieces in flight after %d warm-up frames\n",
            kDebrisWarmupFrames);
    }
    std::printf("frame: wall clock per frame of copy, voronoi, glass; glFinish after every frame, pass timing off\n");
    std::printf(
        "sections: GPU time from the plug-in's pass timing (FX_PASS_TIMES) in a separate process, from n "
        "frames\n"
        "main/vor, debris/vor: the main and debris sections over the voronoi frame of the same size\n\n");

    std::printf("%-10s %-17s %9s %9s %9s %11s %13s %9s %10s |", "size", "effect", "copy", "voronoi", "frame",
                "frame/copy", "frame/voronoi", "main/vor", "debris/vor");
    for (const char* name : kSectionNames) std::printf(" %7s", name);
    std::printf(" %8s %3s\n", "sum", "n");
    for (const OutputSize& size : options.sizes) {
        const double copy = reporter.Ms(std::string("copy/") + size.label);
        const double voronoi = reporter.Ms(std::string("voronoi/") + size.label);
        // One row for glass and, where it was measured, one per Debris amount for glass+debris, next to the same
        // baselines.
        std::vector<std::pair<std::string, std::string>> rows{{"glass", size.label}};  // (row name, section label)
        if (options.Debris(size))
            for (float amount : options.debrisAmounts) rows.emplace_back(DebrisRow(amount), DebrisLabel(size, amount));
        for (const auto& [row, label] : rows) {
            const bool first = row == "glass";
            const double frame = reporter.Ms(row + "/" + size.label);
            const auto s = sections.find(label);
            const bool have = s != sections.end() && s->second.valid;
            const double mainMs = have ? s->second.ms[5] : NAN, debrisMs = have ? s->second.ms[7] : NAN;
            std::printf("%-10s %-17s %s %s %s %s %s %s %s |", first ? size.label : "", row.c_str(),
                        first ? Cell(copy, 9).c_str() : "         ", first ? Cell(voronoi, 9).c_str() : "         ",
                        Cell(frame, 9).c_str(), Cell(frame / copy, 11, 1).c_str(), Cell(frame / voronoi, 13).c_str(),
                        Cell(mainMs / voronoi, 9).c_str(), Cell(first ? NAN : debrisMs / voronoi, 10).c_str());
            for (int k = 0; k < kSectionCount; ++k) std::printf(" %s", Cell(have ? s->second.ms[k] : NAN, 7).c_str());
            std::printf(" %s %3d\n", Cell(have ? s->second.Sum() : NAN, 8).c_str(), have ? s->second.frames : 0);
        }
    }

    const auto a720 = sections.find("1280x720");
    const auto a2160 = sections.find("3840x2160");
    if (a720 != sections.end() && a2160 != sections.end() && a720->second.Analysis() > 0.0) {
        std::printf("\nanalysis (stab + fields): 720p %.2f ms, 4K %.2f ms; analysis(4K)/analysis(720p) = %.2f\n",
                    a720->second.Analysis(), a2160->second.Analysis(),
                    a2160->second.Analysis() / a720->second.Analysis());
    } else {
        std::printf("\nanalysis(4K)/analysis(720p): not measured (needs 720 and 2160 with pass timing)\n");
    }
    bool padded = false;
    for (const OutputSize& size : options.sizes) {
        const auto s = sections.find(size.label);
        padded = padded || (s != sections.end() && s->second.frames < kFramesPerTimingLine);
    }
    if (padded) {
        std::printf(
            "section windows: n frames at the size plus 30 - n frames of a 240x8 padding instance, whose "
            "own time per frame (measured next to each window) is subtracted; padding ms per frame:");
        for (const OutputSize& size : options.sizes) {
            std::vector<std::string> labels{size.label};
            for (float amount : options.debrisAmounts) labels.push_back(DebrisLabel(size, amount));
            for (const std::string& label : labels) {
                const auto p = sections.find("padding/" + label);
                if (p != sections.end())
                    std::printf(" %s %.2f (analysis %.2f)", label.c_str(), p->second.Sum(), p->second.Analysis());
            }
        }
        std::printf("\n");
    }
    if (!sectionsError.empty()) std::printf("pass timing: %s\n", sectionsError.c_str());
}

// ---------------------------------------------------------------- options

bool SelectSizes(const std::string& list, std::vector<OutputSize>* sizes)
{
    sizes->clear();
    std::istringstream in(list);
    for (std::string item; std::getline(in, item, ',');) {
        const OutputSize* found = nullptr;
        for (const OutputSize& s : kAllSizes) {
            if (item == std::to_string(s.h) || item == s.label) found = &s;
        }
        if (!found) return false;
        sizes->push_back(*found);
    }
    return !sizes->empty();
}

// "none" or a list of 720, 1080, 2160.
bool SelectDebrisSizes(const std::string& list, std::vector<int>* heights)
{
    heights->clear();
    if (list == "none") return true;
    std::vector<OutputSize> sizes;
    if (!SelectSizes(list, &sizes)) return false;
    for (const OutputSize& s : sizes) heights->push_back(s.h);
    return true;
}

// A list of Debris values, each in 0.001..1 (below 0.001 debris is off).
bool SelectDebrisAmounts(const std::string& list, std::vector<float>* amounts)
{
    amounts->clear();
    std::istringstream in(list);
    for (std::string item; std::getline(in, item, ',');) {
        char* end = nullptr;
        const float v = std::strtof(item.c_str(), &end);
        if (item.empty() || *end != '\0' || !(v >= 0.001f && v <= 1.0f)) return false;
        amounts->push_back(v);
    }
    return !amounts->empty();
}

// Takes this program's own flags out of argv; the rest goes to Google Benchmark.
bool ParseOptions(int* argc, char** argv, Options* options)
{
    options->sizes.assign(std::begin(kAllSizes), std::end(kAllSizes));
    int kept = 1;
    for (int i = 1; i < *argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--quick") {
            options->quick = true;
        } else if (arg == "--auto-loop") {
            options->autoLoop = true;
        } else if (arg == "--no-sections") {
            options->sections = false;
        } else if (arg == "--sections-child") {
            options->sectionsChild = true;
        } else if (arg.rfind("--section-frames=", 0) == 0) {
            options->sectionFrames = std::atoi(arg.c_str() + 17);
            if (options->sectionFrames < 1 || options->sectionFrames > kFramesPerTimingLine) {
                std::fprintf(stderr, "--section-frames takes 1..30\n");
                return false;
            }
        } else if (arg.rfind("--plugin=", 0) == 0) {
            options->plugin = arg.substr(9);
        } else if (arg.rfind("--loop-sweep=", 0) == 0) {
            options->loopSweep = std::atoi(arg.c_str() + 13);
            if (options->loopSweep < 1 || options->loopSweep > kFramesPerTimingLine) {
                std::fprintf(stderr, "--loop-sweep takes 1..30\n");
                return false;
            }
        } else if (arg.rfind("--debris-amounts=", 0) == 0) {
            if (!SelectDebrisAmounts(arg.substr(17), &options->debrisAmounts)) {
                std::fprintf(stderr, "--debris-amounts takes a list of Debris values in 0.001..1\n");
                return false;
            }
        } else if (arg.rfind("--debris-sizes=", 0) == 0) {
            if (!SelectDebrisSizes(arg.substr(15), &options->debrisHeights)) {
                std::fprintf(stderr, "--debris-sizes takes none or a list of 720, 1080, 2160\n");
                return false;
            }
        } else if (arg.rfind("--sizes=", 0) == 0) {
            if (!SelectSizes(arg.substr(8), &options->sizes)) {
                std::fprintf(stderr, "--sizes takes a list of 720, 1080, 2160\n");
                return false;
            }
        } else if (arg == "--help" || arg == "-h") {
            std::printf(
                "vexa_bench [--quick] [--sizes=720,1080,2160] [--debris-sizes=none|720,1080,2160] "
                "[--debris-amounts=0.35,1] [--auto-loop | --loop-sweep=1..30] [--section-frames=1..30] "
                "[--no-sections] [--plugin=FILE] [--benchmark_* flags]\n"
                "See the note at the top of bench/glass_bench.cpp.\n");
            std::exit(0);
        } else {
            argv[kept++] = argv[i];
        }
    }
    *argc = kept;
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    Options options;
    if (!ParseOptions(&argc, argv, &options)) return 2;
    if (options.sectionsChild) return RunSectionsChild(options);

        // Whole frames are timed without pass timing: it waits for the GPU after every frame. The plug-in reads the
        // variable when it is loaded, below.
#if defined(_WIN32)
    _putenv_s("FX_PASS_TIMES", "");
#else
    unsetenv("FX_PASS_TIMES");
#endif

    BenchHost host;
    std::string error;
    if (!host.Create(true, options.plugin, &error)) {
        std::fprintf(stderr, "vexa_bench: %s\n", error.c_str());
        host.Release();
        return 1;
    }
    for (const OutputSize& size : options.sizes) {
        // (pass, Debris amount): the baselines, glass, and glass+debris once per amount.
        std::vector<std::pair<Pass, float>> passes{
            {Pass::Copy, 0.f}, {Pass::Voronoi, 0.f}, {Pass::Glass, kDefaultDebrisAmount}};
        if (options.Debris(size))
            for (float amount : options.debrisAmounts) passes.emplace_back(Pass::GlassDebris, amount);
        for (const auto& [pass, amount] : passes) {
            const std::string name =
                (pass == Pass::GlassDebris ? DebrisRow(amount) : std::string(PassName(pass))) + "/" + size.label;
            const bool glass = pass == Pass::Glass || pass == Pass::GlassDebris;
            benchmark::RegisterBenchmark(name.c_str(),
                                         [&host, &options, size, pass = pass, amount = amount](benchmark::State& state) {
                                             RunPass(state, host, size, pass, amount, options);
                                         })
                ->Iterations(glass ? options.GlassFrames(size, pass == Pass::GlassDebris)
                                   : options.Counts(size).baseline)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
        }
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
    TableReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    std::map<std::string, SectionTimes> sections;
    std::string sectionsError;
    if (options.sections) {
        std::printf("\nper-section pass timing in a child process...\n");
        std::fflush(stdout);
        sections = RunSectionsInChild(argv[0], options, &sectionsError);
    } else {
        sectionsError = "skipped (--no-sections)";
    }
    PrintTable(options, host, reporter, sections, sectionsError);
    host.Release();
    benchmark::Shutdown();
    return 0;
}
