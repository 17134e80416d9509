// Plugin.h: the kit's instance classes.
//   CFFGLPluginManager  - what the host may ask about parameters and inputs, answered from an instance
//   CFFGLPlugin         - the GL life cycle and per-frame entry points the dispatcher calls
//   ffglqs::Plugin      - parameter list, clock, main shader, quad, standard uniforms
//   ffglqs::StandardUniforms - where a linked effect program takes the standard and parameter uniforms
//   ffglqs::Effect      - a plug-in with exactly one input texture
// Nothing here throws across the host boundary: the dispatcher catches at plugMain.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ffgl/FFGLTypes.h"
#include "ffgl/HostClock.h"
#include "ffgl/Params.h"
#include "ffgl/Quad.h"
#include "ffgl/Shader.h"

namespace ffgl {

class CFFGLPluginManager {
public:
    virtual ~CFFGLPluginManager() = default;

    uint32_t GetMinInputs() const { return minInputs_; }
    uint32_t GetMaxInputs() const { return maxInputs_; }

    virtual uint32_t GetNumParams() const = 0;
    // nullptr for an index past the end.
    virtual const ffglqs::Param* GetParam(uint32_t index) const = 0;

protected:
    void SetMinInputs(uint32_t n) { minInputs_ = n; }
    void SetMaxInputs(uint32_t n) { maxInputs_ = n; }

private:
    uint32_t minInputs_ = 0;
    uint32_t maxInputs_ = 0;
};

class CFFGLPlugin : public CFFGLPluginManager {
public:
    // GL life cycle (context current). InitGL failure makes the dispatcher call DeInitGL and delete.
    virtual FFResult InitGL(const FFGLViewportStruct* viewport) = 0;
    virtual FFResult DeInitGL() = 0;
    virtual FFResult ProcessOpenGL(ProcessOpenGLStruct* pGL) = 0;
    virtual FFResult Resize(const FFGLViewportStruct* viewport) = 0;

    // Parameters (no GL). Index checks are done by the dispatcher.
    virtual FFResult SetFloatParameter(uint32_t index, float value) = 0;
    virtual float GetFloatParameter(uint32_t index) = 0;
    virtual FFResult SetTextParameter(uint32_t index, const char* text) = 0;
    virtual const char* GetTextParameter(uint32_t index) = 0;
    // Value as text, at most 15 characters plus NUL, from a buffer owned by this instance.
    virtual const char* GetParameterDisplay(uint32_t index) = 0;

    // The host's clock, in seconds or milliseconds (ffglqs::HostClock tells which).
    virtual FFResult SetTime(double hostValue) = 0;
    virtual FFResult SetBeatInfo(float bpm, float barPhase) = 0;
    virtual FFResult SetHostInfo(const char* name, const char* version) = 0;
    virtual FFResult SetSampleRate(uint32_t rate) = 0;
    virtual FFResult Connect() { return FF_SUCCESS; }
    virtual FFResult Disconnect() { return FF_SUCCESS; }
};

}  // namespace ffgl

namespace ffglqs {

class Plugin;

// One uniform an effect program declares for the parameter list: `components` values from parameter `first`
// on (1; 3 for an RGB run; 4 for an HSBA run), a bool for boolean and event parameters. Buffers have none.
struct ParamUniform {
    uint32_t first;
    int components;
    bool boolean;
};
// The parameter uniforms in declaration order (Plugin::UniformDeclarations). Allocates.
std::vector<ParamUniform> ParamUniforms(const std::vector<std::shared_ptr<Param>>& params);

// The locations in one linked effect program of the uniforms the kit feeds it: time, deltaTime, frame,
// resolution, bpm, phase and one per parameter. Looked up once, after the link; a frame then sets them by
// location and never looks a name up. A location is -1 when the program lacks the uniform.
class StandardUniforms {
public:
    // Allocates: call after a link, not per frame.
    void Resolve(GLuint program, const Plugin& plugin);
    void Forget();
    // On the bound program: the clock and host values of `plugin`, "resolution" = (resolutionW, resolutionH),
    // and every parameter's current value, as the process call sets them on the main program.
    void Send(const Plugin& plugin, float resolutionW, float resolutionH) const;

private:
    struct Slot {
        GLint location;
        ParamUniform uniform;
    };
    GLint time_ = -1, deltaTime_ = -1, frame_ = -1, resolution_ = -1, bpm_ = -1, phase_ = -1;
    std::vector<Slot> params_;
};

class Plugin : public ffgl::CFFGLPlugin {
public:
    Plugin();
    ~Plugin() override;

    // ---- CFFGLPluginManager
    uint32_t GetNumParams() const override { return uint32_t(params_.size()); }
    const Param* GetParam(uint32_t index) const override
    {
        return index < params_.size() ? params_[index].get() : nullptr;
    }

    // ---- CFFGLPlugin
    ffgl::FFResult InitGL(const ffgl::FFGLViewportStruct* viewport) override;
    ffgl::FFResult DeInitGL() override;
    ffgl::FFResult ProcessOpenGL(ffgl::ProcessOpenGLStruct* pGL) override;
    ffgl::FFResult Resize(const ffgl::FFGLViewportStruct* viewport) override;
    ffgl::FFResult SetFloatParameter(uint32_t index, float value) override;
    float GetFloatParameter(uint32_t index) override;
    ffgl::FFResult SetTextParameter(uint32_t index, const char* text) override;
    const char* GetTextParameter(uint32_t index) override;
    const char* GetParameterDisplay(uint32_t index) override;
    ffgl::FFResult SetTime(double hostValue) override;
    ffgl::FFResult SetBeatInfo(float bpm, float barPhase) override;
    ffgl::FFResult SetHostInfo(const char* name, const char* version) override;
    ffgl::FFResult SetSampleRate(uint32_t rate) override;

    // ---- what an effect builds on
    // Called after the kit's own GL initialisation (main program, quad); false fails the instantiate.
    virtual ffgl::FFResult Init() { return ffgl::FF_SUCCESS; }
    // Each frame, main program bound with the standard and parameter uniforms set.
    virtual ffgl::FFResult Render(ffgl::ProcessOpenGLStruct* pGL) = 0;
    // At GL de-initialisation, after the kit has freed the main program and the quad.
    virtual void Clean() {}

    void AddParam(std::shared_ptr<Param> param) { params_.push_back(std::move(param)); }
    std::shared_ptr<Param> FindParam(const std::string& name) const;  // exact name, first match
    const std::vector<std::shared_ptr<Param>>& Params() const { return params_; }

    void SetFragmentShader(std::string code) { fragmentShaderCode_ = std::move(code); }
    const std::string& FragmentShaderCode() const { return fragmentShaderCode_; }

    // One "uniform ..." line per parameter (vec3 for RGB runs, vec4 for HSBA runs, bool, none for buffers).
    std::string UniformDeclarations() const;
    // Sets every parameter uniform on a bound program, the way the process call does on the main program, by
    // name: for programs made outside the frame (tests, tools). A frame sets them through StandardUniforms.
    void SendParams(ffglex::FFGLShader& shader) const;
    // Sets time, deltaTime, frame, resolution, bpm and phase on a bound program, with this frame's values, by
    // name like SendParams.
    void SendDefaultUniforms(ffglex::FFGLShader& shader) const;

    // The kit's texts: the effect fragment header and the effect vertex shader.
    static const char* FragmentHeader();
    static const char* VertexShader();

    // What the process call does before anything else: the kit's clock and frame count move on, and the frame
    // takes its copy of the beat info. Public for programs that draw outside a process call (tests, tools).
    void BeginFrame();

    // Clock and host values of the frame being processed (of the last one between frames).
    float Time() const { return time_; }
    float DeltaTime() const { return deltaTime_; }
    int Frame() const { return frame_; }
    // The host's time in seconds whatever unit it sends (HostClock.h); -1 while it has sent none.
    double HostTime() const { return hostTime_.seconds; }
    // Seconds since the previous processed frame's host time, converted like HostTime(); 0 on the first.
    double HostStep() const { return hostTime_.stepSeconds; }
    const HostClock& HostTimeClock() const { return hostClock_; }
    // Beat info as the frame read it: one consistent pair, however often a host writes it meanwhile.
    float Bpm() const { return bpm_; }
    float BarPhase() const { return barPhase_; }
    const ffgl::FFGLViewportStruct& Viewport() const { return viewport_; }

protected:
    ffglex::FFGLShader shader_;
    ffglex::FFGLScreenQuad quad_;

private:
    StandardUniforms mainUniforms_;  // of shader_, resolved when it is linked
    std::vector<std::shared_ptr<Param>> params_;
    std::string fragmentShaderCode_;

    double constructedAt_ = 0.0;
    float time_ = 0.f;
    float deltaTime_ = 0.f;
    int frame_ = 0;
    HostClock hostClock_;     // advanced by each frame that succeeds
    HostFrameTime hostTime_;  // of the frame being processed
    // Beat info (code 38) may come from a host's audio thread while a frame renders: both floats travel as
    // one 64-bit word, and a frame takes its copy once, at its start.
    std::atomic<uint64_t> beatInfo_;
    float bpm_ = 120.f;
    float barPhase_ = 0.f;
    ffgl::FFGLViewportStruct viewport_{0, 0, 0, 0};
    std::string hostName_, hostVersion_;
    uint32_t sampleRate_ = 0;
    char displayBuffer_[16] = {0};
};

class Effect : public Plugin {
public:
    Effect()
    {
        SetMinInputs(1);
        SetMaxInputs(1);
    }
};

}  // namespace ffglqs
