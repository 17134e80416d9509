// Viewer.h: vexaview's window host. One GLFW window with an OpenGL 4.1 core context; the plug-in is loaded
// from a private copy of its file (PluginFile.h) and driven only through plugMain (host::HostSession in the
// window's context), with a Dear ImGui panel built from the plug-in's own parameter table.
//
// Each frame, in this order: window events and dropped files; a rebuilt plug-in file is loaded again once it
// is complete (values kept); the picture area follows the window and the input's aspect (letterbox) and a
// changed size resizes the instance; host time moves on (wall clock, or 1 / fps per frame in scripted mode);
// the input hands over its picture; set time, beat info and, when Auto Loop is played on the host's clock,
// Mode "Manual" with Progress = fract(t / Loop_Time); the process call, between the interface's GL state and
// FFGL's (Screen.h, PluginCall); the picture over the background; the panel; the recording.
//
// Two clocks: host time (what the plug-in is told; it pauses, scrubs and jumps) and the presentation clock
// (when each frame is on screen: the wall clock, or 1 / fps per frame in scripted mode). Recordings follow
// the presentation clock, so they play at the speed the window showed.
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
#include "host/tool/ImageFrames.h"
#include "host/tool/LoopClock.h"
#include "host/view/FileBrowser.h"
#include "host/view/FileWatch.h"
#include "host/view/GpuTimer.h"
#include "host/view/PluginFile.h"
#include "host/view/Presets.h"
#include "host/view/Recording.h"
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
    // An item of the interface a script can click: its visible label and where the last frame drew it.
    struct Clickable {
        std::string label;
        float x0, y0, x1, y1;
    };
    // Mouse or keyboard input handed to Dear ImGui in place of the window system's, over two frames: press,
    // then release.
    struct Injected {
        enum class Kind { None, Click, Key } kind = Kind::None;
        float x = 0.f, y = 0.f;
        int key = 0;
        int step = 0;
    };

    // set-up
    int Prepare();  // script, plug-in file and --set checks, before any window
    bool OpenWindow(std::string* error);
    void CloseWindow();

    // the plug-in
    void LoadPlugin(std::string copy = "");  // `copy`: a private copy already made; else one is made
    void UnloadPlugin();                     // keeps the values, by name, for the next load
    void ReloadPlugin(const std::string& why, const std::string& copy = "");
    void CheckPluginFile();  // the file watch: a settled, complete new file is loaded again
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
    void FindCameras();
    bool UseSource(std::unique_ptr<tool::FrameSource> source, SourceKind kind, const std::string& text);
    void NextInputFrame(double dtSeconds);

    // the frame
    void Frame(double stepSeconds);   // host time moves on by the step (at most a quarter second)
    PictureArea CurrentArea() const;  // the window's framebuffer and the input's aspect
    void FollowWindow();              // resizes the picture to CurrentArea() when it changed
    void RenderPicture(const PictureArea& area);
    void ResizeTo(int width, int height, bool sourceReady = false);
    void ToggleFullscreen();
    double OnScreenSeconds() const;  // presentation clock: when the frame on screen stops being shown

    // outputs and presets
    void Snapshot(const std::string& path);
    void Screenshot(const std::string& path);
    void StartRecording(const std::string& path);
    void StopRecording();
    void RecordFrame();
    void SavePreset(const std::string& path);
    void LoadPreset(const std::string& path);
    std::string StampedName(const char* extension) const;
    std::vector<std::string> ShippedPresetFolders() const;

    // scripted mode
    void RunScript();
    void Execute(const ScriptCommand& command);
    void SetWindowSize(int width, int height);
    void Click(const std::string& label);
    void PressKey(const std::string& name);
    void ApplyInjectedInput();

    // the interface (Panels.cpp)
    void DrawInterface();
    void HandleKeys();
    void DrawInputSection();
    void DrawFileBrowser();
    void DrawTimeSection();
    void DrawPresetSection();
    void DrawOutputSection();
    void DrawParameterSection();
    void DrawOverlay();
    void DrawMessages();
    bool Button(const char* label);  // ImGui::Button, remembered for scripted clicks
    void Remember(const char* label);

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
    std::vector<std::string> pending_;  // Name=Value texts to apply at the next load (--set, demo settings)
    std::vector<std::string> kept_;     // the values of the plug-in before a reload, applied where they fit
    tool::LoopClock clock_;
    bool pluginClock_ = false;
    FileWatch watch_;
    PluginCopies copies_;
    std::string loadedCopy_;    // the private copy the running plug-in was loaded from
    std::string lastBusyNote_;  // the last "still being written" message, said once
    double nextWatchCheck_ = 0.0;
    StderrTap tap_;
    bool passTimes_ = false;

    // time, input, picture
    Transport transport_;
    double presentSeconds_ = 0.0;  // presentation clock of the frame being drawn or last drawn
    double presentWall_ = 0.0;     // wall clock when it was
    double scriptStep_ = 0.0;      // scripted mode: how long the last frame is on screen (1 / fps when drawn)
    bool inFrame_ = false;
    std::unique_ptr<tool::FrameSource> source_;
    SourceKind sourceKind_ = SourceKind::None;
    std::string sourceText_;
    int sourceWidth_ = 0, sourceHeight_ = 0;  // the input's own size; 0: none (the picture fills the window)
    tool::Image frame_;                       // premultiplied, picture size
    double sourceSeconds_ = -1.0;             // host time the demo last drew
    double videoClock_ = 0.0;
    long videoFrames_ = 0;
    double videoFps_ = 30.0;
    int width_ = 0, height_ = 0;  // picture size: the instance's viewport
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
    bool panelHidden_ = false;
    bool fullscreen_ = false;
    int windowedX_ = 0, windowedY_ = 0, windowedWidth_ = 0, windowedHeight_ = 0;

    // outputs and presets
    std::unique_ptr<Recording> recording_;
    bool keepWindowPixels_ = false;
    tool::Image windowPixels_;  // the last frame as the window showed it (scripted screenshots)
    std::string presetName_ = "my look";
    std::string overwritePath_;  // a preset file the user is asked about
    std::vector<PresetFile> presets_;
    double presetsListedAt_ = -1e9;
    std::vector<std::string> cameras_;
    bool browserOpen_ = false;
    std::string browserFolder_;
    std::vector<FolderEntry> browserEntries_;
    std::string browserError_;

    // scripted mode and its input
    std::vector<ScriptCommand> script_;
    size_t scriptNext_ = 0;
    long framesLeft_ = 0;
    double tapClock_ = 0.0;          // scripted mode: host seconds run so far, the clock taps are timed by
    double reloadWaitUntil_ = -1.0;  // waitreload: wall-clock deadline while waiting, else below 0
    Injected injected_;
    std::vector<Clickable> clickables_, drawnClickables_;  // this frame's, and the last whole frame's

    std::vector<std::string> drops_;
    std::deque<Message> messages_;
};

}  // namespace vexa::view
