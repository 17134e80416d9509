// EffectProgram.h: a framework program completed from an assembled effect body the way the kit completes the
// main program (its fragment header, one uniform per parameter, its vertex shader), with the location of every
// uniform the framework feeds it looked up once, at link, so that drawing never looks a name up.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "ffgl/GL.h"
#include "ffgl/Plugin.h"
#include "ffgl/Shader.h"

namespace fx {

class EffectProgram {
public:
    // The uniforms fed besides the parameters; each location is -1 when the program lacks the uniform.
    enum Uniform {
        Time,
        DeltaTime,
        Frame,
        Resolution,
        Bpm,
        Phase,
        InputTexture,
        MaxUV,
        MaskField,
        FieldTexel,
        BeatClock,
        MotionField,
        PhysField,
        PreTex,
        PreTexel,
        BinCells,
        BinLayout,
        UniformCount
    };

    // Compiles and links (through the program cache), then looks up the locations. On false (an error already
    // reported by the shader layer) nothing is held. Allocates: call at GL initialisation, not per frame.
    bool Compile(const ffglqs::Plugin& plugin, const std::string& body);
    // Drops the program reference and the locations. Context current; safe to call twice.
    void Release();

    bool Ready() const { return shader_.IsReady(); }
    GLuint Id() const { return shader_.GetGLID(); }
    GLint Location(Uniform u) const { return locations_[u]; }

    // On the bound program: time, deltaTime, frame, bpm and phase as the process call sets them on the main
    // program, "resolution" = (resolutionW, resolutionH), and every parameter's current value.
    void SendStandardAndParams(const ffglqs::Plugin& plugin, float resolutionW, float resolutionH) const;

private:
    // One parameter uniform: `components` values from parameter `first` on (1, 3 for an RGB run, 4 for HSBA).
    struct ParamSlot {
        GLint location;
        uint32_t first;
        int components;
        bool boolean;
    };

    void ForgetLocations();

    ffglex::FFGLShader shader_;
    GLint locations_[UniformCount] = {};
    std::vector<ParamSlot> params_;
};

}  // namespace fx
