// glass_params.h: the Glass effect's parameters as a host addresses them: their indices, and the elements of
// each option by name.
#pragma once
#include <cstdint>
#include <type_traits>

namespace vexa::test {

// Parameter indices of the Glass effect as the host sees them.
enum GlassParam : uint32_t {
    kMode = 0,
    kLoopTime,
    kProgress,
    kHold,
    kContent,
    kShardSize,
    kGravity,
    kExplode,
    kSpin,
    kCrackSpread,
    kEdgeGlow,
    kGlassTint,
    kEmptyGlass,
    kImpactX,
    kImpactY,
    kMotionMode,
    kMotion,
    kMotionSens,
    kMotionDecay,
    kDebris,
    kCollide,
    kGround,
    kMaterial,
    kEdgeSmooth,
    kInertia,
    kScope,
    kMaskSource,
    kLumaKey,
    kRenderScale,
    kGlassParamCount
};

// The options' elements, in the order of the plug-in's lists: the value a host sends for an element is its index.
enum class ModeOption { kAutoLoop, kManual, kBeat };
enum class ContentOption { kSource, kSourceAndGlass, kGlassOnly };
enum class MotionModeOption { kNoMotion, kMotion };
enum class MaterialOption {
    kNone,
    kAuto,
    kFragment,  // the first row of the material table
    kSolid,
    kLeafPaper,
    kWater,
    kViscous,
    kGasFire,
    kLight,
    kSparks,
    kSandDust,
    kDigital
};
enum class ScopeOption { kFullFrame, kPerson };
enum class MaskSourceOption { kAlpha, kLumaKey };
enum class RenderScaleOption { kAuto, kFull, k75, k50 };

template <class E>
struct IsGlassOption : std::false_type {
};
template <>
struct IsGlassOption<ModeOption> : std::true_type {
};
template <>
struct IsGlassOption<ContentOption> : std::true_type {
};
template <>
struct IsGlassOption<MotionModeOption> : std::true_type {
};
template <>
struct IsGlassOption<MaterialOption> : std::true_type {
};
template <>
struct IsGlassOption<ScopeOption> : std::true_type {
};
template <>
struct IsGlassOption<MaskSourceOption> : std::true_type {
};
template <>
struct IsGlassOption<RenderScaleOption> : std::true_type {
};

// The parameter value that selects `element`.
template <class E, class = std::enable_if_t<IsGlassOption<E>::value>>
constexpr float Value(E element)
{
    return float(static_cast<int>(element));
}

// The Material value of the material table's `row`.
constexpr float MaterialRowValue(int row)
{
    return Value(MaterialOption::kFragment) + float(row);
}

}  // namespace vexa::test
