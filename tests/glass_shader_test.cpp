// The shard shader as the framework assembles it: both programs build on the headless context and pass the
// reference GLSL validator, and the pre program's 64 x 51 shard table matches the shard motion computed
// on the CPU for every texel.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#if defined(_WIN32)
#include <process.h>
// _getpid on Windows, getpid elsewhere: the process id goes into the validator's temporary file
// names, so test processes running side by side never write to the same file.
#define VEXA_GETPID _getpid
#else
#include <unistd.h>
#define VEXA_GETPID getpid
#endif

#include "effects/glass/Glass.h"
#include "ffgl/Plugin.h"
#include "ffgl/Shader.h"
#include "fx/gl/RenderTarget.h"
#include "gl_fixture.h"
#include "host/lib/HostGl.h"
#include "tests/cpu_hash.h"
#include "tests/glass_params.h"

namespace {

using vexa::test::Fract;
using vexa::test::Hash22;
using vexa::test::Hash32;
using vexa::test::HashSeed3;
using vexa::test::ModeOption;

// The table's shape follows the checking loop: shards ix = -1..62 take columns ix + 1, giving 64
// columns, and shards iy = -1..15 take three rows each at 3 * (iy + 1), giving 17 * 3 = 51 rows.
constexpr int kTableW = 64, kTableH = 51;

// The pre program gets the same header and uniform declarations as the main program and differs
// only in its body, so both programs declare the same parameter uniforms.
std::string MainText(const glass::Glass& glass)
{
    return std::string(ffglqs::Plugin::FragmentHeader()) + glass.UniformDeclarations() + glass.MainBody();
}
std::string PreText(const glass::Glass& glass)
{
    return std::string(ffglqs::Plugin::FragmentHeader()) + glass.UniformDeclarations() + glass.PreBody();
}

// A file that cannot be opened gives an empty string, so a missing validator log shows up as empty
// output and not as an error.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Runs glslangValidator on `text` as the given stage ("frag", "vert"). Empty on success, else the
// validator's output followed by the numbered text.
std::string Validate(const std::string& text, const std::string& stage, const std::string& stem)
{
    // The stem keeps the programs of one run apart and the process id keeps runs apart; the
    // extension repeats the stage that -S passes.
    const std::string path =
        ::testing::TempDir() + "vexa_" + stem + "_" + std::to_string(long(VEXA_GETPID())) + "." + stage;
    const std::string log = path + ".log";
    {
        // The stream lives in its own block so the file is flushed and closed before the validator
        // reads it; binary mode writes the text's line ends unchanged.
        std::ofstream out(path, std::ios::binary);
        out << text;
        if (!out) return "could not write " + path;
    }
    // Both stdout and stderr go to the log, and the paths are quoted so a temporary directory with
    // spaces still works.
    const std::string command = "glslangValidator -S " + stage + " \"" + path + "\" > \"" + log + "\" 2>&1";
    // A nonzero code counts as failure whether the validator rejected the text or could not be
    // started at all; the log then holds the shell's message.
    const int rc = std::system(command.c_str());
    const std::string printed = ReadFile(log);
    // Both files are removed before the result is returned, on success and on failure alike.
    std::remove(path.c_str());
    std::remove(log.c_str());
    if (rc == 0) return std::string();
    // The numbered text lets the validator's reported line numbers be matched to the assembled
    // program.
    return "glslangValidator exit " + std::to_string(rc) + ":\n" + printed + "\n" + gltest::Numbered(text);
}

// Each test builds into main_, pre_ and table_, and TearDown frees all three after every test.
class GlassShader : public gltest::GlSuite {
protected:
    void TearDown() override
    {
        main_.FreeGLResources();
        pre_.FreeGLResources();
        table_.Release();
    }

    ffglex::FFGLShader main_, pre_;
    fx::RenderTarget table_;
};

// The pre body is checked for being non-empty first, so an empty program cannot pass by compiling
// trivially; the framework's vertex shader is validated alongside the two fragment programs.
TEST_F(GlassShader, ProgramsBuildAndValidate)
{
    const glass::Glass glass;
    ASSERT_FALSE(glass.PreBody().empty());
    const std::string mainText = MainText(glass), preText = PreText(glass);

    // CompileEffectProgram returns an empty string on success, else the failure text that the
    // expectation prints.
    const std::string mainFailure = gltest::CompileEffectProgram(main_, mainText);
    EXPECT_TRUE(mainFailure.empty()) << mainFailure;
    const std::string preFailure = gltest::CompileEffectProgram(pre_, preText);
    EXPECT_TRUE(preFailure.empty()) << preFailure;

    const std::string mainCheck = Validate(mainText, "frag", "glass_main");
    EXPECT_TRUE(mainCheck.empty()) << mainCheck;
    const std::string preCheck = Validate(preText, "frag", "glass_pre");
    EXPECT_TRUE(preCheck.empty()) << preCheck;
    const std::string vertexCheck = Validate(ffglqs::Plugin::VertexShader(), "vert", "effect_vertex");
    EXPECT_TRUE(vertexCheck.empty()) << vertexCheck;
}

// The two bin programs and the main program built with the full loops build and validate too.
TEST_F(GlassShader, BinAndFullLoopProgramsBuildAndValidate)
{
    // Not const because SetFullLoops changes the text that MainText assembles.
    glass::Glass glass;
    ASSERT_FALSE(glass.BinCellsBody().empty());
    ASSERT_FALSE(glass.BinsBody().empty());
    const std::string header = std::string(ffglqs::Plugin::FragmentHeader()) + glass.UniformDeclarations();
    glass.SetFullLoops(true);
    // Each stem names both the scoped trace and the validator's temporary file.
    const struct {
        const char* stem;
        std::string text;
    } programs[] = {{"glass_bin_cells", header + glass.BinCellsBody()},
                    {"glass_bins", header + glass.BinsBody()},
                    {"glass_main_full_loops", MainText(glass)}};
    for (const auto& p : programs) {
        SCOPED_TRACE(p.stem);
        // A fresh shader is built for each program and freed inside the loop, because the
        // fixture's TearDown only frees main_ and pre_.
        ffglex::FFGLShader shader;
        const std::string failure = gltest::CompileEffectProgram(shader, p.text);
        EXPECT_TRUE(failure.empty()) << failure;
        shader.FreeGLResources();
        const std::string check = Validate(p.text, "frag", p.stem);
        EXPECT_TRUE(check.empty()) << check;
    }
    // The full loops switch shows in the main text as this define.
    EXPECT_NE(MainText(glass).find("#define FX_FULL_LOOPS 1\n"), std::string::npos);
}

// ---------------------------------------------------------------- the shard table on the CPU

// Distance of two fractions around the unit circle: a hash just below 1 and one just above 0 are close.
float CyclicDistance(float a, float b)
{
    // Example: a = 0.998, b = 0.001 gives d = 0.997, and the result is min(0.997, 0.003) = 0.003.
    const float d = std::fabs(Fract(a) - Fract(b));
    return std::fmin(d, 1.f - d);
}

double Smoothstep(double a, double b, double x)
{
    const double d = b - a;
    // When a and b coincide, the edge becomes a step at a and no division happens; otherwise t is
    // clamped to 0..1 and eased, so a = 0.4, b = 0.5, x = 0.45 gives t = 0.5 and a result of 0.5.
    double t = std::fabs(d) < 1e-20 ? (x >= a ? 1.0 : 0.0) : (x - a) / d;
    t = t < 0 ? 0 : (t > 1 ? 1 : t);
    return t * t * (3 - 2 * t);
}

// What the shard motion needs besides the shard: parameters, clock and frame shape.
struct ShardInputs {
    // Starting values shared by every table row; each row changes only some of them.
    ModeOption mode = ModeOption::kAutoLoop;
    float loopTime = 4.f, progress = 0.f, hold = 0.3f, shardSize = 0.13f, gravity = 1.f, explode = 0.7f, spin = 1.f,
          crackSpread = 0.6f, impactX = 0.5f, impactY = 0.55f;
    float time = 0.f, beatClock = 0.f;
    float width = 1920.f, height = 1080.f;

    // The height floor of 1 avoids a division by zero; the result is the frame width measured in
    // picture heights.
    float Aspect() const { return width / std::fmax(height, 1.f); }
    // Manual clamps progress to 0..1; Beat wraps the beat clock over the loop time, floored at
    // 0.25; Auto Loop wraps the clock over the loop time, floored at 0.1, so time 2.9 with loop 4
    // gives 0.725.
    float Progress() const
    {
        if (mode == ModeOption::kManual) return std::fmin(std::fmax(progress, 0.f), 1.f);
        if (mode == ModeOption::kBeat) return Fract(beatClock / std::fmax(loopTime, 0.25f));
        return Fract(time / std::fmax(loopTime, 0.1f));
    }
    // Seconds per whole progress; Beat doubles the floored loop time, so loop 4 gives 8.
    double TimeScale() const
    {
        return mode == ModeOption::kBeat ? 2.0 * std::fmax(loopTime, 0.25f) : std::fmax(loopTime, 0.1f);
    }
};

// A, B and C of an in-frame shard from its seed and random triple.
void ShardMotion(const ShardInputs& in, const double seed[2], const double h[3], double A[4], double B[4], double C[4])
{
    const double k = in.Progress(), T = in.TimeScale();
    // Scaling the impact's x by the aspect puts it in picture heights, the unit the seeds use.
    const double ix = double(in.impactX) * in.Aspect(), iy = in.impactY;
    // The break time is the hold plus the distance from the impact, times the spread, times 0.45
    // of the remaining 1 - hold, plus up to 0.04 of jitter from h[0]: at the defaults, a shard 0.5
    // away breaks at 0.3 + 0.5 * 0.6 * 0.45 * 0.7 = 0.3945 plus its jitter.
    const double tb =
        in.hold + std::hypot(seed[0] - ix, seed[1] - iy) * in.crackSpread * 0.45 * (1.0 - in.hold) + 0.04 * h[0];
    // Age is zero until the shard breaks and grows in seconds after that, since progress is scaled
    // by T.
    const double age = std::fmax(k - tb, 0.0) * T;
    // The crack fade rises from 0 to 1 over the 0.07 of progress just before the break.
    const double crk = Smoothstep(tb - 0.07, tb, k);
    // The 1e-4 offset keeps len nonzero for a seed that sits exactly on the impact.
    double dx = seed[0] - ix + 1e-4, dy = seed[1] - iy + 1e-4;
    const double len = std::hypot(dx, dy);
    dx /= len;
    dy /= len;
    // The horizontal throw scales by 0.5 + h[1], that is 0.5..1.5; the vertical part subtracts a
    // gravity drop that grows with the square of age.
    const double dispX = dx * in.explode * 0.22 * (0.5 + h[1]) * age;
    const double dispY = dy * in.explode * 0.1 * age - 0.45 * in.gravity * age * age * (0.7 + 0.6 * h[2]);
    A[0] = seed[0] + dispX;
    A[1] = seed[1] + dispY;
    A[2] = in.spin * age * (h[1] - 0.5) * 3.0;
    A[3] = std::cos(in.spin * age * (h[2] - 0.5) * 5.0);
    B[0] = seed[0];
    B[1] = seed[1];
    B[2] = age;
    B[3] = h[1];
    C[0] = h[0];
    C[1] = h[1];
    C[2] = h[2];
    C[3] = crk;
}

struct TableRow {
    const char* name;
    ShardInputs in;
};

std::vector<TableRow> TableRows()
{
    std::vector<TableRow> rows;
    ShardInputs in;
    in.time = 2.9f;  // k = 0.725
    rows.push_back({"Auto Loop at defaults, 1920 x 1080", in});

    in = ShardInputs{};
    in.mode = ModeOption::kManual;
    in.progress = 0.6f;
    in.time = 123.f;  // ignored in Manual
    in.shardSize = 0.05f;
    in.width = 64.f;
    in.height = 36.f;
    rows.push_back({"Manual 0.6, small shards, 64 x 36", in});

    in = ShardInputs{};
    in.mode = ModeOption::kBeat;
    in.beatClock = 5.3f;  // k = 0.325, T = 8
    in.hold = 0.1f;
    in.impactX = 0.2f;
    in.impactY = 0.9f;
    in.crackSpread = 1.5f;
    in.explode = 2.f;
    in.gravity = 0.5f;
    in.spin = 3.f;
    in.shardSize = 0.2f;
    in.width = 640.f;
    in.height = 480.f;
    rows.push_back({"Beat, moved impact, 640 x 480", in});

    in = ShardInputs{};
    in.loopTime = 0.05f;  // below the 0.1 s floor
    in.time = 0.37f;      // k = 0.7, T = 0.1
    in.hold = 0.f;
    rows.push_back({"Auto Loop shorter than 0.1 s", in});

    in = ShardInputs{};
    in.mode = ModeOption::kBeat;
    in.loopTime = 0.1f;   // below the 0.25 bar floor
    in.beatClock = 3.6f;  // k = 0.4, T = 0.5
    in.progress = 0.9f;   // ignored in Beat
    in.hold = 0.05f;
    rows.push_back({"Beat shorter than a quarter bar", in});

    in = ShardInputs{};
    in.mode = ModeOption::kManual;
    in.progress = 0.33f;  // many shards inside the 0.07 crack fade before their break
    in.crackSpread = 0.1f;
    rows.push_back({"Manual inside the crack fade", in});

    in = ShardInputs{};
    in.mode = ModeOption::kManual;
    in.progress = 1.7f;  // clamps to 1
    in.hold = 0.9f;
    in.crackSpread = 2.f;
    in.spin = 4.f;
    in.width = 1080.f;
    in.height = 1920.f;
    rows.push_back({"Manual beyond 1, portrait", in});
    return rows;
}

// Sets a Glass parameter by name the way the host does (options take element indices).
void SetParam(glass::Glass& glass, const char* name, float value)
{
    // Names are searched in parameter order and the first match is set; an unknown name records a
    // failure but does not stop the test.
    for (uint32_t i = 0; i < glass.GetNumParams(); ++i) {
        if (glass.GetParam(i)->GetName() == name) {
            glass.SetFloatParameter(i, value);
            return;
        }
    }
    ADD_FAILURE() << "no parameter " << name;
}

void ApplyInputs(glass::Glass& glass, const ShardInputs& in)
{
    SetParam(glass, "Mode", vexa::test::Value(in.mode));
    SetParam(glass, "Loop_Time", in.loopTime);
    SetParam(glass, "Progress", in.progress);
    SetParam(glass, "Hold", in.hold);
    SetParam(glass, "Shard_Size", in.shardSize);
    SetParam(glass, "Gravity", in.gravity);
    SetParam(glass, "Explode", in.explode);
    SetParam(glass, "Spin", in.spin);
    SetParam(glass, "Crack_Spread", in.crackSpread);
    SetParam(glass, "Impact_X", in.impactX);
    SetParam(glass, "Impact_Y", in.impactY);
}

// Collects mismatches of one table so a broken formula reports a few texels rather than thousands.
class Mismatches {
public:
    // Written as a negated comparison so that a NaN counts as a mismatch instead of passing.
    void Near(double got, double want, double tol, const std::string& what)
    {
        if (!(std::fabs(got - want) <= tol)) Add(what + ": " + Text(got) + " vs " + Text(want));
    }
    void Equal(float got, float want, const std::string& what)
    {
        if (!(got == want)) Add(what + ": " + Text(got) + " vs exactly " + Text(want));
    }
    void AtMost(double got, double limit, const std::string& what)
    {
        if (!(got <= limit)) Add(what + ": " + Text(got) + " above " + Text(limit));
    }
    bool Empty() const { return count_ == 0; }
    std::string Report() const { return std::to_string(count_) + " mismatches, first ones:\n" + first_; }

private:
    static std::string Text(double v)
    {
        char s[32];
        std::snprintf(s, sizeof(s), "%.7g", v);
        return s;
    }
    void Add(const std::string& line)
    {
        // Every mismatch is counted, but only the first 20 are kept as text.
        if (count_++ < 20) first_ += line + "\n";
    }
    int count_ = 0;
    std::string first_;
};

TEST_F(GlassShader, PreTableMatchesCpuShardMotion)
{
    // A float target keeps motion values such as 65000 and negative positions from being clamped
    // or quantised.
    ASSERT_TRUE(table_.Create(kTableW, kTableH, GL_RGBA32F));

    for (const TableRow& row : TableRows()) {
        SCOPED_TRACE(row.name);
        const ShardInputs& in = row.in;
        glass::Glass glass;
        ApplyInputs(glass, in);
        const std::string failure = gltest::CompileEffectProgram(pre_, PreText(glass));
        ASSERT_TRUE(failure.empty()) << failure;

        // The pre program draws the whole table with the row's clock and frame size, and maxUV 1,
        // 1 sets the full picture extent.
        const vexa::host::Pixels px = Draw(pre_, table_, {}, [&] {
            glass.SendParams(pre_);
            pre_.Set("time", in.time);
            pre_.Set("beatClock", in.beatClock);
            pre_.Set("resolution", in.width, in.height);
            pre_.Set("maxUV", 1.f, 1.f);
        });
        ASSERT_EQ(px.px.size(), size_t(kTableW) * kTableH);

        const float S = in.shardSize;
        int inFrame = 0, offFrame = 0, moving = 0;
        Mismatches bad;
        // Shard column ix + 1 holds three texels, one per row: A, then B, then C. The range
        // reaches one shard past the grid's left and top edges.
        for (int iy = -1; iy <= 15; ++iy) {
            for (int ix = -1; ix <= 62; ++ix) {
                const int col = ix + 1, r0 = 3 * (iy + 1);
                const vexa::host::Rgba a = px.At(col, r0), b = px.At(col, r0 + 1), c = px.At(col, r0 + 2);
                const std::string where = "shard (" + std::to_string(ix) + ", " + std::to_string(iy) + ") ";

                // Seed: compared through its hash, so a hash that wraps past 1 on one side still matches.
                const auto hs = Hash22(float(ix) + 7.31f, float(iy) + 7.31f);
                // The seed is S * (ix + 0.15 + 0.7 * hash), so inverting it recovers the hash; the
                // cyclic distance lets a hash that wraps past 1 on one side still match.
                bad.AtMost(CyclicDistance((b.r / S - float(ix) - 0.15f) / 0.7f, hs[0]), 5e-3, where + "seed x hash");
                bad.AtMost(CyclicDistance((b.g / S - float(iy) - 0.15f) / 0.7f, hs[1]), 5e-3, where + "seed y hash");
                const double seed[2] = {b.r, b.g};

                // A shard counts as off-frame once its seed lies more than one shard size outside
                // the frame, whose width is the aspect and whose height is 1.
                const bool off = b.g > 1.f + S || b.g < -S || b.r < -S || b.r > in.Aspect() + S;
                if (off) {
                    ++offFrame;
                    // Off-frame shards must hold this fixed A and zeros in all their other
                    // channels, compared exactly.
                    const float gotA[4] = {a.r, a.g, a.b, a.a}, wantA[4] = {65000.f, 65000.f, 0.f, 1.f};
                    const float rest[6] = {b.b, b.a, c.r, c.g, c.b, c.a};
                    for (int i = 0; i < 4; ++i)
                        bad.Equal(gotA[i], wantA[i], where + "off-frame A[" + std::to_string(i) + "]");
                    for (int i = 0; i < 6; ++i)
                        bad.Equal(rest[i], 0.f, where + "off-frame B.zw / C [" + std::to_string(i) + "]");
                } else {
                    ++inFrame;
                    // The in-frame triple is hashed with its own offsets and scale, apart from the
                    // seed's hash.
                    const auto hc = Hash32(float(ix) * 1.37f + 11.1f, float(iy) * 1.37f + 11.1f);
                    bad.AtMost(CyclicDistance(c.r, hc[0]), 5e-3, where + "C.x");
                    bad.AtMost(CyclicDistance(c.g, hc[1]), 5e-3, where + "C.y");
                    bad.AtMost(CyclicDistance(c.b, hc[2]), 5e-3, where + "C.z");
                    // The motion is checked with the table's own triple, so hash rounding does not spread.
                    const double h[3] = {c.r, c.g, c.b};
                    double A[4], B[4], C[4];
                    ShardMotion(in, seed, h, A, B, C);
                    bad.Near(c.a, C[3], 1e-4, where + "C.w");
                    // A positive age marks a shard that has broken and is flying.
                    if (B[2] > 0) ++moving;
                    const float gotA[4] = {a.r, a.g, a.b, a.a}, gotB[4] = {b.r, b.g, b.b, b.a};
                    for (int i = 0; i < 4; ++i) {
                        // The cosine in A[3] gets a tolerance ten times looser than the other
                        // channels; each tolerance scales with max(1, |value|) so large
                        // displacements are compared relatively.
                        bad.Near(gotA[i], A[i], (i == 3 ? 1e-3 : 1e-4) * std::fmax(1.0, std::fabs(A[i])),
                                 where + "A[" + std::to_string(i) + "]");
                        bad.Near(gotB[i], B[i], 1e-4 * std::fmax(1.0, std::fabs(B[i])),
                                 where + "B[" + std::to_string(i) + "]");
                    }
                }
            }
        }
        EXPECT_TRUE(bad.Empty()) << bad.Report();
        // Each row must exercise both kinds of shard, and some shards must be flying.
        EXPECT_GT(inFrame, 0);
        EXPECT_GT(offFrame, 0);
        EXPECT_GT(moving, 0);
    }
}

}  // namespace
