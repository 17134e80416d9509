// Analysis programs: the shared vertex shader plus one fragment text, locations cached at link.
#include "fx/analysis/AnalysisProgram.h"

#include "GlslTexts.h"

namespace fx {

bool AnalysisProgram::Create(const char* fragmentSource, const char* const* names, int count)
{
    Release();
    if (fragmentSource == nullptr || count < 0 || count > kMaxUniforms) return false;
    if (!shader_.Compile(vexa::glsl::analysis_vert, fragmentSource)) return false;
    for (int i = 0; i < count; ++i) locations_[i] = shader_.Location(names[i]);
    return true;
}

void AnalysisProgram::Release()
{
    shader_.FreeGLResources();
    ForgetLocations();
}

void AnalysisProgram::ForgetLocations()
{
    for (GLint& location : locations_) location = -1;
}

}  // namespace fx
