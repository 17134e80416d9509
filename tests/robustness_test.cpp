// Bad input through plugMain: every case gives the documented result code, leaves the host's GL state and
// error flag as they were (the fixture's guard), leaks no GL object and, where a frame is drawn, draws a
// valid premultiplied picture; where a frame fails, the host framebuffer keeps what it had.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <functional>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "tests/host_fixture.h"

namespace {

using vexa::host::Pixels;
using vexa::host::Rgba;
using namespace vexa::test;

constexpr int kW = 64, kH = 36;
constexpr float kInf = std::numeric_limits<float>::infinity();
const Rgba kHostColour{0.25f, 0.5f, 0.75f, 1.f};  // what the host framebuffer holds before a call

ffgl::FFMixed Pointer(const void* p)
{
    return vexa::host::MixedFromPointer(p);
}
ffgl::FFMixed U32(uint32_t v)
{
    return vexa::host::MixedFromU32(v);
}

// Live GL objects of every kind among the first names: the same count before an instance is made and after
// it is gone shows it left nothing behind.
int LiveGlObjects()
{
    int n = 0;
    for (GLuint name = 1; name <= 8192; ++name) {
        n += glIsTexture(name) + glIsFramebuffer(name) + glIsRenderbuffer(name) + glIsBuffer(name) +
             glIsVertexArray(name) + glIsProgram(name) + glIsShader(name) + glIsQuery(name) + glIsSampler(name) +
             glIsTransformFeedback(name);
    }
    return n;
}

// Every pixel in 0..1 with no colour channel above alpha (one 8-bit step of slack).
::testing::AssertionResult Premultiplied(const Pixels& out)
{
    if (out.width <= 0 || out.height <= 0) return ::testing::AssertionFailure() << "no pixels read";
    for (int y = 0; y < out.height; ++y) {
        for (int x = 0; x < out.width; ++x) {
            const Rgba p = out.At(x, y);
            const bool inRange = p.a >= 0.f && p.a <= 1.f && p.r >= 0.f && p.g >= 0.f && p.b >= 0.f;
            if (!inRange || std::max({p.r, p.g, p.b}) > p.a + 1.f / 255.f) {
                return ::testing::AssertionFailure() << "pixel " << x << "," << y << " = (" << p.r << ", " << p.g
                                                     << ", " << p.b << ", " << p.a << ")";
            }
        }
    }
    return ::testing::AssertionSuccess();
}

// Every pixel still the colour the host left.
::testing::AssertionResult Untouched(const Pixels& out, const Rgba& colour)
{
    if (out.width <= 0 || out.height <= 0) return ::testing::AssertionFailure() << "no pixels read";
    for (int y = 0; y < out.height; ++y) {
        for (int x = 0; x < out.width; ++x) {
            const Rgba p = out.At(x, y);
            if (std::fabs(p.r - colour.r) > 1.5f / 255.f || std::fabs(p.g - colour.g) > 1.5f / 255.f ||
                std::fabs(p.b - colour.b) > 1.5f / 255.f || std::fabs(p.a - colour.a) > 1.5f / 255.f) {
                return ::testing::AssertionFailure() << "pixel " << x << "," << y << " was drawn";
            }
        }
    }
    return ::testing::AssertionSuccess();
}

class Robustness : public HostTest {
protected:
    // One guarded process call with `inputs` into the target, without setting the time first.
    uint32_t Process(const std::vector<ffgl::FFGLTextureStruct*>& inputs)
    {
        const GLint whole[4] = {0, 0, target_.Width(), target_.Height()};
        return Guarded(
            "process", [&] { return lib_->ProcessOpenGL(Instance(), inputs, target_.Framebuffer()); }, whole);
    }
    uint32_t Process()
    {
        ffgl::FFGLTextureStruct tex = input_.Descriptor();
        return Process({&tex});
    }
    // A frame that must draw a valid picture.
    void ExpectValidFrame(uint32_t result, const std::string& what)
    {
        ASSERT_EQ(result, ffgl::FF_SUCCESS) << what;
        EXPECT_TRUE(Premultiplied(Output())) << what;
    }
    // A guarded raw call: the answer's low 32 bits.
    uint32_t Raw(uint32_t code, ffgl::FFMixed in, void* id)
    {
        return Guarded("call", [&] { return vexa::host::Low32(lib_->Call(code, in, id)); });
    }
    // A guarded raw call whose answer is a pointer: true when it means failure (null or the fail pattern).
    bool RawFailsAsPointer(uint32_t code, ffgl::FFMixed in, void* id)
    {
        return Guarded("call", [&] { return vexa::host::IsFailurePointer(lib_->Call(code, in, id)); });
    }
};

// ---------------------------------------------------------------------------------------------- null pointers

TEST_F(Robustness, NullPointerInEveryStructArgumentFails)
{
    Start(kW, kH, TestCard);
    struct Row {
        uint32_t code;
        bool pointerAnswer;  // answers a pointer: failure is null or the fail pattern
        uint32_t expected;   // for the others
    };
    const Row rows[] = {
        {ffgl::FF_SET_PARAMETER, false, ffgl::FF_FAIL},
        {ffgl::FF_PROCESS_OPENGL, false, ffgl::FF_FAIL},
        {ffgl::FF_INSTANTIATE_GL, false, ffgl::FF_FAIL},  // the fail pattern, never null
        {ffgl::FF_SET_TIME, false, ffgl::FF_FAIL},
        {ffgl::FF_RESIZE, false, ffgl::FF_FAIL},
        {ffgl::FF_GET_PARAMETER_ELEMENT_NAME, true, 0},
        {ffgl::FF_GET_PARAMETER_ELEMENT_VALUE, false, ffgl::FF_FAIL},
        {ffgl::FF_SET_PARAMETER_ELEMENT_VALUE, false, ffgl::FF_FAIL},
        {ffgl::FF_SET_BEATINFO, false, ffgl::FF_FAIL},
        {ffgl::FF_SET_HOSTINFO, false, ffgl::FF_FAIL},
        {ffgl::FF_GET_RANGE, false, ffgl::FF_FAIL},
        {ffgl::FF_GET_THUMBNAIL, false, ffgl::FF_FAIL},
        {ffgl::FF_GET_FILE_PARAMETER_EXTENSION, true, 0},
        {ffgl::FF_GET_PARAMETER_EVENTS, false, ffgl::FF_FAIL},
        {ffgl::FF_GET_SEPARATOR_ELEMENT_INDEX, false, 0xFFFFFFFFu},
        {ffgl::FF_GET_PARAM_GROUP, false, ffgl::FF_FAIL},
        {ffgl::FF_GET_PARAM_DISPLAY_NAME, false, ffgl::FF_FAIL},
    };
    const int objects = LiveGlObjects();
    for (const Row& r : rows) {
        for (void* id : {static_cast<void*>(nullptr), Instance()}) {
            SCOPED_TRACE("code " + std::to_string(r.code) + (id ? " with the instance" : " without an instance"));
            target_.Clear(kHostColour);
            if (r.pointerAnswer) {
                EXPECT_TRUE(RawFailsAsPointer(r.code, Pointer(nullptr), id));
            } else {
                EXPECT_EQ(Raw(r.code, Pointer(nullptr), id), r.expected);
            }
            EXPECT_TRUE(Untouched(Output(), kHostColour));
        }
    }
    EXPECT_EQ(LiveGlObjects(), objects);  // the failed instantiates made nothing
    ExpectValidFrame(Frame(10.0), "after the null calls");
}

// Structs that are there but whose own pointers are null, or whose indices point nowhere.
TEST_F(Robustness, NullFieldsAndBadIndicesInsideStructs)
{
    Start(kW, kH, TestCard);
    char text[32] = {};
    struct Row {
        const char* name;
        uint32_t code;
        std::function<ffgl::FFMixed()> input;
        bool pointerAnswer;
        uint32_t expected;
    };
    ffgl::SetHostinfoStruct host{nullptr, nullptr};
    ffgl::GetStringStruct noBuffer{};
    noBuffer.parameterNumber = 0;
    noBuffer.stringBuffer.address = nullptr;
    noBuffer.stringBuffer.maxToWrite = 16;
    ffgl::GetStringStruct emptyBuffer{};
    emptyBuffer.parameterNumber = 0;
    emptyBuffer.stringBuffer.address = text;
    emptyBuffer.stringBuffer.maxToWrite = 0;
    ffgl::GetStringStruct badIndex{};
    badIndex.parameterNumber = 0xFFFFFFFFu;
    badIndex.stringBuffer.address = text;
    badIndex.stringBuffer.maxToWrite = sizeof(text);
    ffgl::GetThumbnailStruct thumb{0, 0, nullptr};
    ffgl::GetRangeStruct range{};
    range.parameterNumber = kGlassParamCount;
    ffgl::ParamElementRef pastElements{kMode, 3};
    ffgl::ParamElementRef pastParams{kGlassParamCount, 0};
    ffgl::SetParameterStruct setPast{};
    setPast.ParameterNumber = 0xFFFFFFFFu;
    setPast.NewParameterValue = U32(0);
    ffgl::SetParameterElementValueStruct element{};
    element.ParameterNumber = kMode;
    element.ElementNumber = 0;
    element.NewParameterValue = U32(0);
    const Row rows[] = {
        {"host info with null texts", ffgl::FF_SET_HOSTINFO, [&] { return Pointer(&host); }, false, ffgl::FF_SUCCESS},
        {"group into a null buffer", ffgl::FF_GET_PARAM_GROUP, [&] { return Pointer(&noBuffer); }, false,
         ffgl::FF_FAIL},
        {"display name into a null buffer", ffgl::FF_GET_PARAM_DISPLAY_NAME, [&] { return Pointer(&noBuffer); }, false,
         ffgl::FF_FAIL},
        {"group into a zero-size buffer", ffgl::FF_GET_PARAM_GROUP, [&] { return Pointer(&emptyBuffer); }, false,
         ffgl::FF_FAIL},
        {"display name into a zero-size buffer", ffgl::FF_GET_PARAM_DISPLAY_NAME, [&] { return Pointer(&emptyBuffer); },
         false, ffgl::FF_FAIL},
        {"display name of no parameter", ffgl::FF_GET_PARAM_DISPLAY_NAME, [&] { return Pointer(&badIndex); }, false,
         ffgl::FF_FAIL},
        {"thumbnail size only", ffgl::FF_GET_THUMBNAIL, [&] { return Pointer(&thumb); }, false, ffgl::FF_FAIL},
        {"range of no parameter", ffgl::FF_GET_RANGE, [&] { return Pointer(&range); }, false, ffgl::FF_FAIL},
        {"element past the last", ffgl::FF_GET_PARAMETER_ELEMENT_NAME, [&] { return Pointer(&pastElements); }, true, 0},
        {"element value past the last", ffgl::FF_GET_PARAMETER_ELEMENT_VALUE, [&] { return Pointer(&pastElements); },
         false, ffgl::FF_FAIL},
        {"element of no parameter", ffgl::FF_GET_PARAMETER_ELEMENT_NAME, [&] { return Pointer(&pastParams); }, true, 0},
        {"set no parameter", ffgl::FF_SET_PARAMETER, [&] { return Pointer(&setPast); }, false, ffgl::FF_FAIL},
        {"set an element of a non-buffer", ffgl::FF_SET_PARAMETER_ELEMENT_VALUE, [&] { return Pointer(&element); },
         false, ffgl::FF_FAIL},
        {"name of no parameter", ffgl::FF_GET_PARAMETER_NAME, [] { return U32(0xFFFFFFFFu); }, true, 0},
        {"type of no parameter", ffgl::FF_GET_PARAMETER_TYPE, [] { return U32(kGlassParamCount); }, false,
         ffgl::FF_FAIL},
        {"display of no parameter", ffgl::FF_GET_PARAMETER_DISPLAY, [] { return U32(kGlassParamCount); }, true, 0},
        {"get no parameter", ffgl::FF_GET_PARAMETER, [] { return U32(0xFFFFFFFFu); }, false, ffgl::FF_FAIL},
        {"input status past the last input", ffgl::FF_GET_INPUT_STATUS, [] { return U32(1); }, false, ffgl::FF_FAIL},
        {"elements of no parameter", ffgl::FF_GET_NUM_PARAMETER_ELEMENTS, [] { return U32(kGlassParamCount); }, false,
         ffgl::FF_FAIL},
        {"visibility of no parameter", ffgl::FF_GET_PRAMETER_VISIBILITY, [] { return U32(kGlassParamCount); }, false,
         ffgl::FF_FAIL},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        if (r.pointerAnswer) {
            EXPECT_TRUE(RawFailsAsPointer(r.code, r.input(), Instance()));
        } else {
            EXPECT_EQ(Raw(r.code, r.input(), Instance()), r.expected);
        }
    }
    EXPECT_EQ(std::string(text, sizeof(text)), std::string(sizeof(text), '\0'));  // nothing written

    // Events with no array: only the pending count is written.
    ffgl::GetParamEventsStruct events{};
    events.numEvents = 5;
    events.events = nullptr;
    EXPECT_EQ(Raw(ffgl::FF_GET_PARAMETER_EVENTS, Pointer(&events), Instance()), ffgl::FF_SUCCESS);
    EXPECT_EQ(events.numEvents, 0u);
    ExpectValidFrame(Frame(10.0), "after the bad structs");
}

// ---------------------------------------------------------------------------------------------- inputs

TEST_F(Robustness, ProcessInputTable)
{
    Start(kW, kH, TestCard);
    GLuint deleted = 0, renderbuffer = 0;
    glGenTextures(1, &deleted);
    glBindTexture(GL_TEXTURE_2D, deleted);
    glBindTexture(GL_TEXTURE_2D, 0);
    glDeleteTextures(1, &deleted);
    // Names are counted per kind of object: keep making renderbuffers until one's number is no texture's.
    std::vector<GLuint> renderbuffers;
    for (int i = 0; i < 256 && (renderbuffer == 0 || glIsTexture(renderbuffer)); ++i) {
        glGenRenderbuffers(1, &renderbuffer);
        glBindRenderbuffer(GL_RENDERBUFFER, renderbuffer);
        glBindRenderbuffer(GL_RENDERBUFFER, 0);
        renderbuffers.push_back(renderbuffer);
    }
    ASSERT_FALSE(glIsTexture(renderbuffer));
    ExpectValidFrame(Frame(9.0), "before the bad inputs");
    const int objects = LiveGlObjects();

    const ffgl::FFGLTextureStruct good = input_.Descriptor();
    auto with = [&](auto change) {
        ffgl::FFGLTextureStruct t = good;
        change(t);
        return t;
    };
    struct Row {
        const char* name;
        uint32_t count;
        bool nullArray;
        bool nullFirst;
        ffgl::FFGLTextureStruct texture;
        bool secondNull;  // a second array entry, null
        uint32_t expected;
    };
    const Row rows[] = {
        {"no inputs", 0, false, false, good, false, ffgl::FF_FAIL},
        {"null array", 1, true, false, good, false, ffgl::FF_FAIL},
        {"null array, huge count", 0xFFFFFFFFu, true, false, good, false, ffgl::FF_FAIL},
        {"null entry", 1, false, true, good, false, ffgl::FF_FAIL},
        {"handle 0", 1, false, false, with([](auto& t) { t.Handle = 0; }), false, ffgl::FF_FAIL},
        {"name never made", 1, false, false, with([](auto& t) { t.Handle = 0x7FFF0001u; }), false, ffgl::FF_FAIL},
        {"deleted texture", 1, false, false, with([&](auto& t) { t.Handle = deleted; }), false, ffgl::FF_FAIL},
        {"renderbuffer name", 1, false, false, with([&](auto& t) { t.Handle = renderbuffer; }), false, ffgl::FF_FAIL},
        {"width above hardware width", 1, false, false, with([](auto& t) { t.Width = t.HardwareWidth + 1; }), false,
         ffgl::FF_FAIL},
        {"height above hardware height", 1, false, false, with([](auto& t) { t.Height = t.HardwareHeight + 1; }), false,
         ffgl::FF_FAIL},
        {"zero width", 1, false, false, with([](auto& t) { t.Width = 0; }), false, ffgl::FF_FAIL},
        {"zero height", 1, false, false, with([](auto& t) { t.Height = 0; }), false, ffgl::FF_FAIL},
        {"zero everything", 1, false, false, ffgl::FFGLTextureStruct{0, 0, 0, 0, good.Handle}, false, ffgl::FF_FAIL},
        // Only the first input is read: a count above the array's length or a null second entry is harmless.
        {"huge count, one entry", 0xFFFFFFFFu, false, false, good, false, ffgl::FF_SUCCESS},
        {"second entry null", 2, false, false, good, true, ffgl::FF_SUCCESS},
        {"hardware size beyond the driver", 1, false, false,
         with([](auto& t) { t.HardwareWidth = t.HardwareHeight = 1u << 20; }), false, ffgl::FF_SUCCESS},
        {"huge sizes", 1, false, false,
         ffgl::FFGLTextureStruct{0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, good.Handle}, false,
         ffgl::FF_SUCCESS},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        ffgl::FFGLTextureStruct tex = r.texture;
        // The array a host hands in: exactly as long as the host built it, so an over-read is caught by ASan.
        std::vector<ffgl::FFGLTextureStruct*> entries{r.nullFirst ? nullptr : &tex};
        if (r.secondNull) entries.push_back(nullptr);
        ffgl::ProcessOpenGLStruct pgl{};
        pgl.numInputTextures = r.count;
        pgl.inputTextures = r.nullArray ? nullptr : entries.data();
        pgl.HostFBO = target_.Framebuffer();
        target_.Clear(kHostColour);
        const GLint whole[4] = {0, 0, kW, kH};
        const uint32_t result = Guarded(
            "process",
            [&] { return vexa::host::Low32(lib_->Call(ffgl::FF_PROCESS_OPENGL, Pointer(&pgl), Instance())); }, whole);
        EXPECT_EQ(result, r.expected);
        if (r.expected == ffgl::FF_FAIL) {
            EXPECT_TRUE(Untouched(Output(), kHostColour));
        } else {
            EXPECT_TRUE(Premultiplied(Output()));
        }
    }
    // After a good frame the instance holds exactly what it held before the bad inputs: surfaces sized by
    // a bad record were given back, none was left behind.
    ExpectValidFrame(Frame(10.0), "after the bad inputs");
    EXPECT_EQ(LiveGlObjects(), objects);
    glDeleteRenderbuffers(GLsizei(renderbuffers.size()), renderbuffers.data());
}

// ---------------------------------------------------------------------------------------------- sizes

TEST_F(Robustness, ViewportTableAndNothingLeaked)
{
    struct Row {
        const char* name;
        ffgl::FFGLViewportStruct viewport;  // instance size (resize) and host viewport
        int targetW, targetH;               // host framebuffer
        MaterialOption material;            // Fragment routes the frame through the debris layer
        uint32_t expected;
    };
    constexpr MaterialOption kNone = MaterialOption::kNone, kFragment = MaterialOption::kFragment;
    const Row rows[] = {
        {"0 x 0", {0, 0, 0, 0}, 16, 16, kNone, ffgl::FF_SUCCESS},
        {"0 x 0, debris", {0, 0, 0, 0}, 16, 16, kFragment, ffgl::FF_SUCCESS},
        {"1 x 1", {0, 0, 1, 1}, 1, 1, kNone, ffgl::FF_SUCCESS},
        {"1 x 1, debris", {0, 0, 1, 1}, 1, 1, kFragment, ffgl::FF_SUCCESS},
        {"4000 x 16", {0, 0, 4000, 16}, 4000, 16, kNone, ffgl::FF_SUCCESS},
        {"4000 x 16, debris", {0, 0, 4000, 16}, 4000, 16, kFragment, ffgl::FF_SUCCESS},
        {"offset", {5, 3, 40, 20}, kW, kH, kNone, ffgl::FF_SUCCESS},
        {"offset, debris", {5, 3, 40, 20}, kW, kH, kFragment, ffgl::FF_SUCCESS},
        // The analysis fields of a 16 x 2^24 picture are taller than any texture: the frame fails cleanly.
        {"too tall for the driver", {0, 0, 16, 1u << 24}, 16, 64, kFragment, ffgl::FF_FAIL},
        {"back to normal", {0, 0, kW, kH}, kW, kH, kFragment, ffgl::FF_SUCCESS},
    };
    std::vector<float> rgba = vexa::host::MakeRgba(kW, kH, TestCard);
    vexa::host::TextureDesc desc;
    desc.width = desc.hardwareWidth = kW;
    desc.height = desc.hardwareHeight = kH;
    ASSERT_TRUE(input_.Create(desc, rgba.data()));
    std::vector<vexa::host::HostTarget> targets(std::size(rows));
    for (size_t i = 0; i < std::size(rows); ++i) ASSERT_TRUE(targets[i].Create(rows[i].targetW, rows[i].targetH));
    const int objects = LiveGlObjects();

    // Instantiate at 0 x 0 (a host that does not know its size yet), then resize through the table.
    ASSERT_TRUE(target_.Create(kW, kH));
    ASSERT_TRUE(Instantiate(ffgl::FFGLViewportStruct{0, 0, 0, 0}));
    ASSERT_EQ(lib_->SetParameter(Instance(), kMode, Value(ModeOption::kManual)), ffgl::FF_SUCCESS);
    ASSERT_EQ(lib_->SetParameter(Instance(), kProgress, 0.5f), ffgl::FF_SUCCESS);
    ASSERT_EQ(lib_->SetParameter(Instance(), kDebris, 1.f), ffgl::FF_SUCCESS);
    for (size_t i = 0; i < std::size(rows); ++i) {
        const Row& r = rows[i];
        SCOPED_TRACE(r.name);
        EXPECT_EQ(Resize(r.viewport), ffgl::FF_SUCCESS);
        ASSERT_EQ(lib_->SetParameter(Instance(), kMaterial, Value(r.material)), ffgl::FF_SUCCESS);
        vexa::host::HostTarget& target = targets[i];
        target.Clear(kHostColour);
        ffgl::FFGLTextureStruct tex = input_.Descriptor();
        const GLint vp[4] = {GLint(r.viewport.x), GLint(r.viewport.y), GLint(std::min(r.viewport.width, 1u << 14)),
                             GLint(std::min(r.viewport.height, 1u << 14))};
        for (int frame = 0; frame < 2; ++frame) {
            ASSERT_EQ(lib_->SetTime(Instance(), 10.0 + frame / 60.0), ffgl::FF_SUCCESS);
            const uint32_t result = Guarded(
                "process", [&] { return lib_->ProcessOpenGL(Instance(), {&tex}, target.Framebuffer()); }, vp);
            EXPECT_EQ(result, r.expected);
        }
        const Pixels out = target.ReadPixels();
        if (r.expected == ffgl::FF_FAIL || r.viewport.width == 0) {
            EXPECT_TRUE(Untouched(out, kHostColour));
        } else {
            EXPECT_TRUE(Premultiplied(out));
        }
    }
    EXPECT_EQ(session_->Deinstantiate(), ffgl::FF_SUCCESS);
    target_.Release();
    EXPECT_EQ(LiveGlObjects(), objects);
    for (auto& t : targets) t.Release();
}

// ---------------------------------------------------------------------------------------------- values

TEST_F(Robustness, NonFiniteParameterValuesAreRefusedAndHugeOnesDrawValidFrames)
{
    // A short frame keeps the analysis fields small (480 x 120); debris on so that its passes see the values.
    constexpr int kShortH = 16;
    Start(kW, kShortH, TestCard);
    Set(kMaterial, Value(MaterialOption::kFragment));
    Set(kDebris, 1.f);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    auto restore = [&](uint32_t i) {
        Set(i, i == kMaterial ? Value(MaterialOption::kFragment) : i == kDebris ? 1.f : lib_->ParameterDefault(i));
    };
    for (uint32_t i = 0; i < kGlassParamCount; ++i) {
        SCOPED_TRACE("parameter " + std::to_string(i));
        const float before = lib_->GetParameter(Instance(), i);
        for (float bad : {nan, kInf, -kInf}) {
            EXPECT_EQ(lib_->SetParameter(Instance(), i, bad), ffgl::FF_FAIL) << bad;
            const float after = lib_->GetParameter(Instance(), i);
            EXPECT_EQ(std::memcmp(&before, &after, sizeof(float)), 0) << "changed by " << bad;
        }
        // Each extreme alone, the others at their defaults.
        for (float huge : {FLT_MAX, -FLT_MAX}) {
            ASSERT_EQ(lib_->SetParameter(Instance(), i, huge), ffgl::FF_SUCCESS);
            ExpectValidFrame(Frame(10.0), "value " + std::to_string(huge));
        }
        restore(i);
    }
    // Every parameter at once at a large and at the smallest positive value.
    for (float extreme : {1e30f, -1e30f, FLT_TRUE_MIN}) {
        for (uint32_t i = 0; i < kGlassParamCount; ++i)
            ASSERT_EQ(lib_->SetParameter(Instance(), i, extreme), ffgl::FF_SUCCESS);
        ExpectValidFrame(Frame(10.0), "all at " + std::to_string(extreme));
    }
}

// Hosts store range values unclamped (the get call returns what was set), but the frame treats a value past
// either end of Edge_Smooth or Motion_Sens as that end: the same picture sequence, bit for bit. The frames come
// 1/45 s apart, so the stabilisers' time-corrected power has a fractional exponent (a negative base would give
// NaN there), and the keyed figure moves and flickers, so both parameters change what is drawn.
TEST_F(Robustness, OutOfRangeSmoothingAndSensitivityRenderAsTheNearestEnd)
{
    constexpr int kShortH = 16;
    constexpr int kFrames = 6;
    auto figure = [](int frame) {
        return [frame](int x, int y) {
            const float cx = 20.f + 4.f * float(frame), cy = 8.f;
            const float d = std::hypot(float(x) - cx, float(y) - cy);
            const float flicker = ((x * 3 + y * 5 + frame * 7) % 4) * 0.12f;  // keyer noise at the edge
            const float a = d < 5.f ? 1.f : d < 7.f ? flicker : 0.f;
            const Rgba c = TestCard(x, y);
            return Rgba{c.r * a, c.g * a, c.b * a, a};
        };
    };
    // A fresh instance renders the sequence with one parameter at `value`; returns the last frame's bytes. The
    // fixture's own instance stays alive meanwhile, so the programs stay cached and nothing is compiled again.
    auto render = [&](uint32_t index, float value) {
        std::vector<uint8_t> last;
        void* const anchor = session_->TakeInstance();
        if (!Instantiate(target_.Viewport())) {
            session_->AdoptInstance(anchor);
            return last;
        }
        Set(kMode, Value(ModeOption::kManual));  // the picture does not follow the wall clock
        Set(kProgress, 0.6f);
        Set(kScope, Value(ScopeOption::kPerson));            // the keyed figure is the subject
        Set(kMotionMode, Value(MotionModeOption::kMotion));  // the effect shows where the figure moves
        Set(index, value);
        for (int f = 0; f < kFrames; ++f) {
            const std::vector<float> rgba = vexa::host::MakeRgba(kW, kShortH, figure(f));
            input_.Upload(rgba.data());
            EXPECT_EQ(Frame(10.0 + f / 45.0), ffgl::FF_SUCCESS);
        }
        last = target_.ReadPixelsRgba8();
        EXPECT_TRUE(Premultiplied(Output())) << "value " << value;
        EXPECT_EQ(lib_->GetParameter(Instance(), index), value) << "the stored value is the host's";
        EXPECT_EQ(session_->Deinstantiate(), ffgl::FF_SUCCESS);
        session_->AdoptInstance(anchor);
        return last;
    };
    Start(kW, kShortH, figure(0));
    Set(kScope, Value(ScopeOption::kPerson));
    Set(kMotionMode, Value(MotionModeOption::kMotion));
    ASSERT_EQ(Frame(9.0), ffgl::FF_SUCCESS);  // the anchor has linked every program the renders use
    const struct {
        uint32_t index;
        const char* name;
        float low, high;  // the two ends
    } params[] = {{kEdgeSmooth, "Edge_Smooth", 0.f, 1.f}, {kMotionSens, "Motion_Sens", 0.f, 1.f}};
    for (const auto& p : params) {
        SCOPED_TRACE(p.name);
        const std::vector<uint8_t> low = render(p.index, p.low), high = render(p.index, p.high);
        ASSERT_FALSE(low.empty());
        ASSERT_NE(low, high) << "the sequence does not show the parameter";
        for (float value : {-1e30f, -1.f, -0.01f}) EXPECT_EQ(render(p.index, value), low) << value;
        for (float value : {1.01f, 2.f, 1e30f}) EXPECT_EQ(render(p.index, value), high) << value;
    }
}

TEST_F(Robustness, BeatInfoAndTimeValues)
{
    Start(kW, 16, TestCard);
    Set(kMode, Value(ModeOption::kBeat));  // the bar phase drives the shatter
    Set(kMaterial, Value(MaterialOption::kFragment));
    Set(kDebris, 1.f);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Beat {
        float bpm, phase;
        uint32_t expected;
    };
    const Beat beats[] = {
        {nan, 0.5f, ffgl::FF_FAIL},        {120.f, nan, ffgl::FF_FAIL},           {kInf, 0.5f, ffgl::FF_FAIL},
        {-kInf, 0.5f, ffgl::FF_FAIL},      {120.f, kInf, ffgl::FF_FAIL},          {120.f, -kInf, ffgl::FF_FAIL},
        {FLT_MAX, 0.5f, ffgl::FF_SUCCESS}, {-FLT_MAX, FLT_MAX, ffgl::FF_SUCCESS}, {0.f, -FLT_MAX, ffgl::FF_SUCCESS},
        {120.f, 1e30f, ffgl::FF_SUCCESS},  {120.f, 0.25f, ffgl::FF_SUCCESS},      {120.f, 0.1f, ffgl::FF_SUCCESS},
    };
    double t = 10.0;
    for (const Beat& b : beats) {
        SCOPED_TRACE("beat " + std::to_string(b.bpm) + " " + std::to_string(b.phase));
        EXPECT_EQ(lib_->SetBeatInfo(Instance(), b.bpm, b.phase), b.expected);
        if (b.expected == ffgl::FF_SUCCESS) ExpectValidFrame(Frame(t += 1.0 / 60.0), "after the beat info");
    }

    const double dnan = std::numeric_limits<double>::quiet_NaN(), dinf = std::numeric_limits<double>::infinity();
    struct Time {
        double t;
        uint32_t expected;
    };
    // Forward, then backwards in small and large steps, to zero, negative and far values, and forward again.
    const Time times[] = {
        {dnan, ffgl::FF_FAIL},      {dinf, ffgl::FF_FAIL},     {-dinf, ffgl::FF_FAIL},     {20.0, ffgl::FF_SUCCESS},
        {20.016, ffgl::FF_SUCCESS}, {19.0, ffgl::FF_SUCCESS},  {5.0, ffgl::FF_SUCCESS},    {0.0, ffgl::FF_SUCCESS},
        {-10.0, ffgl::FF_SUCCESS},  {1e300, ffgl::FF_SUCCESS}, {-1e300, ffgl::FF_SUCCESS}, {DBL_MAX, ffgl::FF_SUCCESS},
        {4e-320, ffgl::FF_SUCCESS}, {30.0, ffgl::FF_SUCCESS},  {30.016, ffgl::FF_SUCCESS},
    };
    for (const Time& row : times) {
        SCOPED_TRACE("time " + std::to_string(row.t));
        EXPECT_EQ(lib_->SetTime(Instance(), row.t), row.expected);
        if (row.expected == ffgl::FF_SUCCESS) ExpectValidFrame(Process(), "after the time");
    }
}

// ---------------------------------------------------------------------------------------------- codes and ids

TEST_F(Robustness, UnknownAndRetiredCodesFailForEveryId)
{
    Start(kW, kH, TestCard);
    unsigned char zeros[64] = {};
    int local = 0;
    const uint32_t codes[] = {ffgl::FF_INITIALISE_V1,
                              ffgl::FF_PROCESS_FRAME,
                              ffgl::FF_INSTANTIATE,
                              ffgl::FF_DEINSTANTIATE,
                              ffgl::FF_PROCESS_FRAME_COPY,
                              24,
                              25,
                              26,
                              27,
                              28,
                              29,
                              30,
                              52,
                              53,
                              100,
                              0xFFFFu,
                              0x80000000u,
                              0xFFFFFFFFu};
    for (uint32_t code : codes) {
        for (void* id : {static_cast<void*>(nullptr), Instance(), static_cast<void*>(&local)}) {
            for (ffgl::FFMixed in : {Pointer(nullptr), Pointer(zeros), U32(0xFFFFFFFFu)}) {
                EXPECT_EQ(Raw(code, in, id), ffgl::FF_FAIL) << "code " << code;
            }
        }
    }
    EXPECT_EQ(std::string(reinterpret_cast<char*>(zeros), sizeof(zeros)), std::string(sizeof(zeros), '\0'));
    ExpectValidFrame(Frame(10.0), "after the unknown codes");
}

TEST_F(Robustness, CallsOnDeinstantiatedOrNeverCreatedIdsFail)
{
    Start(kW, kH, TestCard);
    void* stale = session_->TakeInstance();
    ASSERT_EQ(Guarded("deinstantiate", [&] { return lib_->Deinstantiate(stale); }), ffgl::FF_SUCCESS);

    // Structurally valid inputs for every per-instance code, so only the id can make a call fail.
    ffgl::FFGLTextureStruct tex = input_.Descriptor();
    ffgl::FFGLTextureStruct* texList[1] = {&tex};
    ffgl::ProcessOpenGLStruct pgl{1, texList, target_.Framebuffer()};
    ffgl::SetParameterStruct set{};
    set.ParameterNumber = kProgress;
    set.NewParameterValue = U32(0);
    const double time = 12.0;
    ffgl::FFGLViewportStruct viewport{0, 0, kW, kH};
    ffgl::SetBeatinfoStruct beat{120.f, 0.5f};
    ffgl::SetHostinfoStruct host{"host", "1.0"};
    ffgl::ParamElementRef element{kMode, 0};
    ffgl::SetParameterElementValueStruct setElement{};
    ffgl::ParamEventStruct eventArray[4] = {};
    ffgl::GetParamEventsStruct events{};
    events.numEvents = 4;
    events.events = eventArray;
    char text[32] = {};
    ffgl::GetStringStruct name{};
    name.parameterNumber = kMode;
    name.stringBuffer.address = text;
    name.stringBuffer.maxToWrite = sizeof(text);

    struct Row {
        uint32_t code;
        ffgl::FFMixed input;
        bool pointerAnswer;
    };
    const Row rows[] = {
        {ffgl::FF_GET_PARAMETER_DISPLAY, U32(kMode), true},
        {ffgl::FF_SET_PARAMETER, Pointer(&set), false},
        {ffgl::FF_GET_PARAMETER, U32(kMode), false},
        {ffgl::FF_GET_INPUT_STATUS, U32(0), false},
        {ffgl::FF_PROCESS_OPENGL, Pointer(&pgl), false},
        {ffgl::FF_DEINSTANTIATE_GL, U32(0), false},
        {ffgl::FF_SET_TIME, Pointer(&time), false},
        {ffgl::FF_CONNECT, U32(0), false},
        {ffgl::FF_DISCONNECT, U32(0), false},
        {ffgl::FF_RESIZE, Pointer(&viewport), false},
        {ffgl::FF_GET_NUM_PARAMETER_ELEMENTS, U32(kMode), false},
        {ffgl::FF_GET_PARAMETER_ELEMENT_NAME, Pointer(&element), true},
        {ffgl::FF_GET_PARAMETER_ELEMENT_VALUE, Pointer(&element), false},
        {ffgl::FF_SET_PARAMETER_ELEMENT_VALUE, Pointer(&setElement), false},
        {ffgl::FF_SET_BEATINFO, Pointer(&beat), false},
        {ffgl::FF_SET_HOSTINFO, Pointer(&host), false},
        {ffgl::FF_SET_SAMPLERATE, U32(48000), false},
        {ffgl::FF_GET_PRAMETER_VISIBILITY, U32(kMode), false},
        {ffgl::FF_GET_PARAMETER_EVENTS, Pointer(&events), false},
        {ffgl::FF_ENABLE_PLUGIN_CAP, U32(ffgl::FF_CAP_TOP_LEFT_TEXTURE_ORIENTATION), false},
        {ffgl::FF_GET_PARAM_DISPLAY_NAME, Pointer(&name), false},
    };
    int local = 0;
    struct Id {
        const char* name;
        void* id;
    };
    const Id ids[] = {
        {"deinstantiated", stale},
        {"address of a host variable", &local},
        {"small number", reinterpret_cast<void*>(uintptr_t(0x10))},
        {"all bits set", reinterpret_cast<void*>(~uintptr_t(0))},
    };
    const int objects = LiveGlObjects();
    for (const Id& id : ids) {
        for (const Row& r : rows) {
            SCOPED_TRACE(std::string(id.name) + ", code " + std::to_string(r.code));
            target_.Clear(kHostColour);
            if (r.pointerAnswer) {
                EXPECT_TRUE(RawFailsAsPointer(r.code, r.input, id.id));
            } else {
                EXPECT_EQ(Raw(r.code, r.input, id.id), ffgl::FF_FAIL);
            }
            EXPECT_TRUE(Untouched(Output(), kHostColour));
        }
    }
    EXPECT_EQ(LiveGlObjects(), objects);
    EXPECT_EQ(events.numEvents, 4u);  // nothing written through a bad id
    EXPECT_EQ(std::string(text, sizeof(text)), std::string(sizeof(text), '\0'));
    EXPECT_EQ(local, 0);
}

}  // namespace
