// PluginInfo.h: the process-wide registration record and the plugMain dispatcher.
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

// The whole FFGL 2.x entry: every code an effect host may send. Never throws.
FFMixed Dispatch(uint32_t functionCode, FFMixed inputValue, FFInstanceID instanceID);

// The host's log sink (code-free export). May be null.
void SetLogCallback(LogFn fn);
LogFn GetLogCallback();

// Test and diagnostics hooks.
int PrototypeConstructions();  // how many prototypes the factory has built in this process
int LiveInstanceCount();

// Initialises the GL function loader once per process (needs a current context). Thread-safe.
bool InitGLLoaderOnce();

}  // namespace ffgl
