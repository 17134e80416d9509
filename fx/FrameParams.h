// FrameParams.h: the framework parameters a frame reads, resolved to positions in the instance's parameter
// list once, when the effect is set up (FXBase::SetupEffect), so that a frame never looks a name up. Each read
// has a fallback for an instance that lacks the parameter (an effect may leave framework features out, or
// declare a parameter of the same name itself: the first of a name is the one read).
#pragma once
#include <memory>
#include <vector>

#include "ffgl/Params.h"
#include "fx/debris/DebrisMaterials.h"

namespace fx {

// One per read, not per parameter: Motion_Sens and Motion_Decay are read twice, with different fallbacks.
enum class FrameParam {
    MaskSource,    // Mask_Source: the mask mode
    Scope,         // Scope: below 0.5 the whole picture is the subject and the stabiliser may rest
    LumaKey,       // Luma_Key
    RenderScale,   // Render_Scale option
    EdgeSmooth,    // Edge_Smooth: input and field stabilisers
    MotionMode,    // Motion_Mode: above 0.5 the reveal field is wanted
    Motion,        // Motion: at 0.001 or below the reveal field is not wanted
    RevealSens,    // Motion_Sens, read by the reveal pass
    RevealDecay,   // Motion_Decay, read by the reveal pass
    HistorySens,   // Motion_Sens, read by the motion-history pass
    HistoryDecay,  // Motion_Decay, read by the motion-history pass
    Inertia,       // Inertia: physics, inertia low-pass and debris
    Delay,         // Delay: an effect's own echo interval
    Material,      // Material: debris preset
    Debris,        // Debris: spawn amount
    Collide,       // Collide
    Ground,        // Ground
    Count
};

class FrameParams {
public:
    FrameParams()
    {
        for (int& i : index_) i = -1;
    }

    // Records where each read's parameter sits in `params` (first of its name; absent when none). Keeps a
    // reference to the list, which must outlive this table and only grow. Allocates nothing.
    void Resolve(const std::vector<std::shared_ptr<ffglqs::Param>>& params);

    // The read's position in the parameter list; -1 when the instance lacks the parameter.
    int Index(FrameParam read) const { return index_[int(read)]; }
    bool Has(FrameParam read) const { return Index(read) >= 0; }
    // The parameter's current value, or the read's fallback when the instance lacks it.
    float Value(FrameParam read) const;
    // The five values debris reads (fallbacks those of DebrisParamValues).
    DebrisParamValues DebrisValues() const;

private:
    const std::vector<std::shared_ptr<ffglqs::Param>>* params_ = nullptr;
    int index_[int(FrameParam::Count)];
};

}  // namespace fx
