// Platform.h: the operating-system services the plug-in uses, behind one interface.
// platform/posix implements it for Linux, platform/win for Windows; framework code has no #ifdef of its own.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace platform {

// Monotonic clock in seconds (performance counter on Windows, CLOCK_MONOTONIC elsewhere).
double MonotonicSeconds();

// Wall-clock seconds since an arbitrary epoch, for the kit's `time` uniform.
double WallSeconds();

// Broken-down local time of now.
struct LocalTime {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};
LocalTime LocalNow();

// Value of an environment variable; false when it is not set.
bool GetEnv(const char* name, std::string& value);

// Sets an environment variable of this process, or removes it when value is nullptr. For tests; false on
// failure.
bool SetEnv(const char* name, const char* value);

// Opens a file by UTF-8 path (wide-character path on Windows). mode as for fopen.
std::FILE* OpenFileUtf8(const std::string& pathUtf8, const char* mode);

// True when a file exists at the UTF-8 path.
bool FileExistsUtf8(const std::string& pathUtf8);

// The user's Documents folder as UTF-8, without a trailing separator; false when none is known.
// Windows: the shell's Documents folder (SHGetFolderPathW, looked up once per process; a failed lookup is not
// retried). Elsewhere: the XDG documents folder (XDG_DOCUMENTS_DIR, else the entry in user-dirs.dirs), else
// $HOME/Documents.
bool DocumentsFolder(std::string& pathUtf8);

// Every Documents folder the user may keep the plug-in's files in, most preferred first, as UTF-8 without a
// trailing separator. Nothing is checked on disk and duplicates are kept; empty environment values are skipped.
// Windows: DocumentsFolder, then %OneDrive%\Documents, %USERPROFILE%\Documents, %PUBLIC%\Documents.
// Elsewhere: DocumentsFolder, then $HOME/Documents.
std::vector<std::string> DocumentsFolders();

// The path separator of this platform ('\\' on Windows, '/' elsewhere).
char PathSeparator();

// Debugger output (OutputDebugStringA on Windows; nothing elsewhere).
void DebugOutput(const char* text);

// An opaque key of the GL context current on this thread (wglGetCurrentContext on Windows,
// the current EGL context, else the current GLX context, on Linux). nullptr when none is current.
void* CurrentGlContext();

// Test hook: when set, MonotonicSeconds returns this value instead of the real clock.
void SetMonotonicOverride(bool enabled, double seconds);

}  // namespace platform
