// What the public FFGL 2 hosts do beyond the usual call order, through plugMain: a catalogue scan without a GL
// context, initialise sent to an instance, every value every frame, beat info from another thread, one
// unshared context per instance, a failed frame called again with framebuffer 0, input textures larger than
// their pictures, resizing versus instantiating anew, and every teardown order.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "effects/glass/Glass.h"
#include "ffgl/FFGLTypes.h"
#include "host/lib/HostSession.h"
#include "tests/frame_compare.h"
#include "tests/gl_tracking.h"
#include "tests/host_fixture.h"
#include "tests/inprocess_fixture.h"
#include "tests/tool_process.h"

namespace {

using vexa::host::Pixels;
using vexa::host::Rgba;
using namespace vexa::test;

ffgl::FFMixed Pointer(const void* p)
{
    return vexa::host::MixedFromPointer(p);
}

// A picture that moves from frame to frame: a bright block crossing a test card.
std::function<Rgba(int, int)> MovingCard(int frame)
{
    return [frame](int x, int y) {
        const bool block = std::abs(x - (8 + 3 * frame)) < 6 && std::abs(y - 10) < 6;
        return block ? Rgba{1.f, 0.9f, 0.2f, 1.f} : TestCard(x, y);
    };
}

class PublicHosts : public HostTest {
protected:
    static constexpr int kW = 64, kH = 20;  // low, to keep the analysis fields small (480 x 150)

    // A new instance on a fresh kW x kH input and target; Mode Manual at `progress`, so frames depend on nothing
    // but the host's calls.
    void StartManual(float progress = 0.6f)
    {
        Start(kW, kH, TestCard);
        Set(kMode, Value(ModeOption::kManual));
        Set(kProgress, progress);
    }
    // `n` frames 1/30 s apart from frame `first`, each read back.
    std::vector<Pixels> Frames(int n, int first = 0, const std::function<void(int)>& beforeEach = nullptr)
    {
        std::vector<Pixels> out;
        for (int i = first; i < first + n; ++i) {
            if (beforeEach) beforeEach(i);
            EXPECT_EQ(Frame(10.0 + i / 30.0), ffgl::FF_SUCCESS) << "frame " << i;
            out.push_back(Output());
        }
        return out;
    }
    void Upload(const std::function<Rgba(int, int)>& picture)
    {
        const std::vector<float> rgba = vexa::host::MakeRgba(kW, kH, picture);
        input_.Upload(rgba.data());
    }
};

// ---------------------------------------------------------------- calls without a context, and teardown

// A catalogue scan with no GL context (information, 34, all metadata, 2) calls no GL and answers what it
// answers later with one; then 34 again, an instance and frames work on the same loaded library.
TEST(NoContext, CatalogueScanCallsNoGlAndAnswersAsWithAContext)
{
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "vexa_probe_scan";
    std::filesystem::create_directories(folder);
    const RunResult r = RunInFolder(folder, std::string(VEXA_GL_PROBE_PATH) + " scan '" + VEXA_PLUGIN_PATH + "'");
    EXPECT_EQ(r.code, 0) << r.err;
    std::filesystem::remove_all(folder);
}

// A host that ends with instances alive (no 19, no 2): whether its context is gone, still there, or the library
// unloaded first, nothing the plug-in does from then on, its part of the process's ending included, calls GL.
TEST(NoContext, EndingWithInstancesAliveCallsNoGl)
{
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "vexa_probe_exit";
    std::filesystem::create_directories(folder);
    for (const char* how : {"context-gone", "context-kept", "unloaded"}) {
        // The host leaves its objects behind on purpose: no leak report from a sanitizer build.
        const RunResult r =
            RunInFolder(folder, "ASAN_OPTIONS=\"$ASAN_OPTIONS:detect_leaks=0\" " + std::string(VEXA_GL_PROBE_PATH) +
                                    " exit '" + VEXA_PLUGIN_PATH + "' " + how);
        EXPECT_EQ(r.code, 0) << how << ": " << r.err;
        EXPECT_NE(r.out.find("no GL call after the host was done"), std::string::npos) << how;
    }
    std::filesystem::remove_all(folder);
}

// 2 before 19: the instance still deinstantiates cleanly, and a later 34 brings the library back.
TEST_F(PublicHosts, DeinitialiseBeforeDeinstantiate)
{
    StartManual();
    ASSERT_EQ(Frame(10.0), ffgl::FF_SUCCESS);
    EXPECT_EQ(lib_->Deinitialise(), ffgl::FF_SUCCESS);
    EXPECT_EQ(session_->Deinstantiate(), ffgl::FF_SUCCESS);
    EXPECT_EQ(lib_->Initialise(), ffgl::FF_SUCCESS);
    EXPECT_EQ(lib_->NumParameters(), uint32_t(kGlassParamCount));
}

// ---------------------------------------------------------------- instance calls

// 34 sent to an instance after 18, with the viewport pointer as input (and 39 and 40 with no instance) changes
// nothing the instance draws.
TEST_F(PublicHosts, InitialiseSentToAnInstanceLeavesItWorking)
{
    StartManual();
    const std::vector<Pixels> plain = Frames(3);

    StartManual();
    std::vector<Pixels> frames = Frames(1);
    const ffgl::FFGLViewportStruct viewport = target_.Viewport();
    Guarded("34 to the instance", [&] { return lib_->Call(ffgl::FF_INITIALISE_V2, Pointer(&viewport), Instance()); });
    const ffgl::SetHostinfoStruct host{"a mixer", "1.0"};
    EXPECT_EQ(vexa::host::Low32(lib_->Call(ffgl::FF_SET_HOSTINFO, Pointer(&host), nullptr)), ffgl::FF_FAIL);
    EXPECT_EQ(vexa::host::Low32(lib_->Call(ffgl::FF_SET_SAMPLERATE, vexa::host::MixedFromU32(0x472C4400u), nullptr)),
              ffgl::FF_FAIL);
    for (const Pixels& p : Frames(2, 1)) frames.push_back(p);
    EXPECT_TRUE(SameFrames(frames, plain));
}

// Every parameter set before every frame to the value it already has (options as their element's value, the
// others clamped to their range, as a mixer host sends them) draws the frames of a host that set them once.
TEST_F(PublicHosts, EveryValueEveryFrameDrawsTheSameFrames)
{
    struct Setting {
        GlassParam param;
        float value;
    };
    const std::vector<std::vector<Setting>> rows = {
        {{kMode, Value(ModeOption::kManual)}, {kProgress, 0.6f}},
        {{kMode, Value(ModeOption::kManual)},
         {kProgress, 0.3f},
         {kMaterial, Value(MaterialOption::kAuto)},
         {kDebris, 1.f},
         {kInertia, 2.f},
         {kRenderScale, Value(RenderScaleOption::k75)}},
    };
    for (const auto& row : rows) {
        std::vector<float> values(kGlassParamCount);
        for (uint32_t i = 0; i < kGlassParamCount; ++i) values[i] = lib_->ParameterDefault(i);
        for (const Setting& s : row) values[s.param] = s.value;

        Start(kW, kH, TestCard);
        for (const Setting& s : row) Set(s.param, s.value);
        const std::vector<Pixels> once = Frames(4, 0, [&](int i) { Upload(MovingCard(i)); });

        Start(kW, kH, TestCard);
        const std::vector<Pixels> everyFrame = Frames(4, 0, [&](int i) {
            Upload(MovingCard(i));
            for (uint32_t p = 0; p < kGlassParamCount; ++p) {
                float v = values[p];
                if (lib_->ParameterType(p) == ffgl::FF_TYPE_OPTION) {
                    v = lib_->ElementValue(p, uint32_t(v));
                } else if (const auto range = lib_->GetRange(p)) {
                    v = std::clamp(v, range->min, range->max);
                }
                Set(p, v);
            }
        });
        EXPECT_TRUE(SameFrames(everyFrame, once)) << "setting " << &row - rows.data();
    }
}

// Beat info from a second thread every millisecond while frames render in Beat (bars): every frame draws.
TEST_F(PublicHosts, BeatInfoFromAnotherThread)
{
    Start(kW, 8, TestCard);
    Set(kMode, Value(ModeOption::kBeat));
    std::atomic<bool> stop{false};
    std::thread audio([&] {
        for (int k = 0; !stop; ++k) {
            lib_->SetBeatInfo(Instance(), 120.f + float(k % 7), float(k % 100) / 100.f);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    for (int i = 0; i < 10; ++i) EXPECT_EQ(Frame(10.0 + i / 60.0), ffgl::FF_SUCCESS) << "frame " << i;
    stop = true;
    audio.join();
}

// A frame that fails (no input) and is called again at once with HostFBO 0 in the record draws what a single
// call draws: the failed call left nothing behind. With framebuffer 0 really bound, where a headless context
// has no surface, the call fails cleanly instead of drawing into nothing.
TEST_F(PublicHosts, FailedFrameCalledAgainWithFramebufferZero)
{
    StartManual();
    const std::vector<Pixels> plain = Frames(3);

    StartManual();
    std::vector<Pixels> retried;
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(lib_->SetTime(Instance(), 10.0 + i / 30.0), ffgl::FF_SUCCESS);
        const std::vector<ffgl::FFGLTextureStruct*> none{nullptr};
        target_.Bind();
        EXPECT_EQ(Guarded("process without input",
                          [&] { return lib_->ProcessOpenGL(Instance(), none, target_.Framebuffer()); }),
                  ffgl::FF_FAIL);
        ffgl::FFGLTextureStruct record = input_.Descriptor();
        target_.Bind();
        const GLint whole[4] = {0, 0, kW, kH};
        EXPECT_EQ(Guarded(
                      "process again", [&] { return lib_->ProcessOpenGL(Instance(), {&record}, 0); }, whole),
                  ffgl::FF_SUCCESS);
        retried.push_back(Output());
    }
    EXPECT_TRUE(SameFrames(retried, plain));

    ffgl::FFGLTextureStruct record = input_.Descriptor();
    target_.Clear(Rgba{0.25f, 0.5f, 0.75f, 1.f});
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    EXPECT_EQ(lib_->ProcessOpenGL(Instance(), {&record}, 0), ffgl::FF_FAIL);
    EXPECT_EQ(vexa::host::TakeGlErrors(), "");
    GLint program = -1;
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    EXPECT_EQ(program, 0);
    EXPECT_NEAR(Output().At(5, 5).b, 0.75f, 1.f / 255.f);  // the host's picture is untouched
}

// An input texture one texel wider and taller than the picture, the extra column and row a loud colour: the
// frames are those of a texture that fits, for 8-bit and float textures, with the stabiliser, a reduced render
// and debris.
TEST_F(PublicHosts, InputLargerThanItsPictureDrawsWhatAFittingOneDraws)
{
    struct Row {
        const char* name;
        GLenum format;
        std::vector<std::pair<GlassParam, float>> settings;
    };
    const Row rows[] = {
        {"8-bit, Manual", GL_RGBA8, {{kMode, Value(ModeOption::kManual)}, {kProgress, 0.6f}}},
        {"float, Manual", GL_RGBA32F, {{kMode, Value(ModeOption::kManual)}, {kProgress, 0.6f}}},
        {"8-bit, person scope, half size, debris",
         GL_RGBA8,
         {{kMode, Value(ModeOption::kManual)},
          {kProgress, 0.4f},
          {kScope, Value(ScopeOption::kPerson)},
          {kRenderScale, Value(RenderScaleOption::k75)},
          {kMaterial, Value(MaterialOption::kAuto)},
          {kDebris, 1.f},
          {kMotionMode, Value(MotionModeOption::kMotion)}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<Pixels> runs[2];
        for (int padding : {0, 1}) {
            std::string error;
            ASSERT_TRUE(session_->CreateTarget(kW, kH, &error)) << error;
            vexa::host::TextureDesc desc;
            desc.width = kW;
            desc.height = kH;
            desc.hardwareWidth = kW + padding;
            desc.hardwareHeight = kH + padding;
            desc.internalFormat = row.format;
            desc.outside = Rgba{1.f, 0.f, 1.f, 1.f};
            const std::vector<float> rgba = vexa::host::MakeRgba(kW, kH, MovingCard(0));
            ASSERT_TRUE(session_->CreateInput(desc, rgba.data(), &error)) << error;
            ASSERT_TRUE(Instantiate(target_.Viewport()));
            for (const auto& s : row.settings) Set(s.first, s.second);
            runs[padding] = Frames(3, 0, [&](int i) {
                const std::vector<float> moved = vexa::host::MakeRgba(kW, kH, MovingCard(i));
                input_.Upload(moved.data());
            });
        }
        EXPECT_TRUE(SameFrames(runs[1], runs[0]));
    }
}

// 23 right after 18 and on a change of the layer's size (a mixer host) draws what an instance made at the new
// size draws (a host that instantiates anew instead), whether the aspect changes or not.
TEST_F(PublicHosts, ResizeDrawsWhatANewInstanceAtTheNewSizeDraws)
{
    for (const auto& size : {std::pair<int, int>{96, 30}, std::pair<int, int>{80, 30}}) {
        SCOPED_TRACE(std::to_string(size.first) + "x" + std::to_string(size.second));
        StartManual();
        EXPECT_EQ(Resize(target_.Viewport()), ffgl::FF_SUCCESS);  // right after 18, same size
        Frames(2);
        std::string error;
        ASSERT_TRUE(session_->ResizeSurfaces(size.first, size.second, &error)) << error;  // sends 23
        const std::vector<float> rgba = vexa::host::MakeRgba(size.first, size.second, TestCard);
        input_.Upload(rgba.data());
        const std::vector<Pixels> resized = Frames(3, 2);

        ASSERT_TRUE(session_->CreateTarget(size.first, size.second, &error)) << error;
        vexa::host::TextureDesc desc;
        desc.width = desc.hardwareWidth = size.first;
        desc.height = desc.hardwareHeight = size.second;
        ASSERT_TRUE(session_->CreateInput(desc, rgba.data(), &error)) << error;
        ASSERT_TRUE(Instantiate(target_.Viewport()));
        Set(kMode, Value(ModeOption::kManual));
        Set(kProgress, 0.6f);
        const std::vector<Pixels> fresh = Frames(3, 2);
        EXPECT_TRUE(SameFrames(resized, fresh));
    }
}

// ---------------------------------------------------------------- in-process: what a repeated value costs

using InProcessGlass = InProcessHost<glass::Glass>;

// Every value sent again before every frame (the exact value it holds) makes no GL object, links no program,
// restarts no warm-up and leaves the debris layer running.
TEST_F(InProcessGlass, EveryValueEveryFrameMakesNothingNew)
{
    Start(64, 16);
    const char* settings[][2] = {{"Mode", "1"}, {"Progress", "0.4"}, {"Material", "1"}, {"Debris", "1"}};
    for (const auto& s : settings) ASSERT_TRUE(SetByName(s[0], std::stof(s[1]))) << s[0];
    double t = 10.0;
    for (int i = 0; i < 4; ++i) ASSERT_EQ(Frame(t += 1.0 / 30.0), ffgl::FF_SUCCESS);
    ASSERT_TRUE(Pipe().DebrisRanLastFrame());

    TrackGlObjects track;
    const long created = g_creations;
    for (int i = 0; i < 4; ++i) {
        for (uint32_t p = 0; p < glass_->GetNumParams(); ++p)
            glass_->SetFloatParameter(p, glass_->GetFloatParameter(p));
        ASSERT_EQ(Frame(t += 1.0 / 30.0), ffgl::FF_SUCCESS);
        EXPECT_EQ(Pipe().MaskWarmCounter(), 0);
        EXPECT_EQ(Pipe().PhysWarmCounter(), 0);
        EXPECT_TRUE(Pipe().DebrisRanLastFrame());
    }
    EXPECT_EQ(g_creations, created);
}

// Beat info written from a second thread every millisecond while 60 frames render in Beat (bars): each frame
// reads one pair the host wrote (the thread writes bpm 60 + k with bar phase k / 100, k = 0..99, in turn).
TEST_F(InProcessGlass, BeatInfoFromAnotherThreadIsReadAsOnePair)
{
    Start(64, 8);
    const ffglqs::Param* mode = glass_->FindParamByName("Mode");
    for (uint32_t i = 0; i < glass_->GetNumParams(); ++i) {
        if (glass_->GetParam(i) == mode) glass_->SetFloatParameter(i, 2.f);
    }
    glass_->SetBeatInfo(60.f, 0.f);
    std::atomic<bool> stop{false};
    std::thread audio([&] {
        for (int k = 1; !stop; k = (k + 1) % 100) {
            glass_->SetBeatInfo(60.f + float(k), float(k) / 100.f);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    for (int i = 0; i < 60; ++i) {
        ASSERT_EQ(Frame(10.0 + i / 60.0), ffgl::FF_SUCCESS);
        EXPECT_EQ(glass_->BarPhase(), (glass_->Bpm() - 60.f) / 100.f) << "frame " << i;
    }
    stop = true;
    audio.join();
}

// ---------------------------------------------------------------- one unshared context per instance

// Live GL objects of the current context among the first few thousand names.
int LiveNames()
{
    int n = 0;
    for (GLuint name = 1; name <= 4096; ++name) {
        n += glIsTexture(name) + glIsFramebuffer(name) + glIsRenderbuffer(name) + glIsBuffer(name) +
             glIsVertexArray(name) + glIsProgram(name) + glIsShader(name) + glIsQuery(name) + glIsSampler(name);
    }
    return n;
}

// One host session with a context of its own that shares nothing, rendering Manual 0.6 on a moving picture.
struct ContextHost {
    vexa::host::HostSession session;
    int namesBefore = 0;

    void Open()
    {
        std::string error;
        ASSERT_TRUE(session.CreateContext(&error)) << error;
        ASSERT_TRUE(session.Open(VEXA_PLUGIN_PATH, false, &error)) << error;
        ASSERT_TRUE(session.CreateTarget(48, 27, &error)) << error;
        vexa::host::TextureDesc desc;
        desc.width = desc.hardwareWidth = 48;
        desc.height = desc.hardwareHeight = 27;
        ASSERT_TRUE(session.CreateInput(desc, nullptr, &error)) << error;
        namesBefore = LiveNames();
        ASSERT_TRUE(session.Instantiate(&error)) << error;
        ASSERT_TRUE(session.Set("Mode=Manual", &error)) << error;
        ASSERT_TRUE(session.Set("Progress=0.6", &error)) << error;
        ASSERT_TRUE(session.Set("Material=Solid", &error)) << error;
    }
    Pixels Frame(int i)
    {
        session.MakeCurrent();
        const std::vector<float> rgba = vexa::host::MakeRgba(48, 27, MovingCard(i));
        session.Input().Upload(rgba.data());
        vexa::host::FrameCall call;
        call.hostSeconds = 10.0 + i / 30.0;
        EXPECT_EQ(session.Frame(call), ffgl::FF_SUCCESS);
        EXPECT_EQ(vexa::host::TakeGlErrors(), "");
        return session.Target().ReadPixels();
    }
    // Deinstantiates in its own context: every name the plug-in made there is gone.
    void Close()
    {
        session.MakeCurrent();
        EXPECT_EQ(session.Deinstantiate(), ffgl::FF_SUCCESS);
        EXPECT_EQ(LiveNames(), namesBefore);
        EXPECT_EQ(vexa::host::TakeGlErrors(), "");
        session.Close();
    }
};

// Two instances, each made, drawn and deleted in a context of its own, draw the frames of one instance alone;
// the program cache and the shared target pool never hand one context's objects to the other.
TEST(OwnContexts, TwoInstancesInUnsharedContextsDrawAsOneAlone)
{
    constexpr int kFrames = 4;
    std::vector<Pixels> alone, a, b;
    {
        ContextHost host;
        host.Open();
        for (int i = 0; i < kFrames; ++i) alone.push_back(host.Frame(i));
        host.Close();
    }
    auto first = std::make_unique<ContextHost>();
    auto second = std::make_unique<ContextHost>();
    first->Open();
    second->Open();
    for (int i = 0; i < kFrames; ++i) {
        a.push_back(first->Frame(i));
        b.push_back(second->Frame(i));
    }
    first->Close();  // the second lives on in its context, and keeps drawing
    second->Frame(kFrames);
    second->Close();
    EXPECT_TRUE(SameFrames(a, alone));
    EXPECT_TRUE(SameFrames(b, alone));
}

}  // namespace
