// Shader text assembly: call substitution, renaming, switch digits and the framework parameter half.
#include "fx/Assembly.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "GlslTexts.h"
#include "fx/FXBase.h"

namespace {

// What call substitution must make of `text`, written independently of fx::SubstituteCalls (a regular
// expression instead of its scan), so that the assembly tests below do not build their expected text with the
// function under test: a call of one of the seven functions, not preceded by part of an identifier or a '.',
// followed by blanks or tabs and '(', gets the fx name.
std::string Substituted(const std::string& text)
{
    static const std::regex kCall("(^|[^A-Za-z0-9_.])(smoothstep|normalize|sqrt|pow|atan|log2|log)(?=[ \\t]*\\()");
    std::string out;
    size_t last = 0;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), kCall); it != std::sregex_iterator(); ++it) {
        const std::smatch& m = *it;
        const std::string name = m[2].str();
        out += text.substr(last, size_t(m.position(0)) - last) + m[1].str() + "fx" + char(name[0] - 'a' + 'A') +
               name.substr(1);
        last = size_t(m.position(0) + m.length(0));
    }
    return out + text.substr(last);
}

struct SubstCase {
    const char* in;
    const char* out;
};

class CallSubstitution : public ::testing::TestWithParam<SubstCase> {};

TEST_P(CallSubstitution, RewritesOnlyRealCalls)
{
    EXPECT_EQ(fx::SubstituteCalls(GetParam().in), GetParam().out);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CallSubstitution,
    ::testing::Values(SubstCase{"pow(a, b)", "fxPow(a, b)"},
                      SubstCase{"pow  \t(a, b)", "fxPow  \t(a, b)"},  // blanks kept
                      SubstCase{"pow\n(a, b)", "pow\n(a, b)"},        // newline stops it
                      SubstCase{"pow", "pow"},                        // end of text
                      SubstCase{"log2(x) + log(y)", "fxLog2(x) + fxLog(y)"},
                      SubstCase{"fxLog2(x) fxLog(y) fxPow(a,b)", "fxLog2(x) fxLog(y) fxPow(a,b)"},
                      SubstCase{"inversesqrt(x)", "inversesqrt(x)"},  // follows a letter
                      SubstCase{"v.pow( x ) my_pow(x) pow2(x)", "v.pow( x ) my_pow(x) pow2(x)"},
                      SubstCase{"// smoothstep(0,1,x)", "// fxSmoothstep(0,1,x)"},  // comments too
                      SubstCase{"normalize(v)*sqrt(x)+atan(y,x)", "fxNormalize(v)*fxSqrt(x)+fxAtan(y,x)"},
                      SubstCase{"(pow(pow(a,b),c))", "(fxPow(fxPow(a,b),c))"}, SubstCase{"3pow(x)", "3pow(x)"}));

TEST(Assembly, RenamesOnlyTheFirstMain)
{
    EXPECT_EQ(fx::RenameFirstMain("// void main() here\nvoid main() {}", "void fxMainVexa()"),
              "// void fxMainVexa() here\nvoid main() {}");
    EXPECT_EQ(fx::RenameFirstMain("void main( void ) {}", "void fxMainVexa()"), "void main( void ) {}");
}

TEST(Assembly, MainBodyRenamesUvInTheEffectOnly)
{
    const std::string source = "float phi_uv;\nvoid main() { fragColor = vec4(i_uv, 0, 1); }\n";
    const std::string body = fx::AssembleMainBody(source, fx::Switches{true, false, true});
    EXPECT_NE(body.find("float phfxUV;"), std::string::npos);
    EXPECT_NE(body.find("void fxMainVexa() { fragColor = vec4(fxUV, 0, 1); }"), std::string::npos);
    // The wrapper still reads the kit's i_uv.
    const size_t wrapper = body.find(Substituted(vexa::glsl::wrapper_main));
    ASSERT_NE(wrapper, std::string::npos);
    EXPECT_NE(body.find("i_uv", wrapper), std::string::npos);

    const std::string pre = fx::AssemblePreBody(source);
    EXPECT_NE(pre.find("float phi_uv;"), std::string::npos);
    EXPECT_NE(pre.find("void fxUnusedMainVexa() { fragColor = vec4(i_uv, 0, 1); }"), std::string::npos);
}

TEST(Assembly, BodiesAreSwitchesThenSafeMathThenSubstitutedText)
{
    // Every substituted function once in the effect, so that each substitution shows in the expected text.
    const std::string calls =
        "pow(1.0, 2.0) + atan(1.0, 2.0) + sqrt(2.0) + log(2.0) + log2(2.0) + "
        "smoothstep(0.0, 1.0, 0.5) + normalize(vec2(1.0)).x";
    const std::string source = "void main() { fragColor = vec4(" + calls + "); }\n";
    const std::string body = fx::AssembleMainBody(source, fx::Switches{false, true, false});
    const std::string switches =
        "#define FX_GENERIC_INERTIA 0\n#define FX_MAKE_3D 1\n#define FX_MOTION_REVEAL 0\n"
        "vec2 fxUV;\nvec2 fxUV0;\nuniform sampler2D revealField;\nuniform sampler2D inertiaField;\n"
        "uniform float fxInertiaPre;\nuniform sampler2D inertiaStill;\nuniform vec2 fxStillTiles;\n";
    const std::string expected = switches + vexa::glsl::safe_math +
                                 Substituted(std::string(vexa::glsl::common) + "void fxMainVexa() { fragColor = vec4(" +
                                             calls + "); }\n" + vexa::glsl::wrapper_main);
    EXPECT_EQ(body, expected);
    EXPECT_NE(body.find("void fxMainVexa() { fragColor = vec4(fxPow(1.0, 2.0) + fxAtan(1.0, 2.0) + fxSqrt(2.0) + "
                        "fxLog(2.0) + fxLog2(2.0) + fxSmoothstep(0.0, 1.0, 0.5) + fxNormalize(vec2(1.0)).x); }\n"),
              std::string::npos);

    const std::string pre = fx::AssemblePreBody(source);
    EXPECT_EQ(pre, std::string("#define FX_PRE 1\nvec2 fxUV;\nvec2 fxUV0;\nuniform sampler2D revealField;\n") +
                       vexa::glsl::safe_math +
                       Substituted(std::string(vexa::glsl::common) + "void fxUnusedMainVexa() { fragColor = vec4(" +
                                   calls + "); }\n" + fx::kPreMainBlock));
    const std::string state = fx::AssembleStateBody(source);
    EXPECT_EQ(state.rfind("#define FX_STATE 1\n", 0), 0u);
    EXPECT_NE(state.find("fxState( i_uv / maxUV ), vec4( 0.0 ), vec4( 65000.0 )"), std::string::npos);
}

// Every block the assembler emits opens with a comment line naming it, so that a dumped shader can be read; in
// the main body the blocks come in the order safe maths, common library, effect, main wrapper.
TEST(Assembly, EmittedBlocksOpenWithANamingCommentInOrder)
{
    const char* const blocks[] = {vexa::glsl::safe_math, vexa::glsl::common, vexa::glsl::wrapper_main};
    const std::string body = fx::AssembleMainBody("void main() { fragColor = vec4(1.0); }\n", fx::Switches{});
    size_t previous = 0, at[3] = {};
    for (int i = 0; i < 3; ++i) {
        const char* const block = blocks[i];
        const std::string text = block;
        const std::string first = text.substr(0, text.find('\n'));
        SCOPED_TRACE(first);
        EXPECT_EQ(first.rfind("// ", 0), 0u) << "the block opens with a comment";
        EXPECT_NE(first.find("VexaFX "), std::string::npos) << "the comment names the block";
        at[i] = body.find(first + "\n");
        ASSERT_NE(at[i], std::string::npos);
        EXPECT_EQ(body.find(first + "\n", at[i] + 1), std::string::npos) << "the block is emitted once";
        EXPECT_GT(at[i], previous);
        previous = at[i];
    }
    const size_t effect = body.find("void fxMainVexa()");
    EXPECT_GT(effect, at[1]) << "the effect comes after the common library";
    EXPECT_LT(effect, at[2]) << "and before the main wrapper";
}

// ---------------------------------------------------------------- the framework's parameter half

// A tiny effect whose constructor is driven by a table row.
class ProbeEffect : public fx::FXBase {
public:
    ProbeEffect(const std::string& source, bool ownMotionSens, const char* extraParam, bool make3D, int autoMaterial,
                int subjectDefault, bool pre = false)
    {
        if (ownMotionSens) AddParam(ffglqs::ParamRange::Create("Motion_Sens", 0.5f, {0.f, 1.f}));
        if (extraParam) AddParam(ffglqs::ParamRange::Create(extraParam, 0.5f, {0.f, 1.f}));
        if (pre) EnablePre(0, 0, 0.5f);
        SetupEffect(source, make3D, autoMaterial, subjectDefault);
    }
};

struct FeatureCase {
    const char* name;
    const char* source;
    bool ownMotionSens;
    const char* extraParam;
    bool expectInertia;
    bool expectMotion;
};

class Features : public ::testing::TestWithParam<FeatureCase> {};

TEST_P(Features, DerivedFromSourceAndParameters)
{
    const FeatureCase& c = GetParam();
    ProbeEffect e(c.source, c.ownMotionSens, c.extraParam, false, 0, 0);
    EXPECT_EQ(e.Config().genericInertia, c.expectInertia);
    EXPECT_EQ(e.Config().motionFeature, c.expectMotion);
    EXPECT_EQ(e.FindParamByName("Motion_Mode") != nullptr, c.expectMotion);
    EXPECT_EQ(e.FindParamByName("Motion_Decay") != nullptr, c.expectMotion);
    const std::string digits = std::string("#define FX_GENERIC_INERTIA ") + (c.expectInertia ? "1" : "0") +
                               "\n#define FX_MAKE_3D 0\n#define FX_MOTION_REVEAL " + (c.expectMotion ? "1" : "0");
    EXPECT_EQ(e.MainBody().rfind(digits, 0), 0u) << e.MainBody().substr(0, 80);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Features,
    ::testing::Values(FeatureCase{"Plain", "void main() {}", false, nullptr, true, true},
                      FeatureCase{"BodyVelInComment", "// bodyVel\nvoid main() {}", false, nullptr, false, true},
                      FeatureCase{"InertiaIdentifier", "float inertiaP;\nvoid main() {}", false, nullptr, false, true},
                      FeatureCase{"CapitalInertiaOnly", "// Inertia\nvoid main() {}", false, nullptr, true, true},
                      FeatureCase{"OwnsMotionSens", "void main() {}", true, nullptr, true, false},
                      FeatureCase{"OtherCase", "void main() {}", false, "motion_sens", true, true},
                      FeatureCase{"LongerName", "void main() {}", false, "Motion_Sensitivity", true, true}),
    [](const ::testing::TestParamInfo<FeatureCase>& param) { return std::string(param.param.name); });

TEST(FrameworkParams, AutoMaterialIsClamped)
{
    EXPECT_EQ(ProbeEffect("void main() {}", false, nullptr, false, -3, 0).Config().autoMaterial, 0);
    EXPECT_EQ(ProbeEffect("void main() {}", false, nullptr, false, 12, 0).Config().autoMaterial, 9);
    EXPECT_EQ(ProbeEffect("void main() {}", false, nullptr, false, 4, 0).Config().autoMaterial, 4);
}

TEST(FrameworkParams, SubjectDefaultPicksScopeAndMaskSource)
{
    struct Row {
        int subjectDefault;
        float scope, maskSource;
    };
    for (Row r : {Row{0, 1, 0}, Row{1, 1, 1}, Row{2, 0, 0}, Row{7, 1, 0}}) {
        ProbeEffect e("void main() {}", false, nullptr, false, 0, r.subjectDefault);
        EXPECT_EQ(e.FindParamByName("Scope")->GetDefault(), r.scope) << r.subjectDefault;
        EXPECT_EQ(e.FindParamByName("Mask_Source")->GetDefault(), r.maskSource) << r.subjectDefault;
    }
}

TEST(FrameworkParams, NoEffectParamsStillGetsMotionAndNamesShowBlanks)
{
    ProbeEffect e("void main() {}", false, nullptr, true, 0, 0);
    const auto& params = e.Params();
    ASSERT_EQ(params.size(), 4u + 1u + 10u);
    EXPECT_EQ(params[0]->GetName(), "Motion_Mode");
    EXPECT_EQ(params[4]->GetName(), "Studio_3D");
    EXPECT_EQ(params[4]->GetDisplayName(), "Studio 3D");
    const ffglqs::Param* decay = e.FindParamByName("Motion_Decay");
    ASSERT_NE(decay, nullptr);
    EXPECT_EQ(decay->GetDisplayName(), "Motion Decay");
    EXPECT_FLOAT_EQ(decay->GetDefault(), 0.92f);
    EXPECT_FLOAT_EQ(decay->GetRange().max, 0.99f);
    EXPECT_NE(e.UniformDeclarations().find("uniform float Motion_Decay;\n"), std::string::npos);
}

TEST(FrameworkParams, LookupIsExactAndFallsBack)
{
    ProbeEffect e("void main() {}", false, nullptr, false, 0, 0);
    EXPECT_FLOAT_EQ(e.ReadParam("Luma_Key", 9.f), 0.12f);
    EXPECT_FLOAT_EQ(e.ReadParam("luma_key", 9.f), 9.f);
    EXPECT_FLOAT_EQ(e.ReadParam("Studio_3D", 0.25f), 0.25f);
}

// The uniform rule on every kind of parameter type.
class TypedEffect : public fx::FXBase {
public:
    TypedEffect()
    {
        using ffglqs::Param;
        AddParam(Param::Create("Tint", ffgl::FF_TYPE_RED, 1.f));
        AddParam(Param::Create("TintG", ffgl::FF_TYPE_GREEN, 1.f));
        AddParam(Param::Create("TintB", ffgl::FF_TYPE_BLUE, 1.f));
        AddParam(Param::Create("Lone", ffgl::FF_TYPE_RED, 1.f));  // red without green/blue after it
        AddParam(Param::Create("Hsba", ffgl::FF_TYPE_HUE, 0.f));
        AddParam(Param::Create("HsbaS", ffgl::FF_TYPE_SATURATION, 0.f));
        AddParam(Param::Create("HsbaB", ffgl::FF_TYPE_BRIGHTNESS, 0.f));
        AddParam(Param::Create("HsbaA", ffgl::FF_TYPE_ALPHA, 0.f));
        AddParam(Param::Create("On", ffgl::FF_TYPE_BOOLEAN, 0.f));
        AddParam(Param::Create("Kick", ffgl::FF_TYPE_EVENT, 0.f));
        AddParam(Param::Create("Fft", ffgl::FF_TYPE_BUFFER, 0.f));
        AddParam(Param::Create("Count", ffgl::FF_TYPE_INTEGER, 0.f));
        AddParam(Param::Create("Hue2", ffgl::FF_TYPE_HUE, 0.f));  // hue without the rest
        SetupEffect("void main() {}", false, 0, 0);
    }
};

TEST(FrameworkParams, UniformDeclarationRule)
{
    TypedEffect e;
    const std::string decl = e.UniformDeclarations();
    const std::string expectedHead =
        "uniform vec3 Tint;\n"
        "uniform float Lone;\n"
        "uniform vec4 Hsba;\n"
        "uniform bool On;\n"
        "uniform bool Kick;\n"
        "uniform float Count;\n"
        "uniform float Hue2;\n"
        "uniform float Motion_Mode;\n";
    EXPECT_EQ(decl.substr(0, expectedHead.size()), expectedHead);
    EXPECT_EQ(decl.find("Fft"), std::string::npos);
    EXPECT_EQ(decl.find("TintG"), std::string::npos);
}

// The bin programs are side programs like the pre program, with their own switch and main; the full loops
// put one define before the main body.
// The bin programs: each body switches on its own pass and no other, keeps the effect's library (its calls made
// safe) without the effect's main, and ends in the fixed main that writes the pass's texel.
TEST(Assembly, BinBodiesSwitchOnlyTheirPass)
{
    const std::string source = "float shade() { return pow(1.0, 2.0); }\nvoid main() { fragColor = vec4(shade()); }\n";
    struct Case {
        std::string body;
        const char* own;
        const char* call;
    };
    const Case cases[] = {{fx::AssembleBinCellsBody(source), "FX_BIN_CELLS", "fxBinCell( ivec2( gl_FragCoord.xy ) )"},
                          {fx::AssembleBinsBody(source), "FX_BINS", "fxBin( ivec2( gl_FragCoord.xy ) )"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.own);
        EXPECT_EQ(c.body.rfind(std::string("#define ") + c.own + " 1\n", 0), 0u);
        for (const char* other : {"FX_PRE", "FX_STATE", "FX_BINS ", "FX_BIN_CELLS", "FX_FULL_LOOPS"}) {
            if (std::string(other).rfind(c.own, 0) == 0) continue;
            EXPECT_EQ(c.body.find(std::string("#define ") + other), std::string::npos) << other;
        }
        EXPECT_NE(c.body.find("float shade() { return fxPow(1.0, 2.0); }"), std::string::npos);
        // One main: the pass's own, last; the effect's is renamed away.
        const size_t mainAt = c.body.find("void main()");
        ASSERT_NE(mainAt, std::string::npos);
        EXPECT_EQ(c.body.find("void main()", mainAt + 1), std::string::npos);
        EXPECT_NE(c.body.find(c.call, mainAt), std::string::npos);
    }
}

// Full loops are a variant of the same main body (one define), and switching them off gives the plain body back.
TEST(Assembly, FullLoopsAreADefineOnTheSameBody)
{
    ProbeEffect effect("void main() { fragColor = vec4(1.0); }\n", false, nullptr, false, 0, 0, true);
    const std::string plain = effect.MainBody();
    EXPECT_EQ(plain.find("FX_FULL_LOOPS"), std::string::npos);
    effect.SetFullLoops(true);
    EXPECT_TRUE(effect.FullLoops());
    EXPECT_EQ(effect.MainBody(), fx::WithDefines(plain, "#define FX_FULL_LOOPS 1\n"));
    effect.SetFullLoops(false);
    EXPECT_EQ(effect.MainBody(), plain);
}

// Defines go after a "#version" line (GLSL allows nothing before it), else first.
TEST(Assembly, DefinesGoAfterTheVersionLine)
{
    struct Case {
        const char* text;
        const char* out;
    };
    const Case cases[] = {
        {"#version 410 core\nvoid main() {}\n", "#version 410 core\n#define A 1\nvoid main() {}\n"},
        {"void main() {}\n", "#define A 1\nvoid main() {}\n"},
        {"#version 410", "#version 410\n#define A 1\n"},
        {"", "#define A 1\n"},
        {"// #version 410\nx\n", "#define A 1\n// #version 410\nx\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(fx::WithDefines(c.text, "#define A 1\n"), c.out) << c.text;
}

}  // namespace
