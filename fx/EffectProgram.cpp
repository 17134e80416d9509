// EffectProgram: compile with the kit's texts, locations once at link, per-frame sets by location.
#include "fx/EffectProgram.h"

namespace fx {

namespace {

const char* const kNames[EffectProgram::UniformCount] = {
    "time",         "deltaTime", "frame",     "resolution", "bpm",       "phase",
    "inputTexture", "maxUV",     "maskField", "fieldTexel", "beatClock", "motionField",
    "physField",    "preTex",    "preTexel",  "binCells",   "binLayout"};

}  // namespace

bool EffectProgram::Compile(const ffglqs::Plugin& plugin, const std::string& body)
{
    Release();
    const std::string fragment = std::string(ffglqs::Plugin::FragmentHeader()) + plugin.UniformDeclarations() + body;
    if (!shader_.Compile(ffglqs::Plugin::VertexShader(), fragment)) return false;
    const GLuint program = shader_.GetGLID();
    for (int i = 0; i < UniformCount; ++i) locations_[i] = glGetUniformLocation(program, kNames[i]);

    // The parameters, grouped exactly as the kit declares them (Plugin::UniformDeclarations).
    const auto& params = plugin.Params();
    const size_t n = params.size();
    auto typeAt = [&](size_t i) { return i < n ? params[i]->GetType() : 0xFFFFFFFFu; };
    params_.reserve(n);
    for (size_t i = 0; i < n;) {
        const uint32_t t = params[i]->GetType();
        int components = 1;
        bool boolean = false;
        if (t == ffgl::FF_TYPE_RED && typeAt(i + 1) == ffgl::FF_TYPE_GREEN && typeAt(i + 2) == ffgl::FF_TYPE_BLUE) {
            components = 3;
        } else if (t == ffgl::FF_TYPE_HUE && typeAt(i + 1) == ffgl::FF_TYPE_SATURATION &&
                   typeAt(i + 2) == ffgl::FF_TYPE_BRIGHTNESS && typeAt(i + 3) == ffgl::FF_TYPE_ALPHA) {
            components = 4;
        } else if (t == ffgl::FF_TYPE_BOOLEAN || t == ffgl::FF_TYPE_EVENT) {
            boolean = true;
        } else if (t == ffgl::FF_TYPE_BUFFER) {
            ++i;
            continue;
        }
        const GLint location = glGetUniformLocation(program, params[i]->GetName().c_str());
        if (location >= 0) params_.push_back(ParamSlot{location, uint32_t(i), components, boolean});
        i += size_t(components);
    }
    return true;
}

void EffectProgram::Release()
{
    shader_.FreeGLResources();
    ForgetLocations();
    params_.clear();
}

void EffectProgram::ForgetLocations()
{
    for (GLint& location : locations_) location = -1;
}

void EffectProgram::SendStandardAndParams(const ffglqs::Plugin& plugin, float resolutionW, float resolutionH) const
{
    glUniform1f(locations_[Time], plugin.Time());
    glUniform1f(locations_[DeltaTime], plugin.DeltaTime());
    glUniform1i(locations_[Frame], plugin.Frame());
    glUniform2f(locations_[Resolution], resolutionW, resolutionH);
    glUniform1f(locations_[Bpm], plugin.Bpm());
    glUniform1f(locations_[Phase], plugin.BarPhase());
    const auto& params = plugin.Params();
    auto value = [&](uint32_t i) { return i < params.size() ? params[i]->GetValue() : 0.f; };
    for (const ParamSlot& p : params_) {
        if (p.boolean) {
            glUniform1i(p.location, value(p.first) > 0.5f ? 1 : 0);
        } else if (p.components == 3) {
            glUniform3f(p.location, value(p.first), value(p.first + 1), value(p.first + 2));
        } else if (p.components == 4) {
            glUniform4f(p.location, value(p.first), value(p.first + 1), value(p.first + 2), value(p.first + 3));
        } else {
            glUniform1f(p.location, value(p.first));
        }
    }
}

}  // namespace fx
