// HostSession.h: the tool's side of FFGL: one plug-in file, one headless GL context, one instance, driven
// in the order a host uses:
//   Open:        load, plug-in information (API 2.x, an effect), initialise (34)   - no GL needed
//   Instantiate: GL context current, instantiate (18) with the viewport, host info (39); input texture and
//                host framebuffer are made here
//   per frame:   set time (20, when the plug-in asks for it), beat info (38), changed values (8),
//                process (17) with the host framebuffer bound and the viewport set
//   Close:       deinstantiate (19) with the context current, deinitialise (2), unload, drop the context
#pragma once
#include <string>

#include "host/lib/GlTestKit.h"
#include "host/lib/HeadlessGl.h"
#include "host/lib/PluginHost.h"
#include "host/tool/Image.h"

namespace vexa::tool {

struct FrameCall {
    double hostSeconds = 0.0;
    float bpm = 120.f;
    float barPhase = 0.f;
};

class HostSession {
public:
    HostSession() = default;
    ~HostSession() { Close(); }
    HostSession(const HostSession&) = delete;
    HostSession& operator=(const HostSession&) = delete;

    // Loads the file and checks it is an FFGL 2.x effect, then initialises it. With `logToStderr` the
    // plug-in's log lines (SetLogCallback) go to standard error.
    bool Open(const std::string& pluginPath, bool logToStderr, std::string* error);
    // Makes the GL context and the instance for a width x height output; the input texture is
    // textureWidth x textureHeight (0 = the picture size), with the picture in its lower-left corner.
    bool Instantiate(int width, int height, int textureWidth, int textureHeight, std::string* error);
    // Code 8. False when the plug-in refuses the value.
    bool SetValue(uint32_t index, float value);
    bool SetText(uint32_t index, const std::string& text);
    // Runs one frame: time, beat, process with `input` (premultiplied, the output size) into the host
    // framebuffer, then reads the result back (premultiplied, rows bottom first) into `output`.
    // `processMs` gets the wall time of the process call up to the GPU's completion.
    bool Frame(const FrameCall& call, const Image& input, Image* output, double* processMs, std::string* error);
    // Deinstantiates, deinitialises and unloads, in that order. Safe to call twice.
    void Close();

    const host::PluginLibrary& Library() const { return library_; }
    void* Instance() const { return instance_; }
    std::string PluginName() const { return name_; }

private:
    host::HeadlessGl gl_;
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
