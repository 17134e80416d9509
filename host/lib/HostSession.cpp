// HostSession.cpp: the calls of a host session in the order a host makes them, with the GL state a host has.
#include "host/lib/HostSession.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace vexa::host {
namespace {

void FF_CALL LogToStderr(char* text)
{
    // Adds a newline only when the text has none at its end, so one arrives either way. The
    // text[0] test keeps strlen(text) - 1 from wrapping on an empty text, which prints just the
    // prefix and a newline. A null text prints nothing.
    if (text) std::fprintf(stderr, "[plug-in] %s%s", text, text[0] && text[std::strlen(text) - 1] == '\n' ? "" : "\n");
}

std::string SizeText(uint32_t width, uint32_t height)
{
    return std::to_string(width) + "x" + std::to_string(height);
}

// What beyond the picture of a padded input shows, loudly, if it is ever read.
constexpr Rgba kPadding{1.f, 0.f, 1.f, 1.f};

// The sample rate a mixer host sends: the bits of the float 44100.0 (0x472C4400) where the interface has an
// integer.
uint32_t SampleRateBits()
{
    const float rate = 44100.f;
    uint32_t bits = 0;
    // Copies the float's bit pattern unchanged instead of converting the number, which would give
    // 44100.
    std::memcpy(&bits, &rate, sizeof bits);
    return bits;
}

// The value a host that sends everything every frame sends for `value`: an option's nearest element value,
// exactly as code 36 gave it; anything else inside its range.
float SentValue(const ParamInfo& p, float value)
{
    // An option snaps to the element value nearest the kept one. Because min_element keeps the
    // first of equal minima, a tie goes to the earlier element: with elements 0, 1 and a value of
    // 0.5, 0 is sent. With no elements, the value is sent unchanged.
    if (p.IsOption()) {
        if (p.elementValues.empty()) return value;
        return *std::min_element(p.elementValues.begin(), p.elementValues.end(),
                                 [value](float a, float b) { return std::fabs(a - value) < std::fabs(b - value); });
    }
    // Other parameters are clamped: with a range of 0..1, 1.3 is sent as 1 and -0.2 as 0.
    return std::min(std::max(value, p.min), p.max);
}

}  // namespace

// Another layer's instance, in a context of its own.
struct HostSession::Neighbour {
    // The neighbour's texture and target are created in this context and used only while it is
    // current.
    HeadlessGl gl;
    Texture2D input;
    HostTarget target;
    void* instance = nullptr;
    // The input descriptor handed to every process call of the neighbour.
    ffgl::FFGLTextureStruct record{};
};

HostSession::HostSession() = default;

HostSession::~HostSession()
{
    // Closing here deinstantiates, deinitialises and unloads even when the owner never called
    // Close().
    Close();
}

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
            // Breaking out lets any other value of Call, not just Deinstantiate, fall back to
            // "deinstantiate".
            break;
    }
    return "deinstantiate";
}

// ---------------------------------------------------------------- the GL context

bool HostSession::CreateContext(std::string* error)
{
    // The context is created once; later calls only make it current again.
    if (!gl_.Created() && !gl_.Create(error)) {
        *error = "no OpenGL 4.1 context: " + *error;
        return false;
    }
    return gl_.MakeCurrent();
}

bool HostSession::MakeCurrent()
{
    // With an external context, making it current is the caller's business, so this reports
    // success.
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
    // Only a loaded library gets the stderr logger; the linked-in Open leaves logging alone.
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
    // Makes no call to the plug-in: it takes over the owner's entry points, name, set-time wish
    // and parameter table, and leaves initialised_ false, so closing this session never
    // deinitialises the plug-in.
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
    // Profiles that release the current context or switch contexts are refused when the caller
    // owns the context.
    if (profile_.NeedsOwnContext() && externalContext_) {
        *error = "the host profile '" + profile_.name + "' needs a GL context of the session's own";
        return false;
    }
    if (!profile_.scanWithoutContext) return Introduced(source, error);
    // A catalogue scan, with no context current from the first call to the last.
    ReleaseCurrent();
    const bool scanned = Introduced(source, error);
    if (initialised_) library_.Deinitialise();
    initialised_ = false;
    initialiseBeforeInstance_ = scanned;
    if (gl_.Created()) gl_.MakeCurrent();
    return scanned;
}

bool HostSession::Introduced(const std::string& source, std::string* error)
{
    const auto info = library_.GetInfo();
    if (!info) {
        *error = source + " gives no plug-in information: not an FFGL plug-in";
        return false;
    }
    // PluginName is a fixed-size field that need not end in a null, so strnlen bounds the copy.
    name_.assign(info->PluginName, strnlen(info->PluginName, sizeof info->PluginName));
    // The name is taken before these checks so the type error can quote it.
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
    // The order depends on the profile. "mixer" reads the catalogue before initialising and then,
    // having the table already, returns without reading it again. "scan" reads it after
    // initialising. Every other profile asks only the set-time cap and the table.
    if (profile_.metadataBeforeInitialise && !ReadCatalogue(error)) return false;
    if (!Initialise(error)) return false;
    if (profile_.scanWithoutContext) return ReadCatalogue(error);
    if (profile_.metadataBeforeInitialise) return true;
    wantsTime_ = library_.Caps(ffgl::FF_CAP_SET_TIME) == ffgl::FF_TRUE;
    return params_.Read(library_, nullptr, error);
}

bool HostSession::Initialise(std::string* error)
{
    if (library_.Initialise() != ffgl::FF_SUCCESS) {
        *error = "the plug-in '" + name_ + "' failed to initialise";
        return false;
    }
    // Set only on success, so Close and a catalogue scan deinitialise only a plug-in that did
    // initialise.
    initialised_ = true;
    return true;
}

bool HostSession::ReadCatalogue(std::string* error)
{
    // The answers to most of these queries are dropped; only the set-time cap and the parameter
    // table are kept. The calls are made so the plug-in gets the queries a scanning host sends.
    library_.GetExtendedInfo();
    wantsTime_ = library_.Caps(ffgl::FF_CAP_SET_TIME) == ffgl::FF_TRUE;
    for (const uint32_t cap : {ffgl::FF_CAP_MINIMUM_INPUT_FRAMES, ffgl::FF_CAP_MAXIMUM_INPUT_FRAMES,
                               ffgl::FF_CAP_TOP_LEFT_TEXTURE_ORIENTATION})
        library_.Caps(cap);
    library_.ShortName();
    if (!params_.Read(library_, nullptr, error)) return false;
    // Visibility and group are asked for every parameter; the answers are dropped.
    for (const ParamInfo& p : params_.Params()) {
        library_.Visibility(p.index);
        library_.ParamGroup(p.index);
    }
    return true;
}

// ---------------------------------------------------------------- the host's surfaces

bool HostSession::CreateTarget(int width, int height, std::string* error, GLenum internalFormat)
{
    // Texture2D and HostTarget refuse a second Create, so the old objects go first.
    target_.Release();
    return target_.Create(width, height, error, internalFormat);
}

bool HostSession::CreateInput(const TextureDesc& desc, const float* rgba, std::string* error)
{
    input_.Release();
    // Also drops a texture the caller handed in, so the next Process uses the session's own input
    // again.
    callerInput_.reset();
    TextureDesc d = desc;
    if (profile_.inputPadding > 0) {
        // The max keeps a hardware size that is already large enough. A 64x64 picture with
        // hardware sizes 0 and padding 1 becomes a 65x65 texture with magenta in its top row and
        // right column.
        d.hardwareWidth = std::max(d.hardwareWidth, d.width + profile_.inputPadding);
        d.hardwareHeight = std::max(d.hardwareHeight, d.height + profile_.inputPadding);
        d.outside = kPadding;
    }
    return input_.Create(d, rgba, error);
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
    // Keeps the format and outside colour of the current input but makes the hardware size equal
    // to the picture; CreateInput adds the profile's padding again. The new input is transparent
    // black, and the target is made with the default GL_RGBA8.
    TextureDesc desc = input_.Desc();
    desc.width = desc.hardwareWidth = width;
    desc.height = desc.hardwareHeight = height;
    if (!CreateTarget(width, height, error) || !CreateInput(desc, nullptr, error)) return false;
    // The plug-in is told of the new size only once both surfaces exist.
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
    // Before CreateTarget, this viewport is 0x0.
    return Instantiate(target_.Viewport(), error);
}

bool HostSession::Instantiate(const ffgl::FFGLViewportStruct& viewport, std::string* error)
{
    // Only one instance lives at a time; this also removes the neighbour.
    Deinstantiate();
    // After a catalogue scan the plug-in is initialised again, now with the context current.
    if (initialiseBeforeInstance_) {
        if (!Initialise(error)) return false;
        // Cleared only after a successful initialise, so a failed one is tried again on the next
        // Instantiate.
        initialiseBeforeInstance_ = false;
    }
    if (!CallInstantiate(viewport, error)) return false;
    if (profile_.initialiseAfterInstantiate)
        library_.Call(ffgl::FF_INITIALISE_V2, MixedFromPointer(&viewport), instance_);
    SendHostInfo();
    if (profile_.resizeAfterInstantiate && Resize(viewport) != ffgl::FF_SUCCESS) {
        *error = "the plug-in '" + name_ + "' failed to resize to " + SizeText(viewport.width, viewport.height) +
                 " right after instantiating";
        return false;
    }
    // The table is read again with the instance, and the kept values are reset to that table's
    // defaults.
    if (!params_.Read(library_, instance_, error)) return false;
    ResetValues();
    // The neighbour comes last; when it cannot be made, Instantiate fails while the main instance
    // stays in place.
    return !profile_.neighbourInOwnContext || CreateNeighbour(viewport, error);
}

void HostSession::SendHostInfo()
{
    // Without the mixer switch, host info goes only to the instance, and only when a host name was
    // set. With it, the name falls back to "vexa host", and both host info and the sample rate go
    // first to a null instance and then to the instance.
    if (!profile_.hostInfoWithoutInstance) {
        if (!hostName_.empty()) library_.SetHostInfo(instance_, hostName_.c_str(), "1.0");
        return;
    }
    const std::string name = hostName_.empty() ? "vexa host" : hostName_;
    for (void* id : {static_cast<void*>(nullptr), instance_}) {
        library_.SetHostInfo(id, name.c_str(), "1.0");
        library_.SetSampleRate(id, SampleRateBits());
    }
}

bool HostSession::CallInstantiate(const ffgl::FFGLViewportStruct& viewport, std::string* error)
{
    // The plug-in is called with the host's framebuffer bound, as in Process, and the hooks see
    // each call.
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
    // Without an instance, FF_FAIL is returned and the plug-in and the hooks are not called.
    if (!instance_) return ffgl::FF_FAIL;
    Bind();
    if (hooks_) hooks_->Before(PluginCallHooks::Call::Resize);
    const uint32_t result = library_.Resize(instance_, viewport);
    if (hooks_) hooks_->After(PluginCallHooks::Call::Resize);
    return result;
}

uint32_t HostSession::Deinstantiate()
{
    // The neighbour goes even when there is no main instance.
    ReleaseNeighbour();
    if (!instance_) return ffgl::FF_SUCCESS;
    // TakeInstance stops the beat thread first, so that thread never calls the instance once it is
    // deinstantiated.
    void* const id = TakeInstance();
    if (hooks_) hooks_->Before(PluginCallHooks::Call::Deinstantiate);
    const uint32_t result = library_.Deinstantiate(id);
    if (hooks_) hooks_->After(PluginCallHooks::Call::Deinstantiate);
    return result;
}

void* HostSession::TakeInstance()
{
    StopBeatThread();
    void* const id = instance_;
    instance_ = nullptr;
    return id;
}

void HostSession::AdoptInstance(void* instance)
{
    // Adopting the current instance again keeps it; any other first ends the current one. The
    // session then owns the adopted instance, and Close deinstantiates it.
    if (instance != instance_) Deinstantiate();
    instance_ = instance;
}

// ---------------------------------------------------------------- parameters

bool HostSession::SetValue(uint32_t index, float value)
{
    if (!instance_ || library_.SetParameter(instance_, index, value) != ffgl::FF_SUCCESS) return false;
    // Kept only when the plug-in accepts the value and the index falls inside the table.
    if (index < values_.size()) values_[index] = value;
    return true;
}

bool HostSession::SetText(uint32_t index, const std::string& text)
{
    if (!instance_ || library_.SetParameterText(instance_, index, text.c_str()) != ffgl::FF_SUCCESS) return false;
    if (index < texts_.size()) texts_[index] = text;
    return true;
}

void HostSession::ResetValues()
{
    // values_[i] and texts_[i] are read as parameter index i, so the table's order is taken as
    // index order. Held events are dropped so the previous instance's pulses are not zeroed on the
    // new one.
    values_.clear();
    texts_.clear();
    heldEvents_.clear();
    for (const ParamInfo& p : params_.Params()) {
        values_.push_back(p.defaultValue);
        texts_.push_back(p.defaultText);
    }
}

void HostSession::SendEveryValue()
{
    for (const ParamInfo& p : params_.Params()) {
        if (p.IsText()) {
            // Text parameters resend their kept text, the others SentValue of the kept value; the
            // answers are ignored.
            library_.SetParameterText(instance_, p.index, texts_[p.index].c_str());
        } else {
            library_.SetParameter(instance_, p.index, SentValue(p, values_[p.index]));
        }
    }
}

bool HostSession::Set(const std::string& assignment, std::string* error)
{
    Assignment a;
    if (!params_.Resolve(assignment, &a, error)) return false;
    const bool accepted = a.isText ? SetText(a.index, a.text) : SetValue(a.index, a.value);
    // The error names the parameter the assignment resolved to.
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
    return library_.SetTime(instance_, profile_.TimeValue(hostSeconds));
}

uint32_t HostSession::SetBeat(const BeatInfo& beat)
{
    return library_.SetBeatInfo(instance_, beat.bpm, beat.barPhase);
}

void HostSession::Bind() const
{
    // Before a target exists, the caller's bindings are left as they are.
    if (target_.Framebuffer()) target_.Bind();
}

uint32_t HostSession::CallProcess(uint32_t hostFbo)
{
    Bind();
    if (hooks_) hooks_->Before(PluginCallHooks::Call::Process);
    const uint32_t result = library_.ProcessOpenGL(instance_, inputList_, hostFbo);
    if (hooks_) hooks_->After(PluginCallHooks::Call::Process);
    return result;
}

uint32_t HostSession::Process()
{
    // A texture the caller handed in takes the place of the session's own input; the record is
    // refreshed on every call.
    inputRecord_ = callerInput_ ? *callerInput_ : input_.Descriptor();
    uint32_t result = CallProcess(target_.Framebuffer());
    // Under "mixer", a failure is followed at once by a second call with HostFBO 0. If that fails
    // too, the host fills its target with the input picture, and the second call's result is
    // returned.
    if (result == ffgl::FF_SUCCESS || !profile_.retryFailedProcess) return result;
    result = CallProcess(0);
    if (result != ffgl::FF_SUCCESS) target_.ShowPicture(inputRecord_);
    return result;
}

uint32_t HostSession::Frame(const FrameCall& call)
{
    // The order of a frame: set-time, beat, events falling back to 0, every value, clear, process,
    // noting events, then the neighbour's frame.
    if (SendsTime()) SetTime(call.hostSeconds);
    if (call.beat) SendBeat(*call.beat);
    // The values kept are those of the instance's table (none before an instance).
    const bool values = instance_ && values_.size() == params_.Params().size();
    // An event set to 1 is processed as 1 and noted afterwards. On the next frame it goes back to
    // 0 before processing: sent here, or by SendEveryValue when every value goes each frame
    // anyway.
    for (const uint32_t index : heldEvents_) {
        values_[index] = 0.f;
        if (!profile_.everyValueEveryFrame) library_.SetParameter(instance_, index, 0.f);
    }
    heldEvents_.clear();
    if (values && profile_.everyValueEveryFrame) SendEveryValue();
    if (call.clearTarget) target_.Clear(Rgba{0.f, 0.f, 0.f, 0.f});
    const uint32_t result = Process();
    if (values && profile_.pulseEvents) {
        for (const ParamInfo& p : params_.Params()) {
            if (p.type == ffgl::FF_TYPE_EVENT && values_[p.index] != 0.f) heldEvents_.push_back(p.index);
        }
    }
    const uint32_t neighbour = neighbour_ ? NeighbourFrame(call.hostSeconds) : ffgl::FF_SUCCESS;
    // A failure of the main instance wins; otherwise the neighbour's result is returned.
    return result != ffgl::FF_SUCCESS ? result : neighbour;
}

void HostSession::SendBeat(const BeatInfo& beat)
{
    // Outside the thread profile, or before an instance, beats go on the render thread only.
    if (!profile_.beatFromThread || !instance_) {
        SetBeat(beat);
        return;
    }
    {
        // The mutex guards beat_ and keeps the render thread's beat calls from overlapping those
        // of the beat thread.
        std::lock_guard<std::mutex> lock(beatMutex_);
        beat_ = beat;
        SetBeat(beat);
    }
    // One thread per instance; the beats that follow only replace beat_, which the thread sends
    // from then on.
    if (beatThread_.joinable()) return;
    stopBeat_ = false;
    beatThread_ = std::thread([this, id = instance_] {
        // Sends the latest beat about once a millisecond until StopBeatThread sets stopBeat_ and
        // joins.
        while (!stopBeat_) {
            {
                std::lock_guard<std::mutex> lock(beatMutex_);
                library_.SetBeatInfo(id, beat_.bpm, beat_.barPhase);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
}

void HostSession::StopBeatThread()
{
    if (!beatThread_.joinable()) return;
    stopBeat_ = true;
    beatThread_.join();
}

// ---------------------------------------------------------------- the neighbour instance

bool HostSession::CreateNeighbour(const ffgl::FFGLViewportStruct& viewport, std::string* error)
{
    ReleaseNeighbour();
    auto n = std::make_unique<Neighbour>();
    const int width = int(viewport.width), height = int(viewport.height);
    TextureDesc desc;
    desc.width = width;
    desc.height = height;
    // A picture of its own: nothing of the session's context can be used in this one.
    const std::vector<float> picture = MakeRgba(width, height, [&](int x, int y) {
        return Rgba{float(x) / float(width), float(y) / float(height), 0.5f, 1.f};
    });
    bool made = n->gl.Create(error);
    if (!made) *error = "no second GL context for the neighbour instance: " + *error;
    // Each step runs only when the ones before it succeeded, so error holds the message of the
    // first that failed.
    made = made && n->target.Create(width, height, error) && n->input.Create(desc, picture.data(), error);
    if (made) {
        n->target.Bind();
        n->instance = library_.Instantiate(viewport);
        n->record = n->input.Descriptor();
        if (!n->instance) *error = "the plug-in '" + name_ + "' failed to instantiate the neighbour instance";
    }
    // Kept even on failure, so ReleaseNeighbour frees whatever was made and returns to the
    // session's context.
    neighbour_ = std::move(n);
    // On success, the result is whether the session's context could be made current again.
    if (made && neighbour_->instance) return MakeCurrent();
    ReleaseNeighbour();
    return false;
}

uint32_t HostSession::NeighbourFrame(double hostSeconds)
{
    Neighbour& n = *neighbour_;
    uint32_t result = ffgl::FF_FAIL;
    // When the neighbour's context cannot be made current, the frame counts as failed. Either way,
    // the session's context is current again afterwards. The neighbour gets set-time but no beat.
    if (n.gl.MakeCurrent()) {
        n.target.Bind();
        if (SendsTime()) library_.SetTime(n.instance, profile_.TimeValue(hostSeconds));
        result = library_.ProcessOpenGL(n.instance, {&n.record}, n.target.Framebuffer());
    }
    MakeCurrent();
    return result;
}

void HostSession::ReleaseNeighbour()
{
    if (!neighbour_) return;
    Neighbour& n = *neighbour_;
    // The instance and the GL objects are freed only with their own context current; the context
    // is destroyed in any case.
    if (n.gl.MakeCurrent()) {
        if (n.instance) library_.Deinstantiate(n.instance);
        n.input.Release();
        n.target.Release();
    }
    n.gl.Destroy();
    neighbour_.reset();
    MakeCurrent();
}

// ---------------------------------------------------------------- the end

void HostSession::Close()
{
    // The session's context is made current so the GL objects are freed in it. The hooks are
    // cleared so the teardown calls are not reported to them.
    if (gl_.Created()) gl_.MakeCurrent();
    hooks_ = nullptr;
    Deinstantiate();
    StopBeatThread();
    // Surfaces are released only when some context exists, since Release makes GL calls.
    if (gl_.Created() || externalContext_) ReleaseSurfaces();
    if (initialised_) library_.Deinitialise();
    initialised_ = false;
    initialiseBeforeInstance_ = false;
    library_.Unload();
    // Resets the table so a later Open starts with no parameters.
    params_ = ParamTable();
    gl_.Destroy();
}

}  // namespace vexa::host
