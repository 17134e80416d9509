// PluginHost.h: loads an FFGL 2.x plug-in file and talks to it the way a host does, one typed call per
// function code. Everything crosses as the binary interface of ffgl/FFGLTypes.h: inputs are built in fully
// zeroed unions and structs, and results are judged by their low 32 bits only.
//
// Result conventions of the typed calls:
// - status calls and counts return the low 32 bits of the result (FF_SUCCESS, FF_FAIL, a count, TRUE/FALSE);
// - float answers return the float whose bits are the low 32 bits, so a failed call reads as NaN (0xFFFFFFFF);
// - text and struct answers are copies; std::nullopt when the plug-in answered null or the FF_FAIL pattern.
// Calls on a library that is not loaded answer FF_FAIL (or nullopt / nullptr) without calling anything.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ffgl/FFGLTypes.h"

namespace vexa::host {

// Longest text copied out of a plug-in pointer (names, short name, element names, text values).
constexpr size_t kMaxPluginText = 1024;
// Parameter display text (code 7) is a 16-byte field that may lack a terminator.
constexpr size_t kMaxDisplayText = 16;
// Buffer offered to the string-buffer calls (codes 50 and 51), pre-zeroed.
constexpr uint32_t kStringBufferSize = 256;

// Unions as a host builds them: all 8 bytes zeroed, then one member set.
ffgl::FFMixed MixedFromU32(uint32_t value);
ffgl::FFMixed MixedFromPointer(const void* pointer);
// The low 32 bits of a result: the only part a host may read as a code or a count.
uint32_t Low32(ffgl::FFMixed result);
// A pointer answer that means failure: null, or FF_FAIL in the low 32 bits (what SDK plug-ins return).
bool IsFailurePointer(ffgl::FFMixed result);

struct Thumbnail {
    uint32_t width = 0, height = 0;
    std::vector<uint32_t> pixels;  // width * height values 0xRRGGBBAA in native byte order
};

class PluginLibrary {
public:
    PluginLibrary() = default;
    ~PluginLibrary() { Unload(); }
    PluginLibrary(const PluginLibrary&) = delete;
    PluginLibrary& operator=(const PluginLibrary&) = delete;

    // Loads the library file (dlopen RTLD_NOW | RTLD_LOCAL; LoadLibraryW on Windows) and resolves `plugMain`
    // and, if present, `SetLogCallback`. Unloads whatever was loaded before. On false `error` names the file
    // and the reason, and nothing stays loaded.
    bool Load(const std::string& path, std::string* error);
    // Uses entry points already in this process (a plug-in linked in statically, or a test double) instead
    // of a file. Unloads whatever was loaded before.
    void Attach(ffgl::PlugMainFn plugMain, ffgl::SetLogCallbackFn setLogCallback = nullptr);
    // Closes the library. Deinstantiate every instance and send FF_DEINITIALISE first. Safe to call twice.
    void Unload();

    bool Loaded() const { return plugMain_ != nullptr; }
    bool HasSetLogCallback() const { return setLogCallback_ != nullptr; }
    // The entry points, to attach a second PluginLibrary to the same plug-in; null when nothing is loaded.
    ffgl::PlugMainFn PlugMain() const { return plugMain_; }
    ffgl::SetLogCallbackFn SetLogCallbackEntry() const { return setLogCallback_; }
    const std::string& Path() const { return path_; }

    // Raw access: one plugMain call. FF_FAIL when nothing is loaded.
    ffgl::FFMixed Call(uint32_t code, ffgl::FFMixed input, void* instance) const;

    // ---- global calls (no instance; most need no GL context)
    std::optional<ffgl::PluginInfoStruct> GetInfo() const;                  // 0
    std::optional<ffgl::PluginExtendedInfoStruct> GetExtendedInfo() const;  // 13; pointers valid while loaded
    uint32_t Initialise() const;                                            // 34
    uint32_t Deinitialise() const;                                          // 2
    uint32_t Caps(uint32_t capability) const;                               // 10
    std::optional<std::string> ShortName() const;                           // 33
    std::optional<Thumbnail> GetThumbnail() const;                          // 42: asks for the size, then pixels

    uint32_t NumParameters() const;                                                      // 4
    std::optional<std::string> ParameterName(uint32_t index) const;                      // 5
    float ParameterDefault(uint32_t index) const;                                        // 6
    std::optional<std::string> ParameterDefaultText(uint32_t index) const;               // 6, TEXT and FILE parameters
    uint32_t ParameterType(uint32_t index) const;                                        // 15
    uint32_t ParameterUsage(uint32_t index) const;                                       // 32
    std::optional<ffgl::RangeStruct> GetRange(uint32_t index) const;                     // 41
    std::optional<std::string> ParamGroup(uint32_t index) const;                         // 50; "" for no group
    uint32_t NumSeparators(uint32_t index) const;                                        // 47
    uint32_t SeparatorElementIndex(uint32_t index, uint32_t separator) const;            // 48
    uint32_t NumFileExtensions(uint32_t index) const;                                    // 43
    std::optional<std::string> FileExtension(uint32_t index, uint32_t extension) const;  // 44

    // Codes that answer from an instance when given one, else from the static description.
    uint32_t NumElements(uint32_t index, void* instance = nullptr) const;                                      // 31
    std::optional<std::string> ElementName(uint32_t index, uint32_t element, void* instance = nullptr) const;  // 35
    float ElementValue(uint32_t index, uint32_t element, void* instance = nullptr) const;                      // 36
    uint32_t Visibility(uint32_t index, void* instance = nullptr) const;                                       // 45

    // ---- instance life (GL context current)
    // 18: the new instance id, or nullptr when the plug-in answered null or the FF_FAIL pattern.
    void* Instantiate(const ffgl::FFGLViewportStruct& viewport) const;
    uint32_t Deinstantiate(void* instance) const;                                     // 19
    uint32_t Resize(void* instance, const ffgl::FFGLViewportStruct& viewport) const;  // 23
    uint32_t Connect(void* instance) const;                                           // 21
    uint32_t Disconnect(void* instance) const;                                        // 22
    // 17: draws into `hostFbo`, which the caller has bound together with the output viewport.
    // Null entries in `inputs` are passed on as they are.
    uint32_t ProcessOpenGL(void* instance, const std::vector<ffgl::FFGLTextureStruct*>& inputs, uint32_t hostFbo) const;

    // ---- per-instance calls (no GL work expected)
    uint32_t SetParameter(void* instance, uint32_t index, float value) const;              // 8, float bits at offset 8
    uint32_t SetParameterText(void* instance, uint32_t index, const char* text) const;     // 8, TEXT and FILE
    float GetParameter(void* instance, uint32_t index) const;                              // 9
    std::optional<std::string> GetParameterText(void* instance, uint32_t index) const;     // 9, TEXT and FILE
    std::optional<std::string> GetParameterDisplay(void* instance, uint32_t index) const;  // 7, at most 16 chars
    std::optional<std::string> ParamDisplayName(void* instance, uint32_t index) const;     // 51
    uint32_t SetElementValue(void* instance, uint32_t index, uint32_t element, float value) const;  // 37
    uint32_t InputStatus(void* instance, uint32_t input) const;                                     // 16
    uint32_t SetTime(void* instance, double time) const;                                            // 20, via a double*
    uint32_t SetBeatInfo(void* instance, float bpm, float barPhase) const;                          // 38
    uint32_t SetHostInfo(void* instance, const char* name, const char* version) const;              // 39
    uint32_t SetSampleRate(void* instance, uint32_t sampleRateHz) const;                            // 40
    uint32_t EnablePluginCap(void* instance, uint32_t capability) const;                            // 49
    // 46 with no event array: the number of pending events, or FF_FAIL.
    uint32_t PendingEventCount(void* instance) const;
    // 46: takes up to `capacity` pending events (the plug-in clears what it reports).
    std::optional<std::vector<ffgl::ParamEventStruct>> TakeParameterEvents(void* instance, uint32_t capacity) const;

    // The optional second export. False when the library does not have it.
    bool SetLogCallback(ffgl::LogFn callback) const;

private:
    void* handle_ = nullptr;  // dlopen handle or HMODULE; null for attached entry points
    std::string path_;
    ffgl::PlugMainFn plugMain_ = nullptr;
    ffgl::SetLogCallbackFn setLogCallback_ = nullptr;
};

// Owns one instance id. Release() sends FF_DEINSTANTIATE_GL, which needs the GL context the instance was
// made in to be current: call it explicitly where that is so. The destructor calls Release() as a safety
// net (an early test exit, say), so declare the Instance where it dies before its context and library.
class Instance {
public:
    Instance() = default;
    ~Instance() { Release(); }
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;
    Instance(Instance&& other) noexcept;
    Instance& operator=(Instance&& other) noexcept;

    // Instantiates through `library` (which must outlive this object). Releases any earlier instance first.
    bool Create(const PluginLibrary& library, const ffgl::FFGLViewportStruct& viewport);
    // Deinstantiates. Returns the plug-in's answer, FF_SUCCESS when nothing was held. Safe to call twice.
    uint32_t Release();

    void* Id() const { return id_; }
    explicit operator bool() const { return id_ != nullptr; }

private:
    const PluginLibrary* library_ = nullptr;
    void* id_ = nullptr;
};

}  // namespace vexa::host
