// The effect programs' input table and the binding of a frame's inputs.
#include "fx/EffectInputs.h"

namespace fx {

// clang-format off
const EffectLocations::Input EffectLocations::kInputs[EffectLocations::UniformCount] = {
    {"resolution",   -1},
    {"inputTexture",  0},
    {"maxUV",        -1},
    {"maskField",     1},
    {"fieldTexel",   -1},
    {"beatClock",    -1},
    {"motionField",   3},
    {"physField",     5},
    {"revealField",   6},
    {"inertiaField", 15},
    {"fxInertiaPre", -1},
    {"preTex",        4},
    {"preTexel",     -1},
    {"stateTex",      8},
    {"stateTexel",   -1},
    {"stateDt",      -1},
    {"stateIter",    -1},
    {"echoTex0",      9},
    {"echoTex1",     10},
    {"echoTex2",     11},
    {"echoTex3",     12},
    {"echoAge",      -1},
    {"echoCount",    -1},
    {"binCells",      7},
    {"binLists",      2},
    {"binLayout",    -1},
    {"inertiaStill", 14},
    {"fxStillTiles", -1},
};
// clang-format on

void EffectLocations::Resolve(GLuint program)
{
    // With program 0 every location becomes -1. GL ignores glUniform calls at location -1, so a
    // program lacking a uniform is simply not fed it.
    for (int i = 0; i < UniformCount; ++i)
        locations_[i] = program ? glGetUniformLocation(program, kInputs[i].name) : -1;
}

void BindFrameInputs(const EffectLocations& at, const FrameInputs& in, UnitBindings& units)
{
    // Each sampler is bound on its own fixed unit from kInputs: inputTexture on 0, maskField on 1.
    at.BindTexture(EffectLocations::InputTexture, in.source, units);
    glUniform2f(at[EffectLocations::MaxUV], in.maxU, in.maxV);
    at.BindTexture(EffectLocations::MaskField, in.maskField, units);
    glUniform2f(at[EffectLocations::FieldTexel], in.fieldTexelX, in.fieldTexelY);
    glUniform1f(at[EffectLocations::BeatClock], in.beatClock);
    // With the motion feature off, the unit keeps whatever was bound there before.
    if (in.motionField != 0) at.BindTexture(EffectLocations::MotionField, in.motionField, units);
    at.BindTexture(EffectLocations::PhysField, in.physField, units);
}

}  // namespace fx
