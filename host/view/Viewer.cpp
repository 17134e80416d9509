// Viewer.cpp: set-up, the plug-in's life, inputs and the frame (outputs and presets: ViewerOutput.cpp;
// scripted mode: ViewerScript.cpp).
#include "host/view/Viewer.h"

#include <glob.h>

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
#include <backends/imgui_impl_glfw.h>
#include <backends/imgui_impl_opengl3.h>
#include <imgui.h>

#include "host/lib/HostGl.h"
#include "host/tool/Options.h"
#include "host/view/Presets.h"

namespace vexa::view {
namespace {

std::string g_glfwError;  // the last GLFW error, for the message that follows a failed call

void OnGlfwError(int, const char* text)
{
    g_glfwError = text ? text : "";
}

void OnDrop(GLFWwindow* window, int count, const char** paths)
{
    auto* viewer = static_cast<Viewer*>(glfwGetWindowUserPointer(window));
    for (int i = 0; viewer && i < count; ++i) viewer->Drop(paths[i]);
}

}  // namespace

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

Viewer::Viewer(ViewOptions options) : options_(std::move(options))
{
    pluginClock_ = options_.pluginClock;
    transport_.SetBpm(options_.bpm);
}

Viewer::~Viewer()
{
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
        for (const ScriptCommand& c : script_) keepWindowPixels_ = keepWindowPixels_ || c.verb == "screenshot";
    }
    if (!tool::ParseBackground(options_.background, &background_, &error)) {
        std::fprintf(stderr, "vexaview: error: %s\n", error.c_str());
        return kViewUsage;
    }
    // The --set values are checked against the plug-in's table before any window opens, as vexahost does.
    // A plug-in that cannot be read here is reported in the window instead.
    host::HostSession probe;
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
    pending_ = options_.sets;
    return -1;
}

bool Viewer::OpenWindow(std::string* error)
{
    glfwSetErrorCallback(OnGlfwError);
    if (!glfwInit()) {
        *error = "cannot open a window: no display (" + g_glfwError +
                 "). vexaview needs a desktop; without one, run it under xvfb-run";
        return false;
    }
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 4);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 1);
    glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
    glfwWindowHint(GLFW_OPENGL_FORWARD_COMPAT, GLFW_TRUE);
    window_ = glfwCreateWindow(options_.width, options_.height, "vexaview", nullptr, nullptr);
    if (!window_) {
        *error = "cannot open an OpenGL 4.1 core window: " + g_glfwError;
        glfwTerminate();
        return false;
    }
    glfwMakeContextCurrent(window_);
    glfwSwapInterval(script_.empty() ? 1 : 0);
    glewExperimental = GL_TRUE;
    const GLenum glew = glewInit();
    if (glew != GLEW_OK || !glCreateShader || !glGenVertexArrays) {
        *error = std::string("cannot load the OpenGL entry points: ") +
                 reinterpret_cast<const char*>(glewGetErrorString(glew));
        return false;
    }
    host::TakeGlErrors();  // GLEW's probing may leave an error in a core context
    glfwSetWindowUserPointer(window_, this);
    glfwSetDropCallback(window_, OnDrop);

    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    ImGui::GetIO().IniFilename = nullptr;  // no imgui.ini next to the user's files
    ImGui::StyleColorsDark();
    ImGui_ImplGlfw_InitForOpenGL(window_, true);
    ImGui_ImplOpenGL3_Init("#version 410 core");
    imgui_ = true;

    if (!screen_.Create(error)) return false;
    timer_.Create();
    glfwGetFramebufferSize(window_, &width_, &height_);
    return true;
}

void Viewer::CloseWindow()
{
    if (!window_) return;
    glfwMakeContextCurrent(window_);
    StopRecording();
    session_.reset();  // deinstantiates in this context
    timer_.Release();
    screen_.Release();
    if (imgui_) {
        ImGui_ImplOpenGL3_Shutdown();
        ImGui_ImplGlfw_Shutdown();
        ImGui::DestroyContext();
        imgui_ = false;
    }
    glfwDestroyWindow(window_);
    window_ = nullptr;
    glfwTerminate();
    tap_.Stop();
}

int Viewer::Run()
{
    if (const int code = Prepare(); code >= 0) return code;
    std::string error;
    if (!OpenWindow(&error)) {
        std::fprintf(stderr, "vexaview: error: %s\n", error.c_str());
        CloseWindow();
        return kViewFailure;
    }
    if (options_.passTimes) SetPassTimes(true);
    watch_.Watch(options_.pluginPath);

    if (!options_.camera.empty()) {
        OpenCamera(options_.camera);
    } else if (!options_.input.empty()) {
        OpenFile(options_.input);
    }
    if (!source_) OpenDemo(options_.demo);
    LoadPlugin();

    double last = glfwGetTime();
    while (!quit_ && !glfwWindowShouldClose(window_)) {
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
        presentWall_ = now;
        const double step = script_.empty() ? now - last : 1.0 / options_.fps;
        scriptStep_ = step;
        last = now;
        ++fpsFrames_;
        if (now - fpsSince_ >= 0.5) {  // frames drawn over the last half second or more
            fps_ = fpsFrames_ / (now - fpsSince_);
            fpsFrames_ = 0;
            fpsSince_ = now;
        }
        Frame(step);
        if (framesLeft_ > 0) --framesLeft_;
    }
    CloseWindow();
    return !script_.empty() && errors_ > 0 ? kViewFailure : kViewOk;
}

void Viewer::Say(bool error, const std::string& text)
{
    std::fprintf(stderr, "vexaview: %s%s\n", error ? "error: " : "", text.c_str());
    std::fflush(stderr);
    if (error) ++errors_;
    messages_.push_back(Message{text, error, window_ ? glfwGetTime() : 0.0});
    while (messages_.size() > 6) messages_.pop_front();
}

// ---------------------------------------------------------------- the plug-in

void Viewer::LoadPlugin(std::string copy)
{
    std::string error;
    if (copy.empty()) {
        bool busy = false;
        copy = copies_.Copy(options_.pluginPath, &error, &busy);
    }
    std::vector<std::string> assignments, kept;
    std::swap(assignments, pending_);
    std::swap(kept, kept_);
    auto session = std::make_unique<host::HostSession>();
    session->SetHostName("vexaview");
    session->UseCurrentContext();
    const bool ok = !copy.empty() && session->Open(copy, options_.verbose, &error) &&
                    tool::CreateSurfaces(*session, std::max(width_, 1), std::max(height_, 1), 0, 0, &error) &&
                    session->Instantiate(&error);
    if (!ok) {
        // Messages name the user's file, not the private copy.
        for (size_t at; !copy.empty() && (at = error.find(copy)) != std::string::npos;)
            error.replace(at, copy.size(), options_.pluginPath);
        if (error.rfind("cannot load the plug-in", 0) != 0 && copy.empty()) error = "cannot load the plug-in: " + error;
        pluginState_ = error;
        pending_ = assignments;  // tried again at the next load
        kept_ = kept;
        table_ = host::ParamTable();
        values_.clear();
        texts_.clear();
        session.reset();
        copies_.Remove(copy);
        processed_ = false;
        Say(true, error);
        return;
    }
    session_ = std::move(session);
    loadedCopy_ = copy;
    table_ = session_->Params();
    pluginState_ = "running";
    values_.clear();
    texts_.clear();
    for (const host::ParamInfo& p : table_.Params()) {
        const auto& lib = session_->Library();
        values_.push_back(p.IsText() ? 0.f : lib.GetParameter(session_->Instance(), p.index));
        texts_.push_back(p.IsText() ? lib.GetParameterText(session_->Instance(), p.index).value_or("") : "");
    }
    // The previous plug-in's values where this one has them (a rebuilt plug-in may have renamed some), then
    // what was asked for on the command line.
    std::string dropped;
    for (const std::string& a : kept) {
        if (!Apply(a, &error)) dropped += (dropped.empty() ? "" : ", ") + a.substr(0, a.find('='));
    }
    if (!dropped.empty()) Say(false, "not kept (the plug-in has no such value now): " + dropped);
    for (const std::string& a : assignments) {
        if (!Apply(a, &error)) Say(true, error);
    }
    UpdateLoopClock();
    for (uint32_t i = 0; i < values_.size(); ++i) SendValue(i);
}

void Viewer::UnloadPlugin()
{
    if (!session_) return;  // nothing loaded: what is pending stays pending
    kept_.clear();
    for (const host::ParamInfo& p : table_.Params())
        kept_.push_back(AssignmentText(p, values_[p.index], texts_[p.index]));
    session_.reset();
    copies_.Remove(loadedCopy_);
    loadedCopy_.clear();
    processed_ = false;
}

void Viewer::ReloadPlugin(const std::string& why, const std::string& copy)
{
    const bool wasRecording = recording_ != nullptr;
    if (copy.empty()) watch_.Watch(options_.pluginPath);  // loaded by hand: the file as it is now
    UnloadPlugin();
    LoadPlugin(copy);
    if (session_) Say(false, "plug-in '" + session_->PluginName() + "' loaded again (" + why + "), values kept");
    if (wasRecording && !session_) StopRecording();
    reloadWaitUntil_ = -1.0;  // a script waiting for the reload goes on
}

void Viewer::CheckPluginFile()
{
    if (!watch_.Check()) return;
    std::string error;
    bool busy = false;
    const std::string copy = copies_.Copy(options_.pluginPath, &error, &busy);
    if (copy.empty() && busy) {
        // A linker or a copy is still writing it: the running plug-in stays until the file is whole.
        if (error != lastBusyNote_) Say(false, error + "; it is loaded once it is complete");
        lastBusyNote_ = error;
        return;  // not accepted: looked at again at the next check
    }
    lastBusyNote_.clear();
    watch_.Accept();
    if (copy.empty()) {
        Say(false, error + "; the running plug-in stays until the file is back");
        return;
    }
    ReloadPlugin("its file changed", copy);
}

void Viewer::SetPassTimes(bool on)
{
    // The plug-in reads FX_PASS_TIMES when its library is loaded.
    std::string error;
    if (on && !tap_.Start(&error)) {
        Say(true, error);
        return;
    }
    if (on) {
        setenv("FX_PASS_TIMES", "1", 1);
    } else {
        unsetenv("FX_PASS_TIMES");
        tap_.Stop();
    }
    passTimes_ = on;
}

bool Viewer::Apply(const std::string& assignment, std::string* error)
{
    if (!session_) {
        *error = "no plug-in is running to take '" + assignment + "'";
        return false;
    }
    host::Assignment a;
    if (!table_.Resolve(assignment, &a, error)) return false;
    if (a.isText) {
        texts_[a.index] = a.text;
    } else {
        values_[a.index] = a.value;
    }
    const host::ParamInfo& p = table_.Params()[a.index];
    if (p.name == "Mode" || p.name == "Loop_Time") UpdateLoopClock();
    SendValue(a.index);
    return true;
}

void Viewer::SendValue(uint32_t index)
{
    if (!session_ || index >= values_.size()) return;
    const host::ParamInfo& p = table_.Params()[index];
    bool accepted = true;
    if (p.IsText()) {
        accepted = session_->SetText(index, texts_[index]);
    } else if (clock_.DrivesProgress() && index == clock_.ModeIndex()) {
        accepted = session_->SetValue(index, clock_.ManualValue());
    } else if (clock_.DrivesProgress() && index == clock_.ProgressIndex()) {
        return;  // sent every frame from host time
    } else {
        accepted = session_->SetValue(index, values_[index]);
    }
    if (!accepted) Say(true, "the plug-in refused the value for " + p.name);
}

void Viewer::ResetValue(uint32_t index)
{
    if (index >= values_.size()) return;
    const host::ParamInfo& p = table_.Params()[index];
    values_[index] = p.defaultValue;
    texts_[index] = p.defaultText;
    if (p.name == "Mode" || p.name == "Loop_Time") UpdateLoopClock();
    SendValue(index);
}

void Viewer::ResetAll()
{
    for (uint32_t i = 0; i < values_.size(); ++i) ResetValue(i);
}

void Viewer::UpdateLoopClock()
{
    const host::ParamInfo* mode = table_.Find("Mode");
    const host::ParamInfo* loop = table_.Find("Loop_Time");
    clock_.Setup(table_, mode ? values_[mode->index] : 0.f, loop ? values_[loop->index] : 0.f, !pluginClock_);
    if (mode) SendValue(mode->index);
    if (const host::ParamInfo* progress = table_.Find("Progress")) SendValue(progress->index);
}

double Viewer::LoopSeconds() const
{
    tool::Timeline timeline;
    timeline.bpm = transport_.Bpm();
    return clock_.LoopSeconds(timeline);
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
    if (!UseSource(tool::MakeDemoSource(kind), SourceKind::Demo, "demo " + name)) return;
    std::string error;
    for (const std::string& s : settings) {
        if (session_ ? !Apply(s, &error) : false) Say(true, error);
        if (!session_) pending_.insert(pending_.begin(), s);
    }
}

void Viewer::OpenFile(const std::string& path)
{
    std::string error;
    const bool still = tool::IsStillImage(path);
    auto source = still ? tool::OpenImageSource(path, &error) : tool::OpenVideoSource(path, /*loop=*/true, &error);
    if (!source) {
        Say(true, error);  // the picture shown so far stays
        return;
    }
    UseSource(std::move(source), still ? SourceKind::Still : SourceKind::Video, path);
}

void Viewer::OpenCamera(const std::string& device)
{
    std::string error;
    auto source = tool::OpenCameraSource(device, &error);
    if (!source) {
        Say(true, error);
        return;
    }
    UseSource(std::move(source), SourceKind::Camera, "camera " + device);
}

void Viewer::FindCameras()
{
    cameras_.clear();
    glob_t found{};
    if (glob("/dev/video*", 0, nullptr, &found) == 0) {
        for (size_t i = 0; i < found.gl_pathc; ++i) cameras_.push_back(found.gl_pathv[i]);
    }
    globfree(&found);
    if (cameras_.empty()) {
        Say(false, "no camera found: there is no /dev/video* device (plug one in, then look again)");
    } else {
        Say(false, "cameras found: " + std::to_string(cameras_.size()) + "; click one to use it");
    }
}

bool Viewer::UseSource(std::unique_ptr<tool::FrameSource> source, SourceKind kind, const std::string& text)
{
    std::string error;
    const tool::SourceInfo info = source->Info();
    const double videoFps = info.fps > 0.0 ? info.fps : options_.fps;  // videos are read at their own rate
    // The picture keeps the input's aspect in the window: the source starts at the size it will be shown at.
    int windowWidth = 0, windowHeight = 0;
    glfwGetFramebufferSize(window_, &windowWidth, &windowHeight);
    const PictureArea area = FitPicture(windowWidth, windowHeight, info.width, info.height);
    if (!source->Begin(std::max(area.width, 1), std::max(area.height, 1), videoFps, &error)) {
        Say(true, error);
        return false;
    }
    source_ = std::move(source);
    sourceKind_ = kind;
    sourceText_ = text;
    sourceWidth_ = info.width;
    sourceHeight_ = info.height;
    videoFps_ = videoFps;
    frame_ = tool::Image();
    sourceSeconds_ = -1.0;
    videoClock_ = 0.0;
    videoFrames_ = 0;
    if (area.width > 0 && area.height > 0 && (area.width != width_ || area.height != height_))
        ResizeTo(area.width, area.height, /*sourceReady=*/true);
    return true;
}

void Viewer::Drop(const std::string& path)
{
    drops_.push_back(path);
}

void Viewer::NextInputFrame(double dtSeconds)
{
    if (!source_) return;
    int reads = 0;
    switch (sourceKind_) {
        case SourceKind::Demo:
            reads = (frame_.Empty() || transport_.Seconds() != sourceSeconds_) ? 1 : 0;
            break;
        case SourceKind::Still:
            reads = frame_.Empty() ? 1 : 0;
            break;
        case SourceKind::Video:
        case SourceKind::Camera:
            // Frames follow host time at the video's rate while playing; a late frame is caught up, at most
            // three reads a frame.
            if (transport_.Playing() && !frame_.Empty()) videoClock_ += dtSeconds;
            reads = frame_.Empty() ? 1 : 0;
            while (reads < 3 && videoClock_ + 1e-9 >= double(videoFrames_ + reads) / videoFps_) ++reads;
            break;
        case SourceKind::None:
            break;
    }
    std::string error;
    for (int i = 0; i < reads; ++i) {
        const auto status = source_->Next(transport_.Seconds(), &frame_, &error);
        if (status != tool::FrameSource::Status::Ok) {
            Say(true, status == tool::FrameSource::Status::End ? sourceText_ + " ended" : error);
            source_.reset();
            sourceKind_ = SourceKind::None;
            return;
        }
        ++videoFrames_;
    }
    sourceSeconds_ = transport_.Seconds();
}

// ---------------------------------------------------------------- the frame

PictureArea Viewer::CurrentArea() const
{
    int width = 0, height = 0;
    glfwGetFramebufferSize(window_, &width, &height);
    return FitPicture(width, height, source_ ? sourceWidth_ : 0, source_ ? sourceHeight_ : 0);
}

void Viewer::FollowWindow()
{
    const PictureArea area = CurrentArea();
    if (area.width > 0 && area.height > 0 && (area.width != width_ || area.height != height_))
        ResizeTo(area.width, area.height);
}

void Viewer::ResizeTo(int width, int height, bool sourceReady)
{
    width_ = width;
    height_ = height;
    if (recording_) {
        StopRecording();
        Say(false, "recording stopped: the picture changed size");
    }
    if (source_ && !sourceReady) {
        std::string error;
        if (!source_->Begin(width, height, videoFps_, &error)) {
            Say(true, error);
            source_.reset();
            sourceKind_ = SourceKind::None;
        }
        frame_ = tool::Image();
        videoClock_ = 0.0;
        videoFrames_ = 0;
    }
    if (session_) {
        std::string error;
        if (!session_->ResizeSurfaces(width, height, &error)) {
            Say(true, error);
            UnloadPlugin();
            pluginState_ = error;
        }
    }
}

void Viewer::ToggleFullscreen()
{
    if (!fullscreen_) {
        GLFWmonitor* monitor = glfwGetPrimaryMonitor();
        const GLFWvidmode* mode = monitor ? glfwGetVideoMode(monitor) : nullptr;
        if (!mode) {
            Say(true, "no screen to go fullscreen on");
            return;
        }
        glfwGetWindowPos(window_, &windowedX_, &windowedY_);
        glfwGetWindowSize(window_, &windowedWidth_, &windowedHeight_);
        glfwSetWindowMonitor(window_, monitor, 0, 0, mode->width, mode->height, mode->refreshRate);
    } else {
        glfwSetWindowMonitor(window_, nullptr, windowedX_, windowedY_, windowedWidth_, windowedHeight_, 0);
    }
    fullscreen_ = !fullscreen_;
}

double Viewer::OnScreenSeconds() const
{
    // Inside a frame the frame being drawn is not shown yet; between frames the last one is shown until now.
    if (inFrame_) return presentSeconds_;
    return presentSeconds_ + (script_.empty() ? glfwGetTime() - presentWall_ : scriptStep_);
}

void Viewer::Frame(double stepSeconds)
{
    inFrame_ = true;
    for (const std::string& path : std::exchange(drops_, {})) {
        if (KindOf(path) == FileKind::Preset) {
            LoadPreset(path);
        } else {
            OpenFile(path);
        }
    }
    if (presentWall_ >= nextWatchCheck_) {
        nextWatchCheck_ = presentWall_ + 0.3;  // wall clock, also when scripted: a file is written in real time
        CheckPluginFile();
    }
    tap_.Poll();  // section-time lines, when asked for

    const PictureArea area = CurrentArea();
    if (area.width <= 0 || area.height <= 0) {  // minimised
        inFrame_ = false;
        glfwWaitEventsTimeout(0.1);
        return;
    }
    if (area.width != width_ || area.height != height_) ResizeTo(area.width, area.height);

    // Host time moves on by the frame's step; a long stall (a dragged window) counts as a quarter second.
    const double dt = std::min(stepSeconds, 0.25);
    NextInputFrame(dt);
    RenderPicture(area);
    DrawInterface();
    if (keepWindowPixels_) {
        windowPixels_ = tool::Image(area.windowWidth, area.windowHeight);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
        glReadBuffer(GL_BACK);
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        glReadPixels(0, 0, area.windowWidth, area.windowHeight, GL_RGBA, GL_UNSIGNED_BYTE, windowPixels_.rgba.data());
    }
    RecordFrame();
    glfwSwapBuffers(window_);
    ++framesDrawn_;
    tapClock_ += dt;
    transport_.Advance(dt);
    inFrame_ = false;
}

void Viewer::RenderPicture(const PictureArea& area)
{
    screen_.Bind(area);
    screen_.DrawBars(area);
    processed_ = false;
    if (session_ && session_->Instantiated() && frame_.width == session_->Target().Width() &&
        frame_.height == session_->Target().Height()) {
        const double t = transport_.Seconds();
        if (clock_.DrivesProgress()) session_->SetValue(clock_.ProgressIndex(), clock_.ProgressAt(t));
        host::FrameCall call;
        call.hostSeconds = t;
        call.beat = host::BeatInfo{float(transport_.Bpm()), float(transport_.BarPhase())};
        PluginCall guard(screen_, area, &timer_);
        std::string error;
        guard.Enter();
        session_->SetHooks(&guard);
        processed_ = tool::ProcessImage(*session_, call, frame_, &error);
        session_->SetHooks(nullptr);
        guard.Leave();
        if (!processed_ && error != lastProcessError_) Say(true, error);
        lastProcessError_ = processed_ ? "" : error;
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
    screen_.Draw(processed_ ? session_->Target().Texture() : 0, background_, area);
}

}  // namespace vexa::view
