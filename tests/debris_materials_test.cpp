// Debris material presets, `Material` row selection and the uniform values fed to the debris programs.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "effects/glass/Glass.h"
#include "ffgl/Params.h"
#include "fx/FrameParams.h"
#include "fx/debris/DebrisMaterials.h"

namespace {

using fx::DebrisMaterial;
using fx::kDebrisMaterials;

// The preset table as published for the material designers: one line per field, one column per row
// (Fragment, Solid, Leaf Paper, Water, Viscous, Gas Fire, Light, Sparks, Sand Dust, Digital). Laid out
// transposed on purpose, so a slip in the row-wise table of the library does not repeat here.
struct FieldColumn {
    const char* name;
    float values[10];
};
const FieldColumn kPublished[] = {
    {"mG", {0.03f, 4.9f, 4.9f, 4.9f, 4.9f, -0.9f, 0.f, 2.2f, 4.9f, 3.f}},
    {"mTau", {0.3f, 2.5f, 0.09f, 1.5f, 0.9f, 0.45f, 0.35f, 0.7f, 0.22f, 0.6f}},
    {"mInherit", {2.f, 1.2f, 1.4f, 1.3f, 0.9f, 0.8f, 0.7f, 1.6f, 1.1f, 1.f}},
    {"mPop", {0.13f, 0.35f, 0.2f, 0.45f, 0.15f, 0.1f, 0.08f, 0.3f, 0.15f, 0.12f}},
    {"mSpin", {3.5f, 6.f, 1.5f, 0.f, 0.f, 0.8f, 0.f, 0.f, 0.f, 0.f}},
    {"mFlutA", {0.f, 0.f, 0.28f, 0.f, 0.f, 0.f, 0.f, 0.f, 0.f, 0.f}},
    {"mFlutW", {0.f, 0.f, 5.f, 0.f, 0.f, 0.f, 0.f, 0.f, 0.f, 0.f}},
    {"mStretch", {0.f, 0.f, 0.f, 0.12f, 0.25f, 0.f, 0.f, 0.35f, 0.05f, 0.f}},
    {"mExpand", {0.f, 0.f, 0.f, 0.f, 0.f, 2.2f, 0.f, 0.f, 0.f, 0.f}},
    {"mTwinkle", {0.f, 0.f, 0.f, 0.f, 0.f, 0.f, 1.f, 0.3f, 0.f, 0.f}},
    {"mAdditive", {0.f, 0.f, 0.f, 0.f, 0.f, 0.5f, 1.f, 1.f, 0.f, 0.f}},
    {"mLife", {1.8f, 2.2f, 3.f, 1.4f, 1.6f, 2.f, 1.f, 0.9f, 1.6f, 1.2f}},
    {"mSizeMin", {0.012f, 0.012f, 0.016f, 0.004f, 0.008f, 0.02f, 0.006f, 0.004f, 0.003f, 0.008f}},
    {"mSizeMax", {0.034f, 0.03f, 0.032f, 0.012f, 0.022f, 0.045f, 0.016f, 0.01f, 0.007f, 0.02f}},
    {"mSpawn", {1.f, 1.f, 1.f, 2.2f, 1.f, 1.2f, 1.6f, 2.f, 3.f, 1.2f}},
    {"mDrip", {0.f, 0.f, 0.f, 1.f, 1.f, 0.f, 0.f, 0.f, 0.f, 0.f}},
    {"mQuant", {0.f, 0.f, 0.f, 0.f, 0.f, 0.f, 0.f, 0.f, 0.f, 1.f}},
    {"mTurb", {0.f, 0.f, 0.f, 0.f, 0.f, 0.25f, 0.05f, 0.f, 0.02f, 0.f}},
    {"mShape", {0.f, 1.f, 2.f, 3.f, 3.f, 4.f, 5.f, 6.f, 7.f, 8.f}},
    {"mSizeBy", {0.3f, 1.f, 0.5f, -1.f, -0.5f, 1.f, 0.f, -0.3f, 0.f, 0.5f}},
    {"mRest", {0.25f, 0.45f, 0.1f, 0.05f, 0.f, 0.f, 0.f, 0.5f, 0.2f, 0.3f}},
    {"mFric", {0.4f, 0.3f, 0.6f, 0.25f, 0.9f, 0.05f, 0.f, 0.2f, 0.5f, 0.3f}},
    {"mCollide", {1.f, 1.f, 1.f, 1.f, 1.f, 1.f, 0.f, 1.f, 1.f, 1.f}},
};

float FieldOf(const DebrisMaterial& m, const std::string& name)
{
    const std::map<std::string, float> f = {{"mG", m.mG},
                                            {"mTau", m.mTau},
                                            {"mInherit", m.mInherit},
                                            {"mPop", m.mPop},
                                            {"mSpin", m.mSpin},
                                            {"mFlutA", m.mFlutA},
                                            {"mFlutW", m.mFlutW},
                                            {"mStretch", m.mStretch},
                                            {"mExpand", m.mExpand},
                                            {"mTwinkle", m.mTwinkle},
                                            {"mAdditive", m.mAdditive},
                                            {"mLife", m.mLife},
                                            {"mSizeMin", m.mSizeMin},
                                            {"mSizeMax", m.mSizeMax},
                                            {"mSpawn", m.mSpawn},
                                            {"mDrip", m.mDrip},
                                            {"mQuant", m.mQuant},
                                            {"mTurb", m.mTurb},
                                            {"mShape", float(m.mShape)},
                                            {"mSizeBy", m.mSizeBy},
                                            {"mRest", m.mRest},
                                            {"mFric", m.mFric},
                                            {"mCollide", m.mCollide}};
    return f.at(name);
}

TEST(DebrisMaterials, TableMatchesThePublishedPresets)
{
    static_assert(sizeof(DebrisMaterial) == 23 * 4, "23 fields of 32 bits");
    static_assert(sizeof(kPublished) / sizeof(kPublished[0]) == 23, "every field checked");
    for (const FieldColumn& col : kPublished)
        for (int row = 0; row < fx::kDebrisMaterialCount; ++row)
            EXPECT_EQ(FieldOf(kDebrisMaterials[row], col.name), col.values[row])
                << col.name << " of " << fx::kDebrisMaterialLabels[row];
}

// The `Material` option an effect offers the host: "None", "Auto", then the preset rows by name in row order, so
// that entry 2 + r selects row r.
TEST(DebrisMaterials, OptionLabelsAreNoneAutoThenTheRows)
{
    const glass::Glass effect;
    const auto* option = dynamic_cast<const ffglqs::ParamOption*>(effect.FindParamByName("Material"));
    ASSERT_NE(option, nullptr);
    const char* const expected[] = {"None",    "Auto",     "Fragment", "Solid",  "Leaf Paper", "Water",
                                    "Viscous", "Gas Fire", "Light",    "Sparks", "Sand Dust",  "Digital"};
    ASSERT_EQ(option->NumElements(), uint32_t(std::size(expected)));
    for (uint32_t i = 0; i < option->NumElements(); ++i) EXPECT_STREQ(option->ElementName(i), expected[i]) << i;
    for (int r = 0; r < fx::kDebrisMaterialCount; ++r) EXPECT_STREQ(fx::kDebrisMaterialLabels[r], expected[r + 2]);
}

// Row chosen for a `Material` value and auto material; -1 = debris off.
TEST(DebrisMaterials, RowSelection)
{
    struct Case {
        float material;
        int autoMaterial;
        int row;
    };
    const Case cases[] = {
        {0.f, 1, -1},                  // "None"
        {0.49f, 5, -1},                // rounds to "None"
        {-1.f, 3, -1},                 // below "None": off
        {NAN, 3, -1},                  // not a number: off
        {0.5f, 4, 4},                  // ties go away from zero: "Auto"
        {1.f, 1, 1},                   // "Auto" in Glass is "Solid"
        {1.f, 7, 7},    {1.f, -3, 0},  // auto material clamped into 0..9
        {1.f, 12, 9},   {2.f, 1, 0},   // "Fragment"
        {3.f, 9, 1},                   // "Solid", whatever the auto material
        {7.f, 0, 5},                   // "Gas Fire"
        {11.f, 0, 9},                  // "Digital"
        {10.6f, 0, 9},                 // nearest entry
        {2.4f, 0, 0},   {12.f, 0, 9},  // past the last entry: clamped
        {1e9f, 0, 9},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fx::SelectDebrisRow(c.material, c.autoMaterial), c.row)
            << "Material " << c.material << ", auto " << c.autoMaterial;
}

TEST(DebrisMaterials, DebrisWantedNeedsAMaterialAndAnAmount)
{
    struct Case {
        float material, debris;
        bool wanted;
    };
    const Case cases[] = {
        {0.f, 1.f, false},  // "None" keeps debris off whatever `Debris` says
        {0.f, 0.35f, false}, {1.f, 0.35f, true}, {5.f, 0.0011f, true}, {5.f, 0.001f, false},  // not above 0.001
        {5.f, 0.f, false},
    };
    for (const Case& c : cases) {
        fx::DebrisParamValues p;
        p.material = c.material;
        p.debris = c.debris;
        EXPECT_EQ(fx::DebrisWanted(p, 1), c.wanted) << c.material << " / " << c.debris;
    }
}

TEST(DebrisMaterials, MissingParametersFallBack)
{
    // Only the named parameters exist; each case lists what the frame's reads must see.
    struct Case {
        std::map<std::string, float> present;
        fx::DebrisParamValues expected;
    };
    const Case cases[] = {
        {{}, {0.f, 0.f, 1.f, 1.f, 1.f}},
        {{{"Material", 3.f}, {"Debris", 0.5f}}, {3.f, 0.5f, 1.f, 1.f, 1.f}},
        {{{"Collide", 0.f}, {"Ground", 0.f}, {"Inertia", 2.f}}, {0.f, 0.f, 0.f, 0.f, 2.f}},
        {{{"material", 3.f}, {"Debris ", 0.5f}}, {0.f, 0.f, 1.f, 1.f, 1.f}},  // names are exact
    };
    for (const Case& c : cases) {
        std::vector<std::shared_ptr<ffglqs::Param>> params;
        for (const auto& [name, value] : c.present) {
            params.push_back(ffglqs::ParamRange::Create(name, value, {0.f, 12.f}));
        }
        fx::FrameParams reads;
        reads.Resolve(params);
        const fx::DebrisParamValues v = reads.DebrisValues();
        EXPECT_EQ(v.material, c.expected.material);
        EXPECT_EQ(v.debris, c.expected.debris);
        EXPECT_EQ(v.collide, c.expected.collide);
        EXPECT_EQ(v.ground, c.expected.ground);
        EXPECT_EQ(v.inertia, c.expected.inertia);
    }
    EXPECT_FALSE(fx::DebrisWanted(fx::DebrisParamValues{}, 1)) << "no Material and no Debris: off";
}

TEST(DebrisMaterials, AutoInGlassIsExactlyTheSolidRow)
{
    const int row = fx::SelectDebrisRow(1.f, /*Glass auto material*/ 1);
    ASSERT_EQ(row, 1);
    const fx::DebrisMaterialUniforms u = fx::MakeDebrisMaterialUniforms(row, 1.f, 1.f);
    EXPECT_EQ(u.render.mShape, 1);  // polygon shards
    EXPECT_EQ(u.state.mG, 4.9f);    // strong gravity
    EXPECT_EQ(u.state.mTau, 2.5f);  // long drag
    EXPECT_EQ(std::memcmp(&kDebrisMaterials[row], &kDebrisMaterials[1], sizeof(DebrisMaterial)), 0);
}

// Every row feeds its own values; mCollide is scaled by `Collide` and mFloor is `Ground` itself.
TEST(DebrisMaterials, UniformFeed)
{
    struct Case {
        float collide, ground;
    };
    const Case cases[] = {{1.f, 1.f}, {0.f, 1.f}, {0.5f, 0.3f}, {0.25f, 0.51f}};
    for (const Case& c : cases) {
        for (int row = 0; row < fx::kDebrisMaterialCount; ++row) {
            const DebrisMaterial& m = kDebrisMaterials[row];
            const fx::DebrisMaterialUniforms u = fx::MakeDebrisMaterialUniforms(row, c.collide, c.ground);
            const float state[] = {u.state.mG,    u.state.mTau,     u.state.mInherit, u.state.mPop,   u.state.mSpin,
                                   u.state.mLife, u.state.mSizeMin, u.state.mSizeMax, u.state.mSpawn, u.state.mDrip,
                                   u.state.mTurb, u.state.mSizeBy,  u.state.mRest,    u.state.mFric};
            const float fromRow[] = {m.mG,       m.mTau,   m.mInherit, m.mPop,  m.mSpin,   m.mLife, m.mSizeMin,
                                     m.mSizeMax, m.mSpawn, m.mDrip,    m.mTurb, m.mSizeBy, m.mRest, m.mFric};
            for (size_t k = 0; k < sizeof(state) / sizeof(state[0]); ++k) EXPECT_EQ(state[k], fromRow[k]) << k;
            EXPECT_EQ(u.state.mCollide, m.mCollide * c.collide);
            EXPECT_EQ(u.state.mFloor, c.ground);
            const float render[] = {u.render.mLife,     u.render.mStretch, u.render.mExpand, u.render.mTwinkle,
                                    u.render.mAdditive, u.render.mQuant,   u.render.mFlutA,  u.render.mFlutW};
            const float renderRow[] = {m.mLife,     m.mStretch, m.mExpand, m.mTwinkle,
                                       m.mAdditive, m.mQuant,   m.mFlutA,  m.mFlutW};
            for (size_t k = 0; k < 8; ++k) EXPECT_EQ(render[k], renderRow[k]) << k;
            EXPECT_EQ(u.render.mShape, m.mShape);
        }
    }
    // Out-of-range rows are clamped, never read past the table.
    EXPECT_EQ(fx::MakeDebrisMaterialUniforms(-4, 1.f, 1.f).render.mShape, 0);
    EXPECT_EQ(fx::MakeDebrisMaterialUniforms(40, 1.f, 1.f).render.mShape, 8);
}

TEST(DebrisMaterials, CollideZeroTurnsEveryCollisionOff)
{
    // Subject, floor and walls all require mCollide above 0 in the state program.
    for (int row = 0; row < fx::kDebrisMaterialCount; ++row)
        EXPECT_EQ(fx::MakeDebrisMaterialUniforms(row, 0.f, 1.f).state.mCollide, 0.f) << row;
}

}  // namespace
