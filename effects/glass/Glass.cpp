// Glass: the effect's parameters, its pre table and candidate lists, and its shader text.
#include "effects/glass/Glass.h"

#include <utility>

#include "GlassGlslTexts.h"

namespace glass {

using ffglqs::ParamOption;
using ffglqs::ParamRange;

fx::BinRequest Glass::Bins()
{
    fx::BinRequest bins;
    bins.minBinSize = 0.05f / float(Layout::kBinsPerSide);  // at Shard_Size's lowest value
    bins.texelsPerBin = Layout::kTexelsPerBin;   // six entries: a bin of a sixteenth of a square rarely meets more
    bins.marginBins = 2 * Layout::kBinsPerSide;  // two squares
    bins.maxColumns = Layout::kBinsPerSide * Layout::kTableCols;
    bins.cellsW = Layout::kTableCols;
    bins.cellsH = 2 * Layout::kCellRows;  // reaches, then boxes
    bins.cellsFollow = {"Shard_Size"};    // the cells' geometry: Shard_Size and the aspect only
    return bins;
}

std::string Glass::ShaderDefines()
{
    const std::pair<const char*, int> values[] = {
        {"GLASS_TABLE_COLS", Layout::kTableCols},
        {"GLASS_TABLE_ROWS", Layout::kTableRows},
        {"GLASS_CELL_ROWS", Layout::kCellRows},
        {"GLASS_BINS_PER_SIDE", Layout::kBinsPerSide},
        {"GLASS_LIST_CAPACITY", Layout::kListCapacity},
        {"GLASS_WINDOW_DX_LO", Layout::kWindowDxLo},
        {"GLASS_WINDOW_DX_HI", Layout::kWindowDxHi},
        {"GLASS_WINDOW_DY_LO", Layout::kWindowDyLo},
        {"GLASS_WINDOW_DY_HI", Layout::kWindowDyHi},
        {"GLASS_WINDOW_COLS", Layout::kWindowCols},
        {"GLASS_ENTRY_REACH_SHIFT", Layout::kEntryReachShift},
        {"GLASS_REACH_STEPS", Layout::kReachSteps},
        {"GLASS_NO_REACH", Layout::kNoReach},
    };
    std::string text;
    for (const auto& [name, value] : values)
        text += "#define " + std::string(name) + " " + std::to_string(value) + "\n";
    return text;
}

Glass::Glass(const fx::BinRequest& bins)
{
    AddParam(ParamOption::Create("Mode", {"Auto Loop", "Manual", "Beat (bars)"}, 0));
    AddParam(ParamRange::Create("Loop_Time", 4.0f, {0.5f, 20.f}));
    AddParam(ParamRange::Create("Progress", 0.0f, {0.f, 1.f}));
    AddParam(ParamRange::Create("Hold", 0.3f, {0.f, 0.9f}));
    AddParam(ParamOption::Create("Content", {"Source", "Source + Glass", "Glass Only"}, 1));
    AddParam(ParamRange::Create("Shard_Size", 0.13f, {0.05f, 0.4f}));
    AddParam(ParamRange::Create("Gravity", 1.0f, {0.f, 3.f}));
    AddParam(ParamRange::Create("Explode", 0.7f, {0.f, 3.f}));
    AddParam(ParamRange::Create("Spin", 1.0f, {0.f, 4.f}));
    AddParam(ParamRange::Create("Crack_Spread", 0.6f, {0.f, 2.f}));
    AddParam(ParamRange::Create("Edge_Glow", 0.9f, {0.f, 1.f}));
    AddParam(ParamRange::Create("Glass_Tint", 0.5f, {0.f, 1.f}));
    AddParam(ParamRange::Create("Empty_Glass", 0.3f, {0.f, 1.f}));
    AddParam(ParamRange::Create("Impact_X", 0.5f, {0.f, 1.f}));
    AddParam(ParamRange::Create("Impact_Y", 0.55f, {0.f, 1.f}));
    EnablePre(Layout::kTableCols, 3 * Layout::kTableRows);
    EnableBins(bins);
    SetupEffect(ShaderDefines() + vexa::glsl::glass_frag, /*make3D=*/false, /*autoMaterial=*/1, /*subjectDefault=*/2);
}

Glass::~Glass() = default;

}  // namespace glass
