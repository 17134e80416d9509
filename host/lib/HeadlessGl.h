// HeadlessGl.h: an OpenGL 4.1+ core-profile context with no window, for tests, benchmarks and the render tool.
// Linux: EGL on Mesa's surfaceless platform (no display server needed). Windows: a hidden window with WGL.
// Each object owns one context; several objects give independent contexts that share no GL objects.
#pragma once
#include <string>

namespace vexa::host {

class HeadlessGl {
public:
    HeadlessGl() = default;
    ~HeadlessGl() { Destroy(); }  // no GL calls: only the context itself goes away
    HeadlessGl(const HeadlessGl&) = delete;
    HeadlessGl& operator=(const HeadlessGl&) = delete;

    // Makes the context, makes it current on the calling thread and loads the GL entry points.
    // On false `error` says what is missing and nothing is left allocated. Refuses when already created.
    bool Create(std::string* error);
    // Makes this context current on the calling thread (no drawable: draw into framebuffer objects).
    bool MakeCurrent();
    // Leaves the calling thread with no current context, if this one is current there.
    void ReleaseCurrent();
    // Releases and destroys the context. GL objects made in it die with it. Safe to call twice.
    void Destroy();

    bool Created() const { return context_ != nullptr; }
    bool IsCurrent() const;
    // The native context handle (EGLContext on Linux, HGLRC on Windows); null before Create().
    void* Context() const { return context_; }

private:
    void* context_ = nullptr;
#if defined(_WIN32)
    void* window_ = nullptr;  // HWND of the hidden window
    void* dc_ = nullptr;      // its HDC
#else
    void* display_ = nullptr;  // EGLDisplay, shared by every context of the process
#endif
};

}  // namespace vexa::host
