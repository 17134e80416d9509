// EffectInputs.h: what an effect program (the main pass, the pre, state and bin passes) is fed besides the
// kit's standard and parameter uniforms. One table holds every such uniform with its texture unit; the
// locations of a linked program are looked up from it once, and every binding goes through it, so a new input
// is one row here, one declaration in common.glsl and one bind where its owner draws or binds.
#pragma once
#include "ffgl/GL.h"
#include "fx/UnitBindings.h"

namespace fx {

class EffectLocations {
public:
    // The rows of the table. "resolution" is the kit's, overridden for passes drawn at another size.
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

    // One row: the GLSL name and, for a sampler, the texture unit it is always read from (-1 for the others).
    struct Input {
        const char* name;
        int unit;
    };
    static const Input kInputs[UniformCount];
    static GLuint Unit(Uniform u) { return GLuint(kInputs[u].unit); }

    // Looks every location up in a linked program (-1 for a uniform it lacks; 0 forgets them all).
    void Resolve(GLuint program);
    void Forget() { Resolve(0); }
    GLint operator[](Uniform u) const { return locations_[u]; }

    // Binds `texture` on the sampler's own unit and points the sampler at it, on the bound program.
    void BindTexture(Uniform sampler, GLuint texture, UnitBindings& units) const
    {
        units.Bind(Unit(sampler), texture);
        glUniform1i(locations_[sampler], kInputs[sampler].unit);
    }

private:
    GLint locations_[UniformCount] = {};
};

// The values of one frame every effect program reads: the source picture and the analysis fields.
struct FrameInputs {
    GLuint source = 0;  // "inputTexture": the host's input, its picture copy or the stabilised picture
    float maxU = 1.f, maxV = 1.f;
    GLuint maskField = 0;
    float fieldTexelX = 0.f, fieldTexelY = 0.f;
    float beatClock = 0.f;
    GLuint motionField = 0;  // 0 when the motion feature is off: the unit is then left alone
    GLuint physField = 0;
};

// Binds the frame inputs on the bound program.
void BindFrameInputs(const EffectLocations& at, const FrameInputs& in, UnitBindings& units);

}  // namespace fx
