// The framework parameters a frame reads: resolved once, each with its own fallback.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "effects/glass/Glass.h"
#include "fx/FrameParams.h"

namespace {

using fx::FrameParam;
using fx::FrameParams;

// Every read with the value an instance without the parameter gets. Written out here rather than taken from
// the library's table, so that a changed fallback shows.
struct Fallback {
    FrameParam read;
    const char* name;
    float value;
};
const Fallback kFallbacks[] = {
    {FrameParam::MaskSource, "Mask_Source", 0.0f},
    {FrameParam::Scope, "Scope", 1.0f},
    {FrameParam::LumaKey, "Luma_Key", 0.12f},
    {FrameParam::RenderScale, "Render_Scale", 0.0f},
    {FrameParam::EdgeSmooth, "Edge_Smooth", 0.8f},
    {FrameParam::MotionMode, "Motion_Mode", 0.0f},
    {FrameParam::Motion, "Motion", 1.0f},
    {FrameParam::RevealSens, "Motion_Sens", 0.6f},
    {FrameParam::RevealDecay, "Motion_Decay", 0.92f},
    {FrameParam::HistorySens, "Motion_Sens", 0.5f},
    {FrameParam::HistoryDecay, "Motion_Decay", 0.9f},
    {FrameParam::Inertia, "Inertia", 1.0f},
    {FrameParam::Material, "Material", 0.0f},
    {FrameParam::Debris, "Debris", 0.0f},
    {FrameParam::Collide, "Collide", 1.0f},
    {FrameParam::Ground, "Ground", 1.0f},
};

TEST(FrameParams, AbsentParametersGiveEachReadItsFallback)
{
    const std::vector<std::shared_ptr<ffglqs::Param>> none;
    FrameParams reads;
    reads.Resolve(none);
    for (const Fallback& f : kFallbacks) {
        EXPECT_FALSE(reads.Has(f.read)) << f.name;
        EXPECT_EQ(reads.Value(f.read), f.value) << f.name;
    }
    EXPECT_FALSE(reads.Has(FrameParam::Delay));
}

TEST(FrameParams, ReadsTheFirstOfANameAndFollowsItsValue)
{
    // Both reads of Motion_Sens see the first parameter of that name, whatever their fallbacks.
    std::vector<std::shared_ptr<ffglqs::Param>> params = {
        ffglqs::ParamRange::Create("Luma_Key", 0.3f, {0.f, 1.f}),
        ffglqs::ParamRange::Create("Motion_Sens", 0.25f, {0.f, 1.f}),
        ffglqs::ParamRange::Create("Motion_Sens", 0.75f, {0.f, 1.f}),
    };
    FrameParams reads;
    reads.Resolve(params);
    EXPECT_EQ(reads.Value(FrameParam::RevealSens), 0.25f);
    EXPECT_EQ(reads.Value(FrameParam::HistorySens), 0.25f);
    EXPECT_EQ(reads.Value(FrameParam::LumaKey), 0.3f);
    EXPECT_EQ(reads.Value(FrameParam::HistoryDecay), 0.9f);  // absent: its own fallback

    params[0]->SetValue(0.5f);  // a host change after the set-up is read
    EXPECT_EQ(reads.Value(FrameParam::LumaKey), 0.5f);
}

TEST(FrameParams, GlassHasEveryFrameworkParameterAndNoDelay)
{
    glass::Glass glass;
    const FrameParams& reads = glass.FrameParameters();
    for (const Fallback& f : kFallbacks) {
        const ffglqs::Param* p = glass.FindParamByName(f.name);
        ASSERT_NE(p, nullptr) << f.name;
        ASSERT_TRUE(reads.Has(f.read)) << f.name;
        EXPECT_EQ(glass.GetParam(uint32_t(reads.Index(f.read))), p) << f.name;
        EXPECT_EQ(reads.Value(f.read), p->GetValue()) << f.name;
    }
    EXPECT_FALSE(reads.Has(FrameParam::Delay));
}

}  // namespace
