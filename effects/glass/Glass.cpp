// Glass: the effect's parameters, its pre table and candidate lists, and its shader text.
#include "effects/glass/Glass.h"

#include "GlassGlslTexts.h"

namespace glass {

using ffglqs::ParamOption;
using ffglqs::ParamRange;

fx::BinRequest Glass::Bins()
{
    fx::BinRequest bins;
    bins.minBinSize = 0.05f / 4.f;      // four bins across a square of the grid, at Shard_Size's lowest value
    bins.texelsPerBin = 2;              // six entries: a bin of a sixteenth of a square rarely meets more shards
    bins.marginBins = 8;                // two squares
    bins.maxColumns = 256;              // the table's 64 columns
    bins.cellsW = 64;                   // shards ix -1..62
    bins.cellsH = 46;                   // iy -1..21, the rows of Shard_Size 0.05: reaches, then boxes
    bins.cellsFollow = {"Shard_Size"};  // the cells' geometry: Shard_Size and the aspect only
    return bins;
}

Glass::Glass(const fx::BinRequest& bins)
{
    AddParam(ParamOption::Create("Mode", {{"Auto Loop", 0.f}, {"Manual", 0.f}, {"Beat (bars)", 0.f}}, 0));
    AddParam(ParamRange::Create("Loop_Time", 4.0f, {0.5f, 20.f}));
    AddParam(ParamRange::Create("Progress", 0.0f, {0.f, 1.f}));
    AddParam(ParamRange::Create("Hold", 0.3f, {0.f, 0.9f}));
    AddParam(ParamOption::Create("Content", {{"Source", 0.f}, {"Source + Glass", 0.f}, {"Glass Only", 0.f}}, 1));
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
    EnablePre(64, 51);
    EnableBins(bins);
    SetupEffect(vexa::glsl::glass_frag, /*make3D=*/false, /*autoMaterial=*/1, /*subjectDefault=*/2);
}

Glass::~Glass() = default;

}  // namespace glass
