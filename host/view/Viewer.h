// Viewer.h: vexaview's window host. One GLFW window with an OpenGL 4.1 core context; the plug-in is loaded
// from its file and driven only through plugMain (host::HostSession in the window's context), with a Dear
// ImGui panel built from the plug-in's own parameter table.
//
// Each frame, in this order: window events and dropped files; a rebuilt plug-in file is loaded again (values
// kept); a changed window size resizes the instance; host time moves on (wall clock, or 1 / fps per frame in
// scripted mode); the input hands over its picture; set time, beat info and, when Auto Loop is played on the
// host's clock, Mode "Manual" with Progress = fract(t / Loop_Time); the process call, between the
// interface's GL state and FFGL's (Screen.h, PluginCall); the picture over the background; the panel.
//
// Failures degrade: a plug-in that does not load, instantiate or process, an input that cannot be read, a
// preset that does not fit are shown in the window (and on standard error) and the window runs on with what
// it has. Only a missing display or GL 4.1 context ends it.
#pragma once
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "host/lib/HostSession.h"
#include "host/lib/ParamTable.h"
#include "host/tool/Background.h"
#include "host/tool/FrameSource.h"
#include "host/tool/FrameWriter.h"
#include "host/tool/ImageFrames.h"
#include "host/tool/LoopClock.h"
#include "host/view/FileWatch.h"
#include "host/view/GpuTimer.h"
#include "host/view/Screen.h"
#include "host/view/Script.h"
#include "host/view/StderrTap.h"
#include "host/view/Transport.h"
#include "host/view/ViewOptions.h"

struct GLFWwindow;

namespace vexa::view {

// Reads a whole file. False with `error` naming the file and the reason.
bool ReadTextFile(const std::string& path, std::string* text, std::string* error);

// Exit codes.
enum ViewExit : int {
    kViewOk = 0,
    kViewFailure = 1,  // no window could be opened; in scripted mode also: an error was shown during the run
    kViewUsage = 2,    // bad command line, script or --set
};

class Viewer {
public:
    explicit Viewer(ViewOptions options);
    ~Viewer();
    Viewer(const Viewer&) = delete;
    Viewer& operator=(const Viewer&) = delete;

    int Run();

    // What dropping a file onto the window does: a .json file is a preset, anything else the new input.
    void Drop(const std::string& path);

private:
    enum class SourceKind { None, Demo, Still, Video, Camera };
    struct Message {
        std::string text;
        bool error = false;
        double shownAt = 0.0;
    };

    // set-up
    int Prepare();  // script, plug-in file and --set checks, before any window
    bool OpenWindow(std::string* error);
    void CloseWindow();

    // the plug-in
    void LoadPlugin();
    void UnloadPlugin();  // keeps the values, by name, for the next load
    void ReloadPlugin(const std::string& why);
    void SetPassTimes(bool on);
    bool Apply(const std::string& assignment, std::string* error);  // Name=Value, checked, stored, sent
    void SendValue(uint32_t index);
    void ResetValue(uint32_t index);
    void ResetAll();
    void UpdateLoopClock();
    double LoopSeconds() const;

    // the input
    void OpenDemo(const std::string& name);
    void OpenFile(const std::string& path);
    void OpenCamera(const std::string& device);
    bool UseSource(std::unique_ptr<tool::FrameSource> source, SourceKind kind, const std::string& text);
    void NextInputFrame(double dtSeconds);

    // the frame
    void Frame(double dtSeconds);
    void RenderPicture(int width, int height);
    void ResizeTo(int width, int height);

    // outputs and presets
    void Snapshot(const std::string& path);
    void Screenshot(const std::string& path);
    void StartRecording(const std::string& path);
    void StopRecording();
    void SavePreset(const std::string& path);
    void LoadPreset(const std::string& path);
    std::string StampedName(const char* extension) const;

    // scripted mode
    void RunScript();
    void Execute(const ScriptCommand& command);
    void SetWindowSize(int width, int height);

    // the interface (Panels.cpp)
    void DrawInterface();
    void DrawInputSection();
    void DrawTimeSection();
    void DrawParameterSection();
    void DrawOutputSection();
    void DrawOverlay();
    void DrawMessages();

    void Say(bool error, const std::string& text);

    ViewOptions options_;
    GLFWwindow* window_ = nullptr;
    bool imgui_ = false;
    bool quit_ = false;
    int errors_ = 0;

    // the plug-in and its values (the host's copy: what the user chose, kept across reloads)
    std::unique_ptr<host::HostSession> session_;
    std::string pluginState_;  // "running", or why not
    host::ParamTable table_;
    std::vector<float> values_;
    std::vector<std::string> texts_;
    std::vector<std::string> pending_;  // Name=Value texts to apply at the next load
    tool::LoopClock clock_;
    bool pluginClock_ = false;
    FileWatch watch_;
    double nextWatchCheck_ = 0.0;
    StderrTap tap_;
    bool passTimes_ = false;

    // time, input, picture
    Transport transport_;
    std::unique_ptr<tool::FrameSource> source_;
    SourceKind sourceKind_ = SourceKind::None;
    std::string sourceText_;
    tool::Image frame_;            // premultiplied, picture size
    double sourceSeconds_ = -1.0;  // host time the demo last drew
    double videoClock_ = 0.0;
    long videoFrames_ = 0;
    double videoFps_ = 30.0;
    int width_ = 0, height_ = 0;  // picture size = the window's framebuffer
    bool processed_ = false;      // the last frame has a plug-in picture
    long framesDrawn_ = 0;

    // drawing and measuring
    Screen screen_;
    GpuTimer timer_;
    tool::Background background_;
    std::string lastPluginChange_, lastInterfaceChange_, lastProcessError_;
    long stateFaultFrames_ = 0;
    double fps_ = 0.0, fpsSince_ = 0.0;
    long fpsFrames_ = 0;
    bool showOverlay_ = true;

    // outputs
    std::unique_ptr<tool::FrameWriter> recorder_;
    std::string recordPath_;
    long recordedFrames_ = 0;
    bool keepWindowPixels_ = false;
    tool::Image windowPixels_;  // the last frame as the window showed it (scripted screenshots)
    std::string presetPath_ = "vexaview-preset.json";
    std::string openPath_;
    std::vector<std::string> cameras_;

    // scripted mode
    std::vector<ScriptCommand> script_;
    size_t scriptNext_ = 0;
    long framesLeft_ = 0;
    double tapClock_ = 0.0;  // scripted mode: host seconds run so far, the clock taps are timed by

    std::vector<std::string> drops_;
    std::deque<Message> messages_;
};

}  // namespace vexa::view
