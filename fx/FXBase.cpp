// FXBase: configuration, the framework parameter set and the assembly call.
#include "fx/FXBase.h"

#include <algorithm>

#include "fx/Pipeline.h"
#include "fx/debris/DebrisMaterials.h"

namespace fx {

using ffglqs::ParamOption;
using ffglqs::ParamRange;

namespace {

// The `Material` option: "None" (debris off), "Auto" (the effect's auto material), then the preset rows by
// their labels, so the option's entries 2..11 are rows 0..9.
std::vector<std::string> MaterialOptionLabels()
{
    // "None" and "Auto" take entries 0 and 1, so preset row r sits at option entry r + 2; for
    // example, row 0 is entry 2 and row 9 is entry 11.
    std::vector<std::string> labels{"None", "Auto"};
    for (const char* label : kDebrisMaterialLabels) labels.push_back(label);
    return labels;
}

}  // namespace

// The pipeline holds references to config_, frameParams_ and quad_. It reads them as SetupEffect
// leaves them, not as they are at construction.
FXBase::FXBase() : pipeline_(std::make_unique<FramePipeline>(*this, config_, frameParams_, quad_)) {}

FXBase::~FXBase() = default;

ffgl::FFResult FXBase::SetFloatParameter(uint32_t index, float value)
{
    return ffglqs::Effect::SetFloatParameter(index, value);
}

ffgl::FFResult FXBase::SetTextParameter(uint32_t index, const char* text)
{
    return ffglqs::Effect::SetTextParameter(index, text);
}

void FXBase::EnablePre(int fixedW, int fixedH, float scale)
{
    config_.preEnabled = true;
    if (fixedW > 0) {
        config_.preFixedW = fixedW;
        // A fixed width keeps the height at least 1, so EnablePre(256, 0) gives a 256 x 1 table.
        // In this branch preScale stays untouched.
        config_.preFixedH = std::max(1, fixedH);
    } else {
        // With a width of 0 or below, the zeroed fixed size means the pre size follows the render
        // size at `scale`.
        config_.preFixedW = 0;
        config_.preFixedH = 0;
        config_.preScale = scale;
    }
}

void FXBase::EnableState(float scale, int iterations)
{
    config_.stateEnabled = true;
    config_.stateScale = scale;
    // Iteration counts below 1 become 1, so enabling state always runs at least one step.
    config_.stateIterations = std::max(1, iterations);
}

void FXBase::EnableHistory(int count, float scale, double intervalSeconds)
{
    // No enabled flag is set here: a count of 0 means off. Counts above 4 are cut to the four
    // echoTex0..3 slots, so 6 becomes 4.
    config_.historyCount = std::clamp(count, 0, 4);
    config_.historyScale = scale;
    config_.historyInterval = intervalSeconds;
}

void FXBase::EnableBins(const BinRequest& request)
{
    config_.binsEnabled = true;
    config_.bins = request;
    // Each field is bounded after the copy. For example, minBinSize 0 becomes 0.001, and
    // texelsPerBin 100 becomes 64.
    config_.bins.minBinSize = std::max(request.minBinSize, 1e-3f);
    config_.bins.texelsPerBin = std::clamp(request.texelsPerBin, 1, 64);
    config_.bins.marginBins = std::clamp(request.marginBins, 0, 64);
    config_.bins.maxColumns = std::max(request.maxColumns, 1);
    config_.bins.cellsW = std::max(request.cellsW, 0);
    // The height counts only with a width: cellsW 8 with cellsH 0 gives an 8 x 1 table, while
    // cellsW 0 forces cellsH to 0.
    config_.bins.cellsH = config_.bins.cellsW > 0 ? std::max(request.cellsH, 1) : 0;
}

void FXBase::EnablePreHoldsAllMain(const std::string& define)
{
    config_.preHoldsAllDefine = define;
}

void FXBase::SetFullLoops(bool on)
{
    fullLoops_ = on;
    // mainBody_ never holds the define, so switching the loops off restores the plain body.
    SetFragmentShader(on ? WithDefines(mainBody_, kFullLoopsDefine) : mainBody_);
}

void FXBase::SetupEffect(const std::string& source, bool make3D, int32_t autoMaterial, int32_t subjectDefault)
{
    // 1. Auto material.
    config_.autoMaterial = std::clamp<int32_t>(autoMaterial, 0, 9);

    // 2. Motion parameters, unless the effect owns a Motion_Sens.
    config_.motionFeature = FindParam("Motion_Sens") == nullptr;
    // If the effect declared its own Motion_Sens, none of these four are added and the motion
    // feature stays off.
    if (config_.motionFeature) {
        AddParam(ParamOption::Create("Motion_Mode", {"No Motion", "Motion"}, 0));
        AddParam(ParamRange::Create("Motion", 1.0f, {0.f, 1.f}));
        AddParam(ParamRange::Create("Motion_Sens", 0.6f, {0.f, 1.f}));
        AddParam(ParamRange::Create("Motion_Decay", 0.92f, {0.f, 0.99f}));
    }

    // 3. Generic inertia.
    config_.genericInertia = WantsGenericInertia(source);

    // 4. 3D look.
    config_.make3D = make3D;
    if (make3D) AddParam(ParamRange::Create("Studio_3D", 0.0f, {0.f, 1.f}));

    // 5. The parameters every effect gets.
    AddParam(ParamRange::Create("Debris", 0.35f, {0.f, 1.f}));
    AddParam(ParamRange::Create("Collide", 1.0f, {0.f, 1.f}));
    AddParam(ParamRange::Create("Ground", 1.0f, {0.f, 1.f}));
    AddParam(ParamOption::Create("Material", MaterialOptionLabels(), 0));
    AddParam(ParamRange::Create("Edge_Smooth", 0.8f, {0.f, 1.f}));
    AddParam(ParamRange::Create("Inertia", 1.0f, {0.f, 2.f}));
    // A subjectDefault of 2 starts Scope at "Full Frame"; any other value starts it at "Person".
    AddParam(ParamOption::Create("Scope", {"Full Frame", "Person"}, subjectDefault == 2 ? 0 : 1));
    // A subjectDefault of 1 starts the mask at "Luma Key"; any other value starts it at "Alpha".
    AddParam(ParamOption::Create("Mask_Source", {"Alpha (VexaAlpha)", "Luma Key"}, subjectDefault == 1 ? 1 : 0));
    AddParam(ParamRange::Create("Luma_Key", 0.12f, {0.f, 1.f}));
    AddParam(ParamOption::Create("Render_Scale", {"Auto", "Full", "75%", "50%"}, 0));

    // 6. Display names: underscores shown as blanks.
    for (const auto& p : Params()) {
        // This runs after all additions, so the effect's own parameters get blank-separated
        // display names too.
        std::string display = p->GetName();
        std::replace(display.begin(), display.end(), '_', ' ');
        p->SetDisplayName(display);
    }

    // 7. Programs.
    mainBody_ = AssembleMainBody(source, GetSwitches());
    // This applies a full-loops setting made earlier in the constructor now that mainBody_ exists.
    SetFullLoops(fullLoops_);
    if (!config_.preHoldsAllDefine.empty()) {
        // The lighter copy assembles with the motion reveal off and has the effect's define
        // prepended.
        Switches light = GetSwitches();
        light.motionReveal = false;
        preHoldsAllBody_ =
            WithDefines(AssembleMainBody(source, light), "#define " + config_.preHoldsAllDefine + " 1\n");
    }
    preBody_ = config_.preEnabled ? AssemblePreBody(source) : std::string();
    stateBody_ = config_.stateEnabled ? AssembleStateBody(source) : std::string();
    // The cell-table body is built only when bins are on and a cell table was requested.
    const bool cells = config_.binsEnabled && config_.bins.cellsW > 0;
    binCellsBody_ = cells ? AssembleBinCellsBody(source) : std::string();
    binsBody_ = config_.binsEnabled ? AssembleBinsBody(source) : std::string();

    // 8. What a frame reads, found once.
    frameParams_.Resolve(Params());
}

const ffglqs::Param* FXBase::FindParamByName(const char* name) const
{
    if (!name) return nullptr;
    for (const auto& p : Params()) {
        // Only the first parameter of a name is returned; later duplicates are never reached.
        if (p->GetName() == name) return p.get();
    }
    return nullptr;
}

float FXBase::ReadParam(const char* name, float fallback) const
{
    const ffglqs::Param* p = FindParamByName(name);
    return p ? p->GetValue() : fallback;
}

ffgl::FFResult FXBase::Init()
{
    // InitGL receives the main shader's GL id, and a false result becomes FF_FAIL.
    return pipeline_->InitGL(shader_.GetGLID()) ? ffgl::FF_SUCCESS : ffgl::FF_FAIL;
}

ffgl::FFResult FXBase::Render(ffgl::ProcessOpenGLStruct* pGL)
{
    HostFrame host;
    // The host's clock, step, bar phase and viewport are gathered here and handed to the pipeline
    // for this frame.
    host.hostTime = HostTime();
    host.hostStep = HostStep();
    host.barPhase = BarPhase();
    host.viewport = Viewport();
    return pipeline_->Render(pGL, host);
}

void FXBase::Clean()
{
    pipeline_->CleanGL();
}

}  // namespace fx
