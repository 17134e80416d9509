// FailingPlugin.cpp: a stand-in FFGL plug-in for the tool's tests. It answers like a minimal effect with
// one range parameter "Amount" (0..1), and fails the one step named by the environment variable
// VEXAHOST_FAKE_FAIL: "initialise", "instantiate", "process", or "api1" (reports FFGL 1.x) and "source"
// (reports a source plug-in). It draws nothing. With "state" it processes but leaves blending and face
// culling switched on, as a careless plug-in does (glEnable found in the host process, so the module links
// no GL library).
#if !defined(_WIN32)
#include <dlfcn.h>
#endif

#include <cstdlib>
#include <cstring>

#include "ffgl/FFGLTypes.h"

using namespace ffgl;

#if defined(_WIN32)
#define FAKE_EXPORT __declspec(dllexport)
#else
#define FAKE_EXPORT __attribute__((visibility("default")))
#endif

namespace {

bool Fails(const char* step)
{
    const char* which = std::getenv("VEXAHOST_FAKE_FAIL");
    return which && std::strcmp(which, step) == 0;
}

FFMixed U32(uint32_t v)
{
    FFMixed m;
    m.PointerValue = nullptr;
    m.UIntValue = v;
    return m;
}

FFMixed Pointer(void* p)
{
    FFMixed m;
    m.PointerValue = p;
    return m;
}

FFMixed Float(float f)
{
    FFMixed m = U32(0);
    std::memcpy(&m.UIntValue, &f, sizeof f);
    return m;
}

PluginInfoStruct g_info;
float g_amount = 0.5f;
int g_instance = 0;
char g_name[] = "Amount";

}  // namespace

extern "C" FAKE_EXPORT FFMixed FF_CALL plugMain(uint32_t code, FFMixed input, FFInstanceID instance)
{
    switch (code) {
        case FF_GET_INFO:
            g_info.APIMajorVersion = Fails("api1") ? 1 : 2;
            g_info.APIMinorVersion = 1;
            std::memcpy(g_info.PluginUniqueID, "FAKE", 4);
            std::memset(g_info.PluginName, 0, sizeof g_info.PluginName);
            std::memcpy(g_info.PluginName, "Failing Fake", 12);
            g_info.PluginType = Fails("source") ? FF_SOURCE : FF_EFFECT;
            return Pointer(&g_info);
        case FF_INITIALISE_V2:
            return U32(Fails("initialise") ? FF_FAIL : FF_SUCCESS);
        case FF_DEINITIALISE:
            return U32(FF_SUCCESS);
        case FF_GET_NUM_PARAMETERS:
            return U32(1);
        case FF_GET_PARAMETER_NAME:
            return input.UIntValue == 0 ? Pointer(g_name) : Pointer(nullptr);
        case FF_GET_PARAMETER_TYPE:
            return U32(input.UIntValue == 0 ? FF_TYPE_STANDARD : FF_FAIL);
        case FF_GET_PARAMETER_DEFAULT:
            return input.UIntValue == 0 ? Float(0.5f) : U32(FF_FAIL);
        case FF_GET_PARAMETER:
            return instance && input.UIntValue == 0 ? Float(g_amount) : U32(FF_FAIL);
        case FF_SET_PARAMETER: {
            const auto* set = static_cast<const SetParameterStruct*>(input.PointerValue);
            if (!instance || !set || set->ParameterNumber != 0) return U32(FF_FAIL);
            std::memcpy(&g_amount, &set->NewParameterValue.UIntValue, sizeof g_amount);
            return U32(FF_SUCCESS);
        }
        case FF_GET_PLUGIN_CAPS:
            if (input.UIntValue == FF_CAP_MINIMUM_INPUT_FRAMES || input.UIntValue == FF_CAP_MAXIMUM_INPUT_FRAMES)
                return U32(1);
            return U32(input.UIntValue == FF_CAP_SET_TIME ? FF_TRUE : FF_FALSE);
        case FF_INSTANTIATE_GL:
            return Fails("instantiate") ? U32(FF_FAIL) : Pointer(&g_instance);
        case FF_DEINSTANTIATE_GL:
            return U32(instance ? FF_SUCCESS : FF_FAIL);
        case FF_PROCESS_OPENGL:
#if !defined(_WIN32)
            if (instance && Fails("state")) {
                using EnableFn = void (*)(unsigned);
                if (auto enable = reinterpret_cast<EnableFn>(dlsym(RTLD_DEFAULT, "glEnable"))) {
                    enable(0x0BE2);  // GL_BLEND
                    enable(0x0B44);  // GL_CULL_FACE
                }
            }
#endif
            return U32(instance && !Fails("process") ? FF_SUCCESS : FF_FAIL);
        case FF_SET_TIME:
        case FF_SET_BEATINFO:
        case FF_SET_HOSTINFO:
            return U32(instance ? FF_SUCCESS : FF_FAIL);
        default:
            return U32(FF_FAIL);
    }
}
