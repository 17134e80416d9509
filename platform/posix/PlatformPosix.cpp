// POSIX implementation of the platform services.
#include <dlfcn.h>
#include <sys/stat.h>
#include <time.h>

#include <atomic>
#include <cstdlib>
#include <fstream>

#include "platform/Platform.h"

namespace platform {
namespace {
// These are shared with SetMonotonicOverride and are atomics, so any thread can read them while a
// test changes them.
std::atomic<bool> g_overrideOn{false};
std::atomic<double> g_overrideSeconds{0.0};

using GetCurrentContextFn = void* (*)();

// The symbol is looked up first among those already visible in the process, then in the named
// library only if that library is already loaded. Returns nullptr when neither has it.
GetCurrentContextFn ResolveContextQuery(const char* symbol, const char* library)
{
    if (void* fn = dlsym(RTLD_DEFAULT, symbol)) return reinterpret_cast<GetCurrentContextFn>(fn);
    // The library may not be linked into the process yet; RTLD_NOLOAD avoids loading one that isn't.
    if (void* lib = dlopen(library, RTLD_LAZY | RTLD_NOLOAD)) {
        if (void* fn = dlsym(lib, symbol)) return reinterpret_cast<GetCurrentContextFn>(fn);
    }
    return nullptr;
}

// Keeps a lone "/": "///" becomes "/", and "/home/a/" becomes "/home/a".
std::string WithoutTrailingSlashes(std::string path)
{
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

// Turns an XDG user-dirs value into an absolute path: "$HOME/x" and "${HOME}/x" are expanded, anything not
// absolute is refused, and a value that names the home folder itself is refused too (xdg-user-dirs writes that
// for a folder the user switched off).
bool NormaliseXdgPath(std::string& path, const std::string& home)
{
    // With home "/home/a", "$HOME/Docs" becomes "/home/a/Docs". "$HOMEX" does not match, because
    // the prefix must end the value or be followed by '/'.
    for (const char* var : {"$HOME", "${HOME}"}) {
        const std::string prefix(var);
        if (path.compare(0, prefix.size(), prefix) == 0 &&
            (path.size() == prefix.size() || path[prefix.size()] == '/')) {
            // A value that needs $HOME when no home is known is refused rather than left
            // unexpanded.
            if (home.empty()) return false;
            path = home + path.substr(prefix.size());
            break;
        }
    }
    if (path.empty() || path[0] != '/') return false;
    path = WithoutTrailingSlashes(path);
    // For example, "$HOME/" normalises to "/home/a", which equals the home folder and is refused.
    if (!home.empty() && path == WithoutTrailingSlashes(home)) return false;
    return true;
}

// The XDG_DOCUMENTS_DIR entry of $XDG_CONFIG_HOME/user-dirs.dirs (default ~/.config), as xdg-user-dirs writes
// it: one KEY="value" per line, '#' starts a comment.
bool XdgDocumentsFromUserDirs(const std::string& home, std::string& path)
{
    std::string configHome;
    // An unset, empty or relative XDG_CONFIG_HOME falls back to home + "/.config".
    if (!GetEnv("XDG_CONFIG_HOME", configHome) || configHome.empty() || configHome[0] != '/') {
        configHome = WithoutTrailingSlashes(home) + "/.config";
    }
    std::ifstream file(WithoutTrailingSlashes(configHome) + "/user-dirs.dirs");
    if (!file) return false;
    static const std::string key = "XDG_DOCUMENTS_DIR=";
    std::string line;
    bool found = false;
    while (std::getline(file, line)) {
        // Leading blanks are skipped, and blank and '#' lines are ignored.
        const size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line[start] == '#') continue;
        if (line.compare(start, key.size(), key) != 0) continue;
        std::string value = line.substr(start + key.size());
        // This trims a trailing CR from CRLF files and trailing blanks before the quotes are
        // examined.
        while (!value.empty() && (value.back() == '\r' || value.back() == ' ' || value.back() == '\t')) {
            value.pop_back();
        }
        // `"$HOME/Docs"` becomes `$HOME/Docs`. A value missing its closing quote skips the line,
        // and an unquoted value is taken as it stands.
        if (value.size() >= 2 && value.front() == '"') {
            const size_t close = value.find('"', 1);
            if (close == std::string::npos) continue;
            value = value.substr(1, close - 1);
        }
        if (NormaliseXdgPath(value, home)) {
            path = value;
            found = true;  // the last valid entry wins, as when the file is sourced by a shell
        }
    }
    return found;
}
}  // namespace

double MonotonicSeconds()
{
    // While the override is on, the returned time never advances.
    if (g_overrideOn.load()) return g_overrideSeconds.load();
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // For example, tv_sec 5 and tv_nsec 250000000 give 5.25.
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
    // tm counts years from 1900 and months from 0, so tm_mon 0 becomes month 1.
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
    // A null name is treated like an unset variable.
    const char* v = name ? std::getenv(name) : nullptr;
    if (!v) return false;
    value = v;
    return true;
}

bool SetEnv(const char* name, const char* value)
{
    // A null or empty name is refused; a null value removes the variable.
    if (!name || !*name) return false;
    return (value ? setenv(name, value, 1) : unsetenv(name)) == 0;
}

std::FILE* OpenFileUtf8(const std::string& pathUtf8, const char* mode)
{
    return std::fopen(pathUtf8.c_str(), mode);
}

bool FileExistsUtf8(const std::string& pathUtf8)
{
    struct stat st {};
    return stat(pathUtf8.c_str(), &st) == 0;
}

bool DocumentsFolder(std::string& pathUtf8)
{
    std::string home;
    const bool haveHome = GetEnv("HOME", home) && !home.empty();
    std::string path;
    // The environment variable wins only if it normalises to an absolute path. Without HOME, this
    // is the only source that can succeed.
    if (GetEnv("XDG_DOCUMENTS_DIR", path) && NormaliseXdgPath(path, home)) {
        pathUtf8 = path;
        return true;
    }
    if (haveHome && XdgDocumentsFromUserDirs(home, path)) {
        pathUtf8 = path;
        return true;
    }
    if (!haveHome) return false;
    pathUtf8 = WithoutTrailingSlashes(home) + "/Documents";
    return true;
}

std::vector<std::string> DocumentsFolders()
{
    std::vector<std::string> folders;
    std::string path;
    if (DocumentsFolder(path)) folders.push_back(path);
    std::string home;
    // $HOME/Documents is appended even when it equals the first entry.
    if (GetEnv("HOME", home) && !home.empty()) folders.push_back(WithoutTrailingSlashes(home) + "/Documents");
    return folders;
}

char PathSeparator()
{
    return '/';
}

void DebugOutput(const char*) {}

void* CurrentGlContext()
{
    // Function-local statics are resolved once, on the first call, so a GL library loaded later is
    // never seen.
    static GetCurrentContextFn egl = ResolveContextQuery("eglGetCurrentContext", "libEGL.so.1");
    static GetCurrentContextFn glx = ResolveContextQuery("glXGetCurrentContext", "libGL.so.1");
    // GLX is asked only when no EGL context is current.
    if (egl) {
        if (void* c = egl()) return c;
    }
    if (glx) return glx();
    return nullptr;
}

void SetMonotonicOverride(bool enabled, double seconds)
{
    // The seconds are stored before the flag, so a reader that sees the flag on also reads the new
    // value.
    g_overrideSeconds.store(seconds);
    g_overrideOn.store(enabled);
}

}  // namespace platform
