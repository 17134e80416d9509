// HostSession.cpp: the calls of a host session in the order a host makes them, with the GL state a host has.
#include "host/lib/HostSession.h"

#include <cstdio>
#include <cstring>

namespace vexa::host {
namespace {

void FF_CALL LogToStderr(char* text)
{
    if (text) std::fprintf(stderr, "[plug-in] %s%s", text, text[0] && text[std::strlen(text) - 1] == '\n' ? "" : "\n");
}

std::string SizeText(uint32_t width, uint32_t height)
{
    return std::to_string(width) + "x" + std::to_string(height);
}

}  // namespace

const char* CallName(PluginCallHooks::Call call)
{
    switch (call) {
        case PluginCallHooks::Call::Instantiate:
            return "instantiate";
        case PluginCallHooks::Call::Resize:
            return "resize";
        case PluginCallHooks::Call::Process:
            return "process";
        case PluginCallHooks::Call::Deinstantiate:
            break;
    }
    return "deinstantiate";
}

// ---------------------------------------------------------------- the GL context

bool HostSession::CreateContext(std::string* error)
{
    if (!gl_.Created() && !gl_.Create(error)) {
        *error = "no OpenGL 4.1 context: " + *error;
        return false;
    }
    return gl_.MakeCurrent();
}

bool HostSession::MakeCurrent()
{
    return externalContext_ || gl_.MakeCurrent();
}

void HostSession::ReleaseCurrent()
{
    if (gl_.Created()) gl_.ReleaseCurrent();
}

// ---------------------------------------------------------------- the plug-in

bool HostSession::Open(const std::string& pluginPath, bool logToStderr, std::string* error)
{
    if (!library_.Load(pluginPath, error)) {
        *error = "cannot load the plug-in: " + *error;
        return false;
    }
    if (logToStderr) library_.SetLogCallback(LogToStderr);
    return Checked("'" + pluginPath + "'", error);
}

bool HostSession::Open(ffgl::PlugMainFn plugMain, ffgl::SetLogCallbackFn setLogCallback, std::string* error)
{
    library_.Attach(plugMain, setLogCallback);
    return Checked("the linked-in plug-in", error);
}

bool HostSession::OpenShared(const HostSession& owner, std::string* error)
{
    if (!owner.initialised_) {
        *error = "internal: a shared session needs an open one";
        return false;
    }
    UseCurrentContext();
    library_.Attach(owner.library_.PlugMain(), owner.library_.SetLogCallbackEntry());
    name_ = owner.name_;
    wantsTime_ = owner.wantsTime_;
    params_ = owner.params_;
    return true;
}

bool HostSession::Checked(const std::string& source, std::string* error)
{
    const auto info = library_.GetInfo();
    if (!info) {
        *error = source + " gives no plug-in information: not an FFGL plug-in";
        return false;
    }
    name_.assign(info->PluginName, strnlen(info->PluginName, sizeof info->PluginName));
    if (info->APIMajorVersion < 2) {
        *error = source + " is an FFGL " + std::to_string(info->APIMajorVersion) + ".x plug-in; " + HostLabel() +
                 " hosts FFGL 2.x";
        return false;
    }
    if (info->PluginType != ffgl::FF_EFFECT) {
        *error = "'" + name_ + "' is not an effect plug-in (type " + std::to_string(info->PluginType) + "); " +
                 HostLabel() + " renders effects";
        return false;
    }
    if (library_.Initialise() != ffgl::FF_SUCCESS) {
        *error = "the plug-in '" + name_ + "' failed to initialise";
        return false;
    }
    initialised_ = true;
    wantsTime_ = library_.Caps(ffgl::FF_CAP_SET_TIME) == ffgl::FF_TRUE;
    return params_.Read(library_, nullptr, error);
}

// ---------------------------------------------------------------- the host's surfaces

bool HostSession::CreateTarget(int width, int height, std::string* error, GLenum internalFormat)
{
    target_.Release();
    return target_.Create(width, height, error, internalFormat);
}

bool HostSession::CreateInput(const TextureDesc& desc, const float* rgba, std::string* error)
{
    input_.Release();
    callerInput_.reset();
    return input_.Create(desc, rgba, error);
}

void HostSession::UseInputTexture(const ffgl::FFGLTextureStruct& texture)
{
    callerInput_ = texture;
}

bool HostSession::ResizeSurfaces(int width, int height, std::string* error)
{
    if (!instance_) {
        *error = "internal: resize without an instance";
        return false;
    }
    TextureDesc desc = input_.Desc();
    desc.width = desc.hardwareWidth = width;
    desc.height = desc.hardwareHeight = height;
    if (!CreateTarget(width, height, error) || !CreateInput(desc, nullptr, error)) return false;
    if (Resize(target_.Viewport()) != ffgl::FF_SUCCESS) {
        *error = "the plug-in '" + name_ + "' failed to resize to " + SizeText(uint32_t(width), uint32_t(height));
        return false;
    }
    return true;
}

void HostSession::ReleaseSurfaces()
{
    input_.Release();
    target_.Release();
    callerInput_.reset();
}

// ---------------------------------------------------------------- the instance

bool HostSession::Instantiate(std::string* error)
{
    return Instantiate(target_.Viewport(), error);
}

bool HostSession::Instantiate(const ffgl::FFGLViewportStruct& viewport, std::string* error)
{
    Deinstantiate();
    if (!CallInstantiate(viewport, error)) return false;
    if (!hostName_.empty()) library_.SetHostInfo(instance_, hostName_.c_str(), "1.0");
    return params_.Read(library_, instance_, error);
}

bool HostSession::CallInstantiate(const ffgl::FFGLViewportStruct& viewport, std::string* error)
{
    Bind();
    if (hooks_) hooks_->Before(PluginCallHooks::Call::Instantiate);
    instance_ = library_.Instantiate(viewport);
    if (hooks_) hooks_->After(PluginCallHooks::Call::Instantiate);
    if (!instance_) {
        *error = "the plug-in '" + name_ + "' failed to instantiate at " + SizeText(viewport.width, viewport.height);
        return false;
    }
    return true;
}

uint32_t HostSession::Resize(const ffgl::FFGLViewportStruct& viewport)
{
    if (!instance_) return ffgl::FF_FAIL;
    Bind();
    if (hooks_) hooks_->Before(PluginCallHooks::Call::Resize);
    const uint32_t result = library_.Resize(instance_, viewport);
    if (hooks_) hooks_->After(PluginCallHooks::Call::Resize);
    return result;
}

uint32_t HostSession::Deinstantiate()
{
    if (!instance_) return ffgl::FF_SUCCESS;
    void* const id = TakeInstance();
    if (hooks_) hooks_->Before(PluginCallHooks::Call::Deinstantiate);
    const uint32_t result = library_.Deinstantiate(id);
    if (hooks_) hooks_->After(PluginCallHooks::Call::Deinstantiate);
    return result;
}

void* HostSession::TakeInstance()
{
    void* const id = instance_;
    instance_ = nullptr;
    return id;
}

void HostSession::AdoptInstance(void* instance)
{
    if (instance != instance_) Deinstantiate();
    instance_ = instance;
}

// ---------------------------------------------------------------- parameters

bool HostSession::SetValue(uint32_t index, float value)
{
    return instance_ && library_.SetParameter(instance_, index, value) == ffgl::FF_SUCCESS;
}

bool HostSession::SetText(uint32_t index, const std::string& text)
{
    return instance_ && library_.SetParameterText(instance_, index, text.c_str()) == ffgl::FF_SUCCESS;
}

bool HostSession::Set(const std::string& assignment, std::string* error)
{
    Assignment a;
    if (!params_.Resolve(assignment, &a, error)) return false;
    const bool accepted = a.isText ? SetText(a.index, a.text) : SetValue(a.index, a.value);
    if (!accepted) *error = "the plug-in refused the value for " + params_.Params()[a.index].name;
    return accepted;
}

bool HostSession::SetByName(const std::string& name, float value, std::string* error)
{
    const ParamInfo* p = params_.Find(name);
    if (!p) {
        *error = "the plug-in '" + name_ + "' has no parameter " + name;
        return false;
    }
    if (!SetValue(p->index, value)) {
        *error = "the plug-in refused the value for " + p->name;
        return false;
    }
    return true;
}

// ---------------------------------------------------------------- frames

uint32_t HostSession::SetTime(double hostSeconds)
{
    return library_.SetTime(instance_, hostSeconds);
}

uint32_t HostSession::SetBeat(const BeatInfo& beat)
{
    return library_.SetBeatInfo(instance_, beat.bpm, beat.barPhase);
}

void HostSession::Bind() const
{
    if (target_.Framebuffer()) target_.Bind();
}

uint32_t HostSession::Process()
{
    inputRecord_ = callerInput_ ? *callerInput_ : input_.Descriptor();
    Bind();
    if (hooks_) hooks_->Before(PluginCallHooks::Call::Process);
    const uint32_t result = library_.ProcessOpenGL(instance_, inputList_, target_.Framebuffer());
    if (hooks_) hooks_->After(PluginCallHooks::Call::Process);
    return result;
}

uint32_t HostSession::Frame(const FrameCall& call)
{
    if (wantsTime_) SetTime(call.hostSeconds);
    if (call.beat) SetBeat(*call.beat);
    if (call.clearTarget) target_.Clear(Rgba{0.f, 0.f, 0.f, 0.f});
    return Process();
}

// ---------------------------------------------------------------- the end

void HostSession::Close()
{
    if (gl_.Created()) gl_.MakeCurrent();
    hooks_ = nullptr;
    Deinstantiate();
    if (gl_.Created() || externalContext_) ReleaseSurfaces();
    if (initialised_) library_.Deinitialise();
    initialised_ = false;
    library_.Unload();
    params_ = ParamTable();
    gl_.Destroy();
}

}  // namespace vexa::host
