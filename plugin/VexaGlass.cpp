// VexaGlass: the registration record, the factory and the two exports. Built with VEXA_FULL_LOOPS (the
// VexaGlassFullLoops module), every instance searches without its candidate lists.
#include "effects/glass/Glass.h"
#include "ffgl/Dispatch.h"
#include "ffgl/PluginInfo.h"

#if defined(_WIN32)
#define VEXA_EXPORT extern "C" __declspec(dllexport)
#else
#define VEXA_EXPORT extern "C" __attribute__((visibility("default")))
#endif

namespace {

ffgl::FFResult CreateGlass(ffgl::CFFGLPlugin** instance)
{
    if (!instance) return ffgl::FF_FAIL;
    auto* glass = new glass::Glass();
#if defined(VEXA_FULL_LOOPS)
    glass->SetFullLoops(true);
#endif
    *instance = glass;
    return ffgl::FF_SUCCESS;
}

// Built during static initialisation, before the host's first call.
const ffgl::CFFGLPluginInfo g_pluginInfo(CreateGlass, "KSTV", "Vexa Glass", 2, 1, 1, 0, ffgl::FF_EFFECT, "", "");

}  // namespace

VEXA_EXPORT ffgl::FFMixed FF_CALL plugMain(uint32_t functionCode, ffgl::FFMixed inputValue,
                                           ffgl::FFInstanceID instanceID)
{
    return ffgl::Dispatch(functionCode, inputValue, instanceID);
}

VEXA_EXPORT void FF_CALL SetLogCallback(ffgl::LogFn fn)
{
    ffgl::SetLogCallback(fn);
}
