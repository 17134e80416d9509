// EffectProgram: compile with the kit's texts, locations once at link, per-frame sets by location.
#include "fx/EffectProgram.h"

namespace fx {

bool EffectProgram::Compile(const ffglqs::Plugin& plugin, const std::string& body)
{
    Release();
    const std::string fragment = std::string(ffglqs::Plugin::FragmentHeader()) + plugin.UniformDeclarations() + body;
    if (!shader_.Compile(ffglqs::Plugin::VertexShader(), fragment)) return false;
    locations_.Resolve(shader_.GetGLID());
    standard_.Resolve(shader_.GetGLID(), plugin);
    return true;
}

void EffectProgram::Release()
{
    shader_.FreeGLResources();
    locations_.Forget();
    standard_.Forget();
}

}  // namespace fx
