// Dispatch.h: the plugMain dispatcher. Every code an effect host may send reaches the record registered
// through ffgl/PluginInfo.h and the instances its factory makes; the module's two exports forward here.
#pragma once
#include <cstdint>

#include "ffgl/FFGLTypes.h"

namespace ffgl {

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
