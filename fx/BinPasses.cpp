// Bin passes: the per-cell table and the candidate lists, drawn after the pre pass.
#include "fx/BinPasses.h"

#include "ffgl/Scopes.h"

namespace fx {

using ffglex::ScopedFramebuffer;
using ffglex::ScopedShaderBinding;
using ffglex::ScopedUnitTexture;

bool BinPasses::InitGL(const ffglqs::Plugin& plugin, const BinRequest& request, const std::string& cellsBody,
                       const std::string& listsBody)
{
    Release();
    request_ = request;
    const bool cells = request.cellsW > 0 && request.cellsH > 0;
    if ((cells && !cellsProgram_.Compile(plugin, cellsBody)) || !listsProgram_.Compile(plugin, listsBody)) {
        Release();
        return false;
    }
    for (const std::string& name : request.cellsFollow) {
        const std::shared_ptr<ffglqs::Param> param = plugin.FindParam(name);
        if (!param) {
            cellsFollow_.clear();
            break;
        }
        cellsFollow_.push_back(param.get());
    }
    cellsKey_.assign(cellsFollow_.size() + 2, 0.f);
    return true;
}

bool BinPasses::CellsStale(const BinFrameInputs& in)
{
    if (cellsFollow_.empty()) return true;
    bool same = cellsDrawn_;
    size_t k = 0;
    const auto keep = [&](float value) {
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
    out[0] = ready_ ? request_.marginBins : 0;
    out[1] = ready_ ? tpb : 0;
    out[2] = ready_ ? listsSize_.w / tpb : 0;
    out[3] = ready_ ? listsSize_.h : 0;
}

void BinPasses::BindInputs(const EffectProgram& program, const BinFrameInputs& in) const
{
    glUniform1i(program.Location(EffectLocations::InputTexture), 0);
    glUniform2f(program.Location(EffectLocations::MaxUV), in.maxU, in.maxV);
    glUniform1i(program.Location(EffectLocations::MaskField), 1);
    glUniform2f(program.Location(EffectLocations::FieldTexel), in.fieldTexelX, in.fieldTexelY);
    glUniform1f(program.Location(EffectLocations::BeatClock), in.beatClock);
    glUniform1i(program.Location(EffectLocations::MotionField), 3);
    glUniform1i(program.Location(EffectLocations::PreTex), 4);
    glUniform1i(program.Location(EffectLocations::PhysField), 5);
    glUniform2f(program.Location(EffectLocations::PreTexel), 1.0f / float(in.preSize.w), 1.0f / float(in.preSize.h));
    glUniform1i(program.Location(EffectLocations::BinCells), GLint(kCellsUnit));
    glUniform4i(program.Location(EffectLocations::BinLayout), request_.marginBins, request_.texelsPerBin,
                listsSize_.w / request_.texelsPerBin, listsSize_.h);
}

void BinPasses::Draw(const ffglqs::Plugin& plugin, const ffglex::FFGLScreenQuad& quad, const BinFrameInputs& in)
{
    ready_ = false;
    if (!listsProgram_.Ready() || in.preSize.w < 1 || in.preSize.h < 1) return;

    // Sizes: the cell table is fixed; the lists follow the render size.
    const bool withCells = cellsProgram_.Ready();
    if (withCells && !cells_.Present()) {
        cellsDrawn_ = false;
        if (!cells_.Create(request_.cellsW, request_.cellsH, GL_RGBA32F)) return;
    }
    const Size2 size = BinListSize(in.scaled, request_.minBinSize, request_.texelsPerBin, request_.marginBins,
                                   request_.maxColumns, in.maxTexture);
    listsSize_ = Size2{};
    if (size.w < 1 || !lists_.Ensure(size.w, size.h, GL_RGBA32F)) {
        lists_.Release();
        return;
    }
    listsSize_ = size;

    const float resW = float(in.scaled.w), resH = float(in.scaled.h);
    ScopedUnitTexture source(0, in.source);
    ScopedUnitTexture mask(1, in.maskField);
    ScopedUnitTexture motion(3, in.motionField);
    ScopedUnitTexture pre(4, in.preTex);
    ScopedUnitTexture phys(5, in.physField);
    if (withCells && CellsStale(in)) {
        ScopedFramebuffer target(cells_.Framebuffer());
        glViewport(0, 0, cells_.Width(), cells_.Height());
        ScopedShaderBinding program(cellsProgram_.Id());
        cellsProgram_.SendStandardAndParams(plugin, resW, resH);
        BindInputs(cellsProgram_, in);
        quad.Draw();
        ++cellDraws_;
    }
    {
        ScopedUnitTexture cells(kCellsUnit, withCells ? cells_.Texture() : 0);
        ScopedFramebuffer target(lists_.Framebuffer());
        glViewport(0, 0, listsSize_.w, listsSize_.h);
        ScopedShaderBinding program(listsProgram_.Id());
        listsProgram_.SendStandardAndParams(plugin, resW, resH);
        BindInputs(listsProgram_, in);
        quad.Draw();
    }
    ready_ = true;
}

}  // namespace fx
