// The kit's instance classes: GL set-up, the per-frame standard uniforms and parameter handling.
#include "ffgl/Plugin.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "ffgl/Scopes.h"
#include "platform/Platform.h"

namespace ffglqs {

using namespace ffgl;

// InitGL builds the fragment source as this header, then the parameter declarations from
// UniformDeclarations, then the effect's code. The names declared here are the ones
// StandardUniforms::Resolve looks up.
const char* Plugin::FragmentHeader()
{
    return "#version 410 core\n"
           "out vec4 fragColor;\n"
           "uniform vec2 resolution;\n"
           "uniform float time;\n"
           "uniform float deltaTime;\n"
           "uniform int frame;\n"
           "uniform float bpm;\n"
           "uniform float phase;\n"
           "in vec2 i_uv;\n"
           "uniform sampler2D inputTexture;\n";
}

// The UV a fragment sees is vUV scaled per axis by maxUV. For example, vUV (1,1) with maxUV
// (0.5,0.25) gives i_uv (0.5,0.25).
const char* Plugin::VertexShader()
{
    return "#version 410 core\n"
           "layout( location = 0 ) in vec4 vPosition;\n"
           "layout( location = 1 ) in vec2 vUV;\n"
           "uniform vec2 maxUV;\n"
           "out vec2 i_uv;\n"
           "void main()\n"
           "{\n"
           "\tgl_Position = vPosition;\n"
           "\ti_uv = vUV * maxUV;\n"
           "}\n";
}

namespace {

// Both floats' bits go into one 64-bit word, so SetBeatInfo and BeginFrame exchange the pair
// through a single atomic. A frame never reads a bpm from one call with a phase from another.
uint64_t PackBeat(float bpm, float barPhase)
{
    uint32_t b = 0, p = 0;
    std::memcpy(&b, &bpm, sizeof(b));
    std::memcpy(&p, &barPhase, sizeof(p));
    return (uint64_t(b) << 32) | p;
}

// The exact inverse of PackBeat: the high 32 bits are bpm and the low 32 are the bar phase.
void UnpackBeat(uint64_t packed, float* bpm, float* barPhase)
{
    const uint32_t b = uint32_t(packed >> 32), p = uint32_t(packed);
    std::memcpy(bpm, &b, sizeof(b));
    std::memcpy(barPhase, &p, sizeof(p));
}

}  // namespace

// Shader time counts wall seconds from construction. Until the host sends beat info, frames read
// 120 bpm at phase 0.
Plugin::Plugin() : constructedAt_(platform::WallSeconds()), beatInfo_(PackBeat(120.f, 0.f)) {}

Plugin::~Plugin() = default;

// A linear search. With duplicate names the earliest parameter wins, and an unknown name gives
// nullptr.
std::shared_ptr<Param> Plugin::FindParam(const std::string& name) const
{
    for (const auto& p : params_) {
        if (p->GetName() == name) return p;
    }
    return nullptr;
}

// Groups host parameters into shader uniforms. Example: types RED, GREEN, BLUE, BOOLEAN give
// {0,3,false} then {3,1,true}. A RED not followed by GREEN and BLUE is a plain float. typeAt
// answers all ones past the end, so the look-ahead never matches beyond the list. BUFFER
// parameters get no uniform and leave a gap in indices.
std::vector<ParamUniform> ParamUniforms(const std::vector<std::shared_ptr<Param>>& params)
{
    std::vector<ParamUniform> out;
    const size_t n = params.size();
    out.reserve(n);
    auto typeAt = [&](size_t i) { return i < n ? params[i]->GetType() : 0xFFFFFFFFu; };
    for (size_t i = 0; i < n;) {
        const uint32_t t = params[i]->GetType();
        if (t == FF_TYPE_RED && typeAt(i + 1) == FF_TYPE_GREEN && typeAt(i + 2) == FF_TYPE_BLUE) {
            out.push_back(ParamUniform{uint32_t(i), 3, false});
            i += 3;
        } else if (t == FF_TYPE_HUE && typeAt(i + 1) == FF_TYPE_SATURATION && typeAt(i + 2) == FF_TYPE_BRIGHTNESS &&
                   typeAt(i + 3) == FF_TYPE_ALPHA) {
            out.push_back(ParamUniform{uint32_t(i), 4, false});
            i += 4;
        } else if (t == FF_TYPE_BOOLEAN || t == FF_TYPE_EVENT) {
            out.push_back(ParamUniform{uint32_t(i), 1, true});
            ++i;
        } else if (t == FF_TYPE_BUFFER) {
            ++i;
        } else {
            out.push_back(ParamUniform{uint32_t(i), 1, false});
            ++i;
        }
    }
    return out;
}

namespace {

// Sets one parameter uniform at `location` from the parameters' current values.
void SetParamUniform(GLint location, const ParamUniform& u, const std::vector<std::shared_ptr<Param>>& params)
{
    // An index past the list reads as 0 rather than going out of bounds.
    auto value = [&](uint32_t i) { return i < params.size() ? params[i]->GetValue() : 0.f; };
    const uint32_t i = u.first;
    if (u.boolean) {
        // Booleans and events are sent as int, 1 only above 0.5. This matches the "bool" that
        // UniformDeclarations declares for them.
        glUniform1i(location, value(i) > 0.5f ? 1 : 0);
    } else if (u.components == 3) {
        glUniform3f(location, value(i), value(i + 1), value(i + 2));
    } else if (u.components == 4) {
        glUniform4f(location, value(i), value(i + 1), value(i + 2), value(i + 3));
    } else {
        glUniform1f(location, value(i));
    }
}

}  // namespace

// Forget comes first so that resolving again never adds duplicate slots. A parameter the compiled
// program does not use has location -1 and gets no slot, so Send touches only live uniforms.
void StandardUniforms::Resolve(GLuint program, const Plugin& plugin)
{
    Forget();
    time_ = glGetUniformLocation(program, "time");
    deltaTime_ = glGetUniformLocation(program, "deltaTime");
    frame_ = glGetUniformLocation(program, "frame");
    resolution_ = glGetUniformLocation(program, "resolution");
    bpm_ = glGetUniformLocation(program, "bpm");
    phase_ = glGetUniformLocation(program, "phase");
    const auto& params = plugin.Params();
    for (const ParamUniform& u : ParamUniforms(params)) {
        const GLint location = glGetUniformLocation(program, params[u.first]->GetName().c_str());
        if (location >= 0) params_.push_back(Slot{location, u});
    }
}

void StandardUniforms::Forget()
{
    time_ = deltaTime_ = frame_ = resolution_ = bpm_ = phase_ = -1;
    params_.clear();
}

// Needs the program from Resolve bound, which ProcessOpenGL does first. Standard locations may be
// -1, and GL ignores a glUniform call at -1, so a shader without "bpm" costs nothing.
void StandardUniforms::Send(const Plugin& plugin, float resolutionW, float resolutionH) const
{
    glUniform1f(time_, plugin.Time());
    glUniform1f(deltaTime_, plugin.DeltaTime());
    glUniform1i(frame_, plugin.Frame());
    glUniform2f(resolution_, resolutionW, resolutionH);
    glUniform1f(bpm_, plugin.Bpm());
    glUniform1f(phase_, plugin.BarPhase());
    for (const Slot& slot : params_) SetParamUniform(slot.location, slot.uniform, plugin.Params());
}

// Uses the same grouping as ParamUniforms, so each declared type matches the glUniform call
// SetParamUniform makes. A colour group of three is declared as vec3 and set with glUniform3f.
std::string Plugin::UniformDeclarations() const
{
    std::string out;
    for (const ParamUniform& u : ParamUniforms(params_)) {
        const char* type = u.boolean ? "bool" : u.components == 3 ? "vec3" : u.components == 4 ? "vec4" : "float";
        out += std::string("uniform ") + type + " " + params_[u.first]->GetName() + ";\n";
    }
    return out;
}

// For shaders other than the main one. The location is looked up on every call, and parameters
// that shader does not use are skipped.
void Plugin::SendParams(ffglex::FFGLShader& shader) const
{
    for (const ParamUniform& u : ParamUniforms(params_)) {
        const GLint location = shader.Location(params_[u.first]->GetName().c_str());
        if (location >= 0) SetParamUniform(location, u, params_);
    }
}

// Sends this frame's values as BeginFrame left them, with the resolution taken from the stored
// viewport.
void Plugin::SendDefaultUniforms(ffglex::FFGLShader& shader) const
{
    shader.Set("time", time_);
    shader.Set("deltaTime", deltaTime_);
    shader.SetInt("frame", frame_);
    shader.Set("resolution", float(viewport_.width), float(viewport_.height));
    shader.Set("bpm", bpm_);
    shader.Set("phase", barPhase_);
}

// A null viewport keeps the previous one. Compile, uniform resolution and the quad must all
// succeed before Init runs, and the first failure returns FF_FAIL without calling Init.
FFResult Plugin::InitGL(const FFGLViewportStruct* viewport)
{
    if (viewport) viewport_ = *viewport;
    const std::string fragment = std::string(FragmentHeader()) + UniformDeclarations() + fragmentShaderCode_;
    if (!shader_.Compile(VertexShader(), fragment)) return FF_FAIL;
    mainUniforms_.Resolve(shader_.GetGLID(), *this);
    if (!quad_.Initialise()) return FF_FAIL;
    return Init();
}

// Frees the GL objects and forgets uniform locations before Clean, and reports success whatever
// happened.
FFResult Plugin::DeInitGL()
{
    shader_.FreeGLResources();
    mainUniforms_.Forget();
    quad_.Release();
    Clean();
    return FF_SUCCESS;
}

// Runs even when the shader is not ready, so frame_ and time_ advance on failed frames too.
// deltaTime is the wall time since the previous call. The acquire load pairs with SetBeatInfo's
// release store.
void Plugin::BeginFrame()
{
    const float now = float(platform::WallSeconds() - constructedAt_);
    deltaTime_ = now - time_;
    time_ = now;
    ++frame_;
    UnpackBeat(beatInfo_.load(std::memory_order_acquire), &bpm_, &barPhase_);
}

FFResult Plugin::ProcessOpenGL(ProcessOpenGLStruct* pGL)
{
    BeginFrame();
    if (!shader_.IsReady()) return FF_FAIL;
    // The host clock moves on only with a frame that succeeds: a failed frame changes no stored state, so a
    // host that calls again in the same frame gets the same step.
    HostClock clock = hostClock_;
    const HostFrameTime before = hostTime_;
    // hostTime_ is set before Render so that the frame can read it, and it is put back below if
    // the frame fails.
    hostTime_ = clock.Advance();
    // Uniforms are set on the bound program: the main program is bound for its standard and parameter uniforms
    // and stays bound into Render, whose passes bind their own (leaving 0) and bind the main program again for
    // the main pass. A host may have left a program of its own bound; it gets that one back.
    GLint hostProgram = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &hostProgram);
    glUseProgram(shader_.GetGLID());
    mainUniforms_.Send(*this, float(viewport_.width), float(viewport_.height));
    const FFResult result = Render(pGL);
    // The host's program is restored whatever Render returned.
    glUseProgram(GLuint(hostProgram));
    if (result == FF_SUCCESS) {
        hostClock_ = clock;
    } else {
        hostTime_ = before;
    }
    return result;
}

// A null viewport fails and leaves the stored one as it was.
FFResult Plugin::Resize(const FFGLViewportStruct* viewport)
{
    if (!viewport) return FF_FAIL;
    viewport_ = *viewport;
    return FF_SUCCESS;
}

// Goes through the virtual SetValue, so an option parameter rounds the value to an element index.
FFResult Plugin::SetFloatParameter(uint32_t index, float value)
{
    if (index >= params_.size()) return FF_FAIL;
    params_[index]->SetValue(value);
    return FF_SUCCESS;
}

// An index out of range reads as 0.
float Plugin::GetFloatParameter(uint32_t index)
{
    return index < params_.size() ? params_[index]->GetValue() : 0.f;
}

FFResult Plugin::SetTextParameter(uint32_t index, const char* text)
{
    if (index >= params_.size()) return FF_FAIL;
    params_[index]->SetText(text);
    return FF_SUCCESS;
}

// Points into the parameter's own string, valid until its text is set again.
const char* Plugin::GetTextParameter(uint32_t index)
{
    return index < params_.size() ? params_[index]->GetText().c_str() : nullptr;
}

// displayBuffer_ is reused on every call, so the previous pointer returned shows the newest text.
// Options show their element's label, text kinds show their string, and others show three decimals
// (0.5 as "0.500"). snprintf truncates anything longer than the buffer.
const char* Plugin::GetParameterDisplay(uint32_t index)
{
    if (index >= params_.size()) return nullptr;
    const Param& p = *params_[index];
    std::memset(displayBuffer_, 0, sizeof(displayBuffer_));
    if (p.GetType() == FF_TYPE_OPTION) {
        const char* label = p.ElementName(uint32_t(p.GetValue()));
        std::snprintf(displayBuffer_, sizeof(displayBuffer_), "%s", label ? label : "");
    } else if (p.GetType() == FF_TYPE_TEXT || p.GetType() == FF_TYPE_FILE) {
        std::snprintf(displayBuffer_, sizeof(displayBuffer_), "%s", p.GetText().c_str());
    } else {
        std::snprintf(displayBuffer_, sizeof(displayBuffer_), "%.3f", double(p.GetValue()));
    }
    return displayBuffer_;
}

// Only records the value. The clock reads it as seconds at the next frame that succeeds.
FFResult Plugin::SetTime(double hostValue)
{
    hostClock_.Set(hostValue);
    return FF_SUCCESS;
}

// May arrive between frames. The release store makes the packed pair visible to the next
// BeginFrame in full.
FFResult Plugin::SetBeatInfo(float bpm, float barPhase)
{
    beatInfo_.store(PackBeat(bpm, barPhase), std::memory_order_release);
    return FF_SUCCESS;
}

// Null strings are stored as empty.
FFResult Plugin::SetHostInfo(const char* name, const char* version)
{
    hostName_ = name ? name : "";
    hostVersion_ = version ? version : "";
    return FF_SUCCESS;
}

FFResult Plugin::SetSampleRate(uint32_t rate)
{
    sampleRate_ = rate;
    return FF_SUCCESS;
}

}  // namespace ffglqs
