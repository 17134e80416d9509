// DebrisMaterials.h: the ten debris material presets, how the `Material` option picks one, and how the
// picked row and the `Debris`, `Collide`, `Ground` and `Inertia` parameters become the uniforms of the
// debris programs. Pure CPU data and arithmetic; no GL.
#pragma once
#include <cmath>
#include <cstdint>

namespace fx {

// One preset. Each field feeds the shader uniform of the same name. Units: positions and sizes in frame
// heights, times in seconds. S = read by the debris state program, R = by the debris render program.
struct DebrisMaterial {
    float mG;         // S gravity, frame heights / s^2, positive pulls down; [0, 0.5) = light random gravity
    float mTau;       // S drag time constant of a middle-sized piece, s
    float mInherit;   // S share of the subject's velocity taken at break-off
    float mPop;       // S outward kick along the outline normal at break-off; also scales the depth speed
    float mSpin;      // S spin and tumble rate scale
    float mFlutA;     // R flutter amplitude
    float mFlutW;     // R flutter angular frequency; 0 = no flutter rotation
    float mStretch;   // R elongation along the travel, per unit of speed
    float mExpand;    // R growth over the life
    float mTwinkle;   // R twinkle strength of the star and spark shapes
    float mAdditive;  // R glow share of the cloud shape
    float mLife;      // S, R base life-span, s
    float mSizeMin;   // S smallest typical half-size, frame heights
    float mSizeMax;   // S largest typical half-size, frame heights
    float mSpawn;     // S spawn-rate multiplier
    float mDrip;      // S above 0: drips off the underside of a subject at rest
    float mQuant;     // R above 0.5: drawn snapped to a grid of the piece's size
    float mTurb;      // S random velocity kicks per frame
    int32_t mShape;   // R shape and lighting model, 0..8
    float mSizeBy;    // S size follows violence: > 0 towards mSizeMax, < 0 towards mSizeMin
    float mRest;      // S restitution at the subject, the floor and the side walls
    float mFric;      // S friction at the subject and the floor
    float mCollide;   // S collision strength; 0 = no subject, floor or side-wall collisions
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

// Uniform values of the debris state program for one frame.
struct DebrisStateUniforms {
    float mG, mTau, mInherit, mPop, mSpin, mLife, mSizeMin, mSizeMax, mSpawn, mDrip, mTurb, mSizeBy, mRest, mFric;
    float mCollide;  // row mCollide * `Collide`
    float mFloor;    // the `Ground` value itself
};

// Uniform values of the debris render program for one frame.
struct DebrisRenderUniforms {
    float mLife, mStretch, mExpand, mTwinkle, mAdditive, mQuant, mFlutA, mFlutW;
    int32_t mShape;
};

struct DebrisMaterialUniforms {
    DebrisStateUniforms state;
    DebrisRenderUniforms render;
};

// Uniform values from a row (clamped to 0..9) and the current `Collide` and `Ground` values.
DebrisMaterialUniforms MakeDebrisMaterialUniforms(int row, float collide, float ground);

}  // namespace fx
