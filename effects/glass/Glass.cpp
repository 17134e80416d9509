// Glass: the effect's parameters, its pre table and candidate lists, and its shader text.
#include "effects/glass/Glass.h"

#include <algorithm>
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
    EnablePreHoldsAllMain("GLASS_TABLE_HOLDS_ALL");
    SetupEffect(ShaderDefines() + vexa::glsl::glass_frag, /*make3D=*/false, /*autoMaterial=*/1, /*subjectDefault=*/2);
    shardSize_ = FindParamByName("Shard_Size");
}

bool Glass::TableHoldsAll(float shardSize, float aspect)
{
    // A window reaches the shards -1 <= ix <= floor((aspect + S) / S) and -1 <= iy <= floor((1 + S) / S) (every
    // window is clamped to them), the table holds ix up to kTableCols - 2 and iy up to kTableRows - 2. A hundredth
    // of a column to spare keeps the shader's float rounding of the same bounds on the same side.
    if (!(shardSize > 0.f) || !(aspect > 0.f)) return false;
    const double S = shardSize;
    return (double(aspect) + S) / S < Layout::kTableCols - 1 - 0.01 && (1.0 + S) / S < Layout::kTableRows - 1 - 0.01;
}

bool Glass::PreHoldsAll(int width, int height) const
{
    if (shardSize_ == nullptr) return false;
    return TableHoldsAll(shardSize_->GetValue(), float(width) / std::max(float(height), 1.0f));
}

Glass::~Glass() = default;

}  // namespace glass
