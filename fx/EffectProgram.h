// EffectProgram.h: the framework's view of a program made from an assembled effect body. EffectLocations holds
// the location of every uniform the framework feeds such a program, looked up once after the link, so that a
// frame never looks a name up; EffectProgram is a program the framework compiles itself (pre, state, bin
// passes), completed the way the kit completes the main program (its fragment header, one uniform per
// parameter, its vertex shader), with both tables resolved at link.
#pragma once
#include <string>

#include "ffgl/GL.h"
#include "ffgl/Plugin.h"
#include "ffgl/Shader.h"

namespace fx {

class EffectLocations {
public:
    // The uniforms the framework feeds besides the kit's standard and parameter uniforms ("resolution" too,
    // which the framework overrides for passes drawn at another size).
    enum Uniform {
        Resolution,
        InputTexture,
        MaxUV,
        MaskField,
        FieldTexel,
        BeatClock,
        MotionField,
        PhysField,
        RevealField,
        InertiaField,
        FxInertiaPre,
        PreTex,
        PreTexel,
        StateTex,
        StateTexel,
        StateDt,
        StateIter,
        EchoTex0,  // EchoTex0 + i for echoTex0..echoTex3
        EchoTex1,
        EchoTex2,
        EchoTex3,
        EchoAge,
        EchoCount,
        BinCells,
        BinLists,
        BinLayout,
        InertiaStill,
        FxStillTiles,
        UniformCount
    };

    // Looks every location up in a linked program (-1 for a uniform it lacks; 0 forgets them all).
    void Resolve(GLuint program);
    void Forget() { Resolve(0); }
    GLint operator[](Uniform u) const { return locations_[u]; }

private:
    GLint locations_[UniformCount] = {};
};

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
