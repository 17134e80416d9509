// The plugMain dispatcher: registration record, prototype instance, instance registry and every code.
#include "ffgl/Dispatch.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <mutex>
#include <vector>

#include "ffgl/GL.h"
#include "ffgl/PluginInfo.h"
#include "platform/Platform.h"

namespace ffgl {
namespace {

// The registration record, set by the CFFGLPluginInfo constructor and cleared by its destructor.
// Every code that describes the plugin or makes an instance reads it; while it is null those codes
// return FF_FAIL or a null pointer.
const CFFGLPluginInfo* g_registered = nullptr;
// Stored and loaded atomically, outside StateMutex, so any thread can set or fetch the log
// callback.
std::atomic<LogFn> g_logCallback{nullptr};

// A function-local static, so the mutex exists on first use whatever order statics are built in.
// It guards g_prototype, g_prototypeConstructions and the live-instance list.
std::mutex& StateMutex()
{
    static std::mutex m;
    return m;
}

// Answers parameter questions asked without an instance. Prototype() builds it lazily and
// FF_DEINITIALISE deletes it, so a later query builds a fresh one.
CFFGLPlugin* g_prototype = nullptr;
// Counts prototypes built, e.g. 2 after a query, a deinitialise and another query. It is read
// through PrototypeConstructions().
int g_prototypeConstructions = 0;

// Every instance handed to the host, so that a stale or foreign id fails cleanly instead of crashing.
std::vector<CFFGLPlugin*>& LiveInstances()
{
    // A plain static, so unloading the library frees it; a heap list would leak on every load.
    static std::vector<CFFGLPlugin*> live;
    return live;
}

// Clearing PointerValue first zeroes any bytes of the word that the 32-bit UIntValue does not
// cover, so the host reads only the value.
FFMixed Result(uint32_t value)
{
    FFMixed r;
    r.PointerValue = nullptr;
    r.UIntValue = value;
    return r;
}

// The const is cast away only to fit FFMixed's pointer field. What it points at, such as a
// parameter name, lives in the prototype, an instance or the registration record.
FFMixed PointerResult(const void* p)
{
    FFMixed r;
    r.PointerValue = const_cast<void*>(p);
    return r;
}

// Copies the float's bit pattern rather than converting it, so 0.5f reaches the host as its IEEE
// bits, which the host reads back as a float.
FFMixed FloatResult(float f)
{
    FFMixed r;
    r.PointerValue = nullptr;
    std::memcpy(&r.UIntValue, &f, sizeof(f));
    return r;
}

// The inverse of FloatResult: it recovers the float a host packed into the integer field, as in
// SetParameterStruct.
float FloatOf(FFMixed m)
{
    float f;
    std::memcpy(&f, &m.UIntValue, sizeof(f));
    return f;
}

// Holding the lock for the whole build means two threads asking at once get one prototype. The
// before-first-query hook runs only when a build is about to happen, and before the factory.
CFFGLPlugin* Prototype()
{
    std::lock_guard<std::mutex> lock(StateMutex());
    if (g_prototype) return g_prototype;
    // Without a registration record or factory there is nothing to build. Callers treat the null
    // as failure.
    if (!g_registered || !g_registered->Factory()) return nullptr;
    if (HookFn hook = g_registered->BeforeFirstParamQuery()) hook();
    CFFGLPlugin* p = nullptr;
    // A failing factory leaves g_prototype null and the count unchanged, so the next query tries
    // again.
    if (g_registered->Factory()(&p) != FF_SUCCESS || !p) return nullptr;
    g_prototype = p;
    ++g_prototypeConstructions;
    return p;
}

// The registry's entry for `id`, or its end. The caller holds StateMutex().
std::vector<CFFGLPlugin*>::iterator FindLive(FFInstanceID id)
{
    auto& live = LiveInstances();
    return std::find(live.begin(), live.end(), static_cast<CFFGLPlugin*>(id));
}

// A null id returns at once without locking. Any other id yields a pointer only if Instantiate
// registered it and Deinstantiate has not yet removed it.
CFFGLPlugin* LiveInstance(FFInstanceID id)
{
    if (!id) return nullptr;
    std::lock_guard<std::mutex> lock(StateMutex());
    auto it = FindLive(id);
    return it == LiveInstances().end() ? nullptr : *it;
}

// G/I codes: answer from the instance when one is given, else from the prototype.
CFFGLPluginManager* Describer(FFInstanceID id)
{
    // An id that is not live gives null here rather than falling back to the prototype, so the
    // caller fails.
    if (id) return LiveInstance(id);
    return Prototype();
}

// Copies the smaller of the text's size and maxToWrite, e.g. 5 bytes of a five-letter name into a
// 64-byte buffer, and writes nothing past them.
void CopyBounded(const std::string& text, StringBufferStruct& buffer)
{
    const size_t n = std::min<size_t>(text.size(), buffer.maxToWrite);
    std::memcpy(buffer.address, text.data(), n);
}

// Every parameter gets an empty group text, so FF_GET_PARAM_GROUP copies no bytes.
std::string GroupOf(const ffglqs::Param&)
{
    return std::string();
}

// Checks run cheapest first: the viewport and registration, then a current GL context, then the
// one-time loader. Only then does the factory make the instance.
FFMixed Instantiate(const FFGLViewportStruct* viewport)
{
    if (!viewport || !g_registered || !g_registered->Factory()) return Result(FF_FAIL);
    if (!platform::CurrentGlContext()) return Result(FF_FAIL);  // no context: nothing to set up in
    if (!InitGLLoaderOnce()) return Result(FF_FAIL);
    CFFGLPlugin* instance = nullptr;
    // If the factory fails, nothing was made, so there is nothing to free.
    if (g_registered->Factory()(&instance) != FF_SUCCESS || !instance) return Result(FF_FAIL);
    // Every parameter starts at its default through the instance's own set operations.
    for (uint32_t i = 0; i < instance->GetNumParams(); ++i) {
        const ffglqs::Param* p = instance->GetParam(i);
        // Text and file parameters are set from their own current text; the others are set to
        // their default through SetFloatParameter, so the instance's own handling of a set runs.
        if (p->GetType() == FF_TYPE_TEXT || p->GetType() == FF_TYPE_FILE) {
            instance->SetTextParameter(i, p->GetText().c_str());
        } else {
            instance->SetFloatParameter(i, p->GetDefault());
        }
    }
    // On failure DeInitGL still runs before delete. The instance never enters the registry, so the
    // host receives no id.
    if (instance->InitGL(viewport) != FF_SUCCESS) {
        instance->DeInitGL();
        delete instance;
        return Result(FF_FAIL);
    }
    {
        // Registered only after InitGL succeeds, so LiveInstance can never find an instance whose
        // GL setup is unfinished.
        std::lock_guard<std::mutex> lock(StateMutex());
        LiveInstances().push_back(instance);
    }
    // The instance pointer itself becomes the id the host passes back with every later call.
    return PointerResult(instance);
}

// The entry is removed under the lock before teardown begins. Calls that arrive afterwards with
// this id fail, and deinstantiating the same id twice returns FF_FAIL.
FFMixed Deinstantiate(FFInstanceID id)
{
    CFFGLPlugin* instance = nullptr;
    {
        std::lock_guard<std::mutex> lock(StateMutex());
        auto it = FindLive(id);
        if (it == LiveInstances().end()) return Result(FF_FAIL);
        instance = *it;
        LiveInstances().erase(it);
    }
    // Teardown runs outside the lock, in the order Disconnect, DeInitGL, delete.
    instance->Disconnect();
    instance->DeInitGL();
    delete instance;
    return Result(FF_SUCCESS);
}

// Beat info may come from a host's audio thread while the render thread is inside another call of the same
// instance, or deinstantiates it: the instance is looked up and told under the registry's lock, so it cannot
// be deleted in between. The instance's own store is one atomic word (Plugin::SetBeatInfo).
FFMixed SetBeatInfo(FFInstanceID id, const SetBeatinfoStruct* beat)
{
    // Non-finite tempo or bar phase is rejected before any lock is taken.
    if (!id || !beat || !std::isfinite(beat->bpm) || !std::isfinite(beat->barPhase)) return Result(FF_FAIL);
    std::lock_guard<std::mutex> lock(StateMutex());
    auto it = FindLive(id);
    if (it == LiveInstances().end()) return Result(FF_FAIL);
    return Result((*it)->SetBeatInfo(beat->bpm, beat->barPhase));
}

// The first switch handles codes that need no instance or that manage the registry themselves, and
// each returns directly. Every other code falls through to one instance lookup and the second
// switch.
FFMixed DispatchUnsafe(uint32_t code, FFMixed in, FFInstanceID id)
{
    switch (code) {
        case FF_GET_INFO:
            // The returned structures live inside the registration record and stay valid while it
            // exists.
            return g_registered ? PointerResult(g_registered->GetPluginInfo()) : Result(FF_FAIL);
        case FF_GET_EXTENDED_INFO:
            return g_registered ? PointerResult(g_registered->GetPluginExtendedInfo()) : Result(FF_FAIL);
        case FF_INITIALISE_V2:
            return Result(g_registered ? FF_SUCCESS : FF_FAIL);
        // Only the prototype is dropped here; live instances stay registered and keep working.
        case FF_DEINITIALISE: {
            CFFGLPlugin* proto = nullptr;
            {
                std::lock_guard<std::mutex> lock(StateMutex());
                proto = g_prototype;
                g_prototype = nullptr;
            }
            // Deleted after the lock is released, so the prototype's destructor never runs while
            // StateMutex is held.
            delete proto;
            // The deinitialise hook runs after the prototype is gone.
            if (g_registered && g_registered->OnDeinitialise()) g_registered->OnDeinitialise()();
            return Result(FF_SUCCESS);
        }
        case FF_GET_NUM_PARAMETERS: {
            // This may be the host's first parameter query, so it can trigger the prototype build
            // and its hook.
            CFFGLPlugin* p = Prototype();
            return p ? Result(p->GetNumParams()) : Result(FF_FAIL);
        }
        case FF_GET_PARAMETER_NAME: {
            CFFGLPlugin* p = Prototype();
            const ffglqs::Param* param = p ? p->GetParam(in.UIntValue) : nullptr;
            // The name text belongs to the prototype's parameter and stays valid until
            // FF_DEINITIALISE deletes the prototype.
            return PointerResult(param ? param->GetName().c_str() : nullptr);
        }
        case FF_GET_PARAMETER_DEFAULT: {
            CFFGLPlugin* p = Prototype();
            const ffglqs::Param* param = p ? p->GetParam(in.UIntValue) : nullptr;
            if (!param) return Result(FF_FAIL);
            // Text and file parameters return their text as a pointer; every other type returns
            // its default's float bits.
            if (param->GetType() == FF_TYPE_TEXT || param->GetType() == FF_TYPE_FILE)
                return PointerResult(param->GetText().c_str());
            return FloatResult(param->GetDefault());
        }
        case FF_GET_PARAMETER_TYPE: {
            CFFGLPlugin* p = Prototype();
            const ffglqs::Param* param = p ? p->GetParam(in.UIntValue) : nullptr;
            return param ? Result(param->GetType()) : Result(FF_FAIL);
        }
        case FF_GET_PARAMETER_USAGE: {
            CFFGLPlugin* p = Prototype();
            // Every existing parameter reports usage 0, and an index past the end fails.
            return p && p->GetParam(in.UIntValue) ? Result(0) : Result(FF_FAIL);
        }
        case FF_GET_RANGE: {
            auto* s = static_cast<GetRangeStruct*>(in.PointerValue);
            CFFGLPlugin* p = Prototype();
            const ffglqs::Param* param = (s && p) ? p->GetParam(s->parameterNumber) : nullptr;
            if (!param) return Result(FF_FAIL);
            // The range is written into the host's own struct, which s points to.
            s->range = param->GetRange();
            return Result(FF_SUCCESS);
        }
        case FF_GET_NUM_PARAMETER_ELEMENTS: {
            // Element codes use Describer, so an instance answers when an id is given and the
            // prototype answers otherwise.
            CFFGLPluginManager* d = Describer(id);
            const ffglqs::Param* param = d ? d->GetParam(in.UIntValue) : nullptr;
            return param ? Result(param->NumElements()) : Result(FF_FAIL);
        }
        case FF_GET_PARAMETER_ELEMENT_NAME: {
            auto* s = static_cast<ParamElementRef*>(in.PointerValue);
            CFFGLPluginManager* d = Describer(id);
            const ffglqs::Param* param = (s && d) ? d->GetParam(s->ParameterNumber) : nullptr;
            return PointerResult(param ? param->ElementName(s->ElementNumber) : nullptr);
        }
        case FF_GET_PARAMETER_ELEMENT_VALUE: {
            auto* s = static_cast<ParamElementRef*>(in.PointerValue);
            CFFGLPluginManager* d = Describer(id);
            const ffglqs::Param* param = (s && d) ? d->GetParam(s->ParameterNumber) : nullptr;
            // An element index at or past NumElements fails, e.g. index 3 of the three-option Mode
            // parameter.
            if (!param || s->ElementNumber >= param->NumElements()) return Result(FF_FAIL);
            return FloatResult(param->ElementValue(s->ElementNumber));
        }
        case FF_GET_PRAMETER_VISIBILITY: {
            CFFGLPluginManager* d = Describer(id);
            // Every existing parameter is always reported visible.
            return d && d->GetParam(in.UIntValue) ? Result(FF_TRUE) : Result(FF_FAIL);
        }
        case FF_GET_PARAM_GROUP: {
            auto* s = static_cast<GetStringStruct*>(in.PointerValue);
            CFFGLPlugin* p = Prototype();
            const ffglqs::Param* param = (s && p) ? p->GetParam(s->parameterNumber) : nullptr;
            // A missing buffer or a zero capacity fails before anything is copied.
            if (!param || !s->stringBuffer.address || s->stringBuffer.maxToWrite == 0) return Result(FF_FAIL);
            CopyBounded(GroupOf(*param), s->stringBuffer);
            return Result(FF_SUCCESS);
        }
        case FF_GET_PARAM_DISPLAY_NAME: {
            auto* s = static_cast<GetStringStruct*>(in.PointerValue);
            CFFGLPluginManager* d = Describer(id);
            const ffglqs::Param* param = (s && d) ? d->GetParam(s->parameterNumber) : nullptr;
            if (!param || !s->stringBuffer.address || s->stringBuffer.maxToWrite == 0) return Result(FF_FAIL);
            CopyBounded(param->GetDisplayName(), s->stringBuffer);
            return Result(FF_SUCCESS);
        }
        case FF_GET_NUM_ELEMENT_SEPARATORS:
            return Result(0);
        case FF_GET_SEPARATOR_ELEMENT_INDEX:
            return Result(0xFFFFFFFFu);
        case FF_GET_NUM_FILE_PARAMETER_EXTENSIONS: {
            CFFGLPlugin* p = Prototype();
            return p && p->GetParam(in.UIntValue) ? Result(0) : Result(FF_FAIL);
        }
        case FF_GET_FILE_PARAMETER_EXTENSION:
            return PointerResult(nullptr);
        case FF_GET_PLUGIN_SHORT_NAME:
            return PointerResult(nullptr);
        case FF_GET_THUMBNAIL:
            return Result(FF_FAIL);  // no thumbnail
        // Only time setting is reported as supported. Input frame counts come from the prototype,
        // or are 1 if it cannot be built.
        case FF_GET_PLUGIN_CAPS: {
            CFFGLPlugin* p = Prototype();
            switch (in.UIntValue) {
                case FF_CAP_SET_TIME:
                    return Result(FF_TRUE);
                case FF_CAP_MINIMUM_INPUT_FRAMES:
                    return Result(p ? p->GetMinInputs() : 1);
                case FF_CAP_MAXIMUM_INPUT_FRAMES:
                    return Result(p ? p->GetMaxInputs() : 1);
                default:
                    return Result(FF_FALSE);
            }
        }

        // ---- per-instance codes
        case FF_INSTANTIATE_GL:
            // Instantiation handles its own registry work, and no id exists yet at this point.
            return Instantiate(static_cast<const FFGLViewportStruct*>(in.PointerValue));
        case FF_DEINSTANTIATE_GL:
            return Deinstantiate(id);
        case FF_SET_BEATINFO:
            return SetBeatInfo(id, static_cast<const SetBeatinfoStruct*>(in.PointerValue));
        default:
            break;
    }

    // One lookup serves every remaining code. It is null for an unknown or deinstantiated id, and
    // each case checks for that.
    CFFGLPlugin* instance = LiveInstance(id);
    switch (code) {
        case FF_GET_PARAMETER_DISPLAY: {
            // An unknown id gives a null text rather than FF_FAIL, matching the pointer this code
            // returns on success.
            if (!instance) return PointerResult(nullptr);
            return PointerResult(instance->GetParameterDisplay(in.UIntValue));
        }
        case FF_SET_PARAMETER: {
            auto* s = static_cast<const SetParameterStruct*>(in.PointerValue);
            if (!instance || !s) return Result(FF_FAIL);
            const ffglqs::Param* param = instance->GetParam(s->ParameterNumber);
            if (!param) return Result(FF_FAIL);
            // For text and file parameters, the host's pointer is passed on as the new text.
            if (param->GetType() == FF_TYPE_TEXT || param->GetType() == FF_TYPE_FILE)
                return Result(instance->SetTextParameter(s->ParameterNumber,
                                                         static_cast<const char*>(s->NewParameterValue.PointerValue)));
            const float value = FloatOf(s->NewParameterValue);
            if (!std::isfinite(value)) return Result(FF_FAIL);  // NaN and infinities never reach a shader
            return Result(instance->SetFloatParameter(s->ParameterNumber, value));
        }
        case FF_GET_PARAMETER: {
            if (!instance) return Result(FF_FAIL);
            const ffglqs::Param* param = instance->GetParam(in.UIntValue);
            if (!param) return Result(FF_FAIL);
            if (param->GetType() == FF_TYPE_TEXT || param->GetType() == FF_TYPE_FILE)
                return PointerResult(instance->GetTextParameter(in.UIntValue));
            return FloatResult(instance->GetFloatParameter(in.UIntValue));
        }
        case FF_GET_INPUT_STATUS:
            // Each input index below the instance's maximum reports status 1; any index at or past
            // it fails.
            if (!instance || in.UIntValue >= instance->GetMaxInputs()) return Result(FF_FAIL);
            return Result(1);
        case FF_PROCESS_OPENGL: {
            auto* pGL = static_cast<ProcessOpenGLStruct*>(in.PointerValue);
            if (!instance || !pGL) return Result(FF_FAIL);
            return Result(instance->ProcessOpenGL(pGL));
        }
        case FF_SET_TIME: {
            auto* t = static_cast<const double*>(in.PointerValue);
            // A non-finite time is rejected and never reaches the instance.
            if (!instance || !t || !std::isfinite(*t)) return Result(FF_FAIL);
            return Result(instance->SetTime(*t));
        }
        case FF_SET_HOSTINFO: {
            auto* h = static_cast<const SetHostinfoStruct*>(in.PointerValue);
            if (!instance || !h) return Result(FF_FAIL);
            return Result(instance->SetHostInfo(h->name, h->version));
        }
        case FF_SET_SAMPLERATE:
            if (!instance) return Result(FF_FAIL);
            return Result(instance->SetSampleRate(in.UIntValue));
        case FF_RESIZE: {
            auto* v = static_cast<const FFGLViewportStruct*>(in.PointerValue);
            if (!instance || !v) return Result(FF_FAIL);
            return Result(instance->Resize(v));
        }
        case FF_CONNECT:
            return Result(instance ? instance->Connect() : FF_FAIL);
        case FF_DISCONNECT:
            return Result(instance ? instance->Disconnect() : FF_FAIL);
        case FF_GET_PARAMETER_EVENTS: {
            auto* e = static_cast<GetParamEventsStruct*>(in.PointerValue);
            if (!instance || !e) return Result(FF_FAIL);
            e->numEvents = 0;  // names, elements and visibility never change at run time
            return Result(FF_SUCCESS);
        }
        case FF_SET_PARAMETER_ELEMENT_VALUE:  // no buffer parameters
        case FF_ENABLE_PLUGIN_CAP:            // top-left textures are not supported
        default:
            // Retired codes (1, 3, 11, 12, 14), never-assigned and unknown codes.
            return Result(FF_FAIL);
    }
}

}  // namespace

// Description and about are held in owned strings, so the pointers stored in extended_ stay valid
// while this record lives. A null argument becomes empty text.
CFFGLPluginInfo::CFFGLPluginInfo(FactoryFn factory, const char* uniqueId, const char* name, uint32_t apiMajor,
                                 uint32_t apiMinor, uint32_t pluginMajor, uint32_t pluginMinor, uint32_t pluginType,
                                 const char* description, const char* about, HookFn beforeFirstParamQuery,
                                 HookFn onDeinitialise)
    : description_(description ? description : ""),
      about_(about ? about : ""),
      factory_(factory),
      beforeFirstParamQuery_(beforeFirstParamQuery),
      onDeinitialise_(onDeinitialise)
{
    info_.APIMajorVersion = apiMajor;
    info_.APIMinorVersion = apiMinor;
    // Byte copies of NUL-terminated texts: stop after the first NUL copied, leave zeros behind.
    for (size_t i = 0; i < sizeof(info_.PluginUniqueID) && uniqueId; ++i) {
        // Copying stops just after the first NUL, e.g. "AB" writes 'A', 'B', '\0' and leaves the
        // remaining bytes zero. A text as long as the field fills every byte.
        info_.PluginUniqueID[i] = uniqueId[i];
        if (uniqueId[i] == '\0') break;
    }
    for (size_t i = 0; i < sizeof(info_.PluginName) && name; ++i) {
        info_.PluginName[i] = name[i];
        if (name[i] == '\0') break;
    }
    info_.PluginType = pluginType;
    extended_.PluginMajorVersion = pluginMajor;
    extended_.PluginMinorVersion = pluginMinor;
    extended_.Description = description_.c_str();
    extended_.About = about_.c_str();
    extended_.FreeFrameExtendedDataSize = 0;
    extended_.FreeFrameExtendedDataBlock = nullptr;
    // Registering is the last step, so the record is complete before codes can read it. The most
    // recently constructed record is the one served.
    g_registered = this;
}

CFFGLPluginInfo::~CFFGLPluginInfo()
{
    // The pointer is cleared only if this record is still the current one, so destroying an older
    // record leaves a newer registration in place.
    if (g_registered == this) g_registered = nullptr;
}

const CFFGLPluginInfo* RegisteredPlugin()
{
    return g_registered;
}

// Any exception from any code becomes FF_FAIL, so none crosses into the host.
FFMixed Dispatch(uint32_t functionCode, FFMixed inputValue, FFInstanceID instanceID)
{
    try {
        return DispatchUnsafe(functionCode, inputValue, instanceID);
    } catch (...) {
        return Result(FF_FAIL);
    }
}

void SetLogCallback(LogFn fn)
{
    g_logCallback.store(fn);
}
LogFn GetLogCallback()
{
    return g_logCallback.load();
}

// Read under the lock so it agrees with Prototype()'s increments; LiveInstanceCount below does the
// same for the registry.
int PrototypeConstructions()
{
    std::lock_guard<std::mutex> lock(StateMutex());
    return g_prototypeConstructions;
}

int LiveInstanceCount()
{
    std::lock_guard<std::mutex> lock(StateMutex());
    return int(LiveInstances().size());
}

// Runs once per process, for all instances and threads. The result is cached, so a failed first
// load makes every later Instantiate fail too.
bool InitGLLoaderOnce()
{
    static std::once_flag once;
    static bool ok = false;
    std::call_once(once, [] {
        // Set before glewInit so the loader's setting applies to that call.
        glewExperimental = GL_TRUE;
        const GLenum r = glewInit();
        // Debian's GLX-built GLEW reports "no GLX display" (4) under EGL after it has loaded every entry
        // point; the core functions tell whether loading worked.
        const bool coreLoaded = glCreateShader != nullptr && glGenFramebuffers != nullptr &&
                                glGenVertexArrays != nullptr && glBindVertexArray != nullptr;
        ok = (r == GLEW_OK || r == 4) && coreLoaded;
        // Loading may leave a harmless GL error behind; don't hand it to the host.
        for (int i = 0; ok && i < 16 && glGetError() != GL_NO_ERROR; ++i) {
        }
    });
    // Later callers get the first outcome without touching GL again.
    return ok;
}

}  // namespace ffgl
