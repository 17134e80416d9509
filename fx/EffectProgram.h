// EffectProgram.h: a program the framework compiles itself from an assembled effect body (pre, state, bin
// passes), completed the way the kit completes the main program (its fragment header, one uniform per
// parameter, its vertex shader), with the locations of its inputs (fx/EffectInputs.h) and of the kit's
// uniforms looked up once at link, so that a frame never looks a name up.
#pragma once
#include <string>

#include "ffgl/GL.h"
#include "ffgl/Plugin.h"
#include "ffgl/Shader.h"
#include "fx/EffectInputs.h"

namespace fx {

class EffectProgram {
public:
    // Compiles and links (through the program cache), then looks up the locations. On false (an error already
    // reported by the shader layer) nothing is held. Allocates: call at GL initialisation, not per frame.
    bool Compile(const ffglqs::Plugin& plugin, const std::string& body);
    // Drops the program reference and the locations. Context current; safe to call twice.
    void Release();

    bool Ready() const { return shader_.IsReady(); }
    GLuint Id() const { return shader_.GetGLID(); }
    GLint Location(EffectLocations::Uniform u) const { return locations_[u]; }
    const EffectLocations& Locations() const { return locations_; }

    // On the bound program: time, deltaTime, frame, bpm and phase as the process call sets them on the main
    // program, "resolution" = (resolutionW, resolutionH), and every parameter's current value.
    void SendStandardAndParams(const ffglqs::Plugin& plugin, float resolutionW, float resolutionH) const
    {
        standard_.Send(plugin, resolutionW, resolutionH);
    }

private:
    ffglex::FFGLShader shader_;
    ffglqs::StandardUniforms standard_;
    EffectLocations locations_;
};

}  // namespace fx
