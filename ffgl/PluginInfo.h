// PluginInfo.h: the process-wide registration record: what the host reads about the plug-in and the factory
// of its instances. The dispatcher that answers the host from it is declared in ffgl/Dispatch.h.
#pragma once
#include <string>

#include "ffgl/FFGLTypes.h"
#include "ffgl/Plugin.h"

namespace ffgl {

// Allocates and constructs one instance, stores it in *instance, returns FF_SUCCESS.
using FactoryFn = FFResult (*)(CFFGLPlugin** instance);
using HookFn = void (*)();

// One per process, built during static initialisation of the library. Constructing it registers it.
class CFFGLPluginInfo {
public:
    CFFGLPluginInfo(FactoryFn factory, const char* uniqueId, const char* name, uint32_t apiMajor, uint32_t apiMinor,
                    uint32_t pluginMajor, uint32_t pluginMinor, uint32_t pluginType, const char* description,
                    const char* about, HookFn beforeFirstParamQuery = nullptr, HookFn onDeinitialise = nullptr);
    ~CFFGLPluginInfo();

    const PluginInfoStruct* GetPluginInfo() const { return &info_; }
    const PluginExtendedInfoStruct* GetPluginExtendedInfo() const { return &extended_; }
    FactoryFn Factory() const { return factory_; }
    HookFn BeforeFirstParamQuery() const { return beforeFirstParamQuery_; }
    HookFn OnDeinitialise() const { return onDeinitialise_; }

private:
    PluginInfoStruct info_{};
    PluginExtendedInfoStruct extended_{};
    std::string description_;
    std::string about_;
    FactoryFn factory_;
    HookFn beforeFirstParamQuery_;
    HookFn onDeinitialise_;
};

// The registered record, or nullptr.
const CFFGLPluginInfo* RegisteredPlugin();

}  // namespace ffgl
