// EffectProgram: compile with the kit's texts, locations once at link, per-frame sets by location.
#include "fx/EffectProgram.h"

namespace fx {

namespace {

// Index i names enum value i, so this list has to follow the order of EffectLocations::Uniform.
const char* const kNames[EffectLocations::UniformCount] = {
    "resolution", "inputTexture", "maxUV",        "maskField",    "fieldTexel", "beatClock",    "motionField",
    "physField",  "revealField",  "inertiaField", "fxInertiaPre", "preTex",     "preTexel",     "stateTex",
    "stateTexel", "stateDt",      "stateIter",    "echoTex0",     "echoTex1",   "echoTex2",     "echoTex3",
    "echoAge",    "echoCount",    "binCells",     "binLists",     "binLayout",  "inertiaStill", "fxStillTiles"};

}  // namespace

void EffectLocations::Resolve(GLuint program)
{
    for (int i = 0; i < UniformCount; ++i) locations_[i] = program ? glGetUniformLocation(program, kNames[i]) : -1;
}

bool EffectProgram::Compile(const ffglqs::Plugin& plugin, const std::string& body)
{
    Release();
    // The body's switch block comes after the kit's header and the per-parameter uniforms.
    const std::string fragment = std::string(ffglqs::Plugin::FragmentHeader()) + plugin.UniformDeclarations() + body;
    // Release at the top means a failed compile leaves no program and forgotten locations.
    if (!shader_.Compile(ffglqs::Plugin::VertexShader(), fragment)) return false;
    // Both tables are looked up once from the linked program, so no frame looks a name up.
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
