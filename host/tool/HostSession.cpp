// HostSession.cpp: load, instantiate, frame and teardown calls in host order, with GL state as a host has it.
#include "host/tool/HostSession.h"

#include <chrono>
#include <cstdio>
#include <cstring>

namespace vexa::tool {
namespace {

// Forwards the plug-in's log text to standard error behind "[plug-in] ". A newline is added only
// when the text does not already end in one. Null text prints nothing.
void FF_CALL LogToStderr(char* text)
{
    // text[0] is tested first so an empty string never reads text[strlen(text) - 1], which would
    // index before the buffer; an empty string still prints a line with its newline.
    if (text) std::fprintf(stderr, "[plug-in] %s%s", text, text[0] && text[std::strlen(text) - 1] == '\n' ? "" : "\n");
}

}  // namespace

// The steps run in order (load, information, API version, plug-in type, initialise) and stop at
// the first failure, with `error` set. After a failure past Load the library stays loaded until
// Close().
bool HostSession::Open(const std::string& pluginPath, bool logToStderr, std::string* error)
{
    // Load fills `error` with its own reason; this only prefixes it.
    if (!library_.Load(pluginPath, error)) {
        *error = "cannot load the plug-in: " + *error;
        return false;
    }
    // Set before GetInfo and Initialise, so log lines the plug-in writes during those calls
    // already reach standard error.
    if (logToStderr) library_.SetLogCallback(LogToStderr);
    const auto info = library_.GetInfo();
    if (!info) {
        *error = "'" + pluginPath + "' gives no plug-in information: not an FFGL plug-in";
        return false;
    }
    // PluginName is a fixed-size char array that need not end in a null. strnlen stops at the
    // array's size, so a name filling the whole array is taken without reading past it.
    name_.assign(info->PluginName, strnlen(info->PluginName, sizeof info->PluginName));
    // Only the major version is checked: API 1 gives "an FFGL 1.x plug-in", while 2 and above
    // pass.
    if (info->APIMajorVersion < 2) {
        *error = "'" + pluginPath + "' is an FFGL " + std::to_string(info->APIMajorVersion) +
                 ".x plug-in; " + hostName_ + " hosts FFGL 2.x";
        return false;
    }
    if (info->PluginType != ffgl::FF_EFFECT) {
        *error = "'" + name_ + "' is not an effect plug-in (type " + std::to_string(info->PluginType) +
                 "); " + hostName_ + " renders effects";
        return false;
    }
    if (library_.Initialise() != ffgl::FF_SUCCESS) {
        *error = "the plug-in '" + name_ + "' failed to initialise";
        return false;
    }
    // Set only after a successful Initialise, so Close() deinitialises only what was initialised.
    initialised_ = true;
    // Asked once here; Process() then sends SetTime only while this is true.
    wantsTime_ = library_.Caps(ffgl::FF_CAP_SET_TIME) == ffgl::FF_TRUE;
    return true;
}

// Target first, then the input texture. When the texture fails, the target is released so no
// half-made pair is left. A texture size of 0 means the picture size; for example, 1280x720 with
// 2048x1024 puts the picture in a larger texture, magenta outside it.
bool HostSession::CreateSurfaces(int width, int height, int textureWidth, int textureHeight, std::string* error)
{
    if (!target_.Create(width, height, error)) return false;
    host::TextureDesc desc;
    desc.width = width;
    desc.height = height;
    desc.hardwareWidth = textureWidth > 0 ? textureWidth : width;
    desc.hardwareHeight = textureHeight > 0 ? textureHeight : height;
    desc.internalFormat = GL_RGBA8;
    desc.outside = host::Rgba{1.f, 0.f, 1.f, 1.f};  // loud magenta: shows any read beyond the picture
    if (!input_.Create(desc, nullptr, error)) {
        target_.Release();
        return false;
    }
    return true;
}

bool HostSession::Instantiate(int width, int height, int textureWidth, int textureHeight, std::string* error)
{
    // With its own context, Create runs only once: gl_.Created() skips it on a later call. An
    // external context is taken as already current.
    if (!externalContext_) {
        if (!gl_.Created() && !gl_.Create(error)) {
            *error = "no OpenGL 4.1 context: " + *error;
            return false;
        }
        gl_.MakeCurrent();
    }
    if (!CreateSurfaces(width, height, textureWidth, textureHeight, error)) return false;

    // The target is bound before Instantiate so the plug-in meets the host framebuffer and its
    // viewport from the start.
    target_.Bind();
    instance_ = library_.Instantiate(target_.Viewport());
    if (!instance_) {
        *error = "the plug-in '" + name_ + "' failed to instantiate at " + std::to_string(width) + "x" +
                 std::to_string(height);
        return false;
    }
    // Host info goes out right after a successful instantiate, with "1.0" as the host version.
    library_.SetHostInfo(instance_, hostName_.c_str(), "1.0");
    return true;
}

bool HostSession::Resize(int width, int height, std::string* error)
{
    if (!instance_) {
        *error = "internal: resize without an instance";
        return false;
    }
    // Both surfaces are dropped and remade at the new size. The input texture loses any larger
    // hardware size given to Instantiate, since 0, 0 means the picture size.
    input_.Release();
    target_.Release();
    if (!CreateSurfaces(width, height, 0, 0, error)) return false;
    // Bound again so the plug-in's resize call sees the new host framebuffer and viewport.
    target_.Bind();
    if (library_.Resize(instance_, target_.Viewport()) != ffgl::FF_SUCCESS) {
        *error = "the plug-in '" + name_ + "' failed to resize to " + std::to_string(width) + "x" +
                 std::to_string(height);
        return false;
    }
    return true;
}

bool HostSession::SetValue(uint32_t index, float value)
{
    // Also false without an instance, before the plug-in is asked.
    return instance_ && library_.SetParameter(instance_, index, value) == ffgl::FF_SUCCESS;
}

bool HostSession::SetText(uint32_t index, const std::string& text)
{
    return instance_ && library_.SetParameterText(instance_, index, text.c_str()) == ffgl::FF_SUCCESS;
}

bool HostSession::Frame(const FrameCall& call, const Image& input, Image* output, double* processMs, std::string* error)
{
    // Times the process call up to the GPU's completion.
    struct WallClock : ProcessHooks {
        std::chrono::steady_clock::time_point begin;
        double ms = 0.0;
        void BeforeProcess() override { begin = std::chrono::steady_clock::now(); }
        void AfterProcess() override
        {
            // glFinish waits for the GPU, so the measured time includes the plug-in's GPU work and
            // not only the submission of its commands.
            glFinish();
            ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count();
        }
    } clock;
    // On failure, `processMs` and `output` are left untouched.
    if (!Process(call, input, &clock, error)) return false;
    *processMs = clock.ms;
    ReadOutput(output);
    // Checked after the read-back, so errors left by ReadOutput are counted too. Only the first
    // frame with pending errors prints a warning; later ones stay silent for the life of the
    // session.
    const std::string glErrors = host::TakeGlErrors();
    if (!glErrors.empty() && !warnedGlErrors_) {
        std::fprintf(stderr, "%s: warning: GL errors pending after the plug-in's frame: %s\n", hostName_.c_str(),
                     glErrors.c_str());
        warnedGlErrors_ = true;
    }
    return true;
}

bool HostSession::Process(const FrameCall& call, const Image& input, ProcessHooks* hooks, std::string* error)
{
    // The input must match the target's size exactly; callers resize first (Resized()).
    if (!instance_ || input.width != target_.Width() || input.height != target_.Height()) {
        *error = "internal: frame size does not match the instance";
        return false;
    }
    // upload_ is reused, so it reallocates only when the frame size changes. Each byte becomes
    // byte / 255: 255 gives 1.0 and 128 gives about 0.502.
    upload_.resize(input.rgba.size());
    for (size_t i = 0; i < input.rgba.size(); ++i) upload_[i] = float(input.rgba[i]) * (1.f / 255.f);
    input_.Upload(upload_.data());

    if (wantsTime_) library_.SetTime(instance_, call.hostSeconds);
    // Beat info goes every frame, whether or not the plug-in takes time.
    library_.SetBeatInfo(instance_, call.bpm, call.barPhase);

    // Cleared to transparent black so pixels the plug-in does not draw read back as zero rather
    // than as the previous frame. The target is bound again afterwards, right before processing.
    target_.Clear(host::Rgba{0.f, 0.f, 0.f, 0.f});
    target_.Bind();
    ffgl::FFGLTextureStruct texture = input_.Descriptor();
    if (hooks) hooks->BeforeProcess();
    // The one input texture is passed by its descriptor. The hooks surround only this call, so the
    // upload and the clear are not timed.
    const uint32_t result = library_.ProcessOpenGL(instance_, {&texture}, target_.Framebuffer());
    if (hooks) hooks->AfterProcess();
    if (result != ffgl::FF_SUCCESS) {
        // The host time goes into the message with three decimals: 1.5 s reads "1.500 s".
        char when[64];
        std::snprintf(when, sizeof when, "%.3f", call.hostSeconds);
        *error = "the plug-in '" + name_ + "' failed to process the frame at host time " + when + " s";
        return false;
    }
    return true;
}

void HostSession::ReadOutput(Image* output) const
{
    output->width = target_.Width();
    output->height = target_.Height();
    // Read at the target's size: premultiplied RGBA8, rows bottom first.
    output->rgba = target_.ReadPixelsRgba8();
}

void HostSession::Close()
{
    // The context is made current first, so deinstantiating and releasing GL objects happen where
    // they were created. An external context must already be current.
    if (gl_.Created()) gl_.MakeCurrent();
    if (instance_) library_.Deinstantiate(instance_);
    // Nulled so a second Close() skips deinstantiating.
    instance_ = nullptr;
    // GL objects are released only when a context exists, either its own or one handed in.
    if (gl_.Created() || externalContext_) {
        input_.Release();
        target_.Release();
    }
    if (initialised_) library_.Deinitialise();
    initialised_ = false;
    // Unload and the context go last, after every call into the plug-in.
    library_.Unload();
    gl_.Destroy();
}

}  // namespace vexa::tool
