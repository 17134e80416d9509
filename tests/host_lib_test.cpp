// host_lib_test.cpp: the host library on its own, with no plug-in: headless contexts, texture upload and
// read-back, the GL state snapshot, library loading failures, and how PluginLibrary lays out each call
// (checked against an in-process stand-in for plugMain).
#if defined(_WIN32)
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#else
#include <dlfcn.h>
#include <unistd.h>
#endif

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "host/lib/GlStateGuard.h"
#include "host/lib/HeadlessGl.h"
#include "host/lib/HostGl.h"
#include "host/lib/PluginHost.h"
#include "tests/frame_compare.h"

namespace {

using namespace vexa::host;
using ffgl::FFMixed;

// Counts newline characters, so a text of n newline-terminated lines gives n; a final line without
// '\n' is not counted. Used to check that Diff reports exactly as many fields as expected.
int CountLines(const std::string& text)
{
    int lines = 0;
    for (char c : text) lines += c == '\n';
    return lines;
}

// A fixture that owns one current headless context. No context is a broken set-up, never a skip.
class HostGl : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(gl_.Create(&error)) << "no headless OpenGL 4.1 core context: " << error;
        // A fresh context must hold no pending errors, so a later TakeGlErrors check blames only
        // the test's own GL work.
        ASSERT_EQ(TakeGlErrors(), "");
    }
    void TearDown() override { gl_.Destroy(); }

    HeadlessGl gl_;
};

// ================================================================ headless contexts

void ExpectUsableCoreContext(const char* which)
{
    // Tags every failure below with which context was being checked.
    SCOPED_TRACE(which);
    GLint major = 0, minor = 0, profile = 0, vao = -1;
    glGetIntegerv(GL_MAJOR_VERSION, &major);
    glGetIntegerv(GL_MINOR_VERSION, &minor);
    glGetIntegerv(GL_CONTEXT_PROFILE_MASK, &profile);
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &vao);
    // Accepts 4.1 or any later version: 4.6 passes through the minor check, and a major version of
    // 5 passes on its own.
    EXPECT_TRUE(major > 4 || (major == 4 && minor >= 1)) << major << "." << minor;
    // The profile query returns a bit mask, so the core bit is tested rather than compared for
    // equality.
    EXPECT_NE(profile & GL_CONTEXT_CORE_PROFILE_BIT, 0);
    EXPECT_EQ(vao, 0) << "a core-profile host leaves vertex array 0 bound";
    EXPECT_EQ(TakeGlErrors(), "");
}

// Clears a small target in the current context and reads the colour back: the context really draws.
void ExpectContextDraws(const Rgba& colour)
{
    // Builds and releases its own 8 x 4 target in whatever context is current, so the check
    // depends on nothing already bound there.
    HostTarget target;
    std::string error;
    ASSERT_TRUE(target.Create(8, 4, &error)) << error;
    target.Clear(colour);
    const Pixels pixels = target.ReadPixels();
    target.Release();
    ASSERT_EQ(pixels.width, 8);
    // Texel (5, 3) lies inside the 8 x 4 target, in its top row.
    const Rgba c = pixels.At(5, 3);
    const float step = 0.5f / 255 + 1e-6f;  // RGBA8 rounding
    EXPECT_NEAR(c.r, colour.r, step);
    EXPECT_NEAR(c.g, colour.g, step);
    EXPECT_NEAR(c.b, colour.b, step);
    EXPECT_NEAR(c.a, colour.a, step);
}

// Two objects give two contexts that share nothing; destroying one leaves the other working, and a
// context can be made again after all are gone.
TEST(HeadlessContext, TwoIndependentContexts)
{
    HeadlessGl a, b;
    std::string error;
    ASSERT_TRUE(a.Create(&error)) << error;
    // Create is expected to leave the new context current, which is what lets the GL calls that
    // follow run without an explicit MakeCurrent.
    EXPECT_TRUE(a.IsCurrent());
    ASSERT_TRUE(b.Create(&error)) << error;
    EXPECT_TRUE(b.IsCurrent()) << "Create leaves the new context current";
    // Making b current replaces a, since only one context is current at a time.
    EXPECT_FALSE(a.IsCurrent());
    ASSERT_NE(a.Context(), nullptr);
    ASSERT_NE(b.Context(), nullptr);
    EXPECT_NE(a.Context(), b.Context());
    // A refused Create must also explain itself through the error text.
    EXPECT_FALSE(a.Create(&error)) << "a second Create on the same object must be refused";
    EXPECT_FALSE(error.empty());

    ASSERT_TRUE(a.MakeCurrent());
    ExpectUsableCoreContext("context a");
    GLuint texture = 0;
    glGenTextures(1, &texture);
    // A generated name becomes a texture object only once it is first bound, so the bind and
    // unbind are what make glIsTexture answer true here.
    glBindTexture(GL_TEXTURE_2D, texture);
    glBindTexture(GL_TEXTURE_2D, 0);
    EXPECT_TRUE(glIsTexture(texture));

    ASSERT_TRUE(b.MakeCurrent());
    EXPECT_FALSE(a.IsCurrent());
    ExpectUsableCoreContext("context b");
    // In b the same name is unknown, which shows that a's objects are not visible there.
    EXPECT_FALSE(glIsTexture(texture)) << "the two contexts must not share objects";

    ASSERT_TRUE(a.MakeCurrent());
    a.Destroy();  // while b lives, not current: b must keep working
    EXPECT_FALSE(b.IsCurrent());
    EXPECT_EQ(a.Context(), nullptr);
    ASSERT_TRUE(b.MakeCurrent());
    // Proves b still draws after a was destroyed, not merely that it can be made current.
    ExpectContextDraws(Rgba{0.2f, 0.4f, 0.6f, 1.0f});
    b.ReleaseCurrent();
    EXPECT_FALSE(b.IsCurrent());
    b.Destroy();
    b.Destroy();  // twice is harmless

    // A third object, created after a and b were both destroyed, must still get a working context.
    HeadlessGl c;
    ASSERT_TRUE(c.Create(&error)) << "a context after all others were destroyed: " << error;
    ExpectContextDraws(Rgba{1.0f, 0.0f, 0.5f, 0.25f});
}

// ================================================================ textures and read-back

// An analytic picture: ramps in r and g, a 16-step pattern in b, alternating alpha.
Rgba Picture(int x, int y, int w, int h)
{
    // Ramps sample pixel centres: for w = 64, x = 0 gives r = 0.5 / 64, and r never reaches 0 or
    // 1. Blue cycles through 16 steps, e.g. x = 1, y = 1 gives 10 / 15; alpha alternates 0.75 and
    // 0.25 like a checkerboard.
    return Rgba{(x + 0.5f) / w, (y + 0.5f) / h, float((x * 7 + y * 3) % 16) / 15.0f, (x + y) % 2 ? 0.75f : 0.25f};
}

// One texture format and shape; a hardware size of 0 means the hardware texture is exactly the
// picture size.
struct RoundTripCase {
    const char* name;
    GLenum format;
    int width, height, hardwareWidth, hardwareHeight;
    // Half an 8-bit step for RGBA8, plus a small margin for float rounding, and 0 for 32-bit
    // floats, which must read back exactly.
    float tolerance;  // the format's own rounding
};

// Three of the cases put the picture inside a larger hardware texture, so the lower-left placement
// and the outside colour are exercised in every format.
const RoundTripCase kRoundTrips[] = {
    {"rgba8_exact_size", GL_RGBA8, 64, 36, 0, 0, 0.5f / 255 + 1e-6f},
    {"rgba8_in_larger_texture", GL_RGBA8, 64, 36, 96, 64, 0.5f / 255 + 1e-6f},
    {"rgba16f_in_larger_texture", GL_RGBA16F, 64, 36, 80, 40, 1.0f / 2048},  // 11-bit significand
    {"rgba32f_in_larger_texture", GL_RGBA32F, 60, 33, 128, 64, 0.0f},
};

// Each case gets its own headless context through the HostGl fixture.
class TextureRoundTrip : public HostGl, public ::testing::WithParamInterface<RoundTripCase> {};

// The picture reads back texel for texel from the lower-left corner; the rest of the hardware texture holds
// the outside colour; the descriptor describes that shape; the kit leaves no state or error behind.
TEST_P(TextureRoundTrip, PictureSitsInTheLowerLeftCorner)
{
    const RoundTripCase& c = GetParam();
    const int w = c.width, h = c.height;
    const std::vector<float> rgba = MakeRgba(w, h, [&](int x, int y) { return Picture(x, y, w, h); });
    TextureDesc desc;
    desc.width = w;
    desc.height = h;
    desc.hardwareWidth = c.hardwareWidth;
    desc.hardwareHeight = c.hardwareHeight;
    desc.internalFormat = c.format;
    desc.outside = Rgba{1.0f, 0.0f, 1.0f, 0.5f};

    glActiveTexture(GL_TEXTURE3);  // a host may have any unit active; the kit must not care or change it
    // Taken after unit 3 is made active, so the comparison below also proves the kit left that
    // unit active.
    const GlStateSnapshot before = Capture();
    Texture2D texture;
    std::string error;
    ASSERT_TRUE(texture.Create(desc, rgba.data(), &error)) << error;
    // Mirrors the descriptor rule: a zero hardware size falls back to the picture size.
    const int hwW = c.hardwareWidth ? c.hardwareWidth : w;
    const int hwH = c.hardwareHeight ? c.hardwareHeight : h;
    // Two read-backs of one texture: only the picture rectangle, and the whole hardware texture.
    const Pixels picture = ReadTexture(texture.Id(), w, h);
    const Pixels whole = ReadTexture(texture.Id(), hwW, hwH);
    // Checked straight after creation and read-back, before any expectations that could stop the
    // test early.
    EXPECT_EQ(Diff(before, Capture()), "");
    EXPECT_EQ(TakeGlErrors(), "");

    const ffgl::FFGLTextureStruct d = texture.Descriptor();
    EXPECT_EQ(d.Width, uint32_t(w));
    EXPECT_EQ(d.Height, uint32_t(h));
    EXPECT_EQ(d.HardwareWidth, uint32_t(hwW));
    EXPECT_EQ(d.HardwareHeight, uint32_t(hwH));
    EXPECT_EQ(d.Handle, texture.Id());

    ASSERT_EQ(picture.width, w);
    ASSERT_EQ(picture.height, h);
    ASSERT_EQ(whole.width, hwW);
    // The expected hardware image: inside w x h it is the picture, elsewhere the outside colour.
    // For the 64 x 36 picture in a 96 x 64 texture, columns 64 to 95 and rows 36 to 63 are magenta
    // at half alpha.
    const Pixels want(hwW, hwH, [&](int x, int y) { return x < w && y < h ? Picture(x, y, w, h) : desc.outside; });
    vexa::test::FrameCompare close;
    close.tolerance = c.tolerance;
    const vexa::test::FrameDiff diff = vexa::test::DiffFrames(whole, want, close);
    EXPECT_TRUE(diff.Same()) << diff.Describe();
    // Restricts this comparison to the picture's own w x h area, the only area both read-backs
    // cover.
    vexa::test::FrameCompare corner;  // both read-backs agree inside the picture
    corner.area = vexa::test::CompareArea{0, 0, w, h};
    const vexa::test::FrameDiff agree = vexa::test::DiffFrames(picture, whole, corner);
    EXPECT_TRUE(agree.Same()) << agree.Describe();
    texture.Release();
    // Restores unit 0, which the test itself made inactive before creating the texture.
    glActiveTexture(GL_TEXTURE0);
}

// Test names come from the case names; gtest allows only letters, digits and underscores, which
// those names keep to.
INSTANTIATE_TEST_SUITE_P(Formats, TextureRoundTrip, ::testing::ValuesIn(kRoundTrips),
                         [](const ::testing::TestParamInfo<RoundTripCase>& param) { return param.param.name; });

// Row 0 of a read-back is the bottom row: a scissored clear of the bottom rows (window y = 0 is the bottom
// in OpenGL) shows up in the low rows, in both read-back forms.
TEST_F(HostGl, HostTargetReadsBottomRowFirst)
{
    HostTarget target;
    std::string error;
    ASSERT_TRUE(target.Create(64, 36, &error)) << error;
    // Clears the whole target blue first, so any row outside the scissor box must read blue.
    target.Clear(Rgba{0, 0, 1, 1});
    target.Bind();
    glEnable(GL_SCISSOR_TEST);
    // The scissor box covers rows 0 to 9 of a 64-wide target, so only those rows turn red.
    glScissor(0, 0, 64, 10);
    glClearColor(1, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
    // Puts the default framebuffer back before reading, so the read-backs start from a state in
    // which the target is not bound.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);

    const Pixels pixels = target.ReadPixels();
    const std::vector<uint8_t> bytes = target.ReadPixelsRgba8();
    ASSERT_EQ(pixels.height, 36);
    ASSERT_EQ(bytes.size(), size_t(64 * 36 * 4));
    // Rows 0 and 9 are the first and last red rows, row 10 is the first blue one, and row 35 is
    // the top.
    for (int y : {0, 9, 10, 35}) {
        const bool red = y < 10;
        EXPECT_EQ(pixels.At(17, y).r, red ? 1.0f : 0.0f) << "row " << y;
        EXPECT_EQ(pixels.At(17, y).b, red ? 0.0f : 1.0f) << "row " << y;
        // The byte read-back is row-major with four channels per texel: row 9, column 17 gives (9
        // * 64 + 17) * 4 = 2372 for red, plus 2 for blue.
        EXPECT_EQ(bytes[(size_t(y) * 64 + 17) * 4 + 0], red ? 255 : 0) << "row " << y;
        EXPECT_EQ(bytes[(size_t(y) * 64 + 17) * 4 + 2], red ? 0 : 255) << "row " << y;
    }
    EXPECT_TRUE(std::isnan(pixels.At(64, 0).r)) << "outside the picture reads as NaN";
    EXPECT_EQ(TakeGlErrors(), "");
    target.Release();
}

// ================================================================ GL state snapshot

// GL objects the state cases bind, made in the fixture's context.
struct StateObjects {
    // Objects of each kind a state case can bind; fbo is the host target's framebuffer, not a new
    // object.
    GLuint fbo = 0, texture = 0, program = 0, vao = 0, buffer = 0, sampler = 0, renderbuffer = 0, feedback = 0;
};

// A minimal vertex and fragment pair, linked only so that a valid program can be bound.
GLuint LinkTrivialProgram()
{
    return LinkProgram("#version 410 core\nvoid main() { gl_Position = vec4(0.0); }\n",
                       "#version 410 core\nout vec4 colour;\nvoid main() { colour = vec4(1.0); }\n", nullptr);
}

// One kind of state change, the fields it must show up under, and how to get back to the base
// state.
struct StateCase {
    const char* name;
    std::vector<std::string> fields;  // exactly the names Diff must report
    std::function<void(const StateObjects&)> change;
    // Undo must give back exactly the base snapshot, which the test asserts after every case.
    std::function<void()> undo;  // back to the fixture's base state
};

// Returns to unit 0 afterwards, so a case changes only the binding on that unit and not the
// activeTexture field as well.
void BindOnUnit(GLenum unit, GLenum target, GLuint texture)
{
    glActiveTexture(unit);
    glBindTexture(target, texture);
    glActiveTexture(GL_TEXTURE0);
}

std::vector<StateCase> StateCases(const StateObjects& o)
{
    // Captured by value so the undo lambdas can rebind the host framebuffer after the fixture
    // object has gone out of reach.
    const GLuint host = o.fbo;
    // Each change alters only the listed fields against the fixture's base. Undo values such as
    // viewport 2 3 40 20 are that base rather than GL defaults, and the blend cases each change
    // one equation or one of the four factors against a base of ONE, ZERO.
    return {
        // The draw and read buffer choices belong to the framebuffer, so they change with it.
        {"draw framebuffer",
         {"drawFramebuffer", "drawBuffer"},
         [](auto&) { glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0); },
         [host] { glBindFramebuffer(GL_DRAW_FRAMEBUFFER, host); }},
        {"read framebuffer",
         {"readFramebuffer", "readBuffer"},
         [](auto&) { glBindFramebuffer(GL_READ_FRAMEBUFFER, 0); },
         [host] { glBindFramebuffer(GL_READ_FRAMEBUFFER, host); }},
        {"draw buffer",
         {"drawBuffer"},
         [](auto&) { glDrawBuffer(GL_NONE); },
         [] { glDrawBuffer(GL_COLOR_ATTACHMENT0); }},
        {"read buffer",
         {"readBuffer"},
         [](auto&) { glReadBuffer(GL_NONE); },
         [] { glReadBuffer(GL_COLOR_ATTACHMENT0); }},
        {"viewport", {"viewport"}, [](auto&) { glViewport(0, 0, 40, 20); }, [] { glViewport(2, 3, 40, 20); }},
        {"renderbuffer",
         {"renderbuffer"},
         [](auto& s) { glBindRenderbuffer(GL_RENDERBUFFER, s.renderbuffer); },
         [] { glBindRenderbuffer(GL_RENDERBUFFER, 0); }},
        {"program", {"program"}, [](auto& s) { glUseProgram(s.program); }, [] { glUseProgram(0); }},
        {"active unit",
         {"activeTexture"},
         [](auto&) { glActiveTexture(GL_TEXTURE5); },
         [] { glActiveTexture(GL_TEXTURE0); }},
        {"2D texture on unit 0",
         {"texture2D[unit 0]"},
         [](auto& s) { glBindTexture(GL_TEXTURE_2D, s.texture); },
         [] { glBindTexture(GL_TEXTURE_2D, 0); }},
        {"2D texture on unit 7",
         {"texture2D[unit 7]"},
         [](auto& s) { BindOnUnit(GL_TEXTURE7, GL_TEXTURE_2D, s.texture); },
         [] { BindOnUnit(GL_TEXTURE7, GL_TEXTURE_2D, 0); }},
        {"2D texture on the last unit",
         {"texture2D[unit 31]"},
         [](auto& s) { BindOnUnit(GL_TEXTURE31, GL_TEXTURE_2D, s.texture); },
         [] { BindOnUnit(GL_TEXTURE31, GL_TEXTURE_2D, 0); }},
        {"sampler on unit 4",
         {"sampler[unit 4]"},
         [](auto& s) { glBindSampler(4, s.sampler); },
         [] { glBindSampler(4, 0); }},
        {"vertex array", {"vertexArray"}, [](auto& s) { glBindVertexArray(s.vao); }, [] { glBindVertexArray(0); }},
        {"element buffer (in a vertex array)",
         {"vertexArray", "elementArrayBuffer"},
         [](auto& s) {
             // The element array binding is stored in the bound vertex array, so the array is
             // bound first and the case reports both fields.
             glBindVertexArray(s.vao);
             glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, s.buffer);
         },
         [] {
             // The buffer is unbound while the array is still bound; in the opposite order the
             // unbind would act on vertex array 0 and leave the buffer bound in the case's array.
             glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
             glBindVertexArray(0);
         }},
        {"array buffer",
         {"arrayBuffer"},
         [](auto& s) { glBindBuffer(GL_ARRAY_BUFFER, s.buffer); },
         [] { glBindBuffer(GL_ARRAY_BUFFER, 0); }},
        {"uniform buffer",
         {"uniformBuffer"},
         [](auto& s) { glBindBuffer(GL_UNIFORM_BUFFER, s.buffer); },
         [] { glBindBuffer(GL_UNIFORM_BUFFER, 0); }},
        {"pixel pack buffer",
         {"pixelPackBuffer"},
         [](auto& s) { glBindBuffer(GL_PIXEL_PACK_BUFFER, s.buffer); },
         [] { glBindBuffer(GL_PIXEL_PACK_BUFFER, 0); }},
        {"pixel unpack buffer",
         {"pixelUnpackBuffer"},
         [](auto& s) { glBindBuffer(GL_PIXEL_UNPACK_BUFFER, s.buffer); },
         [] { glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0); }},
        {"draw indirect buffer",
         {"drawIndirectBuffer"},
         [](auto& s) { glBindBuffer(GL_DRAW_INDIRECT_BUFFER, s.buffer); },
         [] { glBindBuffer(GL_DRAW_INDIRECT_BUFFER, 0); }},
        {"transform feedback buffer",
         {"transformFeedbackBuffer"},
         [](auto& s) { glBindBuffer(GL_TRANSFORM_FEEDBACK_BUFFER, s.buffer); },
         [] { glBindBuffer(GL_TRANSFORM_FEEDBACK_BUFFER, 0); }},
        {"transform feedback object",
         {"transformFeedback"},
         [](auto& s) { glBindTransformFeedback(GL_TRANSFORM_FEEDBACK, s.feedback); },
         [] { glBindTransformFeedback(GL_TRANSFORM_FEEDBACK, 0); }},
        {"copy read buffer",
         {"copyReadBuffer"},
         [](auto& s) { glBindBuffer(GL_COPY_READ_BUFFER, s.buffer); },
         [] { glBindBuffer(GL_COPY_READ_BUFFER, 0); }},
        {"blend", {"blend"}, [](auto&) { glEnable(GL_BLEND); }, [] { glDisable(GL_BLEND); }},
        {"blend equation rgb",
         {"blendEquationRgb"},
         [](auto&) { glBlendEquationSeparate(GL_FUNC_SUBTRACT, GL_FUNC_ADD); },
         [] { glBlendEquation(GL_FUNC_ADD); }},
        {"blend equation alpha",
         {"blendEquationAlpha"},
         [](auto&) { glBlendEquationSeparate(GL_FUNC_ADD, GL_MAX); },
         [] { glBlendEquation(GL_FUNC_ADD); }},
        {"blend source rgb",
         {"blendSrcRgb"},
         [](auto&) { glBlendFuncSeparate(GL_SRC_ALPHA, GL_ZERO, GL_ONE, GL_ZERO); },
         [] { glBlendFunc(GL_ONE, GL_ZERO); }},
        {"blend destination rgb",
         {"blendDstRgb"},
         [](auto&) { glBlendFuncSeparate(GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ZERO); },
         [] { glBlendFunc(GL_ONE, GL_ZERO); }},
        {"blend source alpha",
         {"blendSrcAlpha"},
         [](auto&) { glBlendFuncSeparate(GL_ONE, GL_ZERO, GL_ZERO, GL_ZERO); },
         [] { glBlendFunc(GL_ONE, GL_ZERO); }},
        {"blend destination alpha",
         {"blendDstAlpha"},
         [](auto&) { glBlendFuncSeparate(GL_ONE, GL_ZERO, GL_ONE, GL_ONE); },
         [] { glBlendFunc(GL_ONE, GL_ZERO); }},
        {"depth test", {"depthTest"}, [](auto&) { glEnable(GL_DEPTH_TEST); }, [] { glDisable(GL_DEPTH_TEST); }},
        {"depth function", {"depthFunc"}, [](auto&) { glDepthFunc(GL_LEQUAL); }, [] { glDepthFunc(GL_LESS); }},
        {"depth mask", {"depthMask"}, [](auto&) { glDepthMask(GL_FALSE); }, [] { glDepthMask(GL_TRUE); }},
        {"stencil test", {"stencilTest"}, [](auto&) { glEnable(GL_STENCIL_TEST); }, [] { glDisable(GL_STENCIL_TEST); }},
        {"cull face", {"cullFace"}, [](auto&) { glEnable(GL_CULL_FACE); }, [] { glDisable(GL_CULL_FACE); }},
        {"cull face mode", {"cullFaceMode"}, [](auto&) { glCullFace(GL_FRONT); }, [] { glCullFace(GL_BACK); }},
        {"front face", {"frontFace"}, [](auto&) { glFrontFace(GL_CW); }, [] { glFrontFace(GL_CCW); }},
        {"polygon mode",
         {"polygonMode"},
         [](auto&) { glPolygonMode(GL_FRONT_AND_BACK, GL_LINE); },
         [] { glPolygonMode(GL_FRONT_AND_BACK, GL_FILL); }},
        {"colour mask",
         {"colorMask"},
         [](auto&) { glColorMask(GL_TRUE, GL_FALSE, GL_TRUE, GL_TRUE); },
         [] { glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE); }},
        {"scissor test", {"scissorTest"}, [](auto&) { glEnable(GL_SCISSOR_TEST); }, [] { glDisable(GL_SCISSOR_TEST); }},
        {"scissor box", {"scissorBox"}, [](auto&) { glScissor(0, 0, 8, 8); }, [] { glScissor(1, 2, 3, 4); }},
        {"rasterizer discard",
         {"rasterizerDiscard"},
         [](auto&) { glEnable(GL_RASTERIZER_DISCARD); },
         [] { glDisable(GL_RASTERIZER_DISCARD); }},
        {"framebuffer sRGB",
         {"framebufferSrgb"},
         [](auto&) { glEnable(GL_FRAMEBUFFER_SRGB); },
         [] { glDisable(GL_FRAMEBUFFER_SRGB); }},
        {"pack alignment",
         {"packAlignment"},
         [](auto&) { glPixelStorei(GL_PACK_ALIGNMENT, 8); },
         [] { glPixelStorei(GL_PACK_ALIGNMENT, 1); }},
        {"unpack alignment",
         {"unpackAlignment"},
         [](auto&) { glPixelStorei(GL_UNPACK_ALIGNMENT, 4); },
         [] { glPixelStorei(GL_UNPACK_ALIGNMENT, 2); }},
        {"pack row length",
         {"packRowLength"},
         [](auto&) { glPixelStorei(GL_PACK_ROW_LENGTH, 64); },
         [] { glPixelStorei(GL_PACK_ROW_LENGTH, 0); }},
        {"unpack row length",
         {"unpackRowLength"},
         [](auto&) { glPixelStorei(GL_UNPACK_ROW_LENGTH, 64); },
         [] { glPixelStorei(GL_UNPACK_ROW_LENGTH, 0); }},
    };
}

// Builds one instance of each object kind and puts the context into the host-like base state that
// every state case starts from.
class StateSnapshot : public HostGl {
protected:
    void SetUp() override
    {
        HostGl::SetUp();
        std::string error;
        // The 64 x 36 target serves as the host's framebuffer in the base state.
        ASSERT_TRUE(target_.Create(64, 36, &error)) << error;
        objects_.fbo = target_.Framebuffer();
        glGenTextures(1, &objects_.texture);
        // Binding once turns the generated name into a texture object before any case binds it
        // elsewhere.
        glBindTexture(GL_TEXTURE_2D, objects_.texture);
        glBindTexture(GL_TEXTURE_2D, 0);
        objects_.program = LinkTrivialProgram();
        ASSERT_NE(objects_.program, 0u);
        glGenVertexArrays(1, &objects_.vao);
        glGenBuffers(1, &objects_.buffer);
        glGenSamplers(1, &objects_.sampler);
        glGenRenderbuffers(1, &objects_.renderbuffer);
        glGenTransformFeedbacks(1, &objects_.feedback);
        // The base every case starts from and must return to: a host's framebuffer and an offset viewport.
        SetNonDefaultHostState(target_.Framebuffer(), ffgl::FFGLViewportStruct{2, 3, 40, 20});
        // A failing set-up would leave every case comparing against a wrong base, so it stops
        // here.
        ASSERT_EQ(TakeGlErrors(), "");
    }
    void TearDown() override
    {
        // Unbinds the target's framebuffer before the objects and target are deleted.
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDeleteProgram(objects_.program);
        glDeleteTextures(1, &objects_.texture);
        glDeleteVertexArrays(1, &objects_.vao);
        glDeleteBuffers(1, &objects_.buffer);
        glDeleteSamplers(1, &objects_.sampler);
        glDeleteRenderbuffers(1, &objects_.renderbuffer);
        glDeleteTransformFeedbacks(1, &objects_.feedback);
        target_.Release();
        HostGl::TearDown();
    }

    HostTarget target_;
    StateObjects objects_;
};

// Each kind of change shows up under its own name, and only there; undoing it gives an equal snapshot.
TEST_F(StateSnapshot, DetectsEachKindOfChange)
{
    // The base every case is compared with; its draw framebuffer must be the host target.
    const GlStateSnapshot base = Capture();
    ASSERT_EQ(base.drawFramebuffer, GLint(target_.Framebuffer()));
    // The last-unit case binds unit 31, so the snapshot must cover kMaxTextureUnits units.
    ASSERT_EQ(base.textureUnits, GlStateSnapshot::kMaxTextureUnits) << "GL 4.1 guarantees at least 80 units";
    for (const StateCase& c : StateCases(objects_)) {
        SCOPED_TRACE(c.name);
        // Change, capture, undo, capture: the changed snapshot is taken before undo, so both the
        // difference and the restore are measured.
        c.change(objects_);
        const GlStateSnapshot changed = Capture();
        c.undo();
        const GlStateSnapshot undone = Capture();
        // A GL error here means the case's own calls are invalid, not that the snapshot failed.
        ASSERT_EQ(TakeGlErrors(), "") << "the case itself is broken";

        const std::string diff = Diff(base, changed);
        // Both comparison operators are checked, since each could disagree with the other.
        EXPECT_FALSE(base == changed);
        EXPECT_TRUE(base != changed);
        // The draw framebuffer case, for example, must give exactly two lines: drawFramebuffer and
        // drawBuffer.
        EXPECT_EQ(CountLines(diff), int(c.fields.size())) << diff;
        for (const std::string& field : c.fields) {
            // Searching for the name followed by a colon keeps "blend" from matching a line such
            // as "blendSrcRgb:".
            EXPECT_NE(diff.find(field + ":"), std::string::npos) << "want " << field << " in:\n" << diff;
        }
        // An ASSERT ends the loop, since every later case would start from a wrong base.
        ASSERT_TRUE(base == undone) << "undo did not restore:\n" << Diff(base, undone);
    }
}

// Capturing walks every texture unit, yet leaves the active unit and the error flag as they were, and two
// captures of one state are equal with an empty report.
TEST_F(StateSnapshot, CaptureChangesNothing)
{
    // A non-zero active unit shows whether walking the units inside Capture puts the original unit
    // back afterwards.
    glActiveTexture(GL_TEXTURE5);
    const GlStateSnapshot first = Capture();
    GLint active = 0;
    glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
    EXPECT_EQ(active, GL_TEXTURE5);
    EXPECT_EQ(first.activeTexture, GL_TEXTURE5);
    const GlStateSnapshot second = Capture();
    // Two captures with nothing in between must compare equal and give an empty Diff.
    EXPECT_TRUE(first == second);
    EXPECT_EQ(Diff(first, second), "");
    EXPECT_EQ(TakeGlErrors(), "");
    glActiveTexture(GL_TEXTURE0);
}

// The kit's own helpers leave a host's state as they found it (tests compare state around plug-in calls,
// so a helper that moved a binding would be blamed on the plug-in).
TEST_F(StateSnapshot, KitHelpersLeaveStateAlone)
{
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, objects_.buffer);  // would misdirect an upload from client memory
    glBindBuffer(GL_PIXEL_PACK_BUFFER, objects_.buffer);    // would misdirect a read-back
    // A bound 2D texture on unit 0 that the helpers' own texture work must not replace.
    glBindTexture(GL_TEXTURE_2D, objects_.texture);
    const GlStateSnapshot before = Capture();

    Texture2D texture;
    TextureDesc desc;
    desc.width = 8;
    desc.height = 4;
    const std::vector<float> rgba = MakeRgba(8, 4, [](int x, int y) { return Rgba{x / 7.0f, y / 3.0f, 0, 1}; });
    // Called without an error string, so failure is seen only through the return value.
    ASSERT_TRUE(texture.Create(desc, rgba.data()));
    // A second upload into the existing texture, with the unpack buffer still bound by the test.
    texture.Upload(rgba.data());
    HostTarget other;
    ASSERT_TRUE(other.Create(8, 4));
    other.Clear(Rgba{0, 1, 0, 1});
    const Pixels fromTarget = other.ReadPixels();
    const Pixels fromTexture = ReadTexture(texture.Id(), 8, 4);
    // Compared before the expectations on pixel values, so a moved binding is reported even when
    // the read-back also went wrong.
    EXPECT_EQ(Diff(before, Capture()), "");
    EXPECT_EQ(TakeGlErrors(), "");

    ASSERT_EQ(fromTarget.width, 8);
    // Texel (3, 2) lies inside the 8 x 4 target cleared green.
    EXPECT_EQ(fromTarget.At(3, 2).g, 1.0f);
    ASSERT_EQ(fromTexture.width, 8);
    // The top-right texel (7, 3) has r = 7 / 7 and g = 3 / 3, so both channels must read 1.
    EXPECT_NEAR(fromTexture.At(7, 3).r, 1.0f, 1e-6f);
    EXPECT_NEAR(fromTexture.At(7, 3).g, 1.0f, 1e-6f);
    // Puts the test's own bindings back before the objects are released.
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    glBindTexture(GL_TEXTURE_2D, 0);
    texture.Release();
    other.Release();
}

// ================================================================ loading a plug-in file

// A real shared library that is not a plug-in: the one holding the C library's puts.
std::string LibraryWithoutPlugMain()
{
#if defined(_WIN32)
    // The path of the loaded kernel32 module, converted to UTF-8; three bytes per UTF-16 unit is
    // enough for any character in the path.
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(GetModuleHandleW(L"kernel32.dll"), path, MAX_PATH);
    char utf8[MAX_PATH * 3] = {};
    WideCharToMultiByte(CP_UTF8, 0, path, -1, utf8, int(sizeof(utf8)), nullptr, nullptr);
    return utf8;
#else
    Dl_info info = {};
    // dladdr on puts gives the file of the shared library that holds it; an empty string on
    // failure is caught by the caller's ASSERT.
    if (!dladdr(reinterpret_cast<void*>(&::puts), &info) || !info.dli_fname) return std::string();
    return info.dli_fname;
#endif
}

// Named after this process: ctest runs test processes side by side, and other checkouts share the folder.
std::string FileThatIsNotALibrary()
{
#if defined(_WIN32)
    // The process id makes the file name unique among test processes run side by side.
    const unsigned long pid = GetCurrentProcessId();
#else
    const unsigned long pid = static_cast<unsigned long>(getpid());
#endif
    const std::string path = ::testing::TempDir() + "vexa_host_not_a_library_" + std::to_string(pid) + ".so";
    // Writes plain text, which the loader must reject even though the name ends in ".so".
    if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fputs("plain text, not a shared library\n", f);
        std::fclose(f);
    }
    return path;
}

// Every failure says why, mentions the file, and leaves nothing loaded; calls on the empty library then
// answer failure instead of crashing.
TEST(PluginLibraryLoad, FailuresExplainThemselves)
{
    struct Case {
        const char* name;
        std::string path;
        const char* mentions;  // a word the message must contain
    };
    const std::string noPlugMain = LibraryWithoutPlugMain();
    // The library that holds puts must be found, or the "no plugMain" case would test nothing.
    ASSERT_FALSE(noPlugMain.empty());
    const std::string notALibrary = FileThatIsNotALibrary();
    // Each case names a word its message must contain: the file name, or for the empty path the
    // phrase "no plug-in".
    const Case cases[] = {
        {"missing file", "/nonexistent-dir/NoSuchPlugin.so", "NoSuchPlugin.so"},
        {"not a library", notALibrary, "vexa_host_not_a_library_"},
        {"library without plugMain", noPlugMain, "plugMain"},
        {"empty path", "", "no plug-in"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PluginLibrary library;
        std::string error;
        // Every load here must fail and fill the error string.
        EXPECT_FALSE(library.Load(c.path, &error));
        EXPECT_NE(error.find(c.mentions), std::string::npos) << error;
        // The path check is skipped for the empty path, because every message contains an empty
        // string.
        if (!c.path.empty()) {
            EXPECT_NE(error.find(c.path), std::string::npos) << error;
        }
        EXPECT_FALSE(library.Loaded());

        // Every call on a library that failed to load must answer failure in place of calling
        // plugMain.
        EXPECT_EQ(Low32(library.Call(ffgl::FF_GET_INFO, MixedFromU32(0), nullptr)), ffgl::FF_FAIL);
        EXPECT_FALSE(library.GetInfo().has_value());
        EXPECT_EQ(library.NumParameters(), ffgl::FF_FAIL);
        EXPECT_FALSE(library.ParameterName(0).has_value());
        EXPECT_EQ(library.Instantiate(ffgl::FFGLViewportStruct{0, 0, 64, 36}), nullptr);
        EXPECT_FALSE(library.SetLogCallback(nullptr));
    }
    // Removes the temporary file this test wrote.
    std::remove(notALibrary.c_str());
}

// ================================================================ call layout, against a stand-in plugMain

// Records every call with a copy of the bytes its input points to, and answers with `answer`.
struct StandIn {
    // One recorded call; inputBytes is empty when the code passes no pointer or the pointer is
    // null.
    struct Call {
        uint32_t code;
        FFMixed input;
        void* instance;
        std::vector<uint8_t> inputBytes;  // what input.PointerValue pointed to, for codes that pass a pointer
    };
    std::vector<Call> calls;
    // When unset, every call answers FF_SUCCESS.
    std::function<FFMixed(uint32_t code, FFMixed input, void* instance)> answer;
    ffgl::LogFn logCallback = nullptr;
    int logCallbackCalls = 0;
};

// StandInMain is a plain function pointer, so it reaches the fixture's record through this global,
// set in SetUp and cleared in TearDown.
StandIn* g_standIn = nullptr;

// Size of what a pointer input points to, from the layout table of the interface; 0 = not a pointer.
size_t PointedSize(uint32_t code)
{
    // Sizes follow the layouts checked below: 16 for an index with an 8-byte value at offset 8, or
    // for four 32-bit viewport fields; 24 for process, with its count at 0, array pointer at 8 and
    // framebuffer at 16; 12 for a range request, an index and two floats; 8 for a time double or
    // two 32-bit values.
    switch (code) {
        case ffgl::FF_SET_PARAMETER:
        case ffgl::FF_SET_PARAMETER_ELEMENT_VALUE:
        case ffgl::FF_INSTANTIATE_GL:
        case ffgl::FF_RESIZE:
        case ffgl::FF_SET_HOSTINFO:
        case ffgl::FF_GET_THUMBNAIL:
        case ffgl::FF_GET_PARAMETER_EVENTS:
            return 16;
        case ffgl::FF_PROCESS_OPENGL:
        case ffgl::FF_GET_PARAM_GROUP:
        case ffgl::FF_GET_PARAM_DISPLAY_NAME:
            return 24;
        case ffgl::FF_GET_RANGE:
            return 12;
        case ffgl::FF_SET_TIME:
        case ffgl::FF_SET_BEATINFO:
        case ffgl::FF_GET_PARAMETER_ELEMENT_NAME:
        case ffgl::FF_GET_PARAMETER_ELEMENT_VALUE:
        case ffgl::FF_GET_FILE_PARAMETER_EXTENSION:
        case ffgl::FF_GET_SEPARATOR_ELEMENT_INDEX:
            return 8;
        default:
            return 0;
    }
}

// Copies the pointed-to bytes while the call is running, since the host's struct may live only for
// the duration of the call.
FFMixed FF_CALL StandInMain(uint32_t code, FFMixed input, ffgl::FFInstanceID instance)
{
    StandIn::Call call{code, input, instance, {}};
    // A null pointer is recorded without bytes, not read.
    if (const size_t size = PointedSize(code); size && input.PointerValue) {
        const auto* bytes = static_cast<const uint8_t*>(input.PointerValue);
        call.inputBytes.assign(bytes, bytes + size);
    }
    g_standIn->calls.push_back(call);
    if (g_standIn->answer) return g_standIn->answer(code, input, instance);
    return MixedFromU32(ffgl::FF_SUCCESS);
}

// Records the callback and counts calls, so clearing it with null can be told apart from never
// calling.
void FF_CALL StandInSetLogCallback(ffgl::LogFn fn)
{
    g_standIn->logCallback = fn;
    ++g_standIn->logCallbackCalls;
}

// An 8-byte result with garbage in the upper half, as SDK plug-ins leave it.
FFMixed Answer(uint64_t bits)
{
    // Copies raw bits into the union, so the upper half of the result holds whatever the test
    // chose.
    FFMixed m;
    std::memcpy(&m, &bits, sizeof(m));
    return m;
}

uint64_t AddressBits(const void* p)
{
    // Widens an address to 64 bits, zero-extended where pointers are 32 bits wide.
    return uint64_t(reinterpret_cast<uintptr_t>(p));
}

// Little-endian byte images built from the interface's offset table, independently of the structs.
struct Bytes {
    // Starts all zero, so padding and unused union halves in an expected image are zero unless
    // set.
    std::vector<uint8_t> data;
    explicit Bytes(size_t size) : data(size, 0) {}
    Bytes& U32(size_t offset, uint32_t v)
    {
        // Least significant byte first: U32(0, 3) writes 03 00 00 00.
        for (int i = 0; i < 4; ++i) data[offset + i] = uint8_t(v >> (8 * i));
        return *this;
    }
    Bytes& U64(size_t offset, uint64_t v)
    {
        for (int i = 0; i < 8; ++i) data[offset + i] = uint8_t(v >> (8 * i));
        return *this;
    }
    Bytes& F32(size_t offset, float f)
    {
        uint32_t v;
        // Reinterprets the float's bits; 0.75f becomes 0x3F400000.
        std::memcpy(&v, &f, 4);
        return U32(offset, v);
    }
    Bytes& F64(size_t offset, double d)
    {
        uint64_t v;
        std::memcpy(&v, &d, 8);
        return U64(offset, v);
    }
};

class PluginCalls : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_standIn = &standIn_;
        library_.Attach(&StandInMain, &StandInSetLogCallback);
    }
    void TearDown() override
    {
        library_.Unload();
        g_standIn = nullptr;
    }
    // Valid only after at least one call has been recorded.
    const StandIn::Call& Last() const { return standIn_.calls.back(); }

    StandIn standIn_;
    PluginLibrary library_;
    int instanceToken_ = 0;
    // The address of a member serves as an opaque, non-null instance id.
    void* const instance_ = &instanceToken_;
};

// Every call that passes a struct lays it out at the interface's offsets, with padding and unused union
// halves zeroed, and passes the instance id through.
TEST_F(PluginCalls, InputsFollowTheBinaryLayout)
{
    // Static so the capture-free case lambdas can refer to them.
    static ffgl::FFGLTextureStruct inputTexture{64, 36, 128, 64, 9};
    // Two entries, the second null, so the count sent must be 2 and the null entry must be passed
    // through.
    static const std::vector<ffgl::FFGLTextureStruct*> inputs = {&inputTexture, nullptr};
    static const char hostName[] = "Vexa Test Host";
    static const char hostVersion[] = "1.0";
    struct Case {
        const char* name;
        uint32_t code;
        std::function<void(const PluginLibrary&, void*)> call;
        std::vector<uint8_t> expected;  // bytes the input pointed to
        bool global;                    // sent with a null instance
    };
    // The resize case's viewport has x and y of 0, so its first eight bytes stay zero; process
    // sends a count of 2, the array's address and host framebuffer 77.
    const Case cases[] = {
        {"set parameter: value at offset 8", ffgl::FF_SET_PARAMETER,
         [](auto& l, void* i) { l.SetParameter(i, 3, 0.75f); }, Bytes(16).U32(0, 3).F32(8, 0.75f).data, false},
        {"set text parameter: pointer at offset 8", ffgl::FF_SET_PARAMETER,
         [](auto& l, void* i) { l.SetParameterText(i, 5, hostName); },
         Bytes(16).U32(0, 5).U64(8, AddressBits(hostName)).data, false},
        {"set element value", ffgl::FF_SET_PARAMETER_ELEMENT_VALUE,
         [](auto& l, void* i) { l.SetElementValue(i, 2, 17, -1.5f); },
         Bytes(16).U32(0, 2).U32(4, 17).F32(8, -1.5f).data, false},
        {"set time: one double", ffgl::FF_SET_TIME, [](auto& l, void* i) { l.SetTime(i, 12.625); },
         Bytes(8).F64(0, 12.625).data, false},
        {"beat info", ffgl::FF_SET_BEATINFO, [](auto& l, void* i) { l.SetBeatInfo(i, 128.0f, 0.25f); },
         Bytes(8).F32(0, 128.0f).F32(4, 0.25f).data, false},
        {"host info", ffgl::FF_SET_HOSTINFO, [](auto& l, void* i) { l.SetHostInfo(i, hostName, hostVersion); },
         Bytes(16).U64(0, AddressBits(hostName)).U64(8, AddressBits(hostVersion)).data, false},
        {"instantiate viewport", ffgl::FF_INSTANTIATE_GL,
         [](auto& l, void*) {
             // Instantiate takes no instance, which is why this case is marked global.
             l.Instantiate(ffgl::FFGLViewportStruct{1, 2, 640, 360});
         },
         Bytes(16).U32(0, 1).U32(4, 2).U32(8, 640).U32(12, 360).data, true},
        {"resize viewport", ffgl::FF_RESIZE,
         [](auto& l, void* i) {
             l.Resize(i, ffgl::FFGLViewportStruct{0, 0, 1920, 1080});
         },
         Bytes(16).U32(8, 1920).U32(12, 1080).data, false},
        {"process: count, array pointer, host FBO at offset 16", ffgl::FF_PROCESS_OPENGL,
         [](auto& l, void* i) { l.ProcessOpenGL(i, inputs, 77); },
         Bytes(24).U32(0, 2).U64(8, AddressBits(inputs.data())).U32(16, 77).data, false},
        {"range request", ffgl::FF_GET_RANGE, [](auto& l, void*) { l.GetRange(6); }, Bytes(12).U32(0, 6).data, true},
        {"element name request", ffgl::FF_GET_PARAMETER_ELEMENT_NAME, [](auto& l, void*) { l.ElementName(4, 2); },
         Bytes(8).U32(0, 4).U32(4, 2).data, true},
        {"element value request", ffgl::FF_GET_PARAMETER_ELEMENT_VALUE,
         [](auto& l, void* i) { l.ElementValue(4, 3, i); }, Bytes(8).U32(0, 4).U32(4, 3).data, false},
        {"separator request", ffgl::FF_GET_SEPARATOR_ELEMENT_INDEX,
         [](auto& l, void*) { l.SeparatorElementIndex(1, 2); }, Bytes(8).U32(0, 1).U32(4, 2).data, true},
        {"file extension request", ffgl::FF_GET_FILE_PARAMETER_EXTENSION, [](auto& l, void*) { l.FileExtension(8, 1); },
         Bytes(8).U32(0, 8).U32(4, 1).data, true},
        {"event count request: no array", ffgl::FF_GET_PARAMETER_EVENTS,
         [](auto& l, void* i) { l.PendingEventCount(i); }, Bytes(16).data, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared first, so exactly one recorded call must come from each case.
        standIn_.calls.clear();
        c.call(library_, instance_);
        ASSERT_EQ(standIn_.calls.size(), 1u);
        EXPECT_EQ(Last().code, c.code);
        // Global cases must send a null instance; the rest must send the fixture's token.
        EXPECT_EQ(Last().instance, c.global ? nullptr : instance_);
        EXPECT_EQ(Last().inputBytes, c.expected);
    }
    // The array the process call points at holds the caller's texture pointers, null entries included.
    standIn_.answer = [](uint32_t, FFMixed input, void*) {
        const auto* request = static_cast<const ffgl::ProcessOpenGLStruct*>(input.PointerValue);
        const bool ok = request->inputTextures[0] == &inputTexture && request->inputTextures[1] == nullptr &&
                        request->inputTextures[0]->Handle == 9;
        return MixedFromU32(ok ? ffgl::FF_SUCCESS : ffgl::FF_FAIL);
    };
    EXPECT_EQ(library_.ProcessOpenGL(instance_, inputs, 77), ffgl::FF_SUCCESS);
}

// Index-type inputs travel as a 32-bit value in a zeroed union.
TEST_F(PluginCalls, IndexInputsAreZeroExtended)
{
    // A 32-bit index whose full 8-byte union must equal the zero-extended value, so the upper four
    // bytes are zero.
    library_.GetParameter(instance_, 0x12345678u);
    const uint64_t expected = 0x12345678u;
    uint64_t sent;
    std::memcpy(&sent, &Last().input, sizeof(sent));
    EXPECT_EQ(sent, expected);
    EXPECT_EQ(Last().code, ffgl::FF_GET_PARAMETER);
}

// Results are judged by their low 32 bits: garbage in the upper half changes nothing.
TEST_F(PluginCalls, ResultsUseTheLow32BitsOnly)
{
    struct Case {
        const char* name;
        uint64_t answer;
        std::function<uint32_t(const PluginLibrary&, void*)> call;
        uint32_t expected;
    };
    // Only the low 32 bits decide: 0x...0000001D gives a count of 29, and 0xDEADBEEF3F400000 gives
    // the float bits of 0.75f.
    const Case cases[] = {
        {"success with garbage above", 0xDEADBEEF00000000ull, [](auto& l, void* i) { return l.Deinstantiate(i); },
         ffgl::FF_SUCCESS},
        {"fail with garbage above", 0x12345678FFFFFFFFull, [](auto& l, void* i) { return l.Resize(i, {}); },
         ffgl::FF_FAIL},
        {"count", 0xFFFFFFFF0000001Dull, [](auto& l, void*) { return l.NumParameters(); }, 29u},
        {"capability", 0xAAAAAAAA00000001ull, [](auto& l, void*) { return l.Caps(ffgl::FF_CAP_SET_TIME); }, 1u},
        {"process", 0x00000001FFFFFFFFull, [](auto& l, void* i) { return l.ProcessOpenGL(i, {}, 0); }, ffgl::FF_FAIL},
        {"float bits", 0xDEADBEEF3F400000ull,
         [](auto& l, void* i) {
             const float f = l.GetParameter(i, 0);
             uint32_t bits;
             std::memcpy(&bits, &f, 4);
             return bits;
         },
         0x3F400000u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Captures the case by reference; the array outlives the loop, so the reference stays
        // valid for each call.
        standIn_.answer = [&c](uint32_t, FFMixed, void*) { return Answer(c.answer); };
        EXPECT_EQ(c.call(library_, instance_), c.expected);
    }
    // Three different float calls must all read the low half 0x3F400000 as 0.75.
    standIn_.answer = [](uint32_t, FFMixed, void*) { return Answer(0xCAFEF00D3F400000ull); };
    EXPECT_EQ(library_.GetParameter(instance_, 0), 0.75f);
    EXPECT_EQ(library_.ElementValue(0, 1), 0.75f);
    EXPECT_EQ(library_.ParameterDefault(0), 0.75f);
    // A float answer of FF_FAIL must come back as NaN, not as the float those bits would spell.
    standIn_.answer = [](uint32_t, FFMixed, void*) { return MixedFromU32(ffgl::FF_FAIL); };
    EXPECT_TRUE(std::isnan(library_.GetParameter(instance_, 0))) << "a failed float answer reads as NaN";
}

// Pointer answers: a real pointer is used, null and the FF_FAIL pattern (whatever the upper half) fail.
TEST_F(PluginCalls, PointerAnswersRecogniseFailure)
{
    static int realInstance = 0;
    static const char name[] = "Loop_Time";
    // Static so the pointer handed back stays valid after this call returns.
    static const ffgl::PluginInfoStruct info{2, 1, {'K', 'S', 'T', 'V'}, "Vexa Glass", ffgl::FF_EFFECT};
    struct Case {
        const char* name;
        uint64_t answer;
        bool valid;
    };
    // The valid case's answers are filled in from real addresses inside the loop.
    const Case cases[] = {
        {"real pointer", 0, true},  // filled in per call below
        {"null", 0, false},
        {"FF_FAIL cast to a pointer", 0x00000000FFFFFFFFull, false},
        {"FF_FAIL with garbage above", 0x7F00BEEFFFFFFFFFull, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const uint64_t instanceBits = c.valid ? AddressBits(&realInstance) : c.answer;
        const uint64_t textBits = c.valid ? AddressBits(name) : c.answer;
        const uint64_t infoBits = c.valid ? AddressBits(&info) : c.answer;
        // Instantiate gets the instance bits, GET_INFO gets the info bits, and every text call
        // gets the text bits.
        standIn_.answer = [&](uint32_t code, FFMixed, void*) {
            if (code == ffgl::FF_INSTANTIATE_GL) return Answer(instanceBits);
            return Answer(code == ffgl::FF_GET_INFO ? infoBits : textBits);
        };
        void* instance = library_.Instantiate(ffgl::FFGLViewportStruct{0, 0, 64, 36});
        EXPECT_EQ(instance, c.valid ? static_cast<void*>(&realInstance) : nullptr);
        const std::optional<std::string> parameterName = library_.ParameterName(0);
        EXPECT_EQ(parameterName.has_value(), c.valid);
        if (c.valid) {
            EXPECT_EQ(*parameterName, "Loop_Time");
        }
        EXPECT_EQ(library_.ShortName().has_value(), c.valid);
        const std::optional<ffgl::PluginInfoStruct> gotInfo = library_.GetInfo();
        EXPECT_EQ(gotInfo.has_value(), c.valid);
        if (c.valid && gotInfo) {
            // Compared byte for byte, so the returned info must hold the whole struct the pointer
            // named.
            EXPECT_EQ(std::memcmp(&*gotInfo, &info, sizeof(info)), 0);
        }
    }
}

// Text answers are copied with a bound: display text is a 16-byte field that may have no terminator.
TEST_F(PluginCalls, TextAnswersAreBounded)
{
    // The first 16 characters fill the display field exactly, and more bytes follow with no
    // terminator between.
    static const char unterminated[] = "0123456789ABCDEFtrailing bytes past the field";
    static const char shortText[] = "0.50";
    // 5000 characters, longer than the bound on names, so only kMaxPluginText of them may come
    // back.
    static std::string huge(5000, 'x');
    struct Case {
        const char* name;
        const char* text;
        std::function<std::optional<std::string>(const PluginLibrary&, void*)> call;
        std::string expected;
    };
    // The display text stops at its 16-byte field, while a parameter name reads on to its
    // terminator up to kMaxPluginText.
    const Case cases[] = {
        {"display text fills the field", unterminated, [](auto& l, void* i) { return l.GetParameterDisplay(i, 0); },
         "0123456789ABCDEF"},
        {"short display text", shortText, [](auto& l, void* i) { return l.GetParameterDisplay(i, 0); }, "0.50"},
        {"parameter name", unterminated, [](auto& l, void*) { return l.ParameterName(1); }, unterminated},
        {"runaway name", huge.c_str(), [](auto& l, void*) { return l.ParameterName(1); },
         std::string(kMaxPluginText, 'x')},
        {"element name", shortText, [](auto& l, void*) { return l.ElementName(1, 0); }, "0.50"},
        {"text value", shortText, [](auto& l, void* i) { return l.GetParameterText(i, 2); }, "0.50"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        standIn_.answer = [&c](uint32_t, FFMixed, void*) { return MixedFromPointer(c.text); };
        const std::optional<std::string> got = c.call(library_, instance_);
        ASSERT_TRUE(got.has_value());
        EXPECT_EQ(*got, c.expected);
    }
}

// String-buffer calls (group, display name): the plug-in gets a zeroed buffer with room, writes without a
// terminator, and the host still reads exactly what was written; FAIL gives no text, an empty write "".
TEST_F(PluginCalls, StringBufferCalls)
{
    struct Case {
        const char* name;
        const char* write;  // null: answer FAIL
        bool display;       // display name (51, instance) or group (50, global)
    };
    const Case cases[] = {
        {"group", "Glass", false},           {"empty group", "", false},         {"no group", nullptr, false},
        {"display name", "Loop Time", true}, {"no display name", nullptr, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool bufferWasZeroed = false;
        uint32_t offered = 0;
        // Records the offered size and checks every offered byte is zero before writing, then
        // writes without a terminator.
        standIn_.answer = [&](uint32_t, FFMixed input, void*) {
            auto* request = static_cast<ffgl::GetStringStruct*>(input.PointerValue);
            offered = request->stringBuffer.maxToWrite;
            bufferWasZeroed = true;
            for (uint32_t k = 0; k < offered; ++k)
                bufferWasZeroed = bufferWasZeroed && !request->stringBuffer.address[k];
            if (!c.write) return MixedFromU32(ffgl::FF_FAIL);
            std::memcpy(request->stringBuffer.address, c.write, std::strlen(c.write));  // no terminator
            return MixedFromU32(ffgl::FF_SUCCESS);
        };
        const std::optional<std::string> got =
            c.display ? library_.ParamDisplayName(instance_, 7) : library_.ParamGroup(7);
        EXPECT_EQ(Last().code, c.display ? ffgl::FF_GET_PARAM_DISPLAY_NAME : ffgl::FF_GET_PARAM_GROUP);
        EXPECT_EQ(Last().instance, c.display ? instance_ : nullptr);
        // The parameter index 7 sits in the request's first byte, little-endian.
        EXPECT_EQ(Last().inputBytes[0], 7);
        EXPECT_TRUE(bufferWasZeroed);
        // At least 64 bytes are offered, with room for the written text and a zero after it.
        EXPECT_GE(offered, 64u);
        // A FAIL answer gives no text, while an empty write succeeds with "".
        EXPECT_EQ(got.has_value(), c.write != nullptr);
        if (c.write && got) {
            EXPECT_EQ(*got, c.write);
        }
    }
}

// Answers the plug-in writes into host structs come back: the range, thumbnail pixels, events.
TEST_F(PluginCalls, WrittenAnswersComeBack)
{
    standIn_.answer = [](uint32_t, FFMixed input, void*) {
        auto* request = static_cast<ffgl::GetRangeStruct*>(input.PointerValue);
        // Only parameter 4 has a range, so the request for 5 below must fail.
        if (request->parameterNumber != 4) return MixedFromU32(ffgl::FF_FAIL);
        request->range = ffgl::RangeStruct{-2.0f, 8.5f};
        return MixedFromU32(ffgl::FF_SUCCESS);
    };
    const std::optional<ffgl::RangeStruct> range = library_.GetRange(4);
    ASSERT_TRUE(range.has_value());
    EXPECT_EQ(range->min, -2.0f);
    EXPECT_EQ(range->max, 8.5f);
    EXPECT_FALSE(library_.GetRange(5).has_value());

    // Thumbnail: first asked with no buffer for the size, then with one.
    standIn_.calls.clear();
    standIn_.answer = [](uint32_t, FFMixed input, void*) {
        auto* request = static_cast<ffgl::GetThumbnailStruct*>(input.PointerValue);
        // The size is written on both calls; pixels are written only when the second call brings a
        // buffer.
        request->width = 3;
        request->height = 2;
        if (auto* pixels = static_cast<uint32_t*>(request->rgbaPixelBuffer)) {
            // Six pixels fill 3 x 2, each one distinct so any reordering shows up.
            for (uint32_t k = 0; k < 6; ++k) pixels[k] = 0xFF000000u + k;
        }
        return MixedFromU32(ffgl::FF_SUCCESS);
    };
    const std::optional<Thumbnail> thumbnail = library_.GetThumbnail();
    ASSERT_TRUE(thumbnail.has_value());
    ASSERT_EQ(standIn_.calls.size(), 2u);
    // The first call must carry an all-zero 16-byte request: zero size and a null buffer.
    EXPECT_EQ(Bytes(16).data, standIn_.calls[0].inputBytes) << "size request: zero size, null buffer";
    EXPECT_EQ(thumbnail->width, 3u);
    EXPECT_EQ(thumbnail->height, 2u);
    EXPECT_EQ(thumbnail->pixels,
              (std::vector<uint32_t>{0xFF000000u, 0xFF000001u, 0xFF000002u, 0xFF000003u, 0xFF000004u, 0xFF000005u}));

    // Events: a count without an array, then up to `capacity` entries.
    standIn_.answer = [](uint32_t, FFMixed input, void*) {
        // With no array the answer is a count of 5 pending events; with an array it writes at most
        // two entries and reports how many it wrote.
        auto* request = static_cast<ffgl::GetParamEventsStruct*>(input.PointerValue);
        if (!request->events) {
            request->numEvents = 5;
            return MixedFromU32(ffgl::FF_SUCCESS);
        }
        const uint32_t n = request->numEvents < 2 ? request->numEvents : 2;
        for (uint32_t k = 0; k < n; ++k) {
            request->events[k].ParameterNumber = 10 + k;
            // Entry 1 gets the visibility flag shifted left once, which the check below expects to
            // equal FF_EVENT_FLAG_DISPLAY_NAME.
            request->events[k].eventFlags = ffgl::FF_EVENT_FLAG_VISIBILITY << k;
        }
        request->numEvents = n;
        return MixedFromU32(ffgl::FF_SUCCESS);
    };
    EXPECT_EQ(library_.PendingEventCount(instance_), 5u);
    const auto events = library_.TakeParameterEvents(instance_, 8);
    ASSERT_TRUE(events.has_value());
    ASSERT_EQ(events->size(), 2u);
    EXPECT_EQ((*events)[1].ParameterNumber, 11u);
    EXPECT_EQ((*events)[1].eventFlags, ffgl::FF_EVENT_FLAG_DISPLAY_NAME);
    // A capacity of 1 must limit the answer to one entry, so the capacity reaches the plug-in as
    // numEvents.
    EXPECT_EQ(library_.TakeParameterEvents(instance_, 1)->size(), 1u);
}

// The log hook reaches the second export; an Instance deinstantiates exactly once, explicitly or when it
// goes out of scope.
TEST_F(PluginCalls, LogHookAndInstanceLife)
{
    // A capture-free lambda, so it converts to the LogFn function pointer.
    auto sink = [](char*) {};
    EXPECT_TRUE(library_.HasSetLogCallback());
    EXPECT_TRUE(library_.SetLogCallback(sink));
    EXPECT_EQ(standIn_.logCallback, static_cast<ffgl::LogFn>(sink));
    EXPECT_TRUE(library_.SetLogCallback(nullptr));
    EXPECT_EQ(standIn_.logCallback, nullptr);
    // Two calls were made, one setting the sink and one clearing it.
    EXPECT_EQ(standIn_.logCallbackCalls, 2);

    // Static variables whose addresses serve as two distinct instance ids.
    static int a = 0, b = 0;
    int deinstantiated = 0;
    void* lastDeinstantiated = nullptr;
    void* next = &a;
    standIn_.answer = [&](uint32_t code, FFMixed, void* instance) {
        if (code == ffgl::FF_INSTANTIATE_GL) return MixedFromPointer(next);
        if (code == ffgl::FF_DEINSTANTIATE_GL) {
            ++deinstantiated;
            lastDeinstantiated = instance;
        }
        return MixedFromU32(ffgl::FF_SUCCESS);
    };
    {
        Instance first;
        ASSERT_TRUE(first.Create(library_, ffgl::FFGLViewportStruct{0, 0, 64, 36}));
        EXPECT_EQ(first.Id(), &a);
        // A second Release must deinstantiate nothing more and still report success.
        EXPECT_EQ(first.Release(), ffgl::FF_SUCCESS);
        EXPECT_EQ(first.Release(), ffgl::FF_SUCCESS);
        EXPECT_EQ(deinstantiated, 1);
        EXPECT_EQ(lastDeinstantiated, &a);

        next = &b;
        Instance second;
        ASSERT_TRUE(second.Create(library_, ffgl::FFGLViewportStruct{0, 0, 64, 36}));
        // The move leaves second empty, so only moved deinstantiates, and only at scope exit.
        Instance moved = std::move(second);
        EXPECT_FALSE(second);
        EXPECT_EQ(moved.Id(), &b);
    }
    EXPECT_EQ(deinstantiated, 2) << "the moved-to instance deinstantiates once on scope exit";
    EXPECT_EQ(lastDeinstantiated, &b);

    // A failed instantiate holds nothing, so nothing is deinstantiated.
    standIn_.answer = [](uint32_t, FFMixed, void*) { return MixedFromU32(ffgl::FF_FAIL); };
    // A failed Create holds no id, so releasing it makes no deinstantiate call and the count stays
    // at 2.
    Instance failed;
    EXPECT_FALSE(failed.Create(library_, ffgl::FFGLViewportStruct{0, 0, 64, 36}));
    EXPECT_EQ(failed.Release(), ffgl::FF_SUCCESS);
    EXPECT_EQ(deinstantiated, 2);
}

}  // namespace
