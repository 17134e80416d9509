// The debris presets and the mapping from host parameters to debris uniforms.
#include "fx/debris/DebrisMaterials.h"

#include <algorithm>

namespace fx {

// clang-format off
const DebrisMaterial kDebrisMaterials[kDebrisMaterialCount] = {
    //  mG    mTau  mInh mPop  mSpin mFlA  mFlW mStr  mExp mTwk mAdd mLife mSzMin mSzMax mSpwn mDrip mQnt mTurb shp mSzBy mRest mFric mCol
    { 0.03f, 0.3f,  2.0f, 0.13f, 3.5f, 0.0f,  0.0f, 0.0f,  0.0f, 0.0f, 0.0f, 1.8f, 0.012f, 0.034f, 1.0f, 0.0f, 0.0f, 0.0f,  0,  0.3f, 0.25f, 0.4f,  1.0f },  // Fragment
    { 4.9f,  2.5f,  1.2f, 0.35f, 6.0f, 0.0f,  0.0f, 0.0f,  0.0f, 0.0f, 0.0f, 2.2f, 0.012f, 0.03f,  1.0f, 0.0f, 0.0f, 0.0f,  1,  1.0f, 0.45f, 0.3f,  1.0f },  // Solid
    { 4.9f,  0.09f, 1.4f, 0.2f,  1.5f, 0.28f, 5.0f, 0.0f,  0.0f, 0.0f, 0.0f, 3.0f, 0.016f, 0.032f, 1.0f, 0.0f, 0.0f, 0.0f,  2,  0.5f, 0.1f,  0.6f,  1.0f },  // Leaf Paper
    { 4.9f,  1.5f,  1.3f, 0.45f, 0.0f, 0.0f,  0.0f, 0.12f, 0.0f, 0.0f, 0.0f, 1.4f, 0.004f, 0.012f, 2.2f, 1.0f, 0.0f, 0.0f,  3, -1.0f, 0.05f, 0.25f, 1.0f },  // Water
    { 4.9f,  0.9f,  0.9f, 0.15f, 0.0f, 0.0f,  0.0f, 0.25f, 0.0f, 0.0f, 0.0f, 1.6f, 0.008f, 0.022f, 1.0f, 1.0f, 0.0f, 0.0f,  3, -0.5f, 0.0f,  0.9f,  1.0f },  // Viscous
    {-0.9f,  0.45f, 0.8f, 0.1f,  0.8f, 0.0f,  0.0f, 0.0f,  2.2f, 0.0f, 0.5f, 2.0f, 0.02f,  0.045f, 1.2f, 0.0f, 0.0f, 0.25f, 4,  1.0f, 0.0f,  0.05f, 1.0f },  // Gas Fire
    { 0.0f,  0.35f, 0.7f, 0.08f, 0.0f, 0.0f,  0.0f, 0.0f,  0.0f, 1.0f, 1.0f, 1.0f, 0.006f, 0.016f, 1.6f, 0.0f, 0.0f, 0.05f, 5,  0.0f, 0.0f,  0.0f,  0.0f },  // Light
    { 2.2f,  0.7f,  1.6f, 0.3f,  0.0f, 0.0f,  0.0f, 0.35f, 0.0f, 0.3f, 1.0f, 0.9f, 0.004f, 0.01f,  2.0f, 0.0f, 0.0f, 0.0f,  6, -0.3f, 0.5f,  0.2f,  1.0f },  // Sparks
    { 4.9f,  0.22f, 1.1f, 0.15f, 0.0f, 0.0f,  0.0f, 0.05f, 0.0f, 0.0f, 0.0f, 1.6f, 0.003f, 0.007f, 3.0f, 0.0f, 0.0f, 0.02f, 7,  0.0f, 0.2f,  0.5f,  1.0f },  // Sand Dust
    { 3.0f,  0.6f,  1.0f, 0.12f, 0.0f, 0.0f,  0.0f, 0.0f,  0.0f, 0.0f, 0.0f, 1.2f, 0.008f, 0.02f,  1.2f, 0.0f, 1.0f, 0.0f,  8,  0.5f, 0.3f,  0.3f,  1.0f },  // Digital
};
// clang-format on

const char* const kDebrisMaterialLabels[kDebrisMaterialCount] = {
    "Fragment", "Solid", "Leaf Paper", "Water", "Viscous", "Gas Fire", "Light", "Sparks", "Sand Dust", "Digital",
};

namespace {

int ClampRow(int row)
{
    return std::min(std::max(row, 0), kDebrisMaterialCount - 1);
}

}  // namespace

int SelectDebrisRow(float materialValue, int autoMaterial)
{
    // Nearest integer, ties away from zero. A value that is not a number, or rounds to "None" or below,
    // keeps debris off; large values are held inside the int range first (they end on the last row anyway).
    if (std::isnan(materialValue)) return -1;
    const int entry = int(std::lround(std::min(std::max(materialValue, -1.0e6f), 1.0e6f)));
    if (entry <= 0) return -1;
    if (entry == 1) return ClampRow(autoMaterial);
    return ClampRow(entry - 2);
}

bool DebrisWanted(const DebrisParamValues& params, int autoMaterial)
{
    return SelectDebrisRow(params.material, autoMaterial) >= 0 && params.debris > 0.001f;
}

DebrisMaterialUniforms MakeDebrisMaterialUniforms(int row, float collide, float ground)
{
    const DebrisMaterial& m = kDebrisMaterials[ClampRow(row)];
    DebrisMaterialUniforms u;
#define VEXA_FIELD(name, type, programs) \
    VEXA_DEBRIS_IN_STATE_##programs(u.state.name = m.name;) VEXA_DEBRIS_IN_RENDER_##programs(u.render.name = m.name;)
    VEXA_DEBRIS_MATERIAL_FIELDS(VEXA_FIELD)
#undef VEXA_FIELD
    u.state.mCollide = m.mCollide * collide;
    u.state.mFloor = ground;
    return u;
}

}  // namespace fx
