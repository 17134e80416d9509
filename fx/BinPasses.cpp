// Bin passes: the per-cell table and the candidate lists, drawn after the pre pass.
#include "fx/BinPasses.h"

#include "ffgl/Scopes.h"

namespace fx {

using ffglex::ScopedFramebuffer;
using ffglex::ScopedShaderBinding;

bool BinPasses::InitGL(const ffglqs::Plugin& plugin, const BinRequest& request, const std::string& cellsBody,
                       const std::string& listsBody)
{
    // Releasing first lets a repeated InitGL start from nothing.
    Release();
    request_ = request;
    // The cells program is compiled only when both cell dimensions are positive. Otherwise it
    // stays unready, and Draw runs without a cell table.
    const bool cells = request.cellsW > 0 && request.cellsH > 0;
    // If either compile fails, Release drops whatever compiled and the follow list.
    if ((cells && !cellsProgram_.Compile(plugin, cellsBody)) || !listsProgram_.Compile(plugin, listsBody)) {
        Release();
        return false;
    }
    for (const std::string& name : request.cellsFollow) {
        const std::shared_ptr<ffglqs::Param> param = plugin.FindParam(name);
        if (!param) {
            // One unknown name empties the whole list, so CellsStale reports stale and the table
            // is drawn every frame.
            cellsFollow_.clear();
            break;
        }
        cellsFollow_.push_back(param.get());
    }
    // One key slot per followed parameter, plus render width and height. Two parameters give four
    // floats.
    cellsKey_.assign(cellsFollow_.size() + 2, 0.f);
    return true;
}

bool BinPasses::CellsStale(const BinFrameInputs& in)
{
    if (cellsFollow_.empty()) return true;
    // Starting from cellsDrawn_ makes the first call after creation or Release report stale.
    bool same = cellsDrawn_;
    size_t k = 0;
    const auto keep = [&](float value) {
        // There is no early exit: every slot is both compared and overwritten, so the key always
        // ends up holding this frame's values.
        same = same && cellsKey_[k] == value;
        cellsKey_[k++] = value;
    };
    for (const ffglqs::Param* param : cellsFollow_) keep(param->GetValue());
    keep(float(in.scaled.w));
    keep(float(in.scaled.h));
    cellsDrawn_ = true;
    return !same;
}

void BinPasses::Release()
{
    cellsProgram_.Release();
    listsProgram_.Release();
    cells_.Release();
    lists_.Release();
    listsSize_ = Size2{};
    ready_ = false;
    cellsFollow_.clear();
    cellsKey_.clear();
    cellsDrawn_ = false;
    cellDraws_ = 0;
}

void BinPasses::Layout(GLint out[4]) const
{
    const int tpb = request_.texelsPerBin;
    // Only the selected branch of each ?: is evaluated, so there is no division by texelsPerBin
    // while there are no lists.
    out[0] = ready_ ? request_.marginBins : 0;
    out[1] = ready_ ? tpb : 0;
    // The columns are the lists' width in bins. A width of 1024 with 4 texels per bin gives 256
    // columns.
    out[2] = ready_ ? listsSize_.w / tpb : 0;
    out[3] = ready_ ? listsSize_.h : 0;
}

void BinPasses::Bind(const EffectLocations& at, UnitBindings& units) const
{
    GLint layout[4];
    Layout(layout);
    if (ready_) at.BindTexture(EffectLocations::BinLists, lists_.Texture(), units);
    // "binLayout" is sent even without lists, as zeros, so the main pass can tell it has none.
    glUniform4i(at[EffectLocations::BinLayout], layout[0], layout[1], layout[2], layout[3]);
}

// The frame inputs, the pre table and the lists' layout (the cell table is bound by the lists' draw).
void BinPasses::BindInputs(const EffectProgram& program, const BinFrameInputs& in, UnitBindings& units) const
{
    const EffectLocations& at = program.Locations();
    BindFrameInputs(at, in.frame, units);
    at.BindTexture(EffectLocations::PreTex, in.preTex, units);
    // Draw only calls this after checking that preSize is at least 1 x 1, so neither reciprocal
    // divides by zero.
    glUniform2f(at[EffectLocations::PreTexel], 1.0f / float(in.preSize.w), 1.0f / float(in.preSize.h));
    glUniform4i(at[EffectLocations::BinLayout], request_.marginBins, request_.texelsPerBin,
                listsSize_.w / request_.texelsPerBin, listsSize_.h);
}

void BinPasses::Draw(const ffglqs::Plugin& plugin, const ffglex::FFGLScreenQuad& quad, const BinFrameInputs& in)
{
    // Cleared first, so every early return leaves the frame without lists.
    ready_ = false;
    if (!listsProgram_.Ready() || in.preSize.w < 1 || in.preSize.h < 1) return;

    // Sizes: the cell table is fixed; the lists follow the render size.
    const bool withCells = cellsProgram_.Ready();
    if (withCells && !cells_.Present()) {
        cellsDrawn_ = false;
        // The cell table is created only when absent, at the request's fixed size. cellsDrawn_ is
        // reset so a new target is always drawn.
        if (!cells_.Create(request_.cellsW, request_.cellsH, GL_RGBA32F)) return;
    }
    const Size2 size = BinListSize(in.scaled, request_.minBinSize, request_.texelsPerBin, request_.marginBins,
                                   request_.maxColumns, in.maxTexture);
    // listsSize_ is zeroed before Ensure, so a failed or empty size leaves no lists and a zero
    // size.
    listsSize_ = Size2{};
    if (size.w < 1 || !lists_.Ensure(size.w, size.h, GL_RGBA32F)) {
        lists_.Release();
        return;
    }
    listsSize_ = size;

    const float resW = float(in.scaled.w), resH = float(in.scaled.h);
    // The cell table is drawn before the lists, whose draw reads it through binCells.
    if (withCells && CellsStale(in)) {
        ScopedFramebuffer target(cells_.Framebuffer());
        glViewport(0, 0, cells_.Width(), cells_.Height());
        ScopedShaderBinding program(cellsProgram_.Id());
        cellsProgram_.SendStandardAndParams(plugin, resW, resH);
        UnitBindings units;
        BindInputs(cellsProgram_, in, units);
        quad.Draw();
        ++cellDraws_;
    }
    {
        ScopedFramebuffer target(lists_.Framebuffer());
        glViewport(0, 0, listsSize_.w, listsSize_.h);
        ScopedShaderBinding program(listsProgram_.Id());
        listsProgram_.SendStandardAndParams(plugin, resW, resH);
        UnitBindings units;
        BindInputs(listsProgram_, in, units);
        // Without a cell table, texture 0 is bound on the binCells unit.
        listsProgram_.Locations().BindTexture(EffectLocations::BinCells, withCells ? cells_.Texture() : 0, units);
        quad.Draw();
    }
    ready_ = true;
}

}  // namespace fx
