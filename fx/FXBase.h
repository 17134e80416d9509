// FXBase.h: the framework base of every effect of the family. An effect's constructor declares its own
// parameters, optionally asks for a pre pass (EnablePre), and ends with SetupEffect, which appends the
// framework's parameters, names them for the host, derives the features and assembles the programs.
// The per-frame work lives in FramePipeline (fx/Pipeline.h).
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ffgl/Plugin.h"
#include "fx/Assembly.h"
#include "fx/FrameParams.h"

namespace fx {

class FramePipeline;

// Candidate lists per bin (EnableBins): built once per frame right after the pre pass, read by the main pass.
struct BinRequest {
    float minBinSize = 0.05f;    // the smallest bin side the effect uses, picture heights (P space)
    int texelsPerBin = 4;        // RGBA32F texels of one bin's list, side by side in a row
    int marginBins = 2;          // bins beyond the picture on each side
    int maxColumns = 64;         // bins across the picture at most (plus the margins); wider pictures go without
    int cellsW = 0, cellsH = 0;  // per-cell table drawn before the lists (fxBinCell); 0: none
    // The parameters fxBinCell reads, when it reads nothing else but the render size (no clock, no picture): the
    // table is then drawn again only when one of them or the render size changes. Empty: every frame.
    std::vector<std::string> cellsFollow;
};

struct FXConfig {
    bool preEnabled = false;
    int preFixedW = 0, preFixedH = 0;  // width 0: the pre size follows the render size
    float preScale = 0.5f;
    double prePixelLimit = 1036800.0;
    bool stateEnabled = false;
    float stateScale = 1.0f;
    int stateIterations = 1;
    int historyCount = 0;  // past frames kept for echoTex0..3 (0: off)
    float historyScale = 0.5f;
    double historyInterval = 0.1;  // seconds
    bool binsEnabled = false;
    BinRequest bins;
    std::string preHoldsAllDefine;  // EnablePreHoldsAllMain; empty: one main program
    int autoMaterial = 0;           // debris preset used by Material "Auto", 0..9
    bool motionFeature = false;
    bool genericInertia = false;
    bool make3D = false;
};

class FXBase : public ffglqs::Effect {
public:
    FXBase();
    ~FXBase() override;

    // ---- parameter setting: forwarded unchanged to the kit
    ffgl::FFResult SetFloatParameter(uint32_t index, float value) override;
    ffgl::FFResult SetTextParameter(uint32_t index, const char* text) override;

    // ---- GL life cycle and frame (see fx/Pipeline.cpp)
    ffgl::FFResult Init() override;
    ffgl::FFResult Render(ffgl::ProcessOpenGLStruct* pGL) override;
    void Clean() override;

    // ---- hooks for effects; empty here
    virtual void BeforeMainDraw() {}
    virtual void AfterMainDraw() {}
    virtual void BeforeEffectPass() {}

    // ---- configuration, fixed once SetupEffect has returned
    const FXConfig& Config() const { return config_; }
    const std::string& MainBody() const { return FragmentShaderCode(); }
    const std::string& PreBody() const { return preBody_; }
    const std::string& StateBody() const { return stateBody_; }
    const std::string& BinCellsBody() const { return binCellsBody_; }
    const std::string& BinsBody() const { return binsBody_; }
    // The main body with the pre-holds-all define and without the motion reveal (EnablePreHoldsAllMain); empty
    // when there is none. The full loops keep one program for every frame and do not build it.
    const std::string& PreHoldsAllBody() const { return preHoldsAllBody_; }

    // Whether, on a frame whose main pass draws at width x height, the pre table holds everything the main pass
    // reads of it, so that the program EnablePreHoldsAllMain asked for draws it. Called once per frame just before
    // the main pass; must not allocate. False here.
    virtual bool PreHoldsAll(int width, int height) const
    {
        (void)width;
        (void)height;
        return false;
    }

    // Builds the main and the debris render programs with FX_FULL_LOOPS: every pixel then visits every
    // candidate of its window (every shard, every piece) and takes every displacement tap; no bin pass, tile
    // pass or still-tile pass runs. For comparisons and measurements; takes effect at the next GL
    // initialisation.
    void SetFullLoops(bool on);
    bool FullLoops() const { return fullLoops_; }
    Switches GetSwitches() const { return Switches{config_.genericInertia, config_.make3D, config_.motionFeature}; }

    // Parameter lookup by exact, case-sensitive name (first match); nullptr when absent. For set-up, tests and
    // tools: a frame reads through FrameParameters().
    const ffglqs::Param* FindParamByName(const char* name) const;
    // The parameter's value, or `fallback` when no parameter has that name.
    float ReadParam(const char* name, float fallback) const;
    // The framework parameters a frame reads, with their fallbacks, resolved by SetupEffect.
    const FrameParams& FrameParameters() const { return frameParams_; }

    // The frame pipeline of this instance (inspection by tests and tools).
    FramePipeline& Pipeline() { return *pipeline_; }

protected:
    // Must be called before SetupEffect. fixedW > 0 fixes the pre texture's size (GL_RGBA32F); otherwise
    // the size follows the render size at `scale`.
    void EnablePre(int fixedW, int fixedH, float scale = 0.5f);
    void EnableState(float scale = 1.0f, int iterations = 1);
    void EnableHistory(int count, float scale = 0.5f, double intervalSeconds = 0.1);
    // Must be called before SetupEffect. The effect's text then defines `vec4 fxBin( ivec2 texel )`, one texel
    // of the lists, and, with a cell table (cellsW > 0), `vec4 fxBinCell( ivec2 texel )`.
    void EnableBins(const BinRequest& request);
    // Must be called before SetupEffect. Builds a second main program with `define` defined and without the
    // motion reveal, for frames on which PreHoldsAll says the pre table holds everything the main pass reads and
    // the reveal is off: there it can leave out what works out on the spot what the table does not hold. (On a
    // software rasteriser every line of a shader costs whether a pixel takes it or not.) If it does not build,
    // the main program draws every frame.
    void EnablePreHoldsAllMain(const std::string& define);

    // Last call of an effect's constructor.
    void SetupEffect(const std::string& source, bool make3D, int32_t autoMaterial, int32_t subjectDefault);

private:
    FXConfig config_;
    std::string preBody_;
    std::string stateBody_;
    std::string binCellsBody_;
    std::string binsBody_;
    std::string mainBody_;  // as assembled, without FX_FULL_LOOPS
    std::string preHoldsAllBody_;
    bool fullLoops_ = false;
    FrameParams frameParams_;
    std::unique_ptr<FramePipeline> pipeline_;
};

}  // namespace fx
