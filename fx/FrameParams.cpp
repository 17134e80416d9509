// FrameParams: the reads of a frame, their parameter names and fallbacks, resolved once.
#include "fx/FrameParams.h"

namespace fx {

namespace {

struct Read {
    FrameParam read;
    const char* name;
    float fallback;  // used when the instance has no parameter of that name
};

constexpr DebrisParamValues kDebrisFallbacks{};

// Most fallbacks are the default the framework declares for the parameter (FXBase::SetupEffect), so an
// instance without it behaves as one left at its default. Scope falls back to on ("Person"), Motion to full
// strength and Render_Scale to "Auto".
//
// Motion_Sens and Motion_Decay have a fallback per pass, and the two differ: the reveal pass falls back to the
// defaults the framework declares for the parameters (0.6, 0.92), the motion-history pass to the 0.5 and 0.9
// it was written with. Both passes run only with the motion feature on, and turning it on declares both
// parameters, so an effect set up through SetupEffect never reaches either fallback. They stay apart, not
// merged into one, so that no picture changes for an effect that ever does reach them.
//
// Delay has no number here: an effect without it keeps the interval it gave EnableHistory (FXConfig).
constexpr Read kReads[] = {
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
    {FrameParam::Inertia, "Inertia", kDebrisFallbacks.inertia},
    {FrameParam::Delay, "Delay", 0.0f},
    {FrameParam::Material, "Material", kDebrisFallbacks.material},
    {FrameParam::Debris, "Debris", kDebrisFallbacks.debris},
    {FrameParam::Collide, "Collide", kDebrisFallbacks.collide},
    {FrameParam::Ground, "Ground", kDebrisFallbacks.ground},
};
static_assert(sizeof(kReads) / sizeof(kReads[0]) == size_t(FrameParam::Count), "one row per read");

constexpr bool RowsInOrder()
{
    for (int i = 0; i < int(FrameParam::Count); ++i) {
        if (int(kReads[i].read) != i) return false;
    }
    return true;
}
static_assert(RowsInOrder(), "rows in the order of FrameParam");

}  // namespace

void FrameParams::Resolve(const std::vector<std::shared_ptr<ffglqs::Param>>& params)
{
    params_ = &params;
    for (const Read& r : kReads) {
        int found = -1;
        for (size_t i = 0; i < params.size() && found < 0; ++i) {
            if (params[i]->GetName() == r.name) found = int(i);
        }
        index_[int(r.read)] = found;
    }
}

float FrameParams::Value(FrameParam read) const
{
    const int i = index_[int(read)];
    return i >= 0 && params_ ? (*params_)[size_t(i)]->GetValue() : kReads[int(read)].fallback;
}

DebrisParamValues FrameParams::DebrisValues() const
{
    DebrisParamValues v;
    v.material = Value(FrameParam::Material);
    v.debris = Value(FrameParam::Debris);
    v.collide = Value(FrameParam::Collide);
    v.ground = Value(FrameParam::Ground);
    v.inertia = Value(FrameParam::Inertia);
    return v;
}

}  // namespace fx
