// PluginHost.cpp: library loading per platform, and the marshalling of every FFGL call a host sends.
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
#endif

#include <cstring>
#include <type_traits>
#include <utility>

#include "host/lib/PluginHost.h"

namespace vexa::host {
namespace {

using namespace ffgl;

// Every struct handed to a plug-in starts as all-zero bytes, padding included, so a plug-in that reads a
// wrong offset sees zeros rather than stack garbage. The zeroing happens in place: a struct returned by
// value may be copied member by member, which does not carry its padding along.
template <class T>
void ZeroFill(T& value)
{
    // memset skips constructors, so only types that are plain bytes may be zeroed this way;
    // anything else fails to compile.
    static_assert(std::is_trivially_copyable<T>::value, "plain interface structs only");
    std::memset(&value, 0, sizeof(value));
}

// Reinterprets the bits through memcpy, which is well defined where a pointer cast or union read
// would not be: 0x3F800000 gives 1.0f, and the all-ones FF_FAIL pattern gives a NaN.
float FloatFromBits(uint32_t bits)
{
    float value;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

// Inverse of FloatFromBits: 0.5f gives 0x3F000000, which the setters place in the low half of a
// union.
uint32_t BitsFromFloat(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

// The same answer a real plug-in gives for failure, so callers treat "nothing loaded" like any
// failed call.
FFMixed FailResult()
{
    return MixedFromU32(FF_FAIL);
}

// Copies a NUL-terminated text of at most `limit` chars; a text that fills the limit is cut there.
std::optional<std::string> TextFromResult(FFMixed result, size_t limit)
{
    // A failure answer is rejected before the pointer is dereferenced.
    if (IsFailurePointer(result)) return std::nullopt;
    const char* text = static_cast<const char*>(result.PointerValue);
    size_t length = 0;
    while (length < limit && text[length] != '\0') ++length;
    // The length excludes the terminator, so a text whose first byte is NUL gives an empty string,
    // which is not the same as nullopt.
    return std::string(text, length);
}

void SetError(std::string* error, const std::string& text)
{
    // A null `error` means the caller wants no message; the text is dropped.
    if (error) *error = text;
}

#if defined(_WIN32)
std::wstring WideFromUtf8(const std::string& text)
{
    // The first call measures the needed count of wide chars and the second fills the buffer; a
    // count of zero or less yields an empty string.
    if (text.empty()) return std::wstring();
    const int count = MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0);
    std::wstring wide(size_t(count > 0 ? count : 0), L'\0');
    if (count > 0) MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), &wide[0], count);
    return wide;
}

std::string LastErrorText()
{
    // Read before any other API call can overwrite the thread's last error.
    const DWORD code = GetLastError();
    // With FORMAT_MESSAGE_ALLOCATE_BUFFER the system allocates the text and stores its address
    // through the pointer-to-pointer cast; LocalFree releases it below.
    char* buffer = nullptr;
    const DWORD length =
        FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, code, 0, reinterpret_cast<char*>(&buffer), 0, nullptr);
    std::string text = length && buffer ? std::string(buffer, length) : std::string();
    if (buffer) LocalFree(buffer);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
    // Trailing CR, LF and spaces are stripped first; the numeric code is always appended, so the
    // message still identifies the error when the system text is empty.
    return text + " (Windows error " + std::to_string(code) + ")";
}

template <class Fn>
Fn LookUp(void* handle, const char* name)
{
    FARPROC address = GetProcAddress(static_cast<HMODULE>(handle), name);
    // GetProcAddress returns FARPROC; converting through void(*)() is the usual route between
    // unrelated function pointer types. A missing export stays null.
    return reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(address));
}
#else
template <class Fn>
Fn LookUp(void* handle, const char* name)
{
    // dlsym answers null for a missing symbol, which Load checks for plugMain.
    return reinterpret_cast<Fn>(dlsym(handle, name));
}
#endif

}  // namespace

// The union is written as one 8-byte image, so no byte of it is left unspecified. Little-endian targets
// only (x86-64, arm64): the 32-bit value is the low-addressed half.
FFMixed MixedFromU32(uint32_t value)
{
    // Widening to 64 bits zero-extends, so the upper 4 bytes are zero: 5 becomes bytes 05 00 00 00
    // 00 00 00 00.
    const uint64_t image = value;
    FFMixed mixed;
    std::memcpy(&mixed, &image, sizeof(mixed));
    return mixed;
}

FFMixed MixedFromPointer(const void* pointer)
{
    FFMixed mixed;
    // Zeroing first means any union bytes the pointer member does not cover stay zero.
    std::memset(&mixed, 0, sizeof(mixed));
    mixed.PointerValue = const_cast<void*>(pointer);
    return mixed;
}

uint32_t Low32(FFMixed result)
{
    // UIntValue is the low-addressed 4 bytes whichever member the plug-in wrote.
    uint32_t low;
    // Copying the first 4 bytes avoids reading an inactive union member; a pointer image
    // 0x00007F00FFFFFFFF has low 32 bits 0xFFFFFFFF.
    std::memcpy(&low, &result, sizeof(low));
    return low;
}

bool IsFailurePointer(FFMixed result)
{
    // A plug-in that writes FF_FAIL through UIntValue may leave the upper half nonzero, so the
    // pointer test alone is not enough; any pointer whose low half equals FF_FAIL counts as
    // failure too.
    return result.PointerValue == nullptr || Low32(result) == FF_FAIL;
}

// ---------------------------------------------------------------- loading

bool PluginLibrary::Load(const std::string& path, std::string* error)
{
    // Unloading first means a failed load leaves the object empty instead of still holding the
    // previous plug-in.
    Unload();
    if (path.empty()) {
        SetError(error, "no plug-in file given");
        return false;
    }
#if defined(_WIN32)
    // LoadLibraryW takes UTF-16, so paths with non-ASCII characters load correctly.
    HMODULE module = LoadLibraryW(WideFromUtf8(path).c_str());
    if (!module) {
        SetError(error, "cannot load \"" + path + "\": " + LastErrorText());
        return false;
    }
    void* handle = module;
#else
    // Without a slash dlopen would search the library path instead of opening the named file.
    const std::string file = path.find('/') == std::string::npos ? "./" + path : path;
    // Clears any pending message so the dlerror read after a failure belongs to this dlopen.
    dlerror();
    // RTLD_NOW makes unresolved symbols fail here rather than at the first call; RTLD_LOCAL keeps
    // the plug-in's symbols out of lookups for libraries loaded later.
    void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* reason = dlerror();
        SetError(error, "cannot load \"" + path + "\": " + (reason ? reason : "unknown dlopen error"));
        return false;
    }
#endif
    // Without plugMain the handle is closed again, so no library stays mapped after a false
    // return.
    auto plugMain = LookUp<PlugMainFn>(handle, "plugMain");
    if (!plugMain) {
#if defined(_WIN32)
        FreeLibrary(static_cast<HMODULE>(handle));
#else
        dlclose(handle);
#endif
        SetError(error, "\"" + path + "\" exports no plugMain: not an FFGL plug-in");
        return false;
    }
    // Members are set only after every check passed, so Loaded() never reports a half-loaded
    // library.
    handle_ = handle;
    path_ = path;
    plugMain_ = plugMain;
    // Optional export: a null entry makes HasSetLogCallback false and SetLogCallback answer false.
    setLogCallback_ = LookUp<SetLogCallbackFn>(handle, "SetLogCallback");
    return true;
}

void PluginLibrary::Attach(PlugMainFn plugMain, SetLogCallbackFn setLogCallback)
{
    // handle_ stays null for attached entry points, so a later Unload closes nothing; Path() reads
    // empty.
    Unload();
    plugMain_ = plugMain;
    setLogCallback_ = setLogCallback;
    path_.clear();
}

void PluginLibrary::Unload()
{
    // Only a file opened by Load has a handle; attached entry points are just forgotten.
    if (handle_) {
#if defined(_WIN32)
        FreeLibrary(static_cast<HMODULE>(handle_));
#else
        dlclose(handle_);
#endif
    }
    // Every field is reset, so Loaded() turns false and a second Unload does nothing.
    handle_ = nullptr;
    plugMain_ = nullptr;
    setLogCallback_ = nullptr;
    path_.clear();
}

FFMixed PluginLibrary::Call(uint32_t code, FFMixed input, void* instance) const
{
    // Every typed call routes through here, so with nothing loaded each gets the FF_FAIL image:
    // nullopt, nullptr, FF_FAIL, or NaN for float answers.
    if (!plugMain_) return FailResult();
    return plugMain_(code, input, instance);
}

bool PluginLibrary::SetLogCallback(LogFn callback) const
{
    if (!setLogCallback_) return false;
    setLogCallback_(callback);
    return true;
}

// ---------------------------------------------------------------- global calls

std::optional<PluginInfoStruct> PluginLibrary::GetInfo() const
{
    const FFMixed result = Call(FF_GET_INFO, MixedFromU32(0), nullptr);
    if (IsFailurePointer(result)) return std::nullopt;
    PluginInfoStruct info;
    // The plug-in answers with a pointer to its own struct; the host's sizeof decides how many
    // bytes are copied out.
    std::memcpy(&info, result.PointerValue, sizeof(info));
    return info;
}

std::optional<PluginExtendedInfoStruct> PluginLibrary::GetExtendedInfo() const
{
    const FFMixed result = Call(FF_GET_EXTENDED_INFO, MixedFromU32(0), nullptr);
    if (IsFailurePointer(result)) return std::nullopt;
    PluginExtendedInfoStruct info;
    std::memcpy(&info, result.PointerValue, sizeof(info));
    return info;
}

uint32_t PluginLibrary::Initialise() const
{
    // The answer is a status code, read from the low 32 bits only.
    return Low32(Call(FF_INITIALISE_V2, MixedFromU32(0), nullptr));
}

uint32_t PluginLibrary::Deinitialise() const
{
    return Low32(Call(FF_DEINITIALISE, MixedFromU32(0), nullptr));
}

uint32_t PluginLibrary::Caps(uint32_t capability) const
{
    return Low32(Call(FF_GET_PLUGIN_CAPS, MixedFromU32(capability), nullptr));
}

std::optional<std::string> PluginLibrary::ShortName() const
{
    return TextFromResult(Call(FF_GET_PLUGIN_SHORT_NAME, MixedFromU32(0), nullptr), kMaxPluginText);
}

std::optional<Thumbnail> PluginLibrary::GetThumbnail() const
{
    GetThumbnailStruct request;
    ZeroFill(request);
    // The zero-filled request carries a null pixel buffer, so this first call only asks for the
    // size.
    if (Low32(Call(FF_GET_THUMBNAIL, MixedFromPointer(&request), nullptr)) != FF_SUCCESS) return std::nullopt;
    constexpr uint32_t kMaxSide = 4096;  // a plug-in thumbnail is small; refuse absurd sizes
    // Sides are checked before allocating: the largest accepted is 4096 × 4096 = 16,777,216
    // pixels, 64 MiB of uint32_t.
    if (request.width == 0 || request.height == 0 || request.width > kMaxSide || request.height > kMaxSide) {
        return std::nullopt;
    }
    Thumbnail thumbnail;
    thumbnail.width = request.width;
    thumbnail.height = request.height;
    // The product is formed in size_t so two large uint32_t sides cannot wrap.
    thumbnail.pixels.assign(size_t(request.width) * request.height, 0u);
    // The request still holds the size from the first call, which tells the plug-in how large this
    // buffer is.
    request.rgbaPixelBuffer = thumbnail.pixels.data();
    if (Low32(Call(FF_GET_THUMBNAIL, MixedFromPointer(&request), nullptr)) != FF_SUCCESS) return std::nullopt;
    // If the plug-in changed the size between the calls, the buffer no longer matches it, so the
    // result is rejected.
    if (request.width != thumbnail.width || request.height != thumbnail.height) return std::nullopt;
    return thumbnail;
}

uint32_t PluginLibrary::NumParameters() const
{
    return Low32(Call(FF_GET_NUM_PARAMETERS, MixedFromU32(0), nullptr));
}

std::optional<std::string> PluginLibrary::ParameterName(uint32_t index) const
{
    return TextFromResult(Call(FF_GET_PARAMETER_NAME, MixedFromU32(index), nullptr), kMaxPluginText);
}

float PluginLibrary::ParameterDefault(uint32_t index) const
{
    return FloatFromBits(Low32(Call(FF_GET_PARAMETER_DEFAULT, MixedFromU32(index), nullptr)));
}

std::optional<std::string> PluginLibrary::ParameterDefaultText(uint32_t index) const
{
    // The same code 6 as ParameterDefault, read as a text pointer instead; the caller chooses by
    // ParameterType.
    return TextFromResult(Call(FF_GET_PARAMETER_DEFAULT, MixedFromU32(index), nullptr), kMaxPluginText);
}

uint32_t PluginLibrary::ParameterType(uint32_t index) const
{
    return Low32(Call(FF_GET_PARAMETER_TYPE, MixedFromU32(index), nullptr));
}

uint32_t PluginLibrary::ParameterUsage(uint32_t index) const
{
    return Low32(Call(FF_GET_PARAMETER_USAGE, MixedFromU32(index), nullptr));
}

std::optional<RangeStruct> PluginLibrary::GetRange(uint32_t index) const
{
    GetRangeStruct request;
    ZeroFill(request);
    request.parameterNumber = index;
    if (Low32(Call(FF_GET_RANGE, MixedFromPointer(&request), nullptr)) != FF_SUCCESS) return std::nullopt;
    // The plug-in fills range inside the request; it is returned by copy.
    return request.range;
}

std::optional<std::string> PluginLibrary::ParamGroup(uint32_t index) const
{
    // The plug-in writes no terminator, so the buffer starts zeroed and has one spare byte.
    char buffer[kStringBufferSize + 1] = {};
    GetStringStruct request;
    ZeroFill(request);
    request.parameterNumber = index;
    request.stringBuffer.address = buffer;
    // maxToWrite is one less than the buffer, so the last byte stays zero whatever the plug-in
    // writes.
    request.stringBuffer.maxToWrite = kStringBufferSize;
    if (Low32(Call(FF_GET_PARAM_GROUP, MixedFromPointer(&request), nullptr)) != FF_SUCCESS) return std::nullopt;
    // strnlen stops at the first zero or at 256; a plug-in that wrote nothing yields "" (no
    // group).
    return std::string(buffer, strnlen(buffer, kStringBufferSize));
}

uint32_t PluginLibrary::NumSeparators(uint32_t index) const
{
    return Low32(Call(FF_GET_NUM_ELEMENT_SEPARATORS, MixedFromU32(index), nullptr));
}

uint32_t PluginLibrary::SeparatorElementIndex(uint32_t index, uint32_t separator) const
{
    ParamElementRef request;
    ZeroFill(request);
    request.ParameterNumber = index;
    request.ElementNumber = separator;
    // The two indices travel by pointer since the union carries one value; the answer is the
    // element index or FF_FAIL.
    return Low32(Call(FF_GET_SEPARATOR_ELEMENT_INDEX, MixedFromPointer(&request), nullptr));
}

uint32_t PluginLibrary::NumFileExtensions(uint32_t index) const
{
    return Low32(Call(FF_GET_NUM_FILE_PARAMETER_EXTENSIONS, MixedFromU32(index), nullptr));
}

std::optional<std::string> PluginLibrary::FileExtension(uint32_t index, uint32_t extension) const
{
    ParamElementRef request;
    ZeroFill(request);
    request.ParameterNumber = index;
    request.ElementNumber = extension;
    return TextFromResult(Call(FF_GET_FILE_PARAMETER_EXTENSION, MixedFromPointer(&request), nullptr), kMaxPluginText);
}

uint32_t PluginLibrary::NumElements(uint32_t index, void* instance) const
{
    // A null instance is passed through, so the plug-in answers from its static description.
    return Low32(Call(FF_GET_NUM_PARAMETER_ELEMENTS, MixedFromU32(index), instance));
}

std::optional<std::string> PluginLibrary::ElementName(uint32_t index, uint32_t element, void* instance) const
{
    ParamElementRef request;
    ZeroFill(request);
    request.ParameterNumber = index;
    request.ElementNumber = element;
    return TextFromResult(Call(FF_GET_PARAMETER_ELEMENT_NAME, MixedFromPointer(&request), instance), kMaxPluginText);
}

float PluginLibrary::ElementValue(uint32_t index, uint32_t element, void* instance) const
{
    ParamElementRef request;
    ZeroFill(request);
    request.ParameterNumber = index;
    request.ElementNumber = element;
    // Float bits in the low half; a failed call reads as NaN.
    return FloatFromBits(Low32(Call(FF_GET_PARAMETER_ELEMENT_VALUE, MixedFromPointer(&request), instance)));
}

uint32_t PluginLibrary::Visibility(uint32_t index, void* instance) const
{
    return Low32(Call(FF_GET_PRAMETER_VISIBILITY, MixedFromU32(index), instance));
}

// ---------------------------------------------------------------- instance life

void* PluginLibrary::Instantiate(const FFGLViewportStruct& viewport) const
{
    // A local copy gives the plug-in a writable object for the call, since the argument is const.
    FFGLViewportStruct request = viewport;
    const FFMixed result = Call(FF_INSTANTIATE_GL, MixedFromPointer(&request), nullptr);
    // Failure maps to nullptr, which is what Instance::Create tests for.
    return IsFailurePointer(result) ? nullptr : result.PointerValue;
}

uint32_t PluginLibrary::Deinstantiate(void* instance) const
{
    return Low32(Call(FF_DEINSTANTIATE_GL, MixedFromU32(0), instance));
}

uint32_t PluginLibrary::Resize(void* instance, const FFGLViewportStruct& viewport) const
{
    FFGLViewportStruct request = viewport;
    return Low32(Call(FF_RESIZE, MixedFromPointer(&request), instance));
}

uint32_t PluginLibrary::Connect(void* instance) const
{
    return Low32(Call(FF_CONNECT, MixedFromU32(0), instance));
}

uint32_t PluginLibrary::Disconnect(void* instance) const
{
    return Low32(Call(FF_DISCONNECT, MixedFromU32(0), instance));
}

uint32_t PluginLibrary::ProcessOpenGL(void* instance, const std::vector<FFGLTextureStruct*>& inputs,
                                      uint32_t hostFbo) const
{
    ProcessOpenGLStruct request;
    ZeroFill(request);
    request.numInputTextures = uint32_t(inputs.size());
    // An empty list sends a null array with count 0; const_cast is needed because the struct field
    // is a non-const pointer array.
    request.inputTextures = inputs.empty() ? nullptr : const_cast<FFGLTextureStruct**>(inputs.data());
    request.HostFBO = hostFbo;
    return Low32(Call(FF_PROCESS_OPENGL, MixedFromPointer(&request), instance));
}

// ---------------------------------------------------------------- per-instance calls

uint32_t PluginLibrary::SetParameter(void* instance, uint32_t index, float value) const
{
    SetParameterStruct request;
    ZeroFill(request);
    request.ParameterNumber = index;
    // Writing through UIntValue keeps the zero-filled upper half of the union zero: 0.5f arrives
    // as 0x3F000000.
    request.NewParameterValue.UIntValue = BitsFromFloat(value);
    return Low32(Call(FF_SET_PARAMETER, MixedFromPointer(&request), instance));
}

uint32_t PluginLibrary::SetParameterText(void* instance, uint32_t index, const char* text) const
{
    SetParameterStruct request;
    ZeroFill(request);
    request.ParameterNumber = index;
    // The text is borrowed, not copied; it must stay valid for the duration of the call.
    request.NewParameterValue.PointerValue = const_cast<char*>(text);
    return Low32(Call(FF_SET_PARAMETER, MixedFromPointer(&request), instance));
}

float PluginLibrary::GetParameter(void* instance, uint32_t index) const
{
    return FloatFromBits(Low32(Call(FF_GET_PARAMETER, MixedFromU32(index), instance)));
}

std::optional<std::string> PluginLibrary::GetParameterText(void* instance, uint32_t index) const
{
    // The same code 9 as GetParameter, read as a text pointer for TEXT and FILE parameters.
    return TextFromResult(Call(FF_GET_PARAMETER, MixedFromU32(index), instance), kMaxPluginText);
}

std::optional<std::string> PluginLibrary::GetParameterDisplay(void* instance, uint32_t index) const
{
    // The display field is 16 bytes and may lack a terminator, so at most 16 chars are copied.
    return TextFromResult(Call(FF_GET_PARAMETER_DISPLAY, MixedFromU32(index), instance), kMaxDisplayText);
}

std::optional<std::string> PluginLibrary::ParamDisplayName(void* instance, uint32_t index) const
{
    // Same protocol as ParamGroup, but the instance answers and the name may depend on its state.
    char buffer[kStringBufferSize + 1] = {};
    GetStringStruct request;
    ZeroFill(request);
    request.parameterNumber = index;
    request.stringBuffer.address = buffer;
    request.stringBuffer.maxToWrite = kStringBufferSize;
    if (Low32(Call(FF_GET_PARAM_DISPLAY_NAME, MixedFromPointer(&request), instance)) != FF_SUCCESS) {
        return std::nullopt;
    }
    return std::string(buffer, strnlen(buffer, kStringBufferSize));
}

uint32_t PluginLibrary::SetElementValue(void* instance, uint32_t index, uint32_t element, float value) const
{
    SetParameterElementValueStruct request;
    ZeroFill(request);
    request.ParameterNumber = index;
    request.ElementNumber = element;
    request.NewParameterValue.UIntValue = BitsFromFloat(value);
    return Low32(Call(FF_SET_PARAMETER_ELEMENT_VALUE, MixedFromPointer(&request), instance));
}

uint32_t PluginLibrary::InputStatus(void* instance, uint32_t input) const
{
    return Low32(Call(FF_GET_INPUT_STATUS, MixedFromU32(input), instance));
}

uint32_t PluginLibrary::SetTime(void* instance, double time) const
{
    // Code 20 takes a pointer to a double, because a 64-bit double does not fit the 32-bit value
    // half of the union.
    double request = time;
    return Low32(Call(FF_SET_TIME, MixedFromPointer(&request), instance));
}

uint32_t PluginLibrary::SetBeatInfo(void* instance, float bpm, float barPhase) const
{
    SetBeatinfoStruct request;
    ZeroFill(request);
    request.bpm = bpm;
    request.barPhase = barPhase;
    return Low32(Call(FF_SET_BEATINFO, MixedFromPointer(&request), instance));
}

uint32_t PluginLibrary::SetHostInfo(void* instance, const char* name, const char* version) const
{
    SetHostinfoStruct request;
    ZeroFill(request);
    // Both texts are borrowed pointers and must outlive the call.
    request.name = name;
    request.version = version;
    return Low32(Call(FF_SET_HOSTINFO, MixedFromPointer(&request), instance));
}

uint32_t PluginLibrary::SetSampleRate(void* instance, uint32_t sampleRateHz) const
{
    return Low32(Call(FF_SET_SAMPLERATE, MixedFromU32(sampleRateHz), instance));
}

uint32_t PluginLibrary::EnablePluginCap(void* instance, uint32_t capability) const
{
    return Low32(Call(FF_ENABLE_PLUGIN_CAP, MixedFromU32(capability), instance));
}

uint32_t PluginLibrary::PendingEventCount(void* instance) const
{
    GetParamEventsStruct request;
    ZeroFill(request);
    // The zeroed request has no array and numEvents 0; the plug-in writes the pending count into
    // numEvents.
    if (Low32(Call(FF_GET_PARAMETER_EVENTS, MixedFromPointer(&request), instance)) != FF_SUCCESS) return FF_FAIL;
    return request.numEvents;
}

std::optional<std::vector<ParamEventStruct>> PluginLibrary::TakeParameterEvents(void* instance, uint32_t capacity) const
{
    ParamEventStruct blank;
    ZeroFill(blank);
    // Every slot starts from the zeroed template, so unwritten slots hold zeros.
    std::vector<ParamEventStruct> events(capacity, blank);
    GetParamEventsStruct request;
    ZeroFill(request);
    // numEvents tells the plug-in the capacity; on return it holds the number written.
    request.numEvents = capacity;
    request.events = events.data();
    if (Low32(Call(FF_GET_PARAMETER_EVENTS, MixedFromPointer(&request), instance)) != FF_SUCCESS) {
        return std::nullopt;
    }
    // Clamped to capacity: capacity 8 with 3 reported keeps 3, with 12 reported keeps 8.
    events.resize(request.numEvents < capacity ? request.numEvents : capacity);
    return events;
}

// ---------------------------------------------------------------- Instance

Instance::Instance(Instance&& other) noexcept
    : library_(std::exchange(other.library_, nullptr)), id_(std::exchange(other.id_, nullptr))
{
}

Instance& Instance::operator=(Instance&& other) noexcept
{
    // Without this check a self-move would release the held instance and then take back the nulls.
    if (this != &other) {
        // The held instance is deinstantiated before taking the other's, so its GL context must be
        // current here.
        Release();
        library_ = std::exchange(other.library_, nullptr);
        id_ = std::exchange(other.id_, nullptr);
    }
    return *this;
}

bool Instance::Create(const PluginLibrary& library, const FFGLViewportStruct& viewport)
{
    // Any earlier instance is deinstantiated first, so Create never leaks one.
    Release();
    id_ = library.Instantiate(viewport);
    // The library pointer is kept only on success, so a later Release with no id sends nothing.
    library_ = id_ ? &library : nullptr;
    return id_ != nullptr;
}

uint32_t Instance::Release()
{
    // Nothing held answers FF_SUCCESS without calling; this is why a second Release is harmless.
    if (!id_) return FF_SUCCESS;
    // library_ is non-null whenever id_ is: Create and the moves set both together.
    const uint32_t result = library_->Deinstantiate(id_);
    id_ = nullptr;
    library_ = nullptr;
    return result;
}

}  // namespace vexa::host
