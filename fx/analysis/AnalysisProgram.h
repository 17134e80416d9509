// AnalysisProgram.h: a framework program built from the analysis vertex shader and one fragment text, with
// its uniform locations looked up once at link time so that drawing never looks a name up.
#pragma once
#include "ffgl/GL.h"
#include "ffgl/Shader.h"

namespace fx {

class AnalysisProgram {
public:
    static constexpr int kMaxUniforms = 12;

    // Compiles and links (through the program cache) the analysis vertex shader with `fragmentSource`, then
    // looks up `count` uniform names; Location(i) is the location of names[i] (-1 when the program lacks it).
    // On false (compile or link error, already reported by the shader layer, or count out of range) nothing
    // is held.
    bool Create(const char* fragmentSource, const char* const* names, int count);
    // Drops the program reference. Context current; safe to call twice.
    void Release();

    bool Ready() const { return shader_.IsReady(); }
    GLuint Id() const { return shader_.GetGLID(); }
    GLint Location(int index) const { return index >= 0 && index < kMaxUniforms ? locations_[index] : -1; }

private:
    void ForgetLocations();

    ffglex::FFGLShader shader_;
    GLint locations_[kMaxUniforms] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
};

}  // namespace fx
