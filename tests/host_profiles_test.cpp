// host_profiles_test.cpp: what a host session sends under each host profile, recorded by an in-process stand-in
// plug-in: the order of the calls, their inputs, the thread and the GL context each arrives in; the padded input
// texture; a failed frame retried; profiles that need a context of the session's own refused in the caller's.
#include <EGL/egl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "ffgl/FFGLTypes.h"
#include "host/lib/HostGl.h"
#include "host/lib/HostProfile.h"
#include "host/lib/HostSession.h"
#include "host/lib/PluginHost.h"

namespace {

using namespace vexa::host;
using ffgl::FFMixed;

// ---------------------------------------------------------------- a recording stand-in plug-in

// An effect with four parameters: a range (0..10), an option whose element values are not their positions, an
// event and a text.
enum FakeParam : uint32_t { kAmount, kStyle, kFlash, kLabel, kFakeParamCount };
// Names, types and defaults are indexed by FakeParam, and Answer serves them to the name, type and
// default queries; indices past kLabel get a null name or FF_FAIL.
const char* const kNames[] = {"Amount", "Style", "Flash", "Label"};
const uint32_t kTypes[] = {ffgl::FF_TYPE_STANDARD, ffgl::FF_TYPE_OPTION, ffgl::FF_TYPE_EVENT, ffgl::FF_TYPE_TEXT};
// Style's default of 20 is element B's value, not its position 1. Flash starts released. Label's
// slot is never read, because Answer returns g_label's pointer for Label before it looks at this
// table.
const float kDefaults[] = {2.f, 20.f, 0.f, 0.f};
const char* const kElementNames[] = {"A", "B", "C"};
// The element values 10, 20 and 30 differ from the positions 0, 1 and 2. A host that sent the
// position instead of the value would show: choosing C must arrive as 30, not 2.
const float kElementValues[] = {10.f, 20.f, 30.f};

struct Call {
    uint32_t code = 0;
    void* instance = nullptr;
    void* made = nullptr;  // 18: the instance id it answered
    // True when the calling thread is the one that constructed Fake, which is the fixture's test
    // thread.
    bool renderThread = true;
    // The context current on entry. The scan profile's checks expect EGL_NO_CONTEXT here for its
    // metadata queries.
    EGLContext context = EGL_NO_CONTEXT;
    // Decode first copies the raw UIntValue here for every code, then overwrites it with the
    // parameter number for set-parameter calls.
    uint32_t u32 = 0;                     // an index-type input; the parameter number of 8
    float value = 0.f;                    // 8 (float parameters)
    std::string text;                     // 8 (text parameters)
    double time = 0.0;                    // 20
    float bpm = 0.f, barPhase = 0.f;      // 38
    ffgl::FFGLViewportStruct viewport{};  // 18, 23, and 34 when it comes with a pointer
    bool pointerInput = false;            // 34: a pointer rather than 0
    uint32_t hostFbo = 0;                 // 17
    ffgl::FFGLTextureStruct texture{};    // 17: the first input
};

// State shared between the fixture and FakeMain through g_fake. `mutex` guards `calls` and
// `sawOffThreadBeat` against the beat thread. The other flags are set by the test before it runs
// frames.
struct Fake {
    mutable std::mutex mutex;  // the beat thread records too
    std::condition_variable offThreadBeat;
    std::vector<Call> calls;
    // Captured when the fixture is constructed on the test thread, so a call from any other thread
    // is recorded with renderThread false.
    std::thread::id renderThread = std::this_thread::get_id();
    // Each failing process call decrements this: with 2, the first two process calls fail and the
    // third succeeds.
    int processFailures = 0;          // the next this many process calls fail
    bool awaitOffThreadBeat = false;  // a process call waits (up to a hang limit) for 38 from another thread
    bool sawOffThreadBeat = false;
    bool awaitTimedOut = false;
    int instances = 0;
    // The addresses of these eight ints serve as instance ids. `instances++ % 8` cycles through
    // them, so a ninth instance would reuse the first address.
    int tokens[8] = {};
};

// Set in SetUp and cleared in TearDown. FakeMain dereferences it without a check, so plug-in calls
// are only valid between the two.
Fake* g_fake = nullptr;
ffgl::PluginInfoStruct g_info{2, 1, {'F', 'A', 'K', 'E'}, "Profile Fake", ffgl::FF_EFFECT};
ffgl::PluginExtendedInfoStruct g_extended{1, 0, "", "", 0, nullptr};
// Label's default is handed out as a pointer to this text; the mixer checks expect "hello" to come
// back in every frame's set-parameter call for Label.
char g_label[] = "hello";

FFMixed U32(uint32_t v)
{
    return MixedFromU32(v);
}
// FFGL passes a float parameter as its bit pattern in the 32-bit slot, so 2.f arrives as its IEEE
// bits, not as the integer 2.
FFMixed Float(float f)
{
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    return MixedFromU32(bits);
}
FFMixed Pointer(const void* p)
{
    return MixedFromPointer(p);
}

// The inverse of Float. memcpy copies the bits without breaking aliasing rules.
float FloatOf(uint32_t bits)
{
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

// Fills in what `call` carries, reading the input as the code's layout says.
void Decode(Call& call, FFMixed input)
{
    // Codes without a pointer input keep this raw value. The cases below read their input through
    // PointerValue instead.
    call.u32 = input.UIntValue;
    switch (call.code) {
        case ffgl::FF_SET_PARAMETER: {
            const auto* set = static_cast<const ffgl::SetParameterStruct*>(input.PointerValue);
            call.u32 = set->ParameterNumber;
            // Label is the only text parameter. Its new value is a pointer to a C string, and a
            // null pointer is recorded as an empty string.
            if (set->ParameterNumber == kLabel) {
                const auto* text = static_cast<const char*>(set->NewParameterValue.PointerValue);
                call.text = text ? text : "";
            } else {
                // Every other parameter carries float bits, so pressing the event shows up here as
                // 1.f.
                call.value = FloatOf(set->NewParameterValue.UIntValue);
            }
            break;
        }
        case ffgl::FF_SET_TIME:
            // The input points to a double. It is copied as sent, so the milliseconds case can
            // compare it exactly with 57945.2.
            call.time = *static_cast<const double*>(input.PointerValue);
            break;
        case ffgl::FF_SET_BEATINFO: {
            const auto* beat = static_cast<const ffgl::SetBeatinfoStruct*>(input.PointerValue);
            call.bpm = beat->bpm;
            call.barPhase = beat->barPhase;
            break;
        }
        case ffgl::FF_INITIALISE_V2:
            // Initialise may arrive with no input (the plain open) or with a viewport pointer (the
            // mixer's second, per-instance call). pointerInput records which.
            call.pointerInput = input.PointerValue != nullptr;
            if (call.pointerInput) call.viewport = *static_cast<const ffgl::FFGLViewportStruct*>(input.PointerValue);
            break;
        case ffgl::FF_INSTANTIATE_GL:
        case ffgl::FF_RESIZE:
            call.viewport = *static_cast<const ffgl::FFGLViewportStruct*>(input.PointerValue);
            break;
        case ffgl::FF_PROCESS_OPENGL: {
            const auto* process = static_cast<const ffgl::ProcessOpenGLStruct*>(input.PointerValue);
            call.hostFbo = process->HostFBO;
            // Only the first input texture is kept, and only when one is given; otherwise
            // `texture` stays zero.
            if (process->numInputTextures > 0 && process->inputTextures[0]) call.texture = *process->inputTextures[0];
            break;
        }
        default:
            break;
    }
}

FFMixed Answer(uint32_t code, FFMixed input, void* instance)
{
    Fake& f = *g_fake;
    const uint32_t index = input.UIntValue;
    switch (code) {
        case ffgl::FF_GET_INFO:
            return Pointer(&g_info);
        case ffgl::FF_GET_EXTENDED_INFO:
            return Pointer(&g_extended);
        case ffgl::FF_GET_PLUGIN_CAPS:
            // Reports exactly one input frame as both minimum and maximum. Of the other
            // capabilities, only set-time is reported as supported.
            if (index == ffgl::FF_CAP_MINIMUM_INPUT_FRAMES || index == ffgl::FF_CAP_MAXIMUM_INPUT_FRAMES) return U32(1);
            return U32(index == ffgl::FF_CAP_SET_TIME ? ffgl::FF_TRUE : ffgl::FF_FALSE);
        case ffgl::FF_GET_NUM_PARAMETERS:
            return U32(kFakeParamCount);
        case ffgl::FF_GET_PARAMETER_NAME:
            return index < kFakeParamCount ? Pointer(kNames[index]) : Pointer(nullptr);
        case ffgl::FF_GET_PARAMETER_TYPE:
            return U32(index < kFakeParamCount ? kTypes[index] : ffgl::FF_FAIL);
        case ffgl::FF_GET_PARAMETER_DEFAULT:
            // Checked before the float table, because Label's default is a pointer to text, not
            // float bits.
            if (index == kLabel) return Pointer(g_label);
            return index < kFakeParamCount ? Float(kDefaults[index]) : U32(ffgl::FF_FAIL);
        case ffgl::FF_GET_RANGE: {
            // The GetRangeStruct is filled in place. Only Amount has a range (0..10); the mixer
            // checks expect 12 to arrive as 10 and -1 as 0.
            auto* range = static_cast<ffgl::GetRangeStruct*>(input.PointerValue);
            if (range->parameterNumber != kAmount) return U32(ffgl::FF_FAIL);
            range->range = ffgl::RangeStruct{0.f, 10.f};
            return U32(ffgl::FF_SUCCESS);
        }
        case ffgl::FF_GET_NUM_PARAMETER_ELEMENTS:
            return U32(index == kStyle ? 3u : ffgl::FF_FAIL);
        case ffgl::FF_GET_PARAMETER_ELEMENT_NAME:
        case ffgl::FF_GET_PARAMETER_ELEMENT_VALUE: {
            const auto* element = static_cast<const ffgl::ParamElementRef*>(input.PointerValue);
            // Only Style has elements, and an element number of 3 or more fails.
            if (element->ParameterNumber != kStyle || element->ElementNumber >= 3) return U32(ffgl::FF_FAIL);
            return code == ffgl::FF_GET_PARAMETER_ELEMENT_NAME ? Pointer(kElementNames[element->ElementNumber])
                                                               : Float(kElementValues[element->ElementNumber]);
        }
        case ffgl::FF_INSTANTIATE_GL:
            // Each instantiate returns a different token address, so the checks can tell the
            // session's instance from a neighbour's.
            return Pointer(&f.tokens[f.instances++ % 8]);
        case ffgl::FF_PROCESS_OPENGL: {
            // While awaiting, each process call blocks until another thread delivers beat info or
            // 60 s pass. FakeMain has already recorded the process call, so the off-thread beat
            // call appears after it.
            if (f.awaitOffThreadBeat) {
                std::unique_lock<std::mutex> lock(f.mutex);
                // wait_for with a predicate returns false only when it times out with the
                // predicate still false. A timeout is noted here rather than failing the process
                // call.
                f.awaitTimedOut |=
                    !f.offThreadBeat.wait_for(lock, std::chrono::seconds(60), [&f] { return f.sawOffThreadBeat; });
            }
            // Failures are counted down: with 1, the first process call fails and the mixer's
            // retry succeeds.
            if (f.processFailures > 0) {
                --f.processFailures;
                return U32(ffgl::FF_FAIL);
            }
            return U32(ffgl::FF_SUCCESS);
        }
        // These queries all answer FF_FAIL, so the session gets no current value, display text,
        // display name, group, short name or thumbnail.
        case ffgl::FF_GET_PARAMETER:
        case ffgl::FF_GET_PARAMETER_DISPLAY:
        case ffgl::FF_GET_PARAM_DISPLAY_NAME:
        case ffgl::FF_GET_PARAM_GROUP:
        case ffgl::FF_GET_PLUGIN_SHORT_NAME:
        case ffgl::FF_GET_THUMBNAIL:
            return U32(ffgl::FF_FAIL);
        default:
            // Any other code succeeds when it is addressed to an instance. Without an instance, it
            // succeeds only for initialise, deinitialise and parameter visibility.
            return U32(instance || code == ffgl::FF_INITIALISE_V2 || code == ffgl::FF_DEINITIALISE ||
                               code == ffgl::FF_GET_PRAMETER_VISIBILITY
                           ? ffgl::FF_SUCCESS
                           : ffgl::FF_FAIL);
    }
}

// The entry point given to the session's Open. Every call is recorded with its thread and context,
// then answered.
FFMixed FF_CALL FakeMain(uint32_t code, FFMixed input, ffgl::FFInstanceID instance)
{
    Fake& f = *g_fake;
    Call call;
    call.code = code;
    call.instance = instance;
    call.renderThread = std::this_thread::get_id() == f.renderThread;
    call.context = eglGetCurrentContext();
    Decode(call, input);
    // Instantiate is answered before it is recorded, so `made` holds the new id. It must not be
    // answered twice, because each answer takes another token.
    const FFMixed answer = code == ffgl::FF_INSTANTIATE_GL ? Answer(code, input, instance) : FFMixed{};
    call.made = answer.PointerValue;
    {
        // Appending is done under the lock because the beat thread enters FakeMain while the
        // render thread may be inside a process call.
        std::lock_guard<std::mutex> lock(f.mutex);
        f.calls.push_back(call);
        // Only beat info from another thread wakes a process call waiting in Answer. The flag is
        // set under the same mutex that the wait uses.
        if (code == ffgl::FF_SET_BEATINFO && !call.renderThread) {
            f.sawOffThreadBeat = true;
            f.offThreadBeat.notify_all();
        }
    }
    return code == ffgl::FF_INSTANTIATE_GL ? answer : Answer(code, input, instance);
}

// ---------------------------------------------------------------- the session under a profile

// Codes of an instance's life (the rest are metadata queries).
bool IsLifeCode(uint32_t code)
{
    // The codes of an instance's life; metadata queries are left out so the order strings stay
    // short. FF_GET_INFO is included, so the open step shows as "0 34".
    static const std::set<uint32_t> life = {ffgl::FF_GET_INFO,       ffgl::FF_DEINITIALISE,   ffgl::FF_SET_PARAMETER,
                                            ffgl::FF_PROCESS_OPENGL, ffgl::FF_INSTANTIATE_GL, ffgl::FF_DEINSTANTIATE_GL,
                                            ffgl::FF_SET_TIME,       ffgl::FF_RESIZE,         ffgl::FF_INITIALISE_V2,
                                            ffgl::FF_SET_BEATINFO,   ffgl::FF_SET_HOSTINFO,   ffgl::FF_SET_SAMPLERATE};
    return life.count(code) > 0;
}

// Mark pushes this code, and LifeCodes prints it as '|', splitting the order string into script
// steps.
constexpr uint32_t kMark = 0xFFFFu;  // a step of the script, in the recording

std::vector<Call> WithCode(const std::vector<Call>& calls, uint32_t code)
{
    std::vector<Call> out;
    for (const Call& c : calls) {
        if (c.code == code) out.push_back(c);
    }
    return out;
}

// Position of the first call with `code` (calls.size() when none).
size_t FirstWithCode(const std::vector<Call>& calls, uint32_t code)
{
    // find_if returns end() when there is no match, so the difference is calls.size().
    return size_t(std::find_if(calls.begin(), calls.end(), [code](const Call& c) { return c.code == code; }) -
                  calls.begin());
}

class SessionProfile : public ::testing::Test {
protected:
    // g_fake must point at this fixture's Fake before any session call reaches FakeMain.
    void SetUp() override { g_fake = &fake_; }
    void TearDown() override
    {
        session_->Close();
        g_fake = nullptr;
    }

    // A new session and an empty recording, for the next case of a table.
    void Reset()
    {
        // Closing first puts the old session's closing calls into the old recording, which is then
        // cleared. Resetting `instances` makes ids start again at tokens[0].
        session_->Close();
        session_ = std::make_unique<HostSession>();
        // Locked because the beat thread may still be recording.
        std::lock_guard<std::mutex> lock(fake_.mutex);
        fake_.calls.clear();
        fake_.instances = 0;
        fake_.processFailures = 0;
    }

    void ClearCalls()
    {
        std::lock_guard<std::mutex> lock(fake_.mutex);
        fake_.calls.clear();
    }

    // The marker is appended under the lock, so it is ordered among calls from other threads.
    void Mark()
    {
        std::lock_guard<std::mutex> lock(fake_.mutex);
        Call mark;
        mark.code = kMark;
        fake_.calls.push_back(mark);
    }

    // Opens the stand-in under `profile` in a context of the session's own, then makes 8x4 surfaces (the input
    // an opaque ramp) and an instance.
    void Start(const HostProfile* profile)
    {
        std::string error;
        // With a null profile the session keeps its default, as in the first order case.
        if (profile) session_->SetProfile(*profile);
        session_->SetHostName("test host");
        ASSERT_TRUE(session_->CreateContext(&error)) << error;
        // The session's own context, kept so the checks can tell calls made in it from calls in
        // another context or in none.
        context_ = eglGetCurrentContext();
        ASSERT_TRUE(session_->Open(&FakeMain, nullptr, &error)) << error;
        // Everything before this first marker belongs to the open step, including the scan
        // profile's metadata queries.
        Mark();
        TextureDesc desc;
        desc.width = 8;
        desc.height = 4;
        ASSERT_TRUE(session_->CreateTarget(8, 4, &error)) << error;
        ASSERT_TRUE(session_->CreateInput(desc, Picture().Floats(), &error)) << error;
        ASSERT_TRUE(session_->Instantiate(&error)) << error;
        Mark();
    }

    static Pixels Picture()
    {
        // x/7 and y/3 reach exactly 1 at the last column and row of the 8x4 picture, and alpha is
        // opaque. The same picture is the expected output when the mixer shows the input itself.
        return Pixels(8, 4, [](int x, int y) { return Rgba{x / 7.f, y / 3.f, 0.5f, 1.f}; });
    }

    uint32_t Frame(int i)
    {
        FrameCall call;
        // Frame 0 is at 0 s and frame 1 at 1/30 s. The milliseconds profile sends these as 57945.2
        // and 57945.2 + 1000/30.
        call.hostSeconds = i / 30.0;
        // 128 bpm, with a bar phase of 0, 0.25, 0.5 and 0.75 that then repeats.
        call.beat = BeatInfo{128.f, 0.25f * float(i % 4)};
        return session_->Frame(call);
    }

    // The render thread's life codes, script steps as '|'.
    std::string LifeCodes()
    {
        // Only render-thread life codes are kept, so metadata and off-thread beat info never
        // appear. Each marker adds "| ", and the trailing space is dropped: "0 34 | 18 39".
        std::string out;
        for (const Call& c : fake_.calls) {
            if (c.code == kMark) {
                out += "| ";
            } else if (c.renderThread && IsLifeCode(c.code)) {
                out += std::to_string(c.code) + " ";
            }
        }
        return out.empty() ? out : out.substr(0, out.size() - 1);
    }

    // The recording so far (the beat thread may still be adding to it).
    std::vector<Call> Recorded() const
    {
        // Copied under the lock because the beat thread may still append.
        std::lock_guard<std::mutex> lock(fake_.mutex);
        return fake_.calls;
    }
    std::vector<Call> Calls(uint32_t code) const { return WithCode(Recorded(), code); }

    Fake fake_;
    std::unique_ptr<HostSession> session_ = std::make_unique<HostSession>();
    EGLContext context_ = EGL_NO_CONTEXT;
};

// Looks a profile up by name. An unknown name records a test failure and returns a default
// profile, so the test can go on.
const HostProfile& Profile(const char* name)
{
    const HostProfile* p = FindHostProfile(name);
    EXPECT_NE(p, nullptr) << name;
    // Static, so the reference returned for an unknown name stays valid.
    static const HostProfile none;
    return p ? *p : none;
}

struct OrderCase {
    const char* profile;  // null: a session that was never given a profile
    const char* codes;    // the render thread's life codes: open | instantiate | set | frame | frame | close
    // Receives the whole recording and the session's own context.
    std::function<void(const std::vector<Call>& calls, EGLContext sessionContext)> check;
};

// One script under every profile: open, instantiate, press the event, two frames, close. The order of the
// calls that make an instance's life, then what each profile's own calls carry.
TEST_F(SessionProfile, CallsInTheProfilesOrder)
{
    // The check for the null and plain profiles: the times arrive exactly as the caller gave them,
    // and the input's hardware size equals its 8x4 size.
    const auto seconds = [](const std::vector<Call>& calls, EGLContext) {
        std::vector<double> times;
        for (const Call& c : calls) {
            if (c.code == ffgl::FF_SET_TIME) times.push_back(c.time);
        }
        EXPECT_EQ(times, (std::vector<double>{0.0, 1 / 30.0})) << "seconds exactly as the caller gave them";
        for (const Call& c : calls) {
            if (c.code == ffgl::FF_PROCESS_OPENGL) {
                EXPECT_EQ(c.texture.HardwareWidth, 8u);
                EXPECT_EQ(c.texture.HardwareHeight, 4u);
            }
        }
    };
    // Read each string step by step. For plain, open is "0 34", instantiate is "18 39", the event
    // press is "8", each frame is "20 38 17" (time, beat, process) and close is "19 2".
    const OrderCase cases[] = {
        {nullptr, "0 34 | 18 39 | 8 | 20 38 17 | 20 38 17 | 19 2", seconds},
        {"plain", "0 34 | 18 39 | 8 | 20 38 17 | 20 38 17 | 19 2", seconds},
        {"scan", "0 34 2 | 34 18 39 | 8 | 20 38 17 | 20 38 17 | 19 2",
         [](const std::vector<Call>& calls, EGLContext context) {
             // The position of the first marker equals the number of calls in the open step.
             const size_t opened = FirstWithCode(calls, kMark);
             std::set<uint32_t> asked;
             for (size_t i = 0; i < opened; ++i) {
                 EXPECT_EQ(calls[i].context, EGL_NO_CONTEXT) << "code " << calls[i].code << " during the scan";
                 asked.insert(calls[i].code);
             }
             // Every one of these codes must be asked during the scan, metadata queries included.
             for (uint32_t code : {0, 34, 13, 10, 33, 4, 5, 15, 6, 41, 31, 35, 36, 45, 50, 2})
                 EXPECT_EQ(asked.count(code), 1u) << "code " << code << " missing from the scan";
             // calls[opened] is the marker, so the next call starts the instantiate step and must
             // be the repeated initialise.
             EXPECT_EQ(calls[opened + 1].code, ffgl::FF_INITIALISE_V2);
             EXPECT_EQ(calls[opened + 1].context, context) << "the second 34 with the session's context current";
         }},
        {"mixer", "0 34 | 18 34 39 40 39 40 23 | 8 | 20 38 8 8 8 8 17 | 20 38 8 8 8 8 17 | 19 2",
         [](const std::vector<Call>& calls, EGLContext) {
             const size_t initialise = FirstWithCode(calls, ffgl::FF_INITIALISE_V2);
             for (uint32_t code : {13, 33, 4, 5, 15, 6, 41, 31, 35, 36, 45, 50}) {
                 EXPECT_LT(FirstWithCode(calls, code), initialise) << "code " << code << " before 34";
             }
             const Call instantiate = WithCode(calls, ffgl::FF_INSTANTIATE_GL)[0];
             const Call second = WithCode(calls, ffgl::FF_INITIALISE_V2)[1];
             // The second initialise is addressed to the instance just made.
             EXPECT_EQ(second.instance, instantiate.made);
             EXPECT_TRUE(second.pointerInput);
             EXPECT_EQ(second.viewport.width, 8u);
             EXPECT_EQ(second.viewport.height, 4u);
             const std::vector<Call> info = WithCode(calls, ffgl::FF_SET_HOSTINFO),
                                     rate = WithCode(calls, ffgl::FF_SET_SAMPLERATE);
             ASSERT_EQ(info.size(), 2u);
             ASSERT_EQ(rate.size(), 2u);
             EXPECT_EQ(info[0].instance, nullptr);
             EXPECT_EQ(rate[0].instance, nullptr);
             EXPECT_EQ(info[1].instance, instantiate.made);
             EXPECT_EQ(rate[1].instance, instantiate.made);
             EXPECT_EQ(rate[0].u32, 0x472C4400u) << "44100.0 as float bits";
             EXPECT_EQ(rate[1].u32, 0x472C4400u);
             const Call resize = WithCode(calls, ffgl::FF_RESIZE).at(0);
             // The resize carries byte for byte the viewport that instantiate carried.
             EXPECT_EQ(std::memcmp(&resize.viewport, &instantiate.viewport, sizeof resize.viewport), 0);
             // Every frame, every value: the defaults, the event as pressed, the text.
             const std::vector<Call> sets = WithCode(calls, ffgl::FF_SET_PARAMETER);
             // 9 is the one set from the event press plus four per frame; sets[1 + 4 * frame]
             // skips that first one.
             ASSERT_EQ(sets.size(), 9u);
             for (size_t frame = 0; frame < 2; ++frame) {
                 SCOPED_TRACE("frame " + std::to_string(frame));
                 const Call* s = &sets[1 + 4 * frame];
                 EXPECT_EQ(s[0].u32, kAmount);
                 EXPECT_EQ(s[0].value, 2.f);
                 EXPECT_EQ(s[1].u32, kStyle);
                 EXPECT_EQ(s[1].value, 20.f);
                 EXPECT_EQ(s[2].u32, kFlash);
                 EXPECT_EQ(s[2].value, 1.f);
                 EXPECT_EQ(s[3].u32, kLabel);
                 EXPECT_EQ(s[3].text, "hello");
             }
         }},
        {"milliseconds", "0 34 | 18 39 | 8 | 20 38 17 | 20 38 8 17 | 19 2",
         [](const std::vector<Call>& calls, EGLContext) {
             const std::vector<Call> times = WithCode(calls, ffgl::FF_SET_TIME);
             ASSERT_EQ(times.size(), 2u);
             // An exact match: for frame 0 the origin plus 0 * 1000.
             EXPECT_EQ(times[0].time, 57945.2);
             EXPECT_EQ(times[1].time, 57945.2 + 1000.0 / 30.0);
             for (const Call& c : WithCode(calls, ffgl::FF_PROCESS_OPENGL)) {
                 EXPECT_EQ(c.texture.Width, 8u);
                 EXPECT_EQ(c.texture.Height, 4u);
                 EXPECT_EQ(c.texture.HardwareWidth, 9u);
                 EXPECT_EQ(c.texture.HardwareHeight, 5u);
             }
             const std::vector<Call> sets = WithCode(calls, ffgl::FF_SET_PARAMETER);
             ASSERT_EQ(sets.size(), 2u);
             EXPECT_EQ(sets[1].u32, kFlash);
             EXPECT_EQ(sets[1].value, 0.f) << "the event released after one frame";
         }},
        {"context-per-instance", "0 34 | 18 39 18 | 8 | 20 38 17 20 17 | 20 38 17 20 17 | 19 19 2",
         [](const std::vector<Call>& calls, EGLContext context) {
             const std::vector<Call> made = WithCode(calls, ffgl::FF_INSTANTIATE_GL);
             ASSERT_EQ(made.size(), 2u);
             void* const mine = made[0].made;
             void* const neighbour = made[1].made;
             EXPECT_NE(mine, neighbour);
             EXPECT_EQ(made[0].context, context);
             const EGLContext other = made[1].context;
             EXPECT_NE(other, EGL_NO_CONTEXT);
             EXPECT_NE(other, context);
             for (const Call& c : calls) {
                 if (c.code != ffgl::FF_PROCESS_OPENGL && c.code != ffgl::FF_DEINSTANTIATE_GL &&
                     c.code != ffgl::FF_SET_TIME)
                     continue;
                 ASSERT_TRUE(c.instance == mine || c.instance == neighbour);
                 // Every process, deinstantiate and set-time call must run in the context of the
                 // instance it addresses.
                 EXPECT_EQ(c.context, c.instance == mine ? context : other)
                     << "code " << c.code << " for the " << (c.instance == mine ? "session's" : "neighbour")
                     << " instance";
             }
         }},
    };
    // For each case: a fresh session and recording, the same script, and a marker after each step.
    for (const OrderCase& c : cases) {
        SCOPED_TRACE(c.profile ? c.profile : "no profile");
        Reset();
        Start(c.profile ? &Profile(c.profile) : nullptr);
        // The event is pressed before the frames; the profiles differ in how long it stays
        // pressed.
        ASSERT_TRUE(session_->SetValue(kFlash, 1.f));
        Mark();
        EXPECT_EQ(Frame(0), ffgl::FF_SUCCESS);
        Mark();
        EXPECT_EQ(Frame(1), ffgl::FF_SUCCESS);
        Mark();
        // The session is closed before reading, so the close step appears in the order string.
        session_->Close();
        EXPECT_EQ(LifeCodes(), c.codes);
        c.check(fake_.calls, context_);
    }
}

// A mixer sends what the session last set, each in the form the plug-in declared: options as an element's
// exact value, everything else inside its range.
TEST_F(SessionProfile, MixerSendsEveryValueInItsDeclaredForm)
{
    // Under mixer, each step sets one value and then runs a frame, and all four parameters must be
    // sent in their declared form.
    Start(&Profile("mixer"));
    std::string error;
    struct Step {
        std::function<bool()> set;
        float amount, style;
    };
    // The expected values show 12 arriving as Amount's maximum 10, 19.2 as 20, "Style=C" as C's
    // value 30, -1 as 0, 7.5 unchanged and 11 as element A's value 10.
    const Step steps[] = {
        {[&] { return session_->SetValue(kAmount, 12.f); }, 10.f, 20.f},
        {[&] { return session_->SetValue(kStyle, 19.2f); }, 10.f, 20.f},
        {[&] { return session_->Set("Style=C", &error); }, 10.f, 30.f},
        {[&] { return session_->SetByName("Amount", -1.f, &error); }, 0.f, 30.f},
        {[&] { return session_->SetByName("Amount", 7.5f, &error); }, 7.5f, 30.f},
        {[&] { return session_->SetValue(kStyle, 11.f); }, 7.5f, 10.f},
    };
    for (size_t i = 0; i < std::size(steps); ++i) {
        SCOPED_TRACE("step " + std::to_string(i));
        ASSERT_TRUE(steps[i].set()) << error;
        // Cleared after the set, so only the frame's own calls are counted.
        ClearCalls();
        ASSERT_EQ(Frame(int(i)), ffgl::FF_SUCCESS);
        const std::vector<Call> sets = Calls(ffgl::FF_SET_PARAMETER);
        // Indexing by parameter number relies on the four sets arriving in parameter order.
        ASSERT_EQ(sets.size(), size_t(kFakeParamCount));
        EXPECT_EQ(sets[kAmount].value, steps[i].amount);
        EXPECT_EQ(sets[kStyle].value, steps[i].style);
    }
}

// Beat info from a second thread reaches the instance while it is inside the process call, always as the pair
// the render thread sent last, and stops before the instance is deinstantiated.
TEST_F(SessionProfile, MixerSendsBeatInfoFromASecondThreadDuringProcess)
{
    Start(&Profile("mixer"));
    // From here on, every process call waits for beat info from another thread.
    fake_.awaitOffThreadBeat = true;
    for (int i = 0; i < 3; ++i) {
        {
            std::lock_guard<std::mutex> lock(fake_.mutex);
            // The flag is reset before each frame, so each frame's process call needs a new
            // off-thread delivery.
            fake_.sawOffThreadBeat = false;
        }
        ASSERT_EQ(Frame(i), ffgl::FF_SUCCESS);
    }
    session_->Close();
    // A timeout means some process call waited the full 60 s without an off-thread delivery.
    EXPECT_FALSE(fake_.awaitTimedOut) << "no beat info from another thread while the render thread processed";

    void* const instance = Calls(ffgl::FF_INSTANTIATE_GL).at(0).made;
    // Beat info from the other thread must come before this position.
    const size_t deinstantiated = FirstWithCode(fake_.calls, ffgl::FF_DEINSTANTIATE_GL);
    int fromThread = 0;
    const Call* lastOwn = nullptr;
    for (size_t i = 0; i < fake_.calls.size(); ++i) {
        const Call& c = fake_.calls[i];
        if (c.code != ffgl::FF_SET_BEATINFO) continue;
        EXPECT_EQ(c.instance, instance);
        // Render-thread beat info sets the pair that later off-thread calls must repeat.
        if (c.renderThread) {
            lastOwn = &c;
            continue;
        }
        ++fromThread;
        EXPECT_LT(i, deinstantiated) << "beat info after 19";
        ASSERT_NE(lastOwn, nullptr) << "the thread sent before the render thread did";
        EXPECT_EQ(c.bpm, lastOwn->bpm);
        EXPECT_EQ(c.barPhase, lastOwn->barPhase) << "an older pair than the frame's";
    }
    // Three frames, each of which needed at least one off-thread delivery.
    EXPECT_GE(fromThread, 3);
}

struct RetryCase {
    const char* profile;
    int failures;      // process calls that fail
    int processCalls;  // made in the frame
    uint32_t result;   // of the frame
    bool showsInput;   // the target holds the input picture afterwards
};

// A failed process call is retried with HostFBO 0 by the mixer only; when the retry fails as well the mixer
// shows the input itself.
TEST_F(SessionProfile, FailedProcessRetried)
{
    // plain fails with one failure and no retry. mixer recovers from one failure on the retry.
    // With two failures, mixer fails the frame but leaves the input picture on the target.
    const RetryCase cases[] = {
        {"plain", 1, 1, ffgl::FF_FAIL, false},
        {"mixer", 1, 2, ffgl::FF_SUCCESS, false},
        {"mixer", 2, 2, ffgl::FF_FAIL, true},
    };
    for (const RetryCase& c : cases) {
        SCOPED_TRACE(std::string(c.profile) + ", " + std::to_string(c.failures) + " failures");
        Reset();
        Start(&Profile(c.profile));
        fake_.processFailures = c.failures;
        FrameCall call;
        // The target is cleared, so it is expected to match Pixels(8, 4) unless the input is
        // shown.
        call.clearTarget = true;
        EXPECT_EQ(session_->Frame(call), c.result);
        const std::vector<Call> process = Calls(ffgl::FF_PROCESS_OPENGL);
        ASSERT_EQ(process.size(), size_t(c.processCalls));
        // The first process call renders into the session's target framebuffer; the mixer's retry
        // is checked below to pass 0 instead.
        EXPECT_EQ(process[0].hostFbo, session_->Target().Framebuffer());
        if (c.processCalls > 1) {
            EXPECT_EQ(process[1].hostFbo, 0u);
        }
        const std::vector<uint8_t> shown = session_->Target().ReadPixelsRgba8();
        const Pixels expected = c.showsInput ? Picture() : Pixels(8, 4);
        ASSERT_EQ(shown.size(), expected.px.size() * 4);
        int wrong = 0;
        // The 8-bit readback is compared with the expected floats scaled by 255 and rounded: 0.5
        // gives lround(127.5) = 128.
        for (size_t i = 0; i < shown.size(); ++i) wrong += shown[i] != std::lround(expected.Floats()[i] * 255.f);
        EXPECT_EQ(wrong, 0);
        EXPECT_EQ(TakeGlErrors(), "");
        session_->Close();
    }
}

// The padded input: the picture at texel (0, 0), one column and one row of opaque magenta beyond it, kept so
// through a new picture's upload and a resize.
TEST_F(SessionProfile, MillisecondsHostPadsTheInput)
{
    Start(&Profile("milliseconds"));
    // The texture's hardware size must be one larger each way. All texels, the padding included,
    // are read back and compared within 0.6/255 per channel.
    const auto expectPadded = [&](const Pixels& picture) {
        const Texture2D& input = session_->Input();
        const int w = input.Desc().width, h = input.Desc().height;
        ASSERT_EQ(input.Desc().hardwareWidth, w + 1);
        ASSERT_EQ(input.Desc().hardwareHeight, h + 1);
        const Pixels texels = ReadTexture(input.Id(), w + 1, h + 1);
        int wrong = 0;
        for (int y = 0; y <= h; ++y) {
            for (int x = 0; x <= w; ++x) {
                // Texels in the extra column and row must be opaque magenta.
                const Rgba expected = x < w && y < h ? picture.At(x, y) : Rgba{1.f, 0.f, 1.f, 1.f};
                for (int k = 0; k < 4; ++k) wrong += std::fabs(texels.At(x, y)[k] - expected[k]) > 0.6f / 255.f;
            }
        }
        EXPECT_EQ(wrong, 0);
    };
    expectPadded(Picture());
    const Pixels next(8, 4, [](int x, int y) { return Rgba{0.f, 1.f - x / 7.f, y / 3.f, 1.f}; });
    // A new picture is uploaded into the same texture, and the padding must survive the upload.
    session_->Input().Upload(next.Floats());
    expectPadded(next);
    std::string error;
    // After a resize to 6x3 the padding must still be one texel each way.
    ASSERT_TRUE(session_->ResizeSurfaces(6, 3, &error)) << error;
    expectPadded(Pixels(6, 3));
    EXPECT_EQ(TakeGlErrors(), "");
}

// Profiles that release the context or switch to others cannot work in a context that belongs to the caller.
TEST_F(SessionProfile, OwnContextProfilesRefuseTheCallersContext)
{
    // A headless context made by the test, current while the sessions below use it as the caller's
    // context.
    HeadlessGl callers;
    std::string error;
    ASSERT_TRUE(callers.Create(&error)) << error;
    for (const HostProfile& profile : HostProfiles()) {
        SCOPED_TRACE(profile.name);
        HostSession session;
        session.SetProfile(profile);
        // The session works in whatever context is current instead of creating its own.
        session.UseCurrentContext();
        error.clear();
        const bool opened = session.Open(&FakeMain, nullptr, &error);
        // Open must succeed exactly when the profile does not need a context of its own.
        EXPECT_EQ(opened, !profile.NeedsOwnContext());
        if (!opened) {
            // The refusal message must name the profile.
            EXPECT_NE(error.find(profile.name), std::string::npos) << error;
        }
        session.Close();
    }
    callers.Destroy();
}

}  // namespace
