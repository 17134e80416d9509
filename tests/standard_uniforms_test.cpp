// The kit's standard and parameter uniforms, located once after the link and set by location each frame.
#include <gtest/gtest.h>

#include "ffgl/Plugin.h"
#include "tests/gl_fixture.h"

namespace {

using vexa::host::Pixels;
using vexa::host::Rgba;

// An effect with one parameter of each uniform kind: an RGB run, a lone float, an HSBA run and a boolean.
class UniformProbe : public ffglqs::Effect {
public:
    UniformProbe()
    {
        using ffglqs::Param;
        AddParam(Param::Create("Tint", ffgl::FF_TYPE_RED, 0.25f));
        AddParam(Param::Create("TintG", ffgl::FF_TYPE_GREEN, 0.5f));
        AddParam(Param::Create("TintB", ffgl::FF_TYPE_BLUE, 0.75f));
        AddParam(Param::Create("Amount", ffgl::FF_TYPE_STANDARD, 0.6f));
        AddParam(Param::Create("Hsba", ffgl::FF_TYPE_HUE, 0.1f));
        AddParam(Param::Create("HsbaS", ffgl::FF_TYPE_SATURATION, 0.2f));
        AddParam(Param::Create("HsbaB", ffgl::FF_TYPE_BRIGHTNESS, 0.3f));
        AddParam(Param::Create("HsbaA", ffgl::FF_TYPE_ALPHA, 0.4f));
        AddParam(Param::Create("On", ffgl::FF_TYPE_BOOLEAN, 1.f));
    }
    ffgl::FFResult Render(ffgl::ProcessOpenGLStruct*) override { return ffgl::FF_SUCCESS; }
};

// Texel 0: Tint and Amount; texel 1: Hsba; texel 2: On, bpm / 256, phase, frame; texel 3: resolution / 128
// (divisions by powers of two, so every value comes back exactly).
const char* const kProbeMain =
    "void main()\n"
    "{\n"
    "    int x = int( gl_FragCoord.x );\n"
    "    if( x == 0 ) fragColor = vec4( Tint, Amount );\n"
    "    else if( x == 1 ) fragColor = Hsba;\n"
    "    else if( x == 2 ) fragColor = vec4( On ? 1.0 : 0.0, bpm / 256.0, phase, float( frame ) );\n"
    "    else fragColor = vec4( resolution / 128.0, 0.0, 1.0 );\n"
    "}\n";

class StandardUniformsTest : public gltest::GlSuite {};

TEST_F(StandardUniformsTest, SetsEveryKindByLocationWithTheCurrentValues)
{
    UniformProbe probe;
    probe.SetBeatInfo(192.f, 0.25f);
    ffglex::FFGLShader shader;
    const std::string fragment =
        std::string(ffglqs::Plugin::FragmentHeader()) + probe.UniformDeclarations() + kProbeMain;
    ASSERT_EQ(gltest::CompileEffectProgram(shader, fragment), "");
    ffglqs::StandardUniforms uniforms;
    uniforms.Resolve(shader.GetGLID(), probe);

    fx::RenderTarget target;
    ASSERT_TRUE(target.Create(4, 1, GL_RGBA32F));
    struct Row {
        float amount, hue, on;  // set before the draw
        Rgba tint, hsba, flags, resolution;
    };
    const Row rows[] = {
        {0.6f,
         0.1f,
         1.f,
         {0.25f, 0.5f, 0.75f, 0.6f},
         {0.1f, 0.2f, 0.3f, 0.4f},
         {1.f, 0.75f, 0.25f, 1.f},
         {0.5f, 0.28125f, 0.f, 1.f}},
        // Values changed after the link are what the next frame sends.
        {0.9f,
         0.7f,
         0.f,
         {0.25f, 0.5f, 0.75f, 0.9f},
         {0.7f, 0.2f, 0.3f, 0.4f},
         {0.f, 0.75f, 0.25f, 2.f},
         {0.5f, 0.28125f, 0.f, 1.f}},
    };
    for (const Row& r : rows) {
        probe.SetFloatParameter(3, r.amount);
        probe.SetFloatParameter(4, r.hue);
        probe.SetFloatParameter(8, r.on);
        probe.BeginFrame();  // the frame count moves on and the frame takes the beat info
        const Pixels out = Draw(shader, target, {}, [&] { uniforms.Send(probe, 64.f, 36.f); });
        const Rgba expected[4] = {r.tint, r.hsba, r.flags, r.resolution};
        for (int x = 0; x < 4; ++x) {
            const Rgba p = out.At(x, 0);
            EXPECT_FLOAT_EQ(p.r, expected[x].r) << "texel " << x;
            EXPECT_FLOAT_EQ(p.g, expected[x].g) << "texel " << x;
            EXPECT_FLOAT_EQ(p.b, expected[x].b) << "texel " << x;
            EXPECT_FLOAT_EQ(p.a, expected[x].a) << "texel " << x;
        }
    }
    target.Release();
    shader.FreeGLResources();
}

}  // namespace
