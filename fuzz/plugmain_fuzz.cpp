// plugmain_fuzz.cpp: libFuzzer target for the host boundary. Each input is read front to back as a short
// sequence of plugMain calls (the plug-in is linked in, so coverage reaches the kit, the framework and the
// effect). Every call gets structurally valid arguments: the codes, indices, values, strings and struct
// fields are the fuzzer's, but each pointer points at a buffer of the right type and size (or is null), and
// every array is as long as its count says. Global codes run with no GL context current, per-instance codes
// with the headless context current, as a host does.
//
// What counts as a failure (the target traps, so libFuzzer reports it):
// - a crash, a sanitizer report, or an exception escaping plugMain;
// - a GL-context call that changes the host's GL state (captured around the call with the state guard, with
//   a host framebuffer, an offset viewport, non-default pixel-store values and a host program set first) or
//   leaves a GL error behind;
// - a frame reported drawn whose pixels are not premultiplied, or a frame refused that drew anyway;
// - an answer other than the documented one where the input alone decides it: unknown and retired codes,
//   ids that were never handed out or are gone, NaN and infinite values, instantiate with no context or no
//   viewport, and a process call without a usable first input;
// - an instance still alive after the input: every input deinstantiates what it made.
//
// Input format (all reads give 0 once the input is exhausted): per call one selector byte (below 240: code
// = selector % 56; else a raw 32-bit code follows), one id byte, then the code's arguments.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ffgl/Dispatch.h"
#include "ffgl/FFGLTypes.h"
#include "ffgl/GL.h"
#include "fx/Sizes.h"
#include "host/lib/GlStateGuard.h"
#include "host/lib/HostGl.h"
#include "host/lib/HostSession.h"

extern "C" ffgl::FFMixed plugMain(uint32_t functionCode, ffgl::FFMixed inputValue, ffgl::FFInstanceID instanceID);

namespace {

using namespace ffgl;

constexpr size_t kMaxCallsPerInput = 48;
constexpr size_t kMaxInstancesPerInput = 3;
constexpr int kTargetSize = 64;
// Drawing work per input, in analysis-field texels. A frame's time on llvmpipe follows its fields: 480 texels
// wide and as tall as the instance's aspect asks, so a thin tall instance (2 x 64: 480 x 15360) costs as much
// as 57 frames at 64 x 36, about a minute on a busy two-core machine. Past this budget an input's process
// calls are not made, so whether an input passes never depends on how fast the machine is (-timeout).
// 30 frames at 64 x 36 fit.
constexpr double kFieldTexelBudget = 4.0e6;

[[noreturn]] void Fail(const std::string& why)
{
    std::fprintf(stderr, "plugmain_fuzz: %s\n", why.c_str());
    std::fflush(stderr);
    __builtin_trap();
}

// ---------------------------------------------------------------- reading the input

class Reader {
public:
    Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    bool Empty() const { return pos_ >= size_; }
    uint8_t U8() { return pos_ < size_ ? data_[pos_++] : 0; }
    uint32_t U32()
    {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v |= uint32_t(U8()) << (8 * i);
        return v;
    }
    uint64_t U64() { return uint64_t(U32()) | (uint64_t(U32()) << 32); }
    uint32_t Pick(uint32_t n) { return U8() % n; }
    bool Chance(uint32_t oneIn) { return Pick(oneIn) == 0; }
    // A length byte (at most 63) and that many bytes.
    std::string Text()
    {
        const size_t n = std::min<size_t>(U8() & 63u, size_ - std::min(pos_, size_));
        std::string s(reinterpret_cast<const char*>(data_ + pos_), n);
        pos_ += n;
        return s;
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
};

float FloatValue(Reader& in)
{
    switch (in.Pick(12)) {
        case 0:
            return std::numeric_limits<float>::quiet_NaN();
        case 1:
            return std::numeric_limits<float>::infinity();
        case 2:
            return -std::numeric_limits<float>::infinity();
        case 3:
            return FLT_MAX;
        case 4:
            return -FLT_MAX;
        case 5:
            return 0.f;
        case 6:
            return FLT_TRUE_MIN;
        case 7:
            return -0.f;
        case 8:
        case 9: {
            const uint32_t bits = in.U32();
            float f;
            std::memcpy(&f, &bits, sizeof(f));
            return f;
        }
        default:
            return float(int8_t(in.U8())) / 16.f;  // -8 .. 8 in sixteenths: the useful range
    }
}

double DoubleValue(Reader& in)
{
    switch (in.Pick(10)) {
        case 0:
            return std::numeric_limits<double>::quiet_NaN();
        case 1:
            return std::numeric_limits<double>::infinity();
        case 2:
            return -std::numeric_limits<double>::infinity();
        case 3:
            return DBL_MAX;
        case 4:
            return -1.0e300;
        case 5: {
            const uint64_t bits = in.U64();
            double d;
            std::memcpy(&d, &bits, sizeof(d));
            return d;
        }
        default:
            return double(in.U32() % 100000u) / 64.0;  // 0 .. ~1560 s, forwards and backwards
    }
}

uint32_t ParamIndex(Reader& in)
{
    const uint8_t b = in.U8();
    return b < 224 ? b % 32u : in.U32();  // mostly near the 29 parameters
}

uint32_t SizeValue(Reader& in)
{
    static const uint32_t kSizes[] = {0, 1, 2, 16, 36, 37, 64, 100, 4000, 1u << 20, 0xFFFFFFFFu};
    const uint8_t b = in.U8();
    if (b < 176) return kSizes[b % 11];
    return b < 240 ? uint32_t(b) : in.U32();
}

FFMixed MixedU32(uint32_t v)
{
    FFMixed m;
    m.PointerValue = nullptr;
    m.UIntValue = v;
    return m;
}

FFMixed MixedPointer(const void* p)
{
    FFMixed m;
    m.PointerValue = const_cast<void*>(p);
    return m;
}

// ---------------------------------------------------------------- the host

// Process-wide host: a host session (the context, the linked-in plug-in, input texture A, the host framebuffer
// and one instance, the anchor, kept alive across inputs so that the shared programs stay in the program cache:
// a fresh instantiate then costs no shader compile, which keeps the run fast), a second input texture and the
// host's program.
struct Host {
    vexa::host::HostSession session;
    vexa::host::Texture2D inputB;
    GLuint hostProgram = 0;
    GLuint deletedTexture = 0;
    GLuint renderbuffer = 0;
    void* anchor = nullptr;
    unsigned char notAnInstance[64] = {};
    GLint maxTextureSize = 0;

    vexa::host::Texture2D& InputA() { return session.Input(); }
    vexa::host::HostTarget& Target() { return session.Target(); }
};

Host* g_host = nullptr;

void Current(bool wanted)
{
    if (wanted) {
        if (!g_host->session.MakeCurrent()) Fail("cannot make the context current");
    } else {
        g_host->session.ReleaseCurrent();
    }
}

std::string TakeErrors()
{
    return vexa::host::TakeGlErrors();
}

// VEXA_FUZZ_TRACE=1 prints every call and its answer, to read what an input (a crash, a seed) does.
FFMixed Plug(uint32_t code, FFMixed input, void* id)
{
    static const bool trace = std::getenv("VEXA_FUZZ_TRACE") != nullptr;
    const FFMixed r = plugMain(code, input, id);
    if (trace) {
        std::fprintf(stderr, "code %u id %p -> 0x%08X (%p)\n", code, id, r.UIntValue, r.PointerValue);
    }
    return r;
}

// One call with the context current under the host-state guard.
FFMixed GuardedCall(uint32_t code, FFMixed input, void* id, const GLint viewport[4])
{
    Current(true);
    vexa::host::HostStateCheck check;
    const std::string earlier = check.Begin(
        g_host->Target().Framebuffer(),
        FFGLViewportStruct{GLuint(viewport[0]), GLuint(viewport[1]), GLuint(viewport[2]), GLuint(viewport[3])},
        g_host->hostProgram);
    if (!earlier.empty()) Fail("GL errors before code " + std::to_string(code) + ": " + earlier);
    const FFMixed result = Plug(code, input, id);
    const std::string faults = check.End();
    if (!faults.empty()) Fail("code " + std::to_string(code) + " changed host state or left GL errors:\n" + faults);
    return result;
}

bool IsFailurePointer(FFMixed r)
{
    return r.PointerValue == nullptr || r.UIntValue == FF_FAIL;
}

// Touches a text the plug-in handed out, so that a dangling or unterminated answer is caught by ASan.
void TouchText(FFMixed r, size_t limit)
{
    if (IsFailurePointer(r)) return;
    const char* text = static_cast<const char*>(r.PointerValue);
    volatile size_t n = strnlen(text, limit);
    (void)n;
}

bool Premultiplied(const vexa::host::Pixels& p)
{
    for (const vexa::host::Rgba& c : p.px) {
        if (std::max({c.r, c.g, c.b}) > c.a + 2.f / 255.f) return false;
    }
    return true;
}

bool SamePixels(const vexa::host::Pixels& a, const vexa::host::Pixels& b)
{
    return a.px.size() == b.px.size() && std::memcmp(a.px.data(), b.px.data(), a.px.size() * sizeof(a.px[0])) == 0;
}

// ---------------------------------------------------------------- one input

class Session {
public:
    explicit Session(Reader& in) : in_(in) {}

    void Run()
    {
        Current(true);
        g_host->Target().Clear(vexa::host::Rgba{0.f, 0.f, 0.f, 0.f});
        for (size_t calls = 0; calls < kMaxCallsPerInput && !in_.Empty(); ++calls) Step();
        // Nothing made by this input survives it.
        Current(true);
        const GLint vp[4] = {0, 0, kTargetSize, kTargetSize};
        for (void* id : live_) {
            if (GuardedCall(FF_DEINSTANTIATE_GL, MixedU32(0), id, vp).UIntValue != FF_SUCCESS)
                Fail("deinstantiate of a live instance failed");
        }
        live_.clear();
        if (LiveInstanceCount() != 1) Fail("instances left alive: " + std::to_string(LiveInstanceCount() - 1));
    }

private:
    bool IsLive(void* id) const
    {
        return id == g_host->anchor || std::find(live_.begin(), live_.end(), id) != live_.end();
    }

    void* Id()
    {
        const uint8_t b = in_.U8();
        switch (b % 8) {
            case 0:
                return nullptr;
            case 5:
                return dead_.empty() ? nullptr : dead_[in_.U8() % dead_.size()];
            case 6:
                return g_host->notAnInstance;
            case 7: {
                void* raw = reinterpret_cast<void*>(uintptr_t(in_.U64()));
                return raw == g_host->anchor ? nullptr : raw;  // the anchor outlives every input
            }
            default:
                return live_.empty() ? nullptr : live_[in_.U8() % live_.size()];
        }
    }

    // A texture record: the host's own, or one with fuzzed fields.
    FFGLTextureStruct Texture()
    {
        const FFGLTextureStruct a = g_host->InputA().Descriptor(), b = g_host->inputB.Descriptor();
        switch (in_.Pick(6)) {
            case 0:
                return a;
            case 1:
                return b;
            default: {
                FFGLTextureStruct t = in_.Chance(2) ? a : b;
                for (uint32_t i = 0, n = in_.Pick(3) + 1; i < n; ++i) {
                    switch (in_.Pick(5)) {
                        case 0:
                            t.Width = SizeValue(in_);
                            break;
                        case 1:
                            t.Height = SizeValue(in_);
                            break;
                        case 2:
                            t.HardwareWidth = SizeValue(in_);
                            break;
                        case 3:
                            t.HardwareHeight = SizeValue(in_);
                            break;
                        default: {
                            const GLuint handles[] = {0, g_host->deletedTexture, g_host->renderbuffer,
                                                      g_host->Target().Texture(), in_.U32()};
                            t.Handle = handles[in_.Pick(5)];
                            break;
                        }
                    }
                }
                return t;
            }
        }
    }

    void Step()
    {
        const uint8_t selector = in_.U8();
        const uint32_t code = selector < 240 ? selector % 56u : in_.U32();
        void* id = Id();
        const bool live = id && IsLive(id);
        const GLint offsetViewport[4] = {3, 2, 50, 40};

        switch (code) {
            // ---- global codes, no context
            case FF_GET_INFO:
            case FF_GET_EXTENDED_INFO:
            case FF_INITIALISE_V2:
            case FF_DEINITIALISE:
            case FF_GET_NUM_PARAMETERS:
            case FF_GET_PLUGIN_SHORT_NAME: {
                Current(false);
                const FFMixed r = Plug(code, MixedU32(in_.U32()), nullptr);
                if (code == FF_GET_EXTENDED_INFO && !IsFailurePointer(r)) {
                    auto* ext = static_cast<const PluginExtendedInfoStruct*>(r.PointerValue);
                    TouchText(MixedPointer(ext->Description), 4096);
                    TouchText(MixedPointer(ext->About), 4096);
                }
                if (code == FF_GET_PLUGIN_SHORT_NAME) TouchText(r, 4096);
                return;
            }
            case FF_GET_PARAMETER_NAME:
            case FF_GET_PARAMETER_DEFAULT:
            case FF_GET_PARAMETER_TYPE:
            case FF_GET_PARAMETER_USAGE:
            case FF_GET_NUM_FILE_PARAMETER_EXTENSIONS:
            case FF_GET_NUM_ELEMENT_SEPARATORS: {
                Current(false);
                const FFMixed r = Plug(code, MixedU32(ParamIndex(in_)), nullptr);
                if (code == FF_GET_PARAMETER_NAME) TouchText(r, 4096);
                return;
            }
            case FF_GET_PLUGIN_CAPS: {
                Current(false);
                const uint32_t cap = in_.Chance(2) ? in_.U8() % 20u : in_.U32();
                const uint32_t r = Plug(code, MixedU32(cap), nullptr).UIntValue;
                if ((cap == FF_CAP_MINIMUM_INPUT_FRAMES || cap == FF_CAP_MAXIMUM_INPUT_FRAMES) && r != 1)
                    Fail("input count caps must be 1");
                return;
            }
            case FF_GET_RANGE: {
                Current(false);
                auto s = std::make_unique<GetRangeStruct>();
                s->parameterNumber = ParamIndex(in_);
                Plug(code, MixedPointer(in_.Chance(8) ? nullptr : s.get()), nullptr);
                return;
            }
            case FF_GET_THUMBNAIL: {
                Current(false);
                auto s = std::make_unique<GetThumbnailStruct>();
                const uint32_t r = Plug(code, MixedPointer(in_.Chance(8) ? nullptr : s.get()), nullptr).UIntValue;
                if (r == FF_SUCCESS && s->width && s->height && s->width < 4096 && s->height < 4096) {
                    std::vector<uint32_t> pixels(size_t(s->width) * s->height);
                    s->rgbaPixelBuffer = pixels.data();
                    Plug(code, MixedPointer(s.get()), nullptr);
                }
                return;
            }
            case FF_GET_FILE_PARAMETER_EXTENSION:
            case FF_GET_SEPARATOR_ELEMENT_INDEX: {
                Current(false);
                auto s = std::make_unique<ParamElementRef>();
                s->ParameterNumber = ParamIndex(in_);
                s->ElementNumber = in_.Chance(2) ? in_.U8() % 16u : in_.U32();
                const FFMixed r = Plug(code, MixedPointer(in_.Chance(8) ? nullptr : s.get()), nullptr);
                if (code == FF_GET_FILE_PARAMETER_EXTENSION) TouchText(r, 4096);
                return;
            }
            case FF_GET_PARAM_GROUP: {
                Current(false);
                CallWithStringBuffer(code, nullptr);
                return;
            }

            // ---- codes that answer from an instance when given one
            case FF_GET_NUM_PARAMETER_ELEMENTS:
            case FF_GET_PRAMETER_VISIBILITY: {
                Current(id != nullptr);
                const uint32_t r = Plug(code, MixedU32(ParamIndex(in_)), id).UIntValue;
                if (id && !live && r != FF_FAIL) Fail("a dead id answered code " + std::to_string(code));
                return;
            }
            case FF_GET_PARAMETER_ELEMENT_NAME:
            case FF_GET_PARAMETER_ELEMENT_VALUE: {
                Current(id != nullptr);
                auto s = std::make_unique<ParamElementRef>();
                s->ParameterNumber = ParamIndex(in_);
                s->ElementNumber = in_.Chance(2) ? in_.U8() % 16u : in_.U32();
                const FFMixed r = Plug(code, MixedPointer(in_.Chance(8) ? nullptr : s.get()), id);
                if (code == FF_GET_PARAMETER_ELEMENT_NAME) {
                    TouchText(r, 4096);
                    if (id && !live && !IsFailurePointer(r)) Fail("a dead id answered an element name");
                } else if (id && !live && r.UIntValue != FF_FAIL) {
                    Fail("a dead id answered an element value");
                }
                return;
            }

            // ---- instance life, context current
            case FF_INSTANTIATE_GL: {
                auto vp = std::make_unique<FFGLViewportStruct>();
                vp->x = in_.Chance(4) ? SizeValue(in_) : 0;
                vp->y = in_.Chance(4) ? SizeValue(in_) : 0;
                vp->width = SizeValue(in_);
                vp->height = SizeValue(in_);
                const bool withContext = !in_.Chance(8);
                const bool withViewport = !in_.Chance(8) && live_.size() < kMaxInstancesPerInput;
                FFMixed r;
                if (withContext) {
                    r = GuardedCall(code, MixedPointer(withViewport ? vp.get() : nullptr), id, offsetViewport);
                } else {
                    Current(false);
                    r = Plug(code, MixedPointer(withViewport ? vp.get() : nullptr), id);
                }
                if (!withContext || !withViewport) {
                    if (r.UIntValue != FF_FAIL) Fail("instantiate without a context or a viewport did not fail");
                    return;
                }
                if (r.UIntValue == FF_FAIL) return;
                if (r.PointerValue == nullptr) Fail("instantiate answered null");
                live_.push_back(r.PointerValue);
                size_[r.PointerValue] = *vp;
                return;
            }
            case FF_DEINSTANTIATE_GL: {
                const uint32_t r = GuardedCall(code, MixedU32(in_.U32()), id, offsetViewport).UIntValue;
                if (live && id != g_host->anchor) {
                    if (r != FF_SUCCESS) Fail("deinstantiate of a live instance failed");
                    live_.erase(std::find(live_.begin(), live_.end(), id));
                    dead_.push_back(id);
                } else if (id == g_host->anchor) {
                    Fail("the anchor was reached");  // Id() never hands it out
                } else if (r != FF_FAIL) {
                    Fail("deinstantiate of a dead id did not fail");
                }
                return;
            }
            case FF_RESIZE: {
                auto vp = std::make_unique<FFGLViewportStruct>();
                vp->x = in_.Chance(4) ? SizeValue(in_) : 0;
                vp->y = in_.Chance(4) ? SizeValue(in_) : 0;
                vp->width = SizeValue(in_);
                vp->height = SizeValue(in_);
                const bool withViewport = !in_.Chance(8);
                const uint32_t r =
                    GuardedCall(code, MixedPointer(withViewport ? vp.get() : nullptr), id, offsetViewport).UIntValue;
                if ((!live || !withViewport) && r != FF_FAIL) Fail("resize of a dead id or with no viewport succeeded");
                if (live && r == FF_SUCCESS) size_[id] = *vp;
                return;
            }
            case FF_PROCESS_OPENGL:
                Process(id, live);
                return;

            // ---- per-instance codes without GL work (context current, as the host's render thread has it)
            case FF_SET_PARAMETER: {
                Current(true);
                auto s = std::make_unique<SetParameterStruct>();
                s->ParameterNumber = ParamIndex(in_);
                std::string text;
                const float value = FloatValue(in_);
                if (in_.Chance(8)) {
                    text = in_.Text();
                    s->NewParameterValue = MixedPointer(text.c_str());
                } else {
                    s->NewParameterValue = MixedU32(0);
                    std::memcpy(&s->NewParameterValue.UIntValue, &value, sizeof(value));
                }
                const bool nullStruct = in_.Chance(16);
                const uint32_t r = Plug(code, MixedPointer(nullStruct ? nullptr : s.get()), id).UIntValue;
                float sent;
                std::memcpy(&sent, &s->NewParameterValue.UIntValue, sizeof(sent));
                const bool acceptable = live && !nullStruct && std::isfinite(sent) && s->ParameterNumber < 29;
                if (acceptable != (r == FF_SUCCESS)) Fail("parameter set answered " + std::to_string(r));
                return;
            }
            case FF_GET_PARAMETER:
            case FF_GET_PARAMETER_DISPLAY:
            case FF_GET_INPUT_STATUS: {
                Current(true);
                const FFMixed r = Plug(code, MixedU32(ParamIndex(in_)), id);
                if (code == FF_GET_PARAMETER_DISPLAY) {
                    TouchText(r, 16);
                    if (!live && !IsFailurePointer(r)) Fail("a dead id answered a display text");
                } else if (!live && r.UIntValue != FF_FAIL) {
                    Fail("a dead id answered code " + std::to_string(code));
                }
                return;
            }
            case FF_SET_TIME: {
                Current(true);
                auto t = std::make_unique<double>(DoubleValue(in_));
                const bool nullTime = in_.Chance(16);
                const uint32_t r = Plug(code, MixedPointer(nullTime ? nullptr : t.get()), id).UIntValue;
                if ((!live || nullTime || !std::isfinite(*t)) && r != FF_FAIL)
                    Fail("a set time that must fail succeeded");
                return;
            }
            case FF_SET_BEATINFO: {
                Current(true);
                auto b = std::make_unique<SetBeatinfoStruct>();
                b->bpm = FloatValue(in_);
                b->barPhase = FloatValue(in_);
                const bool nullBeat = in_.Chance(16);
                const uint32_t r = Plug(code, MixedPointer(nullBeat ? nullptr : b.get()), id).UIntValue;
                if ((!live || nullBeat || !std::isfinite(b->bpm) || !std::isfinite(b->barPhase)) && r != FF_FAIL)
                    Fail("a beat info that must fail succeeded");
                return;
            }
            case FF_SET_HOSTINFO: {
                Current(true);
                const std::string name = in_.Text(), version = in_.Text();
                auto h = std::make_unique<SetHostinfoStruct>();
                h->name = in_.Chance(4) ? nullptr : name.c_str();
                h->version = in_.Chance(4) ? nullptr : version.c_str();
                const uint32_t r = Plug(code, MixedPointer(in_.Chance(16) ? nullptr : h.get()), id).UIntValue;
                if (!live && r != FF_FAIL) Fail("a dead id took host info");
                return;
            }
            case FF_SET_SAMPLERATE:
            case FF_CONNECT:
            case FF_DISCONNECT:
            case FF_ENABLE_PLUGIN_CAP: {
                Current(true);
                const uint32_t r = Plug(code, MixedU32(in_.U32()), id).UIntValue;
                if (!live && r != FF_FAIL) Fail("a dead id answered code " + std::to_string(code));
                return;
            }
            case FF_SET_PARAMETER_ELEMENT_VALUE: {
                Current(true);
                auto s = std::make_unique<SetParameterElementValueStruct>();
                s->ParameterNumber = ParamIndex(in_);
                s->ElementNumber = in_.U8();
                const float value = FloatValue(in_);
                s->NewParameterValue = MixedU32(0);
                std::memcpy(&s->NewParameterValue.UIntValue, &value, sizeof(value));
                if (Plug(code, MixedPointer(in_.Chance(8) ? nullptr : s.get()), id).UIntValue != FF_FAIL)
                    Fail("an element value was taken by a plug-in without buffer parameters");
                return;
            }
            case FF_GET_PARAMETER_EVENTS: {
                Current(true);
                const uint32_t capacity = in_.U8() % 8u;
                std::vector<ParamEventStruct> events(capacity);
                auto s = std::make_unique<GetParamEventsStruct>();
                s->numEvents = capacity;
                s->events = (capacity && !in_.Chance(4)) ? events.data() : nullptr;
                const uint32_t r = Plug(code, MixedPointer(in_.Chance(16) ? nullptr : s.get()), id).UIntValue;
                if (!live && r != FF_FAIL) Fail("a dead id answered the event poll");
                if (s->numEvents > capacity) Fail("more events reported than asked for");
                return;
            }
            case FF_GET_PARAM_DISPLAY_NAME: {
                Current(id != nullptr);
                CallWithStringBuffer(code, id);
                return;
            }

            // ---- retired, never assigned and unknown codes: FF_FAIL for any id and input
            default: {
                const bool withContext = in_.Chance(2);
                unsigned char zeros[64] = {};
                const FFMixed input = in_.Chance(2) ? MixedPointer(zeros) : MixedU32(in_.U32());
                const uint32_t r = withContext ? GuardedCall(code, input, id, offsetViewport).UIntValue
                                               : (Current(false), Plug(code, input, id).UIntValue);
                if (r != FF_FAIL) Fail("code " + std::to_string(code) + " did not fail");
                for (unsigned char c : zeros)
                    if (c) Fail("code " + std::to_string(code) + " wrote into its input");
                return;
            }
        }
    }

    void CallWithStringBuffer(uint32_t code, void* id)
    {
        const uint32_t size = in_.U8() % 40u;
        std::vector<char> buffer(size ? size : 1, '\0');
        auto s = std::make_unique<GetStringStruct>();
        s->parameterNumber = ParamIndex(in_);
        s->stringBuffer.address = (size && !in_.Chance(8)) ? buffer.data() : nullptr;
        s->stringBuffer.maxToWrite = s->stringBuffer.address ? (in_.Chance(8) ? 0 : size) : in_.U8();
        const uint32_t r = Plug(code, MixedPointer(in_.Chance(16) ? nullptr : s.get()), id).UIntValue;
        if (id && !IsLive(id) && r != FF_FAIL) Fail("a dead id answered a string call");
        if ((!s->stringBuffer.address || s->stringBuffer.maxToWrite == 0) && r != FF_FAIL)
            Fail("a string call with no room succeeded");
    }

    void Process(void* id, bool live)
    {
        // The input array, exactly as long as its count.
        const uint32_t count = in_.Pick(4);
        std::vector<FFGLTextureStruct> records(count);
        std::vector<FFGLTextureStruct*> entries(count);
        for (uint32_t i = 0; i < count; ++i) {
            records[i] = Texture();
            entries[i] = in_.Chance(8) ? nullptr : &records[i];
        }
        auto pgl = std::make_unique<ProcessOpenGLStruct>();
        pgl->numInputTextures = count;
        pgl->inputTextures = (count && !in_.Chance(16)) ? entries.data() : (in_.Chance(2) ? nullptr : entries.data());
        pgl->HostFBO = g_host->Target().Framebuffer();
        const bool nullStruct = in_.Chance(32);

        // The host's viewport inside its 64 x 64 framebuffer, sometimes empty.
        GLint vp[4];
        vp[0] = GLint(in_.U8() % 17u);
        vp[1] = GLint(in_.U8() % 17u);
        vp[2] = GLint(in_.U8() % uint32_t(kTargetSize - vp[0] + 1));
        vp[3] = GLint(in_.U8() % uint32_t(kTargetSize - vp[1] + 1));

        Current(true);
        // A first input the plug-in cannot use.
        bool unusable = nullStruct || count == 0 || !pgl->inputTextures || !entries[0];
        if (!unusable) {
            const FFGLTextureStruct& t = *entries[0];
            unusable = t.Handle == 0 || t.Width == 0 || t.Height == 0 || t.HardwareWidth < t.Width ||
                       t.HardwareHeight < t.Height || !glIsTexture(t.Handle);
        }
        if (live && !unusable) {
            const double cost = FieldTexels(size_.at(id));
            if (fieldTexelsDrawn_ + cost > kFieldTexelBudget) return;  // over budget: the call is not made
            fieldTexelsDrawn_ += cost;
        }

        const vexa::host::Pixels before = g_host->Target().ReadPixels();
        const uint32_t r =
            GuardedCall(FF_PROCESS_OPENGL, MixedPointer(nullStruct ? nullptr : pgl.get()), id, vp).UIntValue;
        const vexa::host::Pixels after = g_host->Target().ReadPixels();
        if ((!live || unusable) && r != FF_FAIL) Fail("a process call that must fail succeeded");
        if (r == FF_FAIL && !SamePixels(before, after)) Fail("a refused frame drew into the host framebuffer");
        if (r == FF_SUCCESS && !Premultiplied(after)) Fail("a frame is not premultiplied");
    }

    // Texels of the analysis fields a frame of an instance of this size draws: 480 x the field height, none
    // when the fields would be taller than the driver allows (the plug-in refuses such a frame before drawing).
    static double FieldTexels(const FFGLViewportStruct& size)
    {
        const int h = fx::FieldHeight(int(std::min<uint32_t>(size.width, 1u << 30)),
                                      int(std::min<uint32_t>(size.height, 1u << 30)));
        return h > g_host->maxTextureSize ? 0.0 : double(fx::kFieldW) * h;
    }

    Reader& in_;
    std::vector<void*> live_;
    std::vector<void*> dead_;
    std::map<void*, FFGLViewportStruct> size_;  // each live instance's size: instantiate, then the last resize
    double fieldTexelsDrawn_ = 0.0;
};

const char* const kBlitFrame[] = {"Render_Scale=50%", "Material=None"};
const char* const kDebrisFrame[] = {"Render_Scale=Auto", "Material=Fragment"};

void SetUpHost()
{
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
    setenv("GALLIUM_DRIVER", "llvmpipe", 0);
    setenv("EGL_PLATFORM", "surfaceless", 0);
    g_host = new Host();
    vexa::host::HostSession& session = g_host->session;
    std::string error;
    if (!session.CreateContext(&error) || !session.Open(plugMain, nullptr, &error)) Fail("host session: " + error);

    vexa::host::TextureDesc a;
    a.width = a.hardwareWidth = 64;
    a.height = a.hardwareHeight = 36;
    const std::vector<float> card = vexa::host::MakeRgba(64, 36, [](int x, int y) {
        const float alpha = (x / 8 + y / 6) % 3 == 0 ? 0.f : 1.f;  // a keyed picture: alpha 0 and 1 areas
        return vexa::host::Rgba{float(x % 16) / 15.f * alpha, float(y % 12) / 11.f * alpha, 0.5f * alpha, alpha};
    });
    vexa::host::TextureDesc b;  // a picture inside a larger hardware texture
    b.width = 50;
    b.height = 30;
    b.hardwareWidth = b.hardwareHeight = 64;
    b.internalFormat = GL_RGBA16F;
    const std::vector<float> plain = vexa::host::MakeRgba(50, 30, [](int x, int) {
        return vexa::host::Rgba{x / 49.f, 0.3f, 0.6f, 1.f};
    });
    if (!session.CreateInput(a, card.data(), &error) || !g_host->inputB.Create(b, plain.data(), &error) ||
        !session.CreateTarget(kTargetSize, kTargetSize, &error)) {
        Fail("host resources: " + error);
    }
    g_host->hostProgram = vexa::host::MakeHostProgram();
    if (!g_host->hostProgram) Fail("the host's program does not link");
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &g_host->maxTextureSize);
    glGenTextures(1, &g_host->deletedTexture);
    glBindTexture(GL_TEXTURE_2D, g_host->deletedTexture);
    glBindTexture(GL_TEXTURE_2D, 0);
    glDeleteTextures(1, &g_host->deletedTexture);
    glGenRenderbuffers(1, &g_host->renderbuffer);
    glBindRenderbuffer(GL_RENDERBUFFER, g_host->renderbuffer);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);

    // The anchor: renders once with debris, reveal and a reduced render scale, so that every lazily built
    // program is in the cache too.
    if (!session.Instantiate(FFGLViewportStruct{0, 0, 64, 36}, &error)) Fail("the anchor instance: " + error);
    g_host->anchor = session.Instance();
    for (const char* set : {"Motion_Mode=Motion", "Debris=1", "Material=Fragment"}) {
        if (!session.Set(set, &error)) Fail("the anchor's " + std::string(set) + ": " + error);
    }
    // Render_Scale 50 % (blit) with Material None, then Auto with Fragment.
    for (const char* const* sets : {kBlitFrame, kDebrisFrame}) {
        if (!session.Set(sets[0], &error) || !session.Set(sets[1], &error)) Fail("the anchor's settings: " + error);
        session.Process();
    }
    TakeErrors();
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    SetUpHost();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Reader in(data, size);
    Session(in).Run();
    return 0;
}
