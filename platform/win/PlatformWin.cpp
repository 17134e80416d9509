// Windows implementation of the platform services.
// Paths and environment values cross this interface as UTF-8 and are converted to wide characters for the
// wide-character Windows and C run-time calls, so folders with non-ASCII names work in every code page.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <sys/stat.h>
#include <sys/types.h>
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <cwchar>

#include "platform/Platform.h"

namespace platform {
namespace {
std::atomic<bool> g_overrideOn{false};
std::atomic<double> g_overrideSeconds{0.0};

// UTF-8 to UTF-16 for the wide-character calls. Text that is not valid UTF-8 is taken to be in the ANSI code
// page instead (paths that reached us from narrow APIs); when that fails too there is no result.
// Returns the wide length and the code page and flags that give it; 0 when neither converts.
int WideLength(const std::string& text, UINT& codePage, DWORD& flags)
{
    const int bytes = int(text.size());
    codePage = CP_UTF8;
    flags = MB_ERR_INVALID_CHARS;
    int chars = MultiByteToWideChar(codePage, flags, text.data(), bytes, nullptr, 0);
    if (chars > 0) return chars;
    codePage = CP_ACP;
    flags = 0;
    chars = MultiByteToWideChar(codePage, flags, text.data(), bytes, nullptr, 0);
    return chars > 0 ? chars : 0;
}

std::wstring Utf8ToWide(const std::string& text)
{
    if (text.empty()) return std::wstring();
    UINT codePage = 0;
    DWORD flags = 0;
    const int chars = WideLength(text, codePage, flags);
    if (chars == 0) return std::wstring();
    std::wstring wide(size_t(chars), L'\0');
    if (MultiByteToWideChar(codePage, flags, text.data(), int(text.size()), &wide[0], chars) != chars) {
        return std::wstring();
    }
    return wide;
}

// The same into a caller's buffer, NUL-terminated, without touching the heap; false when the text is empty,
// does not convert or does not fit.
bool Utf8ToWideBuffer(const std::string& text, wchar_t* out, int outChars)
{
    if (text.empty()) return false;
    UINT codePage = 0;
    DWORD flags = 0;
    const int chars = WideLength(text, codePage, flags);
    if (chars == 0 || chars >= outChars) return false;
    if (MultiByteToWideChar(codePage, flags, text.data(), int(text.size()), out, chars) != chars) return false;
    out[chars] = L'\0';
    return true;
}

// UTF-16 to UTF-8; empty on failure.
std::string WideToUtf8(const wchar_t* text, int chars)
{
    if (!text || chars <= 0) return std::string();
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, text, chars, nullptr, 0, nullptr, nullptr);
    if (bytes <= 0) return std::string();
    std::string narrow(size_t(bytes), '\0');
    if (WideCharToMultiByte(CP_UTF8, 0, text, chars, &narrow[0], bytes, nullptr, nullptr) != bytes) {
        return std::string();
    }
    return narrow;
}

// The shell's Documents folder. shell32 is loaded at run time so that loading the plug-in never pulls it in.
bool LookUpShellDocuments(std::string& pathUtf8)
{
    using SHGetFolderPathWFn = HRESULT(WINAPI*)(HWND, int, HANDLE, DWORD, LPWSTR);
    constexpr int kCsidlPersonal = 5;  // CSIDL_PERSONAL: the user's Documents
    constexpr DWORD kCurrentPath = 0;  // SHGFP_TYPE_CURRENT
    HMODULE shell32 = LoadLibraryA("shell32.dll");
    if (!shell32) return false;
    auto getFolderPath =
        reinterpret_cast<SHGetFolderPathWFn>(reinterpret_cast<void*>(GetProcAddress(shell32, "SHGetFolderPathW")));
    bool found = false;
    if (getFolderPath) {
        wchar_t buffer[MAX_PATH] = {};
        if (SUCCEEDED(getFolderPath(nullptr, kCsidlPersonal, nullptr, kCurrentPath, buffer))) {
            buffer[MAX_PATH - 1] = L'\0';
            pathUtf8 = WideToUtf8(buffer, int(std::wcslen(buffer)));
            found = !pathUtf8.empty();
        }
    }
    FreeLibrary(shell32);
    return found;
}

LARGE_INTEGER CounterFrequency()
{
    LARGE_INTEGER frequency{};
    QueryPerformanceFrequency(&frequency);  // fixed at boot; never fails on XP and later
    return frequency;
}
}  // namespace

double MonotonicSeconds()
{
    if (g_overrideOn.load()) return g_overrideSeconds.load();
    static const LARGE_INTEGER frequency = CounterFrequency();
    LARGE_INTEGER counter{};
    QueryPerformanceCounter(&counter);
    // Whole seconds and the remainder separately, so a long uptime keeps full precision.
    const long long ticksPerSecond = frequency.QuadPart > 0 ? frequency.QuadPart : 1;
    const long long whole = counter.QuadPart / ticksPerSecond;
    const long long rest = counter.QuadPart % ticksPerSecond;
    return double(whole) + double(rest) / double(ticksPerSecond);
}

double WallSeconds()
{
    FILETIME ft{};
    GetSystemTimeAsFileTime(&ft);
    ULARGE_INTEGER t{};
    t.LowPart = ft.dwLowDateTime;
    t.HighPart = ft.dwHighDateTime;
    constexpr unsigned long long kUnixEpochIn100ns = 116444736000000000ull;  // 1601-01-01 to 1970-01-01
    const unsigned long long since1970 = t.QuadPart - kUnixEpochIn100ns;
    return double(since1970 / 10000000ull) + double(since1970 % 10000000ull) * 1e-7;
}

LocalTime LocalNow()
{
    SYSTEMTIME st{};
    GetLocalTime(&st);
    LocalTime lt;
    lt.year = st.wYear;
    lt.month = st.wMonth;
    lt.day = st.wDay;
    lt.hour = st.wHour;
    lt.minute = st.wMinute;
    lt.second = st.wSecond;
    return lt;
}

bool GetEnv(const char* name, std::string& value)
{
    if (!name || !*name) return false;
    const std::wstring wideName = Utf8ToWide(name);
    if (wideName.empty()) return false;
    SetLastError(ERROR_SUCCESS);
    DWORD needed = GetEnvironmentVariableW(wideName.c_str(), nullptr, 0);
    if (needed == 0) {
        // Zero is both "not set" and "set to an empty value"; only the error code tells them apart.
        if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return false;
        value.clear();
        return true;
    }
    // The value can change between the two calls; retry until it fits.
    for (int attempt = 0; attempt < 4; ++attempt) {
        std::wstring buffer(size_t(needed), L'\0');
        SetLastError(ERROR_SUCCESS);
        const DWORD got = GetEnvironmentVariableW(wideName.c_str(), &buffer[0], needed);
        if (got == 0) {
            if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return false;
            value.clear();
            return true;
        }
        if (got < needed) {
            value = WideToUtf8(buffer.c_str(), int(got));
            return true;
        }
        needed = got;  // grew meanwhile: got is the size now needed, terminator included
    }
    return false;
}

bool SetEnv(const char* name, const char* value)
{
    if (!name || !*name) return false;
    const std::wstring wideName = Utf8ToWide(name);
    if (wideName.empty()) return false;
    if (!value)
        return SetEnvironmentVariableW(wideName.c_str(), nullptr) != 0 || GetLastError() == ERROR_ENVVAR_NOT_FOUND;
    const std::wstring wideValue = Utf8ToWide(value);
    return SetEnvironmentVariableW(wideName.c_str(), wideValue.c_str()) != 0;
}

std::FILE* OpenFileUtf8(const std::string& pathUtf8, const char* mode)
{
    const std::wstring path = Utf8ToWide(pathUtf8);
    const std::wstring wideMode = Utf8ToWide(mode ? std::string(mode) : std::string());
    if (path.empty() || wideMode.empty()) return nullptr;
    return _wfopen(path.c_str(), wideMode.c_str());
}

bool FileExistsUtf8(const std::string& pathUtf8)
{
    struct _stat64 st {};
    // The marker scan runs inside a frame: paths of usual length are converted on the stack.
    wchar_t buffer[1024];
    if (Utf8ToWideBuffer(pathUtf8, buffer, int(sizeof(buffer) / sizeof(buffer[0])))) {
        return _wstat64(buffer, &st) == 0;  // a file or a folder
    }
    const std::wstring path = Utf8ToWide(pathUtf8);
    if (path.empty()) return false;
    return _wstat64(path.c_str(), &st) == 0;
}

bool DocumentsFolder(std::string& pathUtf8)
{
    // One lookup per process, thread-safe; a failed lookup is not retried.
    struct Lookup {
        bool found = false;
        std::string path;
    };
    static const Lookup documents = [] {
        Lookup l;
        l.found = LookUpShellDocuments(l.path);
        return l;
    }();
    if (!documents.found) return false;
    pathUtf8 = documents.path;
    return true;
}

std::vector<std::string> DocumentsFolders()
{
    std::vector<std::string> folders;
    std::string path;
    if (DocumentsFolder(path)) folders.push_back(path);
    for (const char* root : {"OneDrive", "USERPROFILE", "PUBLIC"}) {
        // An empty value would make "\Documents", a folder at the root of the current drive: skipped.
        if (GetEnv(root, path) && !path.empty()) folders.push_back(path + "\\Documents");
    }
    return folders;
}

char PathSeparator()
{
    return '\\';
}

void DebugOutput(const char* text)
{
    if (text) OutputDebugStringA(text);
}

void* CurrentGlContext()
{
    return reinterpret_cast<void*>(wglGetCurrentContext());
}

void SetMonotonicOverride(bool enabled, double seconds)
{
    g_overrideSeconds.store(seconds);
    g_overrideOn.store(enabled);
}

}  // namespace platform
