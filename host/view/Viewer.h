// Viewer.h: vexaview's window host, the composition of three parts: the window (ViewerWindow.h: GLFW, an
// OpenGL 4.1 core context, Dear ImGui), the plug-in and its values (PluginValues.h: loaded from a private copy
// of its file, driven only through plugMain in the window's context) and the input feed (InputFeed.h). The
// Viewer owns them, runs the frame, the transport, the panel built from the plug-in's own parameter table,
// the outputs, presets and scripted mode.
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
#include "host/view/GpuTimer.h"
#include "host/view/InputFeed.h"
#include "host/view/PluginValues.h"
#include "host/view/Presets.h"
#include "host/view/Recording.h"
#include "host/view/Screen.h"
#include "host/view/Script.h"
#include "host/view/Transport.h"
#include "host/view/ViewOptions.h"
#include "host/view/ViewerWindow.h"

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
    double LoopSeconds() const;

    // the input
    void OpenDemo(const std::string& name);
    void OpenFile(const std::string& path);
    void OpenCamera(const std::string& device);
    bool UseSource(std::unique_ptr<tool::FrameSource> source, InputFeed::Kind kind, const std::string& text);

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
    bool quit_ = false;
    int errors_ = 0;

    // The three parts. The window outlives the others' GL use: CloseWindow() releases the session in its
    // context before closing it.
    ViewerWindow window_;
    PluginValues plugin_;
    InputFeed input_;
    double nextWatchCheck_ = 0.0;  // wall clock of the next look at the plug-in's file

    // time and the picture
    Transport transport_;
    double presentSeconds_ = 0.0;  // presentation clock of the frame being drawn or last drawn
    double presentWall_ = 0.0;     // wall clock when it was
    double scriptStep_ = 0.0;      // scripted mode: how long the last frame is on screen (1 / fps when drawn)
    bool inFrame_ = false;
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

    // outputs and presets
    std::unique_ptr<Recording> recording_;
    bool keepWindowPixels_ = false;
    tool::Image windowPixels_;  // the last frame as the window showed it (scripted screenshots)
    std::string presetName_ = "my look";
    std::string overwritePath_;  // a preset file the user is asked about
    std::vector<PresetFile> presets_;
    double presetsListedAt_ = -1e9;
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
