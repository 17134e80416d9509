// DebrisMaterials.h: the ten debris material presets, how the `Material` option picks one, and how the
// picked row and the `Debris`, `Collide`, `Ground` and `Inertia` parameters become the uniforms of the
// debris programs. Pure CPU data and arithmetic; no GL.
#pragma once
#include <cmath>
#include <cstdint>

namespace fx {

// The material fields in the order of a preset row, one line each: X(name, type, programs), programs being S (read
// by the debris state program), R (by the render programs and the pieces pass) or SR (both). Everything per
// field is made from this list: the preset struct, the uniform values of each program, their locations and
// sets, the programs' declarations of them and the constants of a render program built for one material.
// Units: positions and sizes in frame heights, times in seconds.
// clang-format off
#define VEXA_DEBRIS_MATERIAL_FIELDS(X)                                                                           \
    X(mG,        float,   S)   /* gravity, frame heights / s^2, positive pulls down; [0, 0.5) = light random  */  \
                               /* gravity                                                                     */  \
    X(mTau,      float,   S)   /* drag time constant of a middle-sized piece, s                               */  \
    X(mInherit,  float,   S)   /* share of the subject's velocity taken at break-off                          */  \
    X(mPop,      float,   S)   /* outward kick along the outline normal at break-off; scales the depth speed  */  \
    X(mSpin,     float,   S)   /* spin and tumble rate scale                                                  */  \
    X(mFlutA,    float,   R)   /* flutter amplitude                                                           */  \
    X(mFlutW,    float,   R)   /* flutter angular frequency; 0 = no flutter rotation                          */  \
    X(mStretch,  float,   R)   /* elongation along the travel, per unit of speed                              */  \
    X(mExpand,   float,   R)   /* growth over the life                                                        */  \
    X(mTwinkle,  float,   R)   /* twinkle strength of the star and spark shapes                               */  \
    X(mAdditive, float,   R)   /* glow share of the cloud shape                                               */  \
    X(mLife,     float,   SR)  /* base life-span, s                                                           */  \
    X(mSizeMin,  float,   S)   /* smallest typical half-size                                                  */  \
    X(mSizeMax,  float,   S)   /* largest typical half-size                                                   */  \
    X(mSpawn,    float,   S)   /* spawn-rate multiplier                                                       */  \
    X(mDrip,     float,   S)   /* above 0: drips off the underside of a subject at rest                       */  \
    X(mQuant,    float,   R)   /* above 0.5: drawn snapped to a grid of the piece's size                      */  \
    X(mTurb,     float,   S)   /* random velocity kicks per frame                                             */  \
    X(mShape,    int32_t, R)   /* shape and lighting model, 0..8                                              */  \
    X(mSizeBy,   float,   S)   /* size follows violence: > 0 towards mSizeMax, < 0 towards mSizeMin           */  \
    X(mRest,     float,   S)   /* restitution at the subject, the floor and the side walls                    */  \
    X(mFric,     float,   S)   /* friction at the subject and the floor                                       */  \
    X(mCollide,  float,   S)   /* collision strength; 0 = no subject, floor or side-wall collisions           */
// clang-format on

// VEXA_DEBRIS_IN_STATE_##programs(text) is `text` for a field the state program reads, nothing otherwise; the
// same for the render programs.
#define VEXA_DEBRIS_IN_STATE_S(...) __VA_ARGS__
#define VEXA_DEBRIS_IN_STATE_R(...)
#define VEXA_DEBRIS_IN_STATE_SR(...) __VA_ARGS__
#define VEXA_DEBRIS_IN_RENDER_S(...)
#define VEXA_DEBRIS_IN_RENDER_R(...) __VA_ARGS__
#define VEXA_DEBRIS_IN_RENDER_SR(...) __VA_ARGS__

// One preset: a row of the material fields.
struct DebrisMaterial {
#define VEXA_FIELD(name, type, programs) type name;
    VEXA_DEBRIS_MATERIAL_FIELDS(VEXA_FIELD)
#undef VEXA_FIELD
};

constexpr int kDebrisMaterialCount = 10;

// The presets, rows 0..9, in the order of the `Material` option entries 2..11.
extern const DebrisMaterial kDebrisMaterials[kDebrisMaterialCount];
// Row labels: "Fragment", "Solid", "Leaf Paper", "Water", "Viscous", "Gas Fire", "Light", "Sparks",
// "Sand Dust", "Digital". The `Material` option (FXBase) is made from them: entry 0 "None" (debris off),
// 1 "Auto" (the effect's auto material), 2..11 the rows.
extern const char* const kDebrisMaterialLabels[kDebrisMaterialCount];

// Parameter values debris reads each frame (through FrameParams). The initialisers are the fallbacks for a
// parameter the instance lacks: 0 for `Material` and `Debris` (either keeps debris off), 1 for the others.
struct DebrisParamValues {
    float material = 0.0f;  // `Material` option value (entry index as a float)
    float debris = 0.0f;    // `Debris`: spawn amount
    float collide = 1.0f;   // `Collide`: multiplied into the row's mCollide
    float ground = 1.0f;    // `Ground`: above 0.5 the floor is on
    float inertia = 1.0f;   // `Inertia`: scales the inherited and popping velocities
};

// Row for a `Material` value: -1 when debris is off ("None", or a value that rounds to 0 or below),
// the clamped auto material for "Auto", else entry - 2 clamped to 0..9.
int SelectDebrisRow(float materialValue, int autoMaterial);

// True when the frame wants debris: a material row is selected and `Debris` is above 0.001.
bool DebrisWanted(const DebrisParamValues& params, int autoMaterial);

// Uniform values of the debris state program for one frame: its fields of the row, with mCollide the row's
// times `Collide`, and the floor switch.
struct DebrisStateUniforms {
#define VEXA_FIELD(name, type, programs) VEXA_DEBRIS_IN_STATE_##programs(type name;)
    VEXA_DEBRIS_MATERIAL_FIELDS(VEXA_FIELD)
#undef VEXA_FIELD
    float mFloor;  // the `Ground` value itself
};

// Uniform values of the debris render programs (and the pieces pass) for one frame: their fields of the row.
struct DebrisRenderUniforms {
#define VEXA_FIELD(name, type, programs) VEXA_DEBRIS_IN_RENDER_##programs(type name;)
    VEXA_DEBRIS_MATERIAL_FIELDS(VEXA_FIELD)
#undef VEXA_FIELD
};

struct DebrisMaterialUniforms {
    DebrisStateUniforms state;
    DebrisRenderUniforms render;
};

// Uniform values from a row (clamped to 0..9) and the current `Collide` and `Ground` values.
DebrisMaterialUniforms MakeDebrisMaterialUniforms(int row, float collide, float ground);

}  // namespace fx
