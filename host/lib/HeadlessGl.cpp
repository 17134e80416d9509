// HeadlessGl.cpp: context creation with EGL (Linux) or a hidden WGL window (Windows), then the GL loader.
#if defined(_WIN32)
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#endif

#include <cstdio>
#include <cstring>
#include <mutex>

#include "ffgl/GL.h"
#include "host/lib/HeadlessGl.h"

#if !defined(_WIN32)
#include <EGL/egl.h>
#include <EGL/eglext.h>
#endif

namespace vexa::host {
namespace {

// Writes the message only when the caller gave somewhere to put it, so every failure path can pass
// a null `error`.
void SetError(std::string* error, const std::string& text)
{
    if (error) *error = text;
}

// Loads the GL entry points into the process-wide GLEW table; the new context must be current.
bool LoadGlEntryPoints(std::string* error)
{
    glewExperimental = GL_TRUE;  // core profile: let GLEW load every entry point the driver has
    // Runs on every Create, each time with the freshly made context current, and refills the same
    // process-wide table for that context.
    const GLenum result = glewInit();
    // Debian's GLEW is built for GLX. In an EGL context glewInit loads the GL entry points first and then
    // fails looking for a GLX display; that failure is harmless here, so judge by the entry points instead.
    if (result != GLEW_OK && result != GLEW_ERROR_NO_GLX_DISPLAY) {
        SetError(error, std::string("glewInit failed: ") + reinterpret_cast<const char*>(glewGetErrorString(result)));
        return false;
    }
    // Even when glewInit reports success, a context without these functions would crash the first
    // helper that calls them, so their absence counts as a failed load.
    if (!glCreateShader || !glGenFramebuffers || !glGenVertexArrays || !glBlitFramebuffer || !glGetStringi) {
        SetError(error,
                 "the GL loader found no OpenGL 3+ entry points (glCreateShader, glGenFramebuffers, "
                 "glGenVertexArrays) in this context");
        return false;
    }
    // GLEW probes with calls a core context may reject; do not hand those errors to the caller.
    for (int i = 0; i < 16 && glGetError() != GL_NO_ERROR; ++i) {
    }

    // Needs at least 4.1 with the core bit set: a 3.3 or 4.0 context fails, a 4.6 core context
    // passes, and a 4.6 compatibility context fails on the profile test although its version is
    // high enough.
    GLint major = 0, minor = 0, profile = 0;
    glGetIntegerv(GL_MAJOR_VERSION, &major);
    glGetIntegerv(GL_MINOR_VERSION, &minor);
    glGetIntegerv(GL_CONTEXT_PROFILE_MASK, &profile);
    if (major < 4 || (major == 4 && minor < 1) || (profile & GL_CONTEXT_CORE_PROFILE_BIT) == 0) {
        // glGetString may return null, which the message shows as "?".
        const GLubyte* version = glGetString(GL_VERSION);
        SetError(error, "an OpenGL 4.1 core context is needed, the driver gave \"" +
                            std::string(version ? reinterpret_cast<const char*>(version) : "?") + "\"");
        return false;
    }
    return true;
}

}  // namespace

#if !defined(_WIN32)
// ---------------------------------------------------------------- Linux: EGL
namespace {

// eglGetError is read here, so the text reports the calling thread's last EGL error; build it
// right after the failing call, before another EGL call resets it. Longer texts are cut to the 95
// characters the buffer holds.
std::string EglErrorText(const char* call)
{
    char text[96];
    std::snprintf(text, sizeof(text), "%s failed (EGL error 0x%04X)", call, static_cast<unsigned>(eglGetError()));
    return text;
}

bool HasExtension(const char* list, const char* name)
{
    if (!list) return false;
    const size_t length = std::strlen(name);
    // A bare strstr would also match the start of a longer name, so a hit counts only when it
    // begins the list or follows a space and ends at a space or the terminator; otherwise the
    // search resumes past it. "EGL_KHR_no_config" found inside "EGL_KHR_no_config_context" is
    // followed by '_' and is skipped.
    for (const char* p = list; (p = std::strstr(p, name)) != nullptr; p += length) {
        const bool startsWord = p == list || p[-1] == ' ';
        const bool endsWord = p[length] == '\0' || p[length] == ' ';
        if (startsWord && endsWord) return true;
    }
    return false;
}

EGLDisplay OpenDisplay(std::string* error)
{
    // The surfaceless platform is tried first since it needs no display server; this string keeps
    // why it was not used, so the final error can report both attempts.
    std::string surfacelessProblem;
    const char* clientExtensions = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    if (HasExtension(clientExtensions, "EGL_MESA_platform_surfaceless") &&
        HasExtension(clientExtensions, "EGL_EXT_platform_base")) {
        auto getPlatformDisplay =
            reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
        if (getPlatformDisplay) {
            EGLDisplay display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
            // A display that exists but fails eglInitialize falls through to the default-display
            // attempt below rather than failing outright.
            if (display != EGL_NO_DISPLAY && eglInitialize(display, nullptr, nullptr)) return display;
            surfacelessProblem = EglErrorText("surfaceless display: eglInitialize");
        } else {
            surfacelessProblem = "eglGetPlatformDisplayEXT is missing";
        }
    } else {
        surfacelessProblem = "EGL has no EGL_MESA_platform_surfaceless (is Mesa's libEGL installed?)";
    }

    // Fallback to the platform's default display; when it fails too, the error carries both
    // reasons, the surfaceless one first.
    EGLDisplay display = eglGetDisplay(EGL_DEFAULT_DISPLAY);
    if (display != EGL_NO_DISPLAY && eglInitialize(display, nullptr, nullptr)) return display;
    SetError(error, "no EGL display: " + surfacelessProblem +
                        "; default display: " + EglErrorText("eglGetDisplay/eglInitialize"));
    return EGL_NO_DISPLAY;
}

// One EGL display serves every context of the process and stays initialised until the process ends.
// eglTerminate would take down the contexts of every other HeadlessGl on the display, and it unloads
// Mesa's driver, which costs a reload per test and leaves the driver's own small leaks unattributable
// in a sanitizer run. Mesa finalises the display at exit.
struct SharedDisplay {
    std::mutex mutex;
    EGLDisplay display = EGL_NO_DISPLAY;
};

// The first successful call opens the display under the mutex and later calls from any thread
// reuse it. A failed open leaves EGL_NO_DISPLAY stored, so the next call tries again, and only a
// call that attempted the open gets an error text.
EGLDisplay AcquireDisplay(std::string* error)
{
    static SharedDisplay shared;
    std::lock_guard<std::mutex> lock(shared.mutex);
    if (shared.display == EGL_NO_DISPLAY) shared.display = OpenDisplay(error);
    return shared.display;
}

// A context with no configuration is allowed where the display offers EGL_KHR_no_config_context;
// otherwise any configuration that can render desktop OpenGL will do, since we draw into framebuffer objects.
bool ChooseConfig(EGLDisplay display, EGLConfig* config, std::string* error)
{
    // One config is enough; a surface-type mask of 0 asks for no window, pixmap or pbuffer
    // support, as the context renders only into framebuffer objects.
    const EGLint attributes[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_SURFACE_TYPE, 0, EGL_NONE};
    EGLint count = 0;
    if (eglChooseConfig(display, attributes, config, 1, &count) && count > 0) return true;
    if (HasExtension(eglQueryString(display, EGL_EXTENSIONS), "EGL_KHR_no_config_context")) {
        *config = static_cast<EGLConfig>(nullptr);  // EGL_NO_CONFIG_KHR
        return true;
    }
    SetError(error, "EGL offers no configuration with EGL_OPENGL_BIT (desktop OpenGL is not available)");
    return false;
}

}  // namespace

bool HeadlessGl::Create(std::string* error)
{
    // A second Create on a live object is refused instead of replacing, and so losing, the first
    // context.
    if (context_) {
        SetError(error, "HeadlessGl::Create: the context already exists");
        return false;
    }
    EGLDisplay display = AcquireDisplay(error);
    if (display == EGL_NO_DISPLAY) return false;

    EGLContext context = EGL_NO_CONTEXT;
    // Every failure after the display is acquired goes through here: it clears the thread's
    // current context only when that is the half-built one, then destroys it. The shared display
    // is never terminated, since other HeadlessGl objects may be using it.
    auto fail = [&](const std::string& text) {
        SetError(error, text);
        if (context != EGL_NO_CONTEXT) {
            if (eglGetCurrentContext() == context) {
                eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
            }
            eglDestroyContext(display, context);
        }
        return false;
    };

    // The bound API is per thread and decides what kind of context eglCreateContext makes; EGL's
    // default API is OpenGL ES, not desktop OpenGL.
    if (!eglBindAPI(EGL_OPENGL_API)) return fail(EglErrorText("eglBindAPI(EGL_OPENGL_API)"));
    // Making the context current with EGL_NO_SURFACE, as done below, is allowed only with this
    // extension.
    if (!HasExtension(eglQueryString(display, EGL_EXTENSIONS), "EGL_KHR_surfaceless_context")) {
        return fail("the EGL display has no EGL_KHR_surfaceless_context");
    }
    EGLConfig config = nullptr;
    std::string configError;
    if (!ChooseConfig(display, &config, &configError)) return fail(configError);

    const EGLint contextAttributes[] = {
        EGL_CONTEXT_MAJOR_VERSION,           4,       EGL_CONTEXT_MINOR_VERSION, 1, EGL_CONTEXT_OPENGL_PROFILE_MASK,
        EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT, EGL_NONE};
    // The attributes state a minimum the driver may exceed, so LoadGlEntryPoints checks the
    // version and profile actually given.
    context = eglCreateContext(display, config, EGL_NO_CONTEXT, contextAttributes);
    if (context == EGL_NO_CONTEXT) return fail(EglErrorText("eglCreateContext (OpenGL 4.1 core)"));
    if (!eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context)) {
        return fail(EglErrorText("eglMakeCurrent without a surface"));
    }
    std::string loaderError;
    // The loader runs with the new context current; if it fails, fail() releases and destroys the
    // context, leaving nothing behind.
    if (!LoadGlEntryPoints(&loaderError)) return fail(loaderError);

    // Core-profile hosts leave vertex array 0 bound; so do we.
    display_ = display;
    // The members are set only here, after every step succeeded, so Created() stays false after
    // any failed attempt and a later Create may retry.
    context_ = context;
    return true;
}

bool HeadlessGl::MakeCurrent()
{
    if (!context_) return false;
    eglBindAPI(EGL_OPENGL_API);  // the current API is per thread
    return eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, context_) == EGL_TRUE;
}

void HeadlessGl::ReleaseCurrent()
{
    // Returns when this context is not current on the thread, so a different context someone made
    // current there is left alone.
    if (!IsCurrent()) return;
    eglBindAPI(EGL_OPENGL_API);
    eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
}

void HeadlessGl::Destroy()
{
    // Released before being destroyed so the thread keeps no dead context current; display_ is
    // only forgotten, the display itself stays initialised for the process.
    if (!context_) return;
    ReleaseCurrent();
    eglDestroyContext(display_, context_);
    context_ = nullptr;
    display_ = nullptr;
}

bool HeadlessGl::IsCurrent() const
{
    // Compared with the calling thread's current context, so the same object can be current on one
    // thread and not on another.
    return context_ != nullptr && eglGetCurrentContext() == context_;
}

#else
// ---------------------------------------------------------------- Windows: hidden window + WGL
namespace {

constexpr int kWglContextMajorVersion = 0x2091;  // WGL_CONTEXT_MAJOR_VERSION_ARB
constexpr int kWglContextMinorVersion = 0x2092;  // WGL_CONTEXT_MINOR_VERSION_ARB
constexpr int kWglContextProfileMask = 0x9126;   // WGL_CONTEXT_PROFILE_MASK_ARB
constexpr int kWglContextCoreProfileBit = 0x0001;
using CreateContextAttribsFn = HGLRC(WINAPI*)(HDC, HGLRC, const int*);

const wchar_t kWindowClass[] = L"VexaHeadlessGl";

bool RegisterWindowClass()
{
    // The lambda runs once per process through the static's initialisation; a class already
    // registered under this name counts as success.
    static const bool registered = [] {
        WNDCLASSEXW wc = {};
        wc.cbSize = sizeof(wc);
        // CS_OWNDC gives each window of the class its own private device context, so the pixel
        // format set on it and the HDC kept in dc_ belong to this window alone.
        wc.style = CS_OWNDC;
        wc.lpfnWndProc = DefWindowProcW;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = kWindowClass;
        return RegisterClassExW(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
    }();
    return registered;
}

// GetLastError is read when the text is built, so call this straight after the failing Windows
// call.
std::string WinErrorText(const char* call)
{
    char text[96];
    std::snprintf(text, sizeof(text), "%s failed (Windows error %lu)", call,
                  static_cast<unsigned long>(GetLastError()));
    return text;
}

}  // namespace

bool HeadlessGl::Create(std::string* error)
{
    if (context_) {
        SetError(error, "HeadlessGl::Create: the context already exists");
        return false;
    }
    HWND window = nullptr;
    HDC dc = nullptr;
    HGLRC legacy = nullptr, context = nullptr;
    // Undoes whatever was made so far in reverse order, releasing the current context first only
    // when it is one of the two made here.
    auto fail = [&](const std::string& text) {
        SetError(error, text);
        const HGLRC current = wglGetCurrentContext();
        if (current && (current == context || current == legacy)) wglMakeCurrent(nullptr, nullptr);
        if (context) wglDeleteContext(context);
        if (legacy) wglDeleteContext(legacy);
        if (dc) ReleaseDC(window, dc);
        if (window) DestroyWindow(window);
        return false;
    };

    if (!RegisterWindowClass()) return fail(WinErrorText("RegisterClassExW"));
    // The window is never shown (no WS_VISIBLE, no ShowWindow); it exists to supply a device
    // context that can carry a pixel format.
    window = CreateWindowExW(0, kWindowClass, L"", WS_OVERLAPPEDWINDOW, 0, 0, 16, 16, nullptr, nullptr,
                             GetModuleHandleW(nullptr), nullptr);
    if (!window) return fail(WinErrorText("CreateWindowExW"));
    dc = GetDC(window);
    if (!dc) return fail(WinErrorText("GetDC"));

    PIXELFORMATDESCRIPTOR pfd = {};
    pfd.nSize = sizeof(pfd);
    pfd.nVersion = 1;
    pfd.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
    pfd.iPixelType = PFD_TYPE_RGBA;
    pfd.cColorBits = 32;
    pfd.cDepthBits = 24;
    pfd.cStencilBits = 8;
    pfd.iLayerType = PFD_MAIN_PLANE;
    // A device context's pixel format can be set only once, and every context made on this DC must
    // match it.
    const int format = ChoosePixelFormat(dc, &pfd);
    if (format == 0 || !SetPixelFormat(dc, format, &pfd)) return fail(WinErrorText("ChoosePixelFormat/SetPixelFormat"));

    // wglCreateContextAttribsARB can only be looked up with some context current.
    legacy = wglCreateContext(dc);
    if (!legacy || !wglMakeCurrent(dc, legacy)) return fail(WinErrorText("wglCreateContext"));
    auto createContextAttribs = reinterpret_cast<CreateContextAttribsFn>(
        reinterpret_cast<void (*)()>(wglGetProcAddress("wglCreateContextAttribsARB")));
    if (!createContextAttribs) return fail("the OpenGL driver has no wglCreateContextAttribsARB");
    const int attributes[] = {kWglContextMajorVersion,   4, kWglContextMinorVersion, 1, kWglContextProfileMask,
                              kWglContextCoreProfileBit, 0};
    // Asks for 4.1 core with no share context; the loader below checks what the driver actually
    // gave.
    context = createContextAttribs(dc, nullptr, attributes);
    if (!context) return fail(WinErrorText("wglCreateContextAttribsARB (OpenGL 4.1 core)"));
    if (!wglMakeCurrent(dc, context)) return fail(WinErrorText("wglMakeCurrent"));
    // The legacy context served only to look up wglCreateContextAttribsARB; it is deleted once the
    // new context is current and nulled so fail() will not delete it a second time.
    wglDeleteContext(legacy);
    legacy = nullptr;

    std::string loaderError;
    if (!LoadGlEntryPoints(&loaderError)) return fail(loaderError);
    // As on Linux, the handles are stored only after every step succeeded, so Created() stays
    // false after a failure.
    window_ = window;
    dc_ = dc;
    context_ = context;
    return true;
}

bool HeadlessGl::MakeCurrent()
{
    if (!context_) return false;
    return wglMakeCurrent(static_cast<HDC>(dc_), static_cast<HGLRC>(context_)) != FALSE;
}

void HeadlessGl::ReleaseCurrent()
{
    // Releases only when this context is current on the calling thread.
    if (IsCurrent()) wglMakeCurrent(nullptr, nullptr);
}

void HeadlessGl::Destroy()
{
    if (!context_) return;
    ReleaseCurrent();
    // Torn down in the reverse order of creation: context, then device context, then window.
    wglDeleteContext(static_cast<HGLRC>(context_));
    ReleaseDC(static_cast<HWND>(window_), static_cast<HDC>(dc_));
    DestroyWindow(static_cast<HWND>(window_));
    context_ = nullptr;
    dc_ = nullptr;
    window_ = nullptr;
}

bool HeadlessGl::IsCurrent() const
{
    return context_ != nullptr && wglGetCurrentContext() == static_cast<HGLRC>(context_);
}

#endif

}  // namespace vexa::host
