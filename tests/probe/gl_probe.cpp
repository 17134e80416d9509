// vexa_gl_probe: a host process that sees every call the plug-in makes into the system's GL library.
//
// The plug-in calls the OpenGL 1.x functions and the GLX entry-point lookup straight from the system library;
// everything newer it reaches through function pointers that its loader fills only at its first instantiate
// (until then a call through one of them crashes). This program defines those directly linked functions itself
// (it is linked with its symbols exported, so the plug-in's references bind to these), counts the calls made
// while counting is on, and passes each call on to the system library.
//
//   vexa_gl_probe scan PLUGIN
//       a catalogue scan with no GL context ever made: information, 34, every metadata query, 2; then a context,
//       34 again and an instance's life on the same loaded library. Fails when the scan calls GL, or when the
//       metadata before 34, after it and with a context differ.
//   vexa_gl_probe exit PLUGIN context-gone|context-kept|unloaded
//       renders with an instance and leaves it alive: then destroys the context, keeps it, or unloads the
//       library, and ends the process. Fails when anything from then on, the process's own ending included,
//       calls GL.
// Exit code 0 when the checks pass; 1 with a message on standard error otherwise.
#include <dlfcn.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ffgl/GL.h"
#include "host/lib/HeadlessGl.h"
#include "host/lib/HostGl.h"
#include "host/lib/PluginHost.h"

namespace {

std::atomic<bool> g_counting{false};
std::atomic<long> g_calls{0};
std::string g_firstCall;

void Count(const char* name)
{
    if (!g_counting) return;
    if (g_calls++ == 0) g_firstCall = name;
}

using ProcAddress = void (*)();

template <class Fn>
Fn Next(const char* name)
{
    return reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
}

}  // namespace

// The system library's functions, counted and passed on.
#define VEXA_FORWARD(ret, name, params, args)                         \
    extern "C" __attribute__((visibility("default"))) ret name params \
    {                                                                 \
        Count(#name);                                                 \
        static const auto next = Next<ret(*) params>(#name);          \
        return next args;                                             \
    }

VEXA_FORWARD(void, glBindTexture, (GLenum target, GLuint texture), (target, texture))
VEXA_FORWARD(void, glBlendFunc, (GLenum s, GLenum d), (s, d))
VEXA_FORWARD(void, glClear, (GLbitfield mask), (mask))
VEXA_FORWARD(void, glClearColor, (GLfloat r, GLfloat g, GLfloat b, GLfloat a), (r, g, b, a))
VEXA_FORWARD(void, glColorMask, (GLboolean r, GLboolean g, GLboolean b, GLboolean a), (r, g, b, a))
VEXA_FORWARD(void, glDeleteTextures, (GLsizei n, const GLuint* textures), (n, textures))
VEXA_FORWARD(void, glDepthMask, (GLboolean flag), (flag))
VEXA_FORWARD(void, glDisable, (GLenum cap), (cap))
VEXA_FORWARD(void, glDrawArrays, (GLenum mode, GLint first, GLsizei count), (mode, first, count))
VEXA_FORWARD(void, glEnable, (GLenum cap), (cap))
VEXA_FORWARD(void, glFinish, (), ())
VEXA_FORWARD(void, glFlush, (), ())
VEXA_FORWARD(void, glGenTextures, (GLsizei n, GLuint* textures), (n, textures))
VEXA_FORWARD(GLenum, glGetError, (), ())
VEXA_FORWARD(void, glGetFloatv, (GLenum pname, GLfloat* data), (pname, data))
VEXA_FORWARD(void, glGetIntegerv, (GLenum pname, GLint* data), (pname, data))
VEXA_FORWARD(const GLubyte*, glGetString, (GLenum name), (name))
VEXA_FORWARD(void, glGetTexLevelParameteriv, (GLenum target, GLint level, GLenum pname, GLint* params),
             (target, level, pname, params))
VEXA_FORWARD(GLboolean, glIsEnabled, (GLenum cap), (cap))
VEXA_FORWARD(GLboolean, glIsTexture, (GLuint texture), (texture))
VEXA_FORWARD(void, glPixelStorei, (GLenum pname, GLint param), (pname, param))
VEXA_FORWARD(void, glReadPixels, (GLint x, GLint y, GLsizei w, GLsizei h, GLenum format, GLenum type, void* pixels),
             (x, y, w, h, format, type, pixels))
VEXA_FORWARD(void, glScissor, (GLint x, GLint y, GLsizei w, GLsizei h), (x, y, w, h))
VEXA_FORWARD(void, glTexImage2D,
             (GLenum target, GLint level, GLint internalformat, GLsizei w, GLsizei h, GLint border, GLenum format,
              GLenum type, const void* pixels),
             (target, level, internalformat, w, h, border, format, type, pixels))
VEXA_FORWARD(void, glTexParameteri, (GLenum target, GLenum pname, GLint param), (target, pname, param))
VEXA_FORWARD(void, glTexSubImage2D,
             (GLenum target, GLint level, GLint x, GLint y, GLsizei w, GLsizei h, GLenum format, GLenum type,
              const void* pixels),
             (target, level, x, y, w, h, format, type, pixels))
VEXA_FORWARD(void, glViewport, (GLint x, GLint y, GLsizei w, GLsizei h), (x, y, w, h))
// The loader's lookups: a plug-in that loads its entry points calls these first.
VEXA_FORWARD(ProcAddress, glXGetProcAddressARB, (const GLubyte* name), (name))
VEXA_FORWARD(ProcAddress, glXGetProcAddress, (const GLubyte* name), (name))
VEXA_FORWARD(ProcAddress, eglGetProcAddress, (const char* name), (name))
#undef VEXA_FORWARD

namespace {

using namespace vexa::host;

int Failed(const std::string& why)
{
    std::fprintf(stderr, "vexa_gl_probe: %s\n", why.c_str());
    return 1;
}

// Every metadata answer a host can ask for without an instance, as text, one per line.
std::string Metadata(const PluginLibrary& lib)
{
    std::string out;
    auto line = [&](const std::string& s) { out += s + "\n"; };
    auto text = [](const std::optional<std::string>& s) { return s ? "\"" + *s + "\"" : std::string("(none)"); };
    auto number = [](float f) {
        char b[32];
        std::snprintf(b, sizeof b, "%.9g", double(f));
        return std::string(b);
    };
    if (const auto info = lib.GetInfo()) {
        line("info " + std::to_string(info->APIMajorVersion) + "." + std::to_string(info->APIMinorVersion) + " " +
             std::string(info->PluginUniqueID, 4) + " " + std::to_string(info->PluginType) + " " +
             std::string(info->PluginName, strnlen(info->PluginName, sizeof info->PluginName)));
    }
    if (const auto ext = lib.GetExtendedInfo()) {
        line("extended " + std::to_string(ext->PluginMajorVersion) + "." + std::to_string(ext->PluginMinorVersion));
    }
    for (uint32_t cap : {5u, 10u, 11u, 16u}) line("cap " + std::to_string(cap) + " " + std::to_string(lib.Caps(cap)));
    line("short name " + text(lib.ShortName()));
    const uint32_t n = lib.NumParameters();
    line("parameters " + std::to_string(n));
    for (uint32_t i = 0; i < n && i < 1000; ++i) {
        const auto range = lib.GetRange(i);
        std::string p = std::to_string(i) + " " + text(lib.ParameterName(i)) + " type " +
                        std::to_string(lib.ParameterType(i)) + " default " + number(lib.ParameterDefault(i)) +
                        " range " + (range ? number(range->min) + ".." + number(range->max) : "(none)") + " visible " +
                        std::to_string(lib.Visibility(i)) + " group " + text(lib.ParamGroup(i));
        const uint32_t elements = lib.NumElements(i);
        p += " elements " + std::to_string(elements);
        for (uint32_t e = 0; e < elements && e < 64 && elements != ffgl::FF_FAIL; ++e)
            p += " " + text(lib.ElementName(i, e)) + "=" + number(lib.ElementValue(i, e));
        line(p);
    }
    return out;
}

int Scan(const std::string& pluginPath)
{
    PluginLibrary lib;
    std::string error;
    g_counting = true;
    if (!lib.Load(pluginPath, &error)) return Failed(error);
    const std::string beforeInitialise = Metadata(lib);
    if (lib.Initialise() != ffgl::FF_SUCCESS) return Failed("34 failed without a context");
    const std::string afterInitialise = Metadata(lib);
    if (lib.Deinitialise() != ffgl::FF_SUCCESS) return Failed("2 failed without a context");
    g_counting = false;
    if (g_calls != 0)
        return Failed("the scan without a context called GL " + std::to_string(g_calls.load()) + " times, first " +
                      g_firstCall);
    if (afterInitialise != beforeInitialise)
        return Failed("metadata before 34:\n" + beforeInitialise + "differs from after it:\n" + afterInitialise);

    // Later, on the same loaded library, a host with a context.
    HeadlessGl gl;
    if (!gl.Create(&error)) return Failed("no context: " + error);
    if (lib.Initialise() != ffgl::FF_SUCCESS) return Failed("34 failed the second time");
    const std::string withContext = Metadata(lib);
    if (withContext != beforeInitialise)
        return Failed("metadata with a context:\n" + withContext + "differs from without:\n" + beforeInitialise);
    HostTarget target;
    Texture2D input;
    TextureDesc desc;
    desc.width = desc.hardwareWidth = 64;
    desc.height = desc.hardwareHeight = 36;
    const std::vector<float> picture = MakeRgba(64, 36, [](int x, int y) {
        return Rgba{float(x % 8) / 7.f, float(y % 6) / 5.f, 0.5f, 1.f};
    });
    if (!target.Create(64, 36, &error) || !input.Create(desc, picture.data(), &error)) return Failed(error);
    target.Bind();
    void* instance = lib.Instantiate(target.Viewport());
    if (!instance) return Failed("instantiate failed after the scan");
    for (int frame = 0; frame < 3; ++frame) {
        target.Bind();
        lib.SetTime(instance, 10.0 + frame / 30.0);
        ffgl::FFGLTextureStruct record = input.Descriptor();
        if (lib.ProcessOpenGL(instance, {&record}, target.Framebuffer()) != ffgl::FF_SUCCESS)
            return Failed("process failed after the scan");
    }
    const Pixels out = target.ReadPixels();
    bool drawn = false;
    for (const Rgba& p : out.px) drawn = drawn || p.a > 0.5f;
    if (!drawn) return Failed("the instance drew nothing after the scan");
    if (lib.Deinstantiate(instance) != ffgl::FF_SUCCESS) return Failed("deinstantiate failed");
    input.Release();
    target.Release();
    lib.Deinitialise();
    const std::string errors = TakeGlErrors();
    if (!errors.empty()) return Failed("GL errors: " + errors);
    std::printf("scan: no GL call without a context; metadata the same before 34, after it and with a context\n");
    return 0;
}

// Runs last at exit (registered before the plug-in is loaded): what the plug-in's own ending did.
void ReportAtExit()
{
    if (g_calls != 0) {
        std::fprintf(stderr, "vexa_gl_probe: %ld GL calls after the host was done, first %s\n", g_calls.load(),
                     g_firstCall.c_str());
        std::fflush(stderr);
        std::_Exit(1);
    }
    std::printf("exit: no GL call after the host was done\n");
    std::fflush(stdout);
}

int LeaveAlive(const std::string& pluginPath, const std::string& how)
{
    if (how != "context-gone" && how != "context-kept" && how != "unloaded") return Failed("unknown ending " + how);
    std::atexit(ReportAtExit);
    std::string error;
    // Left alive on purpose: a host that ends without deinstantiating or deinitialising.
    auto* gl = new HeadlessGl();
    auto* lib = new PluginLibrary();
    if (!gl->Create(&error)) return Failed("no context: " + error);
    if (!lib->Load(pluginPath, &error)) return Failed(error);
    if (lib->Initialise() != ffgl::FF_SUCCESS) return Failed("34 failed");
    auto* target = new HostTarget();
    auto* input = new Texture2D();
    TextureDesc desc;
    desc.width = desc.hardwareWidth = 32;
    desc.height = desc.hardwareHeight = 18;
    if (!target->Create(32, 18, &error) || !input->Create(desc, nullptr, &error)) return Failed(error);
    target->Bind();
    void* instances[2] = {lib->Instantiate(target->Viewport()), lib->Instantiate(target->Viewport())};
    for (void* instance : instances) {
        if (!instance) return Failed("instantiate failed");
        ffgl::FFGLTextureStruct record = input->Descriptor();
        target->Bind();
        if (lib->ProcessOpenGL(instance, {&record}, target->Framebuffer()) != ffgl::FF_SUCCESS)
            return Failed("process failed");
    }
    glFinish();
    if (how == "context-gone") gl->Destroy();
    g_counting = true;
    if (how == "unloaded") {
        lib->Unload();  // without 19 or 2
        g_counting = false;
        if (g_calls != 0) return Failed("unloading called GL, first " + g_firstCall);
        g_counting = true;
    }
    return 0;  // the process ends with the instances alive
}

}  // namespace

int main(int argc, char** argv)
{
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "scan" && argc == 3) return Scan(argv[2]);
    if (mode == "exit" && argc == 4) return LeaveAlive(argv[2], argv[3]);
    return Failed("usage: vexa_gl_probe scan PLUGIN | exit PLUGIN context-gone|context-kept|unloaded");
}
