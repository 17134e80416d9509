// POSIX implementation of the platform services.
#include "platform/Platform.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <time.h>

#include <atomic>
#include <cstdlib>

namespace platform {
namespace {
std::atomic<bool> g_overrideOn{false};
std::atomic<double> g_overrideSeconds{0.0};

using GetCurrentContextFn = void* (*)();

GetCurrentContextFn ResolveContextQuery(const char* symbol, const char* library)
{
    if (void* fn = dlsym(RTLD_DEFAULT, symbol)) return reinterpret_cast<GetCurrentContextFn>(fn);
    // The library may not be linked into the process yet; RTLD_NOLOAD avoids loading one that isn't.
    if (void* lib = dlopen(library, RTLD_LAZY | RTLD_NOLOAD)) {
        if (void* fn = dlsym(lib, symbol)) return reinterpret_cast<GetCurrentContextFn>(fn);
    }
    return nullptr;
}
}  // namespace

double MonotonicSeconds()
{
    if (g_overrideOn.load()) return g_overrideSeconds.load();
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

double WallSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

LocalTime LocalNow()
{
    time_t now = time(nullptr);
    tm t{};
    localtime_r(&now, &t);
    LocalTime lt;
    lt.year = t.tm_year + 1900;
    lt.month = t.tm_mon + 1;
    lt.day = t.tm_mday;
    lt.hour = t.tm_hour;
    lt.minute = t.tm_min;
    lt.second = t.tm_sec;
    return lt;
}

bool GetEnv(const char* name, std::string& value)
{
    const char* v = name ? std::getenv(name) : nullptr;
    if (!v) return false;
    value = v;
    return true;
}

std::FILE* OpenFileUtf8(const std::string& pathUtf8, const char* mode)
{
    return std::fopen(pathUtf8.c_str(), mode);
}

bool FileExistsUtf8(const std::string& pathUtf8)
{
    struct stat st{};
    return stat(pathUtf8.c_str(), &st) == 0;
}

bool DocumentsFolder(std::string& pathUtf8)
{
    std::string v;
    if (GetEnv("XDG_DOCUMENTS_DIR", v) && !v.empty()) {
        pathUtf8 = v;
        return true;
    }
    if (GetEnv("HOME", v) && !v.empty()) {
        pathUtf8 = v + "/Documents";
        return true;
    }
    return false;
}

char PathSeparator() { return '/'; }

void DebugOutput(const char*) {}

void* CurrentGlContext()
{
    static GetCurrentContextFn egl = ResolveContextQuery("eglGetCurrentContext", "libEGL.so.1");
    static GetCurrentContextFn glx = ResolveContextQuery("glXGetCurrentContext", "libGL.so.1");
    if (egl) {
        if (void* c = egl()) return c;
    }
    if (glx) return glx();
    return nullptr;
}

void SetMonotonicOverride(bool enabled, double seconds)
{
    g_overrideSeconds.store(seconds);
    g_overrideOn.store(enabled);
}

}  // namespace platform
