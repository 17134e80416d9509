// Hints.cpp: the rules, one row each, as the effect behaves (a parameter is dimmed only where its value
// cannot change the picture).
#include "host/view/Hints.h"

#include <cmath>

namespace vexa::view {
namespace {

// The value of `name` as an integer option index, or `missing` when the plug-in has no such parameter.
int Option(const host::ParamTable& table, const std::vector<float>& values, const char* name, int missing)
{
    const host::ParamInfo* p = table.Find(name);
    // An index past the end of `values` also counts as missing, so a values vector shorter than
    // the table is never read out of range.
    if (!p || p->index >= values.size()) return missing;
    // Rounds to the nearest index: 1.4 gives 1, 1.6 gives 2, and 0.5 gives 1.
    return int(std::floor(values[p->index] + 0.5f));
}

float Number(const host::ParamTable& table, const std::vector<float>& values, const char* name, float missing)
{
    const host::ParamInfo* p = table.Find(name);
    // The raw value, unrounded, for parameters compared as numbers.
    return p && p->index < values.size() ? values[p->index] : missing;
}

// One row per dimmable parameter: its name, the test that says it is idle for the current values,
// and the reason the panel shows after "Now it ".
struct Rule {
    const char* parameter;
    bool (*idle)(const host::ParamTable&, const std::vector<float>&);
    const char* reason;
};

// Option indices: Mode 1 Manual; Content 0 Source; Motion_Mode 0 No Motion; Material 0 None; Scope 0 Full
// Frame; Mask_Source 0 Alpha.
bool NotManual(const host::ParamTable& t, const std::vector<float>& v)
{
    // Each test's `missing` value is one that makes it report the parameter as acting, so a
    // plug-in without the deciding parameter gets no dimming: Mode missing reads as 1, which is
    // Manual.
    return Option(t, v, "Mode", 1) != 1;
}
bool NoDebris(const host::ParamTable& t, const std::vector<float>& v)
{
    // Idle only at index 0; a missing Material reads as 1, so Debris and Collide stay active.
    return Option(t, v, "Material", 1) == 0;
}
bool NoFloor(const host::ParamTable& t, const std::vector<float>& v)
{
    // Ground is idle when either holds: Material at index 0, or Collide at or below 0, e.g.
    // Material 2 with Collide 0.0.
    return NoDebris(t, v) || Number(t, v, "Collide", 1.f) <= 0.f;
}
bool NoReveal(const host::ParamTable& t, const std::vector<float>& v)
{
    // Only index 0 makes Motion idle; every other Motion_Mode index counts as using it.
    return Option(t, v, "Motion_Mode", 1) == 0;
}
bool NoMotionUse(const host::ParamTable& t, const std::vector<float>& v)
{
    // Motion_Sens and Motion_Decay are used by the motion reveal and by debris alike, so they are
    // idle only when both are off.
    return NoReveal(t, v) && NoDebris(t, v);
}
bool FullFrame(const host::ParamTable& t, const std::vector<float>& v)
{
    return Option(t, v, "Scope", 1) == 0;
}
bool NoLumaKey(const host::ParamTable& t, const std::vector<float>& v)
{
    // Luma_Key needs two settings at once: Scope other than index 0 and Mask_Source at index 1;
    // failing either dims it.
    return FullFrame(t, v) || Option(t, v, "Mask_Source", 1) != 1;
}
bool SourceOnly(const host::ParamTable& t, const std::vector<float>& v)
{
    // Glass_Tint is idle only at Content index 0; indices 1 and 2 both draw glass.
    return Option(t, v, "Content", 1) == 0;
}

// Each parameter name appears in one row, so IdleReason finds at most one reason for it.
const Rule kRules[] = {
    {"Progress", NotManual, "moves the shatter only when Mode is Manual"},
    {"Debris", NoDebris, "does nothing while Material is None"},
    {"Collide", NoDebris, "does nothing while Material is None"},
    {"Ground", NoFloor, "does nothing while Material is None or Collide is 0"},
    {"Motion", NoReveal, "acts only with Motion Mode on Motion"},
    {"Motion_Sens", NoMotionUse, "acts only with Motion Mode on Motion or a debris Material"},
    {"Motion_Decay", NoMotionUse, "acts only with Motion Mode on Motion or a debris Material"},
    {"Mask_Source", FullFrame, "picks the subject only when Scope is Person"},
    {"Luma_Key", NoLumaKey, "acts only with Scope on Person and Mask Source on Luma Key"},
    {"Glass_Tint", SourceOnly, "tints only with Content on Source + Glass or Glass Only"},
};

struct OptionText {
    const char* parameter;
    const char* label;
    const char* hint;
};

// Matched on the exact parameter name and label text, so a label that differs by any character
// gets no hint.
const OptionText kOptions[] = {
    {"Mask_Source", "Alpha (VexaAlpha)",
     "The subject is the clip's own alpha channel (VexaAlpha): where the clip is opaque, as in a keyed clip or "
     "a PNG or WebM with transparency. A clip without transparency is all subject."},
    {"Mask_Source", "Luma Key",
     "The subject is where the picture is brighter than Luma Key: a lit dancer on a dark stage."},
    {"Scope", "Full Frame",
     "The whole picture counts as the subject: no outline, so no debris breaks off; inertia follows any "
     "movement in the picture."},
    {"Scope", "Person", "Only the subject chosen by Mask Source: debris breaks off its outline."},
    {"Content", "Source", "Your picture, cut into shards."},
    {"Content", "Source + Glass",
     "Adds the cyan glass where a shard carries no picture (transparent parts of the clip)."},
    {"Content", "Glass Only", "Only the glass: crack lines and tinted panes, to lay over another layer."},
    {"Mode", "Auto Loop", "Shatters every Loop Time seconds."},
    {"Mode", "Manual", "The Progress fader drives the shatter."},
    {"Mode", "Beat (bars)", "Shatters every Loop Time bars of the host's tempo."},
    {"Material", "Auto", "The effect's own choice: Solid for Glass."},
};

}  // namespace

std::string IdleReason(const host::ParamTable& table, const std::vector<float>& values, uint32_t index)
{
    // An index past the table gives "" rather than reading out of range.
    if (index >= table.Params().size()) return "";
    const std::string& name = table.Params()[index].name;
    for (const Rule& rule : kRules) {
        // Rules match by the parameter's name, not its index, so the table works whatever order
        // the plug-in lists its parameters in.
        if (name == rule.parameter && rule.idle(table, values)) return rule.reason;
    }
    return "";
}

std::string OptionHint(const std::string& name, const std::string& label)
{
    for (const OptionText& o : kOptions) {
        if (name == o.parameter && label == o.label) return o.hint;
    }
    // No matching row gives "", for which Tooltip shows nothing.
    return "";
}

}  // namespace vexa::view
