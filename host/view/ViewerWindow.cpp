// The window, its context and Dear ImGui.
#include "host/view/ViewerWindow.h"

#include <utility>

#include "ffgl/GL.h"
#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <backends/imgui_impl_glfw.h>
#include <backends/imgui_impl_opengl3.h>
#include <imgui.h>

#include "host/lib/HostGl.h"

namespace vexa::view {
namespace {

// Written only by OnGlfwError and never cleared, so it holds the latest message GLFW reported,
// which may be from an earlier call.
std::string g_glfwError;  // the last GLFW error, for the message that follows a failed call

void OnGlfwError(int, const char* text)
{
    // A null text is stored as an empty string, so the error messages built in Open never read
    // from a null pointer.
    g_glfwError = text ? text : "";
}

}  // namespace

void ViewerWindow::OnDrop(GLFWwindow* window, int count, const char** paths)
{
    // OnDrop is static, so it finds its instance through the user pointer that Open sets to
    // `this`.
    auto* self = static_cast<ViewerWindow*>(glfwGetWindowUserPointer(window));
    // Each dropped path goes to the callback in turn; nothing is called when the pointer or the
    // callback is empty.
    for (int i = 0; self && self->onDrop_ && i < count; ++i) self->onDrop_(paths[i]);
}

bool ViewerWindow::Open(int width, int height, bool vsync, std::function<void(const std::string&)> onDrop,
                        std::string* error)
{
    // Installed before glfwInit so that the reason for an init failure lands in g_glfwError.
    glfwSetErrorCallback(OnGlfwError);
    if (!glfwInit()) {
        *error = "cannot open a window: no display (" + g_glfwError +
                 "). vexaview needs a desktop; without one, run it under xvfb-run";
        return false;
    }
    // These four hints require an OpenGL 4.1 core, forward-compatible context, which matches the
    // "#version 410 core" given to the ImGui backend below.
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 4);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 1);
    glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
    glfwWindowHint(GLFW_OPENGL_FORWARD_COMPAT, GLFW_TRUE);
    window_ = glfwCreateWindow(width, height, "vexaview", nullptr, nullptr);
    if (!window_) {
        *error = "cannot open an OpenGL 4.1 core window: " + g_glfwError;
        // GLFW did initialise, and Close does nothing while window_ is null, so GLFW is ended
        // here.
        glfwTerminate();
        return false;
    }
    glfwMakeContextCurrent(window_);
    glfwSwapInterval(vsync ? 1 : 0);
    // Needed for GLEW to load the entry points in a core-profile context.
    glewExperimental = GL_TRUE;
    const GLenum glew = glewInit();
    // On this failure window_ stays set and imgui_ stays false, so a later Close still destroys
    // the window and ends GLFW.
    if (glew != GLEW_OK || !glCreateShader || !glGenVertexArrays) {
        *error = std::string("cannot load the OpenGL entry points: ") +
                 reinterpret_cast<const char*>(glewGetErrorString(glew));
        return false;
    }
    host::TakeGlErrors();  // GLEW's probing may leave an error in a core context
    onDrop_ = std::move(onDrop);
    // The user pointer is set before the drop callback is registered, so OnDrop can always find
    // this instance.
    glfwSetWindowUserPointer(window_, this);
    glfwSetDropCallback(window_, OnDrop);

    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    ImGui::GetIO().IniFilename = nullptr;  // no imgui.ini next to the user's files
    ImGui::StyleColorsDark();
    ImGui_ImplGlfw_InitForOpenGL(window_, true);
    ImGui_ImplOpenGL3_Init("#version 410 core");
    // Set last, so that a failure earlier in Open leaves Close skipping the ImGui shutdown.
    imgui_ = true;
    return true;
}

void ViewerWindow::Close()
{
    // Close on a window that was never opened or is already closed does nothing, so calling it
    // twice is harmless.
    if (!window_) return;
    // ImGui is shut down while the window, and so its GL context, still exists.
    if (imgui_) {
        ImGui_ImplOpenGL3_Shutdown();
        ImGui_ImplGlfw_Shutdown();
        ImGui::DestroyContext();
        imgui_ = false;
    }
    glfwDestroyWindow(window_);
    window_ = nullptr;
    glfwTerminate();
}

void ViewerWindow::MakeCurrent()
{
    glfwMakeContextCurrent(window_);
}

bool ViewerWindow::ShouldClose() const
{
    // Like the other accessors, this passes window_ straight to GLFW, so it expects a successful
    // Open.
    return glfwWindowShouldClose(window_);
}

void ViewerWindow::Swap()
{
    glfwSwapBuffers(window_);
}

void ViewerWindow::FramebufferSize(int* width, int* height) const
{
    // This is the framebuffer size in pixels, which can differ from the window size given to
    // SetSize.
    glfwGetFramebufferSize(window_, width, height);
}

void ViewerWindow::SetSize(int width, int height)
{
    glfwSetWindowSize(window_, width, height);
}

bool ViewerWindow::ToggleFullscreen(std::string* error)
{
    if (!fullscreen_) {
        GLFWmonitor* monitor = glfwGetPrimaryMonitor();
        const GLFWvidmode* mode = monitor ? glfwGetVideoMode(monitor) : nullptr;
        if (!mode) {
            *error = "no screen to go fullscreen on";
            return false;
        }
        // The windowed position and size are saved before the switch so that the else branch
        // restores exactly them.
        glfwGetWindowPos(window_, &windowedX_, &windowedY_);
        glfwGetWindowSize(window_, &windowedWidth_, &windowedHeight_);
        glfwSetWindowMonitor(window_, monitor, 0, 0, mode->width, mode->height, mode->refreshRate);
    } else {
        glfwSetWindowMonitor(window_, nullptr, windowedX_, windowedY_, windowedWidth_, windowedHeight_, 0);
    }
    // The flag flips only on success; the error return above leaves it unchanged.
    fullscreen_ = !fullscreen_;
    return true;
}

}  // namespace vexa::view
