// Shader text assembly: call substitution, renaming, switch digits and the framework parameter half.
#include <gtest/gtest.h>

#include <string>

#include "GlslTexts.h"
#include "fx/Assembly.h"
#include "fx/FXBase.h"

namespace {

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
                      SubstCase{"pow  \t(a, b)", "fxPow  \t(a, b)"},       // blanks kept
                      SubstCase{"pow\n(a, b)", "pow\n(a, b)"},             // newline stops it
                      SubstCase{"pow", "pow"},                             // end of text
                      SubstCase{"log2(x) + log(y)", "fxLog2(x) + fxLog(y)"},
                      SubstCase{"fxLog2(x) fxLog(y) fxPow(a,b)", "fxLog2(x) fxLog(y) fxPow(a,b)"},
                      SubstCase{"inversesqrt(x)", "inversesqrt(x)"},       // follows a letter
                      SubstCase{"v.pow( x ) my_pow(x) pow2(x)", "v.pow( x ) my_pow(x) pow2(x)"},
                      SubstCase{"// smoothstep(0,1,x)", "// fxSmoothstep(0,1,x)"},  // comments too
                      SubstCase{"normalize(v)*sqrt(x)+atan(y,x)", "fxNormalize(v)*fxSqrt(x)+fxAtan(y,x)"},
                      SubstCase{"(pow(pow(a,b),c))", "(fxPow(fxPow(a,b),c))"},
                      SubstCase{"3pow(x)", "3pow(x)"}));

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
    const size_t wrapper = body.find(fx::SubstituteCalls(vexa::glsl::wrapper_main));
    ASSERT_NE(wrapper, std::string::npos);
    EXPECT_NE(body.find("i_uv", wrapper), std::string::npos);

    const std::string pre = fx::AssemblePreBody(source);
    EXPECT_NE(pre.find("float phi_uv;"), std::string::npos);
    EXPECT_NE(pre.find("void fxUnusedMainVexa() { fragColor = vec4(i_uv, 0, 1); }"), std::string::npos);
}

TEST(Assembly, BodiesAreSwitchesThenSafeMathThenSubstitutedText)
{
    const std::string source = "void main() { fragColor = vec4(pow(1.0, 2.0)); }\n";
    const std::string body = fx::AssembleMainBody(source, fx::Switches{false, true, false});
    const std::string switches =
        "#define FX_GENERIC_INERTIA 0\n#define FX_MAKE_3D 1\n#define FX_MOTION_REVEAL 0\n"
        "vec2 fxUV;\nvec2 fxUV0;\nuniform sampler2D revealField;\nuniform sampler2D inertiaField;\n"
        "uniform float fxInertiaPre;\n";
    const std::string expected =
        switches + vexa::glsl::safe_math +
        fx::SubstituteCalls(std::string(vexa::glsl::common) +
                            "void fxMainVexa() { fragColor = vec4(pow(1.0, 2.0)); }\n" + vexa::glsl::wrapper_main);
    EXPECT_EQ(body, expected);
    EXPECT_EQ(body.rfind("fxPow(1.0, 2.0)") != std::string::npos, true);

    const std::string pre = fx::AssemblePreBody(source);
    EXPECT_EQ(pre, std::string("#define FX_PRE 1\nvec2 fxUV;\nvec2 fxUV0;\nuniform sampler2D revealField;\n") +
                       vexa::glsl::safe_math +
                       fx::SubstituteCalls(std::string(vexa::glsl::common) +
                                           "void fxUnusedMainVexa() { fragColor = vec4(pow(1.0, 2.0)); }\n" +
                                           fx::kPreMainBlock));
    const std::string state = fx::AssembleStateBody(source);
    EXPECT_EQ(state.rfind("#define FX_STATE 1\n", 0), 0u);
    EXPECT_NE(state.find("fxState( i_uv / maxUV ), vec4( 0.0 ), vec4( 65000.0 )"), std::string::npos);
}

TEST(Assembly, CommonLibraryOpensWithItsNameLine)
{
    EXPECT_EQ(std::string(vexa::glsl::common).rfind("// ---------------------------------------------------------------- VexaFX common\n", 0),
              0u);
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
    [](const ::testing::TestParamInfo<FeatureCase>& info) { return std::string(info.param.name); });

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
TEST(Assembly, BinBodiesAndFullLoops)
{
    const std::string source = "void main() { fragColor = vec4(pow(1.0, 2.0)); }\n";
    const std::string rest = std::string("vec2 fxUV;\nvec2 fxUV0;\nuniform sampler2D revealField;\n") +
                             vexa::glsl::safe_math +
                             fx::SubstituteCalls(std::string(vexa::glsl::common) +
                                                 "void fxUnusedMainVexa() { fragColor = vec4(pow(1.0, 2.0)); }\n");
    EXPECT_EQ(fx::AssembleBinCellsBody(source), "#define FX_BIN_CELLS 1\n" + rest + fx::kBinCellsMainBlock);
    EXPECT_EQ(fx::AssembleBinsBody(source), "#define FX_BINS 1\n" + rest + fx::kBinsMainBlock);
    EXPECT_NE(std::string(fx::kBinsMainBlock).find("fxBin( ivec2( gl_FragCoord.xy ) )"), std::string::npos);

    ProbeEffect effect(source, false, nullptr, false, 0, 0, true);
    const std::string body = effect.MainBody();
    effect.SetFullLoops(true);
    EXPECT_EQ(effect.MainBody(), std::string(fx::kFullLoopsDefine) + body);
    effect.SetFullLoops(false);
    EXPECT_EQ(effect.MainBody(), body);
}

}  // namespace
