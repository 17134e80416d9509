// Viewer.cpp: set-up, the plug-in's reloads, opening inputs and the frame (outputs and presets:
// ViewerOutput.cpp; scripted mode: ViewerScript.cpp).
#include "host/view/Viewer.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <utility>

#include "ffgl/GL.h"
#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include "host/lib/HostGl.h"
#include "host/tool/Options.h"
#include "host/view/Presets.h"

namespace vexa::view {

// The file is opened in binary mode so line endings reach the caller unchanged, and the whole
// buffer is copied through rdbuf in one go; an empty file gives an empty text and true.
bool ReadTextFile(const std::string& path, std::string* text, std::string* error)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        *error = "cannot read '" + path + "': " + std::strerror(errno);
        return false;
    }
    std::stringstream s;
    s << in.rdbuf();
    *text = s.str();
    return true;
}

// options_ is declared before plugin_ and input_, so the moved-in options are already in place
// when plugin_ reads its path, clock flag and --set values from them. Both parts report through
// Say, which counts errors and feeds the on-screen message list.
Viewer::Viewer(ViewOptions options)
    : options_(std::move(options)),
      plugin_(options_.pluginPath, options_.verbose, options_.pluginClock, options_.sets,
              [this](bool error, const std::string& text) { Say(error, text); }),
      input_([this](bool error, const std::string& text) { Say(error, text); })
{
    transport_.SetBpm(options_.bpm);
}

Viewer::~Viewer()
{
    // CloseWindow returns at once when no window is open, so a Viewer that stopped in Prepare is
    // torn down without GL calls.
    CloseWindow();
}

// ---------------------------------------------------------------- set-up

int Viewer::Prepare()
{
    std::string error;
    if (!options_.script.empty()) {
        std::string text;
        if (!ReadTextFile(options_.script, &text, &error) || !ParseScript(text, options_.script, &script_, &error)) {
            std::fprintf(stderr, "vexaview: error: %s\n", error.c_str());
            return kViewUsage;
        }
        // Any screenshot command anywhere in the script turns on the per-frame readback of the
        // window; without it Screenshot would always find windowPixels_ empty.
        for (const ScriptCommand& c : script_) keepWindowPixels_ = keepWindowPixels_ || c.verb == "screenshot";
    }
    if (!tool::ParseBackground(options_.background, &background_, &error)) {
        std::fprintf(stderr, "vexaview: error: %s\n", error.c_str());
        return kViewUsage;
    }
    // The --set values are checked against the plug-in's table before any window opens, as vexahost does.
    // A plug-in that cannot be read here is reported in the window instead.
    host::HostSession probe;
    // A plug-in that fails to open here is not an error: the --set values simply go unchecked.
    // When it opens, the first value its table cannot resolve ends the run with exit code 2.
    if (probe.Open(options_.pluginPath, false, &error)) {
        const host::ParamTable& table = probe.Params();
        for (const std::string& set : options_.sets) {
            host::Assignment a;
            if (!table.Resolve(set, &a, &error)) {
                std::fprintf(stderr, "vexaview: error: %s\n", error.c_str());
                return kViewUsage;
            }
        }
    }
    // Same convention as ParseViewOptions: -1 means go on, and Run treats any value of 0 or more
    // as the exit code.
    return -1;
}

bool Viewer::OpenWindow(std::string* error)
{
    if (!window_.Open(
            options_.width, options_.height, script_.empty(), [this](const std::string& path) { Drop(path); }, error))
        return false;
    if (!screen_.Create(error)) return false;
    timer_.Create();
    // width_ and height_ start at the whole framebuffer; the first UseSource or FollowWindow
    // narrows them to the picture area.
    window_.FramebufferSize(&width_, &height_);
    return true;
}

void Viewer::CloseWindow()
{
    if (!window_.IsOpen()) return;
    // The context is made current first so that the session's deinstantiation, the timer and the
    // screen release their GL objects in it. The recording is finished while the session still
    // exists, and the tap is stopped only after the window is gone.
    window_.MakeCurrent();
    StopRecording();
    plugin_.ReleaseSession();  // deinstantiates in this context
    timer_.Release();
    screen_.Release();
    window_.Close();
    plugin_.StopTap();
}

int Viewer::Run()
{
    if (const int code = Prepare(); code >= 0) return code;
    std::string error;
    if (!OpenWindow(&error)) {
        std::fprintf(stderr, "vexaview: error: %s\n", error.c_str());
        // Also reached when the window opened but the screen failed to create: CloseWindow then
        // releases what was made.
        CloseWindow();
        return kViewFailure;
    }
    if (options_.passTimes) plugin_.SetPassTimes(true);
    plugin_.WatchFile();

    // A camera wins over a file. OpenFile and OpenCamera only report failures, so a failed input
    // falls through to the demo below.
    if (!options_.camera.empty()) {
        OpenCamera(options_.camera);
    } else if (!options_.input.empty()) {
        OpenFile(options_.input);
    }
    if (!input_.Active()) OpenDemo(options_.demo);
    // The plug-in is loaded after the input, so it starts at the picture size that UseSource set.
    LoadPlugin();

    double last = glfwGetTime();
    while (!quit_ && !window_.ShouldClose()) {
        // Commands run only once the frames set by frames, click or key are drawn. RunScript is
        // never called while a waitreload deadline is pending; the deadline passing counts as an
        // error and lets the script go on.
        if (!script_.empty() && framesLeft_ == 0) {
            if (reloadWaitUntil_ >= 0.0 && glfwGetTime() > reloadWaitUntil_) {
                Say(true, "waitreload: the plug-in file was not loaded again in time");
                reloadWaitUntil_ = -1.0;
            }
            if (reloadWaitUntil_ < 0.0) RunScript();
            if (quit_) break;
        }
        glfwPollEvents();
        const double now = glfwGetTime();
        // The presentation clock moves on by how long the last frame was on screen: the wall clock, or, when
        // scripted, one step of the fps it was drawn at. Host time moves on by this frame's step.
        presentSeconds_ += script_.empty() ? now - last : scriptStep_;
        // Scripted at fps 30: the first frame adds the initial scriptStep_ of 0, and each later
        // frame adds the previous frame's 1/30 s. A fps command changes only the steps that
        // follow.
        presentWall_ = now;
        const double step = script_.empty() ? now - last : 1.0 / options_.fps;
        scriptStep_ = step;
        last = now;
        ++fpsFrames_;
        // Example: 15 frames over 0.5 s give fps_ = 30.
        if (now - fpsSince_ >= 0.5) {  // frames drawn over the last half second or more
            fps_ = fpsFrames_ / (now - fpsSince_);
            fpsFrames_ = 0;
            fpsSince_ = now;
        }
        Frame(step);
        // A script's "frames 10" draws ten frames before the next command runs.
        if (framesLeft_ > 0) --framesLeft_;
    }
    CloseWindow();
    // An interactive run always exits with 0; a scripted run exits with 1 if any error was
    // reported.
    return !script_.empty() && errors_ > 0 ? kViewFailure : kViewOk;
}

void Viewer::Say(bool error, const std::string& text)
{
    std::fprintf(stderr, "vexaview: %s%s\n", error ? "error: " : "", text.c_str());
    std::fflush(stderr);
    if (error) ++errors_;
    // Before the window opens, GLFW time is not read and the message is stamped 0. Only the six
    // newest messages are kept.
    messages_.push_back(Message{text, error, window_.IsOpen() ? glfwGetTime() : 0.0});
    while (messages_.size() > 6) messages_.pop_front();
}

// ---------------------------------------------------------------- the plug-in

void Viewer::LoadPlugin(std::string copy)
{
    plugin_.Load(width_, height_, std::move(copy));
    // Without a session, processed_ is cleared so that Snapshot and RecordFrame never read an
    // output from a session that is not there.
    if (!plugin_.Session()) processed_ = false;
}

void Viewer::UnloadPlugin()
{
    plugin_.Unload();
    processed_ = false;
}

void Viewer::ReloadPlugin(const std::string& why, const std::string& copy)
{
    const bool wasRecording = recording_ != nullptr;
    // Only a reload by hand restarts the watch; a reload from the watch already carries the copy
    // it found.
    if (copy.empty()) plugin_.WatchFile();  // loaded by hand: the file as it is now
    UnloadPlugin();
    LoadPlugin(copy);
    if (plugin_.Session())
        Say(false, "plug-in '" + plugin_.Session()->PluginName() + "' loaded again (" + why + "), values kept");
    // A recording runs on only if the new session exists; otherwise it is finished now.
    if (wasRecording && !plugin_.Session()) StopRecording();
    reloadWaitUntil_ = -1.0;  // a script waiting for the reload goes on
}

void Viewer::CheckPluginFile()
{
    // An empty string means the file has not changed.
    const std::string copy = plugin_.ChangedFile();
    if (!copy.empty()) ReloadPlugin("its file changed", copy);
}

double Viewer::LoopSeconds() const
{
    return plugin_.LoopSeconds(transport_.Bpm());
}

// ---------------------------------------------------------------- the input

void Viewer::OpenDemo(const std::string& name)
{
    tool::DemoKind kind = tool::DemoKind::Card;
    std::vector<std::string> settings;
    if (!tool::FindDemo(name, &kind, &settings)) {
        Say(true, "unknown demo '" + name + "'; valid: card, figure, debris");
        return;
    }
    // If the source cannot be used, the demo's settings are not applied.
    if (!UseSource(tool::MakeDemoSource(kind), InputFeed::Kind::Demo, "demo " + name)) return;
    std::string error;
    for (const std::string& s : settings) {
        // With a session, a setting it refuses is reported. Without one, each setting is queued
        // with PendFirst for the first load.
        if (plugin_.Session() ? !plugin_.Apply(s, &error) : false) Say(true, error);
        if (!plugin_.Session()) plugin_.PendFirst(s);
    }
}

void Viewer::OpenFile(const std::string& path)
{
    std::string error;
    const bool still = tool::IsStillImage(path);
    // Videos loop; still images become a source of their own.
    auto source = still ? tool::OpenImageSource(path, &error) : tool::OpenVideoSource(path, /*loop=*/true, &error);
    if (!source) {
        Say(true, error);  // the picture shown so far stays
        return;
    }
    UseSource(std::move(source), still ? InputFeed::Kind::Still : InputFeed::Kind::Video, path);
}

void Viewer::OpenCamera(const std::string& device)
{
    std::string error;
    auto source = tool::OpenCameraSource(device, &error);
    if (!source) {
        Say(true, error);
        return;
    }
    UseSource(std::move(source), InputFeed::Kind::Camera, "camera " + device);
}

bool Viewer::UseSource(std::unique_ptr<tool::FrameSource> source, InputFeed::Kind kind, const std::string& text)
{
    // The picture keeps the input's aspect in the window: the source starts at the size it will be shown at.
    const tool::SourceInfo info = source->Info();
    int windowWidth = 0, windowHeight = 0;
    window_.FramebufferSize(&windowWidth, &windowHeight);
    const PictureArea area = FitPicture(windowWidth, windowHeight, info.width, info.height);
    // Both sizes are at least 1, so a minimised window with an empty area still gives the source a
    // usable size.
    if (!input_.Use(std::move(source), kind, text, std::max(area.width, 1), std::max(area.height, 1), options_.fps))
        return false;
    if (area.width > 0 && area.height > 0 && (area.width != width_ || area.height != height_))
        ResizeTo(area.width, area.height, /*sourceReady=*/true);
    return true;
}

void Viewer::Drop(const std::string& path)
{
    // Only queued here: Frame handles the queue at its start, with the window's context current.
    drops_.push_back(path);
}

// ---------------------------------------------------------------- the frame

PictureArea Viewer::CurrentArea() const
{
    int width = 0, height = 0;
    window_.FramebufferSize(&width, &height);
    return FitPicture(width, height, input_.Width(), input_.Height());
}

void Viewer::FollowWindow()
{
    const PictureArea area = CurrentArea();
    if (area.width > 0 && area.height > 0 && (area.width != width_ || area.height != height_))
        ResizeTo(area.width, area.height);
}

void Viewer::ResizeTo(int width, int height, bool sourceReady)
{
    // This area becomes the instance's viewport.
    width_ = width;
    height_ = height;
    // A recording's size is fixed when it opens (width_ × height_), so any change of picture size
    // ends it.
    if (recording_) {
        StopRecording();
        Say(false, "recording stopped: the picture changed size");
    }
    if (!sourceReady) input_.Restart(width, height);
    // If the instance cannot take the new size, the frame shows no plug-in picture.
    if (!plugin_.Resize(width, height)) processed_ = false;
}

void Viewer::ToggleFullscreen()
{
    std::string error;
    if (!window_.ToggleFullscreen(&error)) Say(true, error);
}

double Viewer::OnScreenSeconds() const
{
    // Inside a frame the frame being drawn is not shown yet; between frames the last one is shown until now.
    if (inFrame_) return presentSeconds_;
    // Interactive example: presentSeconds_ 10.0 drawn at wall time 100.0, asked at 100.02, gives
    // 10.02. StopRecording ends a recording at this time, so the last frame's time on screen is
    // counted.
    return presentSeconds_ + (script_.empty() ? glfwGetTime() - presentWall_ : scriptStep_);
}

void Viewer::Frame(double stepSeconds)
{
    inFrame_ = true;
    // The queue is swapped out before it is handled, so a path dropped while a file is opening
    // waits for the next frame instead of changing the vector during the loop.
    for (const std::string& path : std::exchange(drops_, {})) {
        if (KindOf(path) == FileKind::Preset) {
            LoadPreset(path);
        } else {
            OpenFile(path);
        }
    }
    // The file is looked at no more than once every 0.3 s of wall time.
    if (presentWall_ >= nextWatchCheck_) {
        nextWatchCheck_ = presentWall_ + 0.3;  // wall clock, also when scripted: a file is written in real time
        CheckPluginFile();
    }
    plugin_.PollTap();  // section-time lines, when asked for

    const PictureArea area = CurrentArea();
    // Returning here skips Advance, so host time stands still while the window is minimised.
    // Waiting up to 0.1 s for events keeps the loop from spinning.
    if (area.width <= 0 || area.height <= 0) {  // minimised
        inFrame_ = false;
        glfwWaitEventsTimeout(0.1);
        return;
    }
    if (area.width != width_ || area.height != height_) ResizeTo(area.width, area.height);

    // Host time moves on by the frame's step; a long stall (a dragged window) counts as a quarter second.
    const double dt = std::min(stepSeconds, 0.25);
    input_.Next(dt, transport_);
    RenderPicture(area);
    DrawInterface();
    // The window is read after the interface is drawn and before Swap, from the back buffer, so
    // screenshots show the panel too. With RGBA rows, an alignment of 4 leaves no padding.
    if (keepWindowPixels_) {
        windowPixels_ = tool::Image(area.windowWidth, area.windowHeight);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
        glReadBuffer(GL_BACK);
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        glReadPixels(0, 0, area.windowWidth, area.windowHeight, GL_RGBA, GL_UNSIGNED_BYTE, windowPixels_.rgba.data());
    }
    // The transport moves on only after the frame is drawn, so each frame shows the time it
    // started at.
    RecordFrame();
    window_.Swap();
    ++framesDrawn_;
    tapClock_ += dt;
    transport_.Advance(dt);
    inFrame_ = false;
}

void Viewer::RenderPicture(const PictureArea& area)
{
    screen_.Bind(area);
    screen_.DrawBars(area);
    // The flag is cleared first and set again only by a successful process call this frame.
    processed_ = false;
    host::HostSession* session = plugin_.Session();
    const tool::Image& picture = input_.Picture();
    // After a resize, the instance's target can lag the input picture; until the two sizes match,
    // only the background is shown.
    if (session && session->Instantiated() && picture.width == session->Target().Width() &&
        picture.height == session->Target().Height()) {
        const double t = transport_.Seconds();
        const tool::LoopClock& clock = plugin_.Clock();
        if (clock.DrivesProgress()) session->SetValue(clock.ProgressIndex(), clock.ProgressAt(t));
        host::FrameCall call;
        call.hostSeconds = t;
        call.beat = host::BeatInfo{float(transport_.Bpm()), float(transport_.BarPhase())};
        PluginCall guard(screen_, area, &timer_);
        std::string error;
        guard.Enter();
        // The hooks point at the guard on this stack frame, so they are cleared before the guard
        // goes out of scope.
        session->SetHooks(&guard);
        processed_ = tool::ProcessImage(*session, call, picture, &error);
        session->SetHooks(nullptr);
        guard.Leave();
        // A failure that repeats every frame is reported once. It is reported again only after it
        // changes or after a frame succeeds.
        if (!processed_ && error != lastProcessError_) Say(true, error);
        lastProcessError_ = processed_ ? "" : error;
        // Every frame with a GL state change is counted, but each description is reported only
        // when it differs from the previous frame's.
        if (!guard.PluginChanges().empty() || !guard.InterfaceChanges().empty()) {
            ++stateFaultFrames_;
            if (guard.PluginChanges() != lastPluginChange_ && !guard.PluginChanges().empty())
                Say(true, "the plug-in changed the host's GL state in its frame:\n" + guard.PluginChanges());
            if (guard.InterfaceChanges() != lastInterfaceChange_ && !guard.InterfaceChanges().empty())
                Say(true, "the window's GL state did not survive the plug-in's frame:\n" + guard.InterfaceChanges());
        }
        lastPluginChange_ = guard.PluginChanges();
        lastInterfaceChange_ = guard.InterfaceChanges();
    }
    // Texture 0 when nothing was processed; the background still shows.
    screen_.Draw(processed_ ? session->Target().Texture() : 0, background_, area);
}

}  // namespace vexa::view
