// HostSession.h: one host's session with one FFGL 2.x effect plug-in, the way every host-side program here
// drives it (vexahost, vexaview, the host-driven tests, the fuzz target, the frame comparison, the benchmark):
//   context     a headless GL context of the session's own (HeadlessGl), or the caller's current one
//   plug-in     the library file, or entry points linked into this process; checked to be an FFGL 2.x effect,
//               initialised (34), its parameter table read
//   surfaces    the input texture and the host framebuffer (RGBA8 by default) the plug-in draws into
//   instance    instantiate (18), host info (39) when the session has a host name, resize (23),
//               deinstantiate (19)
//   parameters  by index (8), or by name as "Name=Value" with the parameter table's rules
//   frame       time (20, when the plug-in takes the host's time), beat (38), the target cleared, then the
//               process call (17) with the host framebuffer bound and its viewport set
//   close       deinstantiate, surfaces released, deinitialise (2), unload, the context dropped
// A host profile (HostProfile.h) changes these calls the way other kinds of host make them; the default,
// "plain", is the order above.
// Every call that touches GL needs the session's context current (MakeCurrent() for a context of its own).
// Failures come back as false with a one-line `error`, or as the plug-in's own answer; nothing throws.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "ffgl/FFGLTypes.h"
#include "host/lib/HeadlessGl.h"
#include "host/lib/HostGl.h"
#include "host/lib/HostProfile.h"
#include "host/lib/ParamTable.h"
#include "host/lib/PluginHost.h"

namespace vexa::host {

struct BeatInfo {
    float bpm = 120.f;
    float barPhase = 0.f;  // 0..1 through the current bar
};

// What a host sends before the process call of one frame.
struct FrameCall {
    double hostSeconds = 0.0;      // set time (20) in seconds, sent in the profile's unit; not sent to a plug-in
                                   // that does not take the host's time
    std::optional<BeatInfo> beat;  // beat info (38), when set
    bool clearTarget = false;      // the host framebuffer cleared to transparent black first
};

// Runs right around each plug-in call the session makes with the GL context current: instantiate, resize,
// process and deinstantiate (not around Close()'s). The session has bound the host framebuffer (draw and read)
// and set the viewport to the whole target before Before(), for every call but deinstantiate. A window host
// swaps in the state FFGL promises and checks what comes back; the tests guard the host's state; vexahost times
// the process call.
class PluginCallHooks {
public:
    enum class Call { Instantiate, Resize, Process, Deinstantiate };
    virtual ~PluginCallHooks() = default;
    virtual void Before(Call call) = 0;
    virtual void After(Call call) = 0;
};

// "instantiate", "resize", "process", "deinstantiate".
const char* CallName(PluginCallHooks::Call call);

class HostSession {
public:
    HostSession();
    ~HostSession();  // Close(): the context must still be current if it is the caller's
    HostSession(const HostSession&) = delete;
    HostSession& operator=(const HostSession&) = delete;

    // ---- the GL context
    // Makes a headless OpenGL 4.1 core context of the session's own and makes it current.
    bool CreateContext(std::string* error);
    // Works in the context current on the calling thread (a window's) instead. That context must be current for
    // every later GL call, Close() and the destructor included.
    void UseCurrentContext() { externalContext_ = true; }
    // Makes the session's own context current; true when it works in the caller's.
    bool MakeCurrent();
    // Leaves the calling thread with no current context, for the calls a host makes without one (own only).
    void ReleaseCurrent();

    // ---- the kind of host (before Open())
    // Open() refuses a profile that needs a context of the session's own (HostProfile::NeedsOwnContext) when
    // the session works in the caller's.
    void SetProfile(const HostProfile& profile) { profile_ = profile; }
    const HostProfile& Profile() const { return profile_; }

    // ---- the plug-in (no GL needed)
    // The name sent with host info (39) after each instantiate and used in messages; without one no host info
    // is sent. Set before Open().
    void SetHostName(const std::string& name) { hostName_ = name; }
    // Loads the file, checks that it is an FFGL 2.x effect, initialises it and reads its parameter table. With
    // `logToStderr` the plug-in's log lines (SetLogCallback) go to standard error. A scanning profile releases
    // a context of the session's own during the scan (no other context may be current then) and makes it
    // current again afterwards.
    bool Open(const std::string& pluginPath, bool logToStderr, std::string* error);
    // The same for entry points linked into this process (the fuzz target's plugMain).
    bool Open(ffgl::PlugMainFn plugMain, ffgl::SetLogCallbackFn setLogCallback, std::string* error);
    // A second session on `owner`'s plug-in, in the context current now (`owner`'s, for one): another instance
    // with surfaces of its own next to `owner`'s. It neither initialises nor deinitialises the plug-in, so
    // `owner` must stay open while this one is.
    bool OpenShared(const HostSession& owner, std::string* error);

    const PluginLibrary& Library() const { return library_; }
    const std::string& PluginName() const { return name_; }
    // Read by Open(), and again by Instantiate() with the instance (which answers the display names).
    const ParamTable& Params() const { return params_; }

    // ---- the host's surfaces (GL context current)
    // The host framebuffer: one texture of width x height (RGBA8 unless asked otherwise, see HostTarget).
    // Replaces an earlier one.
    bool CreateTarget(int width, int height, std::string* error, GLenum internalFormat = GL_RGBA8);
    // The input texture, as Texture2D::Create makes it (null `rgba`: transparent black). Replaces an earlier
    // one, and the session hands its own texture to the plug-in again. A padding profile makes the texture that
    // much larger than the picture and fills the padding with opaque magenta; Input().Upload() still writes the
    // picture only.
    bool CreateInput(const TextureDesc& desc, const float* rgba, std::string* error);
    // Hands `texture` (the caller's, e.g. one it draws every frame's picture into) to the plug-in as its input
    // instead of the session's own, until the next CreateInput().
    void UseInputTexture(const ffgl::FFGLTextureStruct& texture);
    // New output and input sizes: target and input texture made anew at width x height (the input keeps its
    // format and outside colour, its hardware size becomes the picture size), then the instance hears the new
    // viewport (23). False with `error` when a surface or the plug-in fails.
    bool ResizeSurfaces(int width, int height, std::string* error);
    void ReleaseSurfaces();  // safe to call twice

    Texture2D& Input() { return input_; }
    const Texture2D& Input() const { return input_; }
    HostTarget& Target() { return target_; }
    const HostTarget& Target() const { return target_; }

    // ---- the instance (GL context current)
    // Instantiates with the target's viewport (or `viewport`), sends host info when the session has a host name,
    // then reads the parameter table again with the instance. Deinstantiates an earlier instance first. Every
    // parameter's value starts as its default. The profile adds its calls (34 after a scan; 34, 39, 40 and 23
    // after 18) and the neighbour instance.
    bool Instantiate(std::string* error);
    bool Instantiate(const ffgl::FFGLViewportStruct& viewport, std::string* error);
    // Code 23 with `viewport`; the surfaces stay as they are. FF_FAIL without an instance.
    uint32_t Resize(const ffgl::FFGLViewportStruct& viewport);
    // Code 19 (the neighbour instance first, in its context). The plug-in's answer; FF_SUCCESS when there is no
    // instance.
    uint32_t Deinstantiate();
    // Hands the instance over to the caller, who then deinstantiates it; the session holds none afterwards, and
    // sends it nothing more (a beat thread is stopped first).
    void* TakeInstance();
    // Takes over `instance`, one made through Library() (null: none); deinstantiates one held before.
    void AdoptInstance(void* instance);

    void* Instance() const { return instance_; }
    bool Instantiated() const { return instance_ != nullptr; }

    // ---- parameters (an instance needed)
    // The session keeps the value of every parameter as it was last accepted through these calls, for the
    // profiles that send values again.
    // Code 8; false when there is no instance or the plug-in refuses the value.
    bool SetValue(uint32_t index, float value);
    bool SetText(uint32_t index, const std::string& text);
    // "Name=Value" by the rules of ParamTable::Resolve (exact name, or the display name in any case with
    // blanks; option labels or positions; numbers in range; switch words). On false `error` is the table's
    // message, or says that the plug-in refused the value.
    bool Set(const std::string& assignment, std::string* error);
    // The parameter called `name` (found as ParamTable::Find finds it) set to exactly `value`, as computed
    // values (a sweep, say) are sent. On false `error` says whether the name is unknown or the value refused.
    bool SetByName(const std::string& name, float value, std::string* error);

    // ---- frames (GL context current)
    uint32_t SetTime(double hostSeconds);    // code 20, in the profile's unit
    uint32_t SetBeat(const BeatInfo& beat);  // code 38
    // The process call and nothing else: binds the host framebuffer for draw and read, sets the viewport to the
    // whole target, and calls the plug-in with the input texture between the hooks. No allocation, no clear,
    // no read-back, no wait for the GPU: what a benchmark times. The plug-in's answer. A retrying profile calls
    // again with HostFBO 0 after a failure, and shows the input in the target when that fails too.
    uint32_t Process();
    // One host frame: `call`'s time, beat and clear, then Process(); the profile adds its values, event pulses
    // and beat thread before, and the neighbour's frame after. The first failure's answer.
    uint32_t Frame(const FrameCall& call);
    // Hooks for every later GL call of the plug-in (null: none). The session does not own them.
    void SetHooks(PluginCallHooks* hooks) { hooks_ = hooks; }

    // ---- the end
    // Deinstantiates (without hooks; a beat thread joined first), releases the surfaces, deinitialises, unloads
    // and drops a context of its own, in that order. Safe to call twice.
    void Close();

private:
    struct Neighbour;

    bool Checked(const std::string& source, std::string* error);     // after loading, in the profile's context
    bool Introduced(const std::string& source, std::string* error);  // information, initialise, table
    bool Initialise(std::string* error);                             // 34
    bool ReadCatalogue(std::string* error);                          // every metadata query
    bool CallInstantiate(const ffgl::FFGLViewportStruct& viewport, std::string* error);
    void SendHostInfo();
    uint32_t CallProcess(uint32_t hostFbo);
    void Bind() const;  // the target for draw and read, with its whole viewport, when there is one
    std::string HostLabel() const { return hostName_.empty() ? "this host" : hostName_; }
    bool SendsTime() const { return wantsTime_ && profile_.time != HostProfile::Time::None; }
    void ResetValues();
    void SendEveryValue();
    void SendBeat(const BeatInfo& beat);
    void StopBeatThread();
    bool CreateNeighbour(const ffgl::FFGLViewportStruct& viewport, std::string* error);
    uint32_t NeighbourFrame(double hostSeconds);
    void ReleaseNeighbour();

    HostProfile profile_;
    HeadlessGl gl_;
    bool externalContext_ = false;
    std::string hostName_;
    PluginLibrary library_;
    bool initialised_ = false;
    bool initialiseBeforeInstance_ = false;  // 2 ended a catalogue scan
    bool wantsTime_ = true;
    std::string name_;
    ParamTable params_;
    Texture2D input_;
    std::optional<ffgl::FFGLTextureStruct> callerInput_;  // UseInputTexture()
    HostTarget target_;
    void* instance_ = nullptr;
    PluginCallHooks* hooks_ = nullptr;
    ffgl::FFGLTextureStruct inputRecord_{};  // what the process call hands over
    std::vector<ffgl::FFGLTextureStruct*> inputList_{&inputRecord_};

    // Every parameter's value as last accepted (texts for TEXT and FILE ones), and the events held at non-zero
    // through the last processed frame.
    std::vector<float> values_;
    std::vector<std::string> texts_;
    std::vector<uint32_t> heldEvents_;

    // The beat thread sends `beat_` under `beatMutex_`, which the render thread holds while it replaces and sends
    // the pair itself, so no pair older than the frame's can arrive after it.
    std::thread beatThread_;
    std::atomic<bool> stopBeat_{false};
    std::mutex beatMutex_;
    BeatInfo beat_;

    std::unique_ptr<Neighbour> neighbour_;
};

}  // namespace vexa::host
