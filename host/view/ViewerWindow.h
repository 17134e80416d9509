// ViewerWindow.h: vexaview's window: one GLFW window with an OpenGL 4.1 core context (current on this thread
// once open), its GL entry points, Dear ImGui on it, dropped files and the fullscreen switch.
// Close() ends Dear ImGui, the window and GLFW; the owner releases its own GL objects before, with the
// context current.
#pragma once
#include <functional>
#include <string>

struct GLFWwindow;

namespace vexa::view {

class ViewerWindow {
public:
    ViewerWindow() = default;
    ViewerWindow(const ViewerWindow&) = delete;
    ViewerWindow& operator=(const ViewerWindow&) = delete;

    // Opens a width x height window, its context current; `vsync`: swaps wait for the screen. Dropped files
    // go to `onDrop`. False with `error` when there is no display, no GL 4.1 core context or no entry points.
    bool Open(int width, int height, bool vsync, std::function<void(const std::string&)> onDrop, std::string* error);
    void Close();
    bool IsOpen() const { return window_ != nullptr; }

    void MakeCurrent();
    bool ShouldClose() const;
    void Swap();
    void FramebufferSize(int* width, int* height) const;
    // Asks the window system for this window size (scripted mode).
    void SetSize(int width, int height);
    // Fullscreen on the primary screen, or back to the window as it was. False with `error` when there is no
    // screen to go fullscreen on.
    bool ToggleFullscreen(std::string* error);
    bool Fullscreen() const { return fullscreen_; }

private:
    static void OnDrop(GLFWwindow* window, int count, const char** paths);

    GLFWwindow* window_ = nullptr;
    bool imgui_ = false;
    bool fullscreen_ = false;
    int windowedX_ = 0, windowedY_ = 0, windowedWidth_ = 0, windowedHeight_ = 0;
    std::function<void(const std::string&)> onDrop_;
};

}  // namespace vexa::view
