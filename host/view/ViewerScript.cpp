// ViewerScript.cpp: the scripted mode: commands run between frames, as a person would use the window.
#include <algorithm>
#include <cctype>
#include <cstdlib>

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include "host/tool/Options.h"
#include "host/view/Viewer.h"

namespace vexa::view {

void Viewer::RunScript()
{
    while (scriptNext_ < script_.size() && framesLeft_ == 0 && !quit_) Execute(script_[scriptNext_++]);
    // When the last command has run and its frames are drawn, the run ends.
    if (scriptNext_ >= script_.size() && framesLeft_ == 0) quit_ = true;
}

void Viewer::SetWindowSize(int width, int height)
{
    window_.SetSize(width, height);
    int w = 0, h = 0;
    // Up to 100 waits of 0.02 s, about two seconds, for the window system to apply the size.
    for (int i = 0; i < 100; ++i) {
        glfwWaitEventsTimeout(0.02);
        window_.FramebufferSize(&w, &h);
        if (w == width && h == height) {
            FollowWindow();  // a command right after (record, snapshot) sees the new size
            return;
        }
    }
    Say(true, "the window did not take the size " + std::to_string(width) + "x" + std::to_string(height) + " (it is " +
                  std::to_string(w) + "x" + std::to_string(h) + ")");
}

void Viewer::Execute(const ScriptCommand& c)
{
    const std::string& v = c.verb;
    const std::string& a = c.argument;
    std::string error;
    if (v == "set") {
        if (!plugin_.Apply(a, &error)) Say(true, error);
    } else if (v == "reset") {
        if (a.empty()) {
            plugin_.ResetAll();
        } else if (const host::ParamInfo* p = plugin_.Table().Find(a)) {
            plugin_.ResetValue(p->index);
        } else {
            Say(true, "reset: unknown parameter '" + a + "'");
        }
    } else if (v == "frames") {
        // strtol gives 0 for text that is not a number, so such a frames command draws nothing.
        framesLeft_ = std::strtol(a.c_str(), nullptr, 10);
    } else if (v == "time") {
        transport_.SetSeconds(std::strtod(a.c_str(), nullptr));
    } else if (v == "fps") {
        // The rate is at least 1: "fps 0" gives 1 frame per second.
        options_.fps = std::max(1.0, std::strtod(a.c_str(), nullptr));
    } else if (v == "bpm") {
        transport_.SetBpm(std::strtod(a.c_str(), nullptr));
    } else if (v == "tap") {
        // Taps are timed on the host seconds the script has run, not the wall clock, so scripted
        // taps are repeatable.
        transport_.Tap(tapClock_);
    } else if (v == "play" || v == "pause") {
        transport_.SetPlaying(v == "play");
    } else if (v == "size") {
        int w = 0, h = 0;
        tool::ParseSize(a, &w, &h);
        SetWindowSize(w, h);
    } else if (v == "demo") {
        OpenDemo(a);
    } else if (v == "open") {
        OpenFile(a);
    } else if (v == "camera") {
        OpenCamera(a);
    } else if (v == "drop") {
        Drop(a);
    } else if (v == "background") {
        if (!tool::ParseBackground(a, &background_, &error)) Say(true, error);
    } else if (v == "snapshot") {
        Snapshot(a);
    } else if (v == "screenshot") {
        Screenshot(a);
    } else if (v == "record") {
        StartRecording(a);
    } else if (v == "stop") {
        StopRecording();
    } else if (v == "save") {
        SavePreset(a);
    } else if (v == "load") {
        LoadPreset(a);
    } else if (v == "reload") {
        ReloadPlugin("asked for");
    } else if (v == "waitreload") {
        // Without an argument, the wait lasts 60 s of wall time.
        reloadWaitUntil_ = glfwGetTime() + (a.empty() ? 60.0 : std::strtod(a.c_str(), nullptr));
    } else if (v == "click") {
        Click(a);
    } else if (v == "key") {
        PressKey(a);
    } else if (v == "quit") {
        quit_ = true;
    }
}

void Viewer::Click(const std::string& label)
{
    // The exact label, else the only one that starts with it ("Stop" for "Stop (12 frames)").
    const Clickable* target = nullptr;
    int starting = 0;
    // drawnClickables_ holds the last whole frame's items, which are the ones on screen now. An
    // exact match ends the search at once; otherwise prefix matches are counted.
    for (const Clickable& c : drawnClickables_) {
        if (c.label == label) {
            target = &c;
            starting = 1;
            break;
        }
        if (c.label.rfind(label, 0) == 0) {
            target = &c;
            ++starting;
        }
    }
    // Example: with "Stop (12 frames)" and "Start" on screen, "St" matches two items and is
    // refused, while "Sto" picks the first.
    if (!target || starting > 1) {
        Say(true, "click: " + std::string(target ? "more than one item starts with '" : "nothing labelled '") + label +
                      "' on the screen");
        return;
    }
    // The click lands in the centre of the item's rectangle. Two frames are drawn: one for the
    // press, one for the release.
    injected_ =
        Injected{Injected::Kind::Click, (target->x0 + target->x1) * 0.5f, (target->y0 + target->y1) * 0.5f, 0, 0};
    framesLeft_ = 2;
}

void Viewer::PressKey(const std::string& name)
{
    struct Named {
        const char* name;
        int key;
    };
    static const Named kKeys[] = {
        {"space", GLFW_KEY_SPACE}, {"tab", GLFW_KEY_TAB}, {"escape", GLFW_KEY_ESCAPE}, {"f11", GLFW_KEY_F11}};
    int key = 0;
    // A single letter becomes its uppercase character, which matches GLFW's letter key codes.
    if (name.size() == 1 && std::isalpha(static_cast<unsigned char>(name[0]))) key = std::toupper(name[0]);
    // A named key replaces the letter code, so the last matching name decides; an unknown name
    // leaves key at 0.
    for (const Named& k : kKeys) key = name == k.name ? k.key : key;
    if (!key) {
        Say(true, "key: unknown key '" + name + "' (a letter, space, tab, escape or f11)");
        return;
    }
    injected_ = Injected{Injected::Kind::Key, 0.f, 0.f, key, 0};
    framesLeft_ = 2;
}

}  // namespace vexa::view
