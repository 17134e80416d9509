// HostSession.h: the tool's side of FFGL: one plug-in file, one headless GL context, one instance, driven
// in the order a host uses:
//   Open:        load, plug-in information (API 2.x, an effect), initialise (34)   - no GL needed
//   Instantiate: GL context current, instantiate (18) with the viewport, host info (39); input texture and
//                host framebuffer are made here
//   per frame:   set time (20, when the plug-in asks for it), beat info (38), changed values (8),
//                process (17) with the host framebuffer bound and the viewport set
//   Close:       deinstantiate (19) with the context current, deinitialise (2), unload, drop the context
// vexahost makes its own headless context; a window host (vexaview) hands in the context of its window with
// UseCurrentContext(), resizes the instance with the window and reads the output only when it needs it.
#pragma once
#include <string>

#include "host/lib/HeadlessGl.h"
#include "host/lib/HostGl.h"
#include "host/lib/PluginHost.h"
#include "host/tool/Image.h"

namespace vexa::tool {

struct FrameCall {
    double hostSeconds = 0.0;
    float bpm = 120.f;
    float barPhase = 0.f;
};

// Called right around the process call (17), with the host framebuffer bound and its viewport set: a window
// host puts the GL state FFGL promises in place and checks what the plug-in hands back.
class ProcessHooks {
public:
    virtual ~ProcessHooks() = default;
    virtual void BeforeProcess() = 0;
    virtual void AfterProcess() = 0;
};

class HostSession {
public:
    HostSession() = default;
    ~HostSession() { Close(); }
    HostSession(const HostSession&) = delete;
    HostSession& operator=(const HostSession&) = delete;

    // The name sent with the host info call (39) and used in messages; "vexahost" unless set before Open().
    void SetHostName(const std::string& name) { hostName_ = name; }
    // The instance lives in the GL context current on the calling thread (a window's) instead of a headless
    // one of its own. Call before Instantiate(); that context must then be current for every later call.
    void UseCurrentContext() { externalContext_ = true; }

    // Loads the file and checks it is an FFGL 2.x effect, then initialises it. With `logToStderr` the
    // plug-in's log lines (SetLogCallback) go to standard error.
    bool Open(const std::string& pluginPath, bool logToStderr, std::string* error);
    // Makes the GL context and the instance for a width x height output; the input texture is
    // textureWidth x textureHeight (0 = the picture size), with the picture in its lower-left corner.
    bool Instantiate(int width, int height, int textureWidth, int textureHeight, std::string* error);
    // New output and input sizes (input texture = picture size): the target and texture are made anew, then the
    // plug-in hears the new viewport through its resize call (23). False with `error` when that fails.
    bool Resize(int width, int height, std::string* error);
    // Code 8. False when the plug-in refuses the value.
    bool SetValue(uint32_t index, float value);
    bool SetText(uint32_t index, const std::string& text);
    // Runs one frame: time, beat, process with `input` (premultiplied, the output size) into the host
    // framebuffer, then reads the result back (premultiplied, rows bottom first) into `output`.
    // `processMs` gets the wall time of the process call up to the GPU's completion.
    bool Frame(const FrameCall& call, const Image& input, Image* output, double* processMs, std::string* error);
    // The frame without the read-back: upload, time, beat, clear, process. `hooks` (may be null) run right
    // around the process call. The result stays in OutputTexture() until the next frame.
    bool Process(const FrameCall& call, const Image& input, ProcessHooks* hooks, std::string* error);
    // The last frame's output: premultiplied, rows bottom first.
    void ReadOutput(Image* output) const;
    // Deinstantiates, deinitialises and unloads, in that order. Safe to call twice.
    void Close();

    const host::PluginLibrary& Library() const { return library_; }
    void* Instance() const { return instance_; }
    std::string PluginName() const { return name_; }
    bool Instantiated() const { return instance_ != nullptr; }
    GLuint OutputTexture() const { return target_.Texture(); }
    GLuint OutputFramebuffer() const { return target_.Framebuffer(); }
    int Width() const { return target_.Width(); }
    int Height() const { return target_.Height(); }

private:
    bool CreateSurfaces(int width, int height, int textureWidth, int textureHeight, std::string* error);

    host::HeadlessGl gl_;
    bool externalContext_ = false;
    std::string hostName_ = "vexahost";
    host::PluginLibrary library_;
    host::Texture2D input_;
    host::HostTarget target_;
    void* instance_ = nullptr;
    bool initialised_ = false;
    bool wantsTime_ = true;
    bool warnedGlErrors_ = false;
    std::string name_;
    std::vector<float> upload_;  // the input frame as floats for the texture upload
};

}  // namespace vexa::tool
