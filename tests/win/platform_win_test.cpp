// The Windows platform layer against the Windows calls themselves: UTF-8 text reaches the wide-character file
// and environment calls intact, Documents folders come in the documented order, the clocks and the GL context
// key agree with the system's own answers.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <gtest/gtest.h>
#include <shlobj.h>
#include <windows.h>

#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "host/lib/HeadlessGl.h"
#include "platform/Platform.h"
#include "tests/environment_guard.h"

namespace {

using EnvGuard = vexa::test::EnvironmentGuard;  // UTF-8 names and values

// The environment value as Windows itself holds it; `set` false when the variable does not exist.
std::wstring WideEnv(const wchar_t* name, bool* set)
{
    SetLastError(ERROR_SUCCESS);
    const DWORD needed = GetEnvironmentVariableW(name, nullptr, 0);
    *set = needed != 0 || GetLastError() != ERROR_ENVVAR_NOT_FOUND;
    if (needed == 0) return std::wstring();
    std::wstring value(needed, L'\0');
    value.resize(GetEnvironmentVariableW(name, &value[0], needed));
    return value;
}

std::wstring TempFolder()
{
    wchar_t buffer[MAX_PATH + 1] = {};
    const DWORD length = GetTempPathW(MAX_PATH + 1, buffer);
    return std::wstring(buffer, length);
}

std::string Utf8(const std::wstring& wide)
{
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, wide.data(), int(wide.size()), nullptr, 0, nullptr, nullptr);
    std::string text(size_t(bytes > 0 ? bytes : 0), '\0');
    if (bytes > 0) WideCharToMultiByte(CP_UTF8, 0, wide.data(), int(wide.size()), &text[0], bytes, nullptr, nullptr);
    return text;
}

struct TextCase {
    const char* name;
    const char* utf8;     // what crosses the platform interface
    const wchar_t* wide;  // what Windows must see
};

// Names outside any single ANSI code page: Latin-1, Greek, Cyrillic, CJK and a character beyond the BMP.
const TextCase kTexts[] = {
    {"Latin1", "Dokumente \xC3\xA4\xC3\xB6\xC3\xBC", L"Dokumente \u00e4\u00f6\u00fc"},
    {"GreekCyrillic", "\xCE\xB3\xCF\x85\xCE\xB1\xCE\xBB\xCE\xAF \xD0\xB4\xD0\xBE\xD0\xBA",
     L"\u03b3\u03c5\u03b1\u03bb\u03af \u0434\u043e\u043a"},
    {"Cjk", "\xE6\x96\x87\xE6\xA1\xA3", L"\u6587\u6863"},
    {"BeyondBmp", "clip \xF0\x9F\x8E\xAC", L"clip \U0001F3AC"},
};

class PlatformWinText : public testing::TestWithParam<TextCase> {};

// A file written through OpenFileUtf8 is the file Windows knows by the wide name, and FileExistsUtf8 sees it
// and its folder.
TEST_P(PlatformWinText, FilesByUtf8PathAreTheWideNamedFiles)
{
    const TextCase& c = GetParam();
    const std::wstring folderWide = TempFolder() + L"vexa_" + std::to_wstring(GetCurrentProcessId()) + L"_" + c.wide;
    ASSERT_TRUE(CreateDirectoryW(folderWide.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS);
    const std::wstring fileWide = folderWide + L"\\perf.log";
    DeleteFileW(fileWide.c_str());
    const std::string folder = Utf8(folderWide);
    const std::string file = folder + platform::PathSeparator() + "perf.log";

    EXPECT_TRUE(platform::FileExistsUtf8(folder));
    EXPECT_FALSE(platform::FileExistsUtf8(file));
    std::FILE* f = platform::OpenFileUtf8(file, "ab");
    ASSERT_NE(f, nullptr);
    std::fputs("line\n", f);
    std::fclose(f);
    EXPECT_TRUE(platform::FileExistsUtf8(file));
    WIN32_FILE_ATTRIBUTE_DATA attributes{};
    ASSERT_TRUE(GetFileAttributesExW(fileWide.c_str(), GetFileExInfoStandard, &attributes));
    EXPECT_EQ(attributes.nFileSizeLow, 5u);  // "line\n" in binary mode

    EXPECT_TRUE(DeleteFileW(fileWide.c_str()));
    EXPECT_TRUE(RemoveDirectoryW(folderWide.c_str()));
    EXPECT_FALSE(platform::FileExistsUtf8(folder));
}

// Environment values cross as UTF-8 and are stored as the same wide text.
TEST_P(PlatformWinText, EnvironmentValuesRoundTrip)
{
    const TextCase& c = GetParam();
    EnvGuard env;
    env.Set("FX_PLATFORM_WIN_TEST", c.utf8);
    bool set = false;
    EXPECT_EQ(WideEnv(L"FX_PLATFORM_WIN_TEST", &set), c.wide);
    EXPECT_TRUE(set);
    std::string back;
    ASSERT_TRUE(platform::GetEnv("FX_PLATFORM_WIN_TEST", back));
    EXPECT_EQ(back, c.utf8);
}

INSTANTIATE_TEST_SUITE_P(Platform, PlatformWinText, testing::ValuesIn(kTexts),
                         [](const testing::TestParamInfo<TextCase>& param) { return param.param.name; });

// Empty and unset are different answers; removing an unset variable is not an error; a value longer than any
// first guess at a buffer comes back whole.
TEST(PlatformWin, EnvironmentEmptyUnsetAndLong)
{
    EnvGuard env;
    env.Set("FX_PLATFORM_WIN_TEST", "");
    std::string value = "x";
    EXPECT_TRUE(platform::GetEnv("FX_PLATFORM_WIN_TEST", value));
    EXPECT_EQ(value, "");
    EXPECT_TRUE(platform::SetEnv("FX_PLATFORM_WIN_TEST", nullptr));
    EXPECT_FALSE(platform::GetEnv("FX_PLATFORM_WIN_TEST", value));
    EXPECT_TRUE(platform::SetEnv("FX_PLATFORM_WIN_TEST", nullptr));

    std::string longValue;
    for (int i = 0; i < 3000; ++i) longValue += "\xC3\xA4" + std::to_string(i % 10);  // 9000 bytes
    env.Set("FX_PLATFORM_WIN_TEST_LONG", longValue.c_str());
    std::string back;
    ASSERT_TRUE(platform::GetEnv("FX_PLATFORM_WIN_TEST_LONG", back));
    EXPECT_EQ(back, longValue);
    EXPECT_FALSE(platform::GetEnv("", back));
    EXPECT_FALSE(platform::SetEnv("", "x"));
}

// Bytes that are not UTF-8 (text that came from a narrow ANSI call) are read in the ANSI code page.
TEST(PlatformWin, NonUtf8TextFallsBackToTheAnsiCodePage)
{
    const char bytes[] = "caf\xE9";  // a lone 0xE9 is never valid UTF-8
    wchar_t expected[16] = {};
    ASSERT_GT(MultiByteToWideChar(CP_ACP, 0, bytes, -1, expected, 16), 0);
    EnvGuard env;
    env.Set("FX_PLATFORM_WIN_TEST", bytes);
    bool set = false;
    EXPECT_EQ(WideEnv(L"FX_PLATFORM_WIN_TEST", &set), expected);
}

struct DocumentsCase {
    const char* name;
    const char* oneDrive;  // nullptr: unset
    const char* userProfile;
    const char* publicFolder;
    std::vector<std::string> expectedAfterShell;  // what follows the shell's Documents folder
};

const DocumentsCase kDocumentsCases[] = {
    {"AllThree",
     "C:\\Users\\vj\\OneDrive",
     "C:\\Users\\vj",
     "C:\\Users\\Public",
     {"C:\\Users\\vj\\OneDrive\\Documents", "C:\\Users\\vj\\Documents", "C:\\Users\\Public\\Documents"}},
    {"NoOneDrive",
     nullptr,
     "C:\\Users\\vj",
     "C:\\Users\\Public",
     {"C:\\Users\\vj\\Documents", "C:\\Users\\Public\\Documents"}},
    {"EmptyValuesSkipped", "", "", "C:\\Users\\Public", {"C:\\Users\\Public\\Documents"}},
    {"NonAsciiProfile", nullptr, "D:\\Benutzer\\J\xC3\xBCrgen", nullptr, {"D:\\Benutzer\\J\xC3\xBCrgen\\Documents"}},
    {"NothingSet", nullptr, nullptr, nullptr, {}},
};

class PlatformWinDocuments : public testing::TestWithParam<DocumentsCase> {};

// The shell's Documents folder first (as SHGetFolderPathW reports it), then the environment's candidates.
TEST_P(PlatformWinDocuments, ShellFolderThenEnvironment)
{
    const DocumentsCase& c = GetParam();
    std::vector<std::string> expected;
    wchar_t shell[MAX_PATH] = {};
    if (SUCCEEDED(SHGetFolderPathW(nullptr, CSIDL_PERSONAL, nullptr, SHGFP_TYPE_CURRENT, shell))) {
        expected.push_back(Utf8(shell));
        std::string folder;
        ASSERT_TRUE(platform::DocumentsFolder(folder));
        EXPECT_EQ(folder, Utf8(shell));
    }
    expected.insert(expected.end(), c.expectedAfterShell.begin(), c.expectedAfterShell.end());

    EnvGuard env;
    env.Set("OneDrive", c.oneDrive);
    env.Set("USERPROFILE", c.userProfile);
    env.Set("PUBLIC", c.publicFolder);
    EXPECT_EQ(platform::DocumentsFolders(), expected);
}

INSTANTIATE_TEST_SUITE_P(Platform, PlatformWinDocuments, testing::ValuesIn(kDocumentsCases),
                         [](const testing::TestParamInfo<DocumentsCase>& param) { return param.param.name; });

// The performance counter in seconds, read directly.
double CounterSeconds()
{
    LARGE_INTEGER frequency{}, counter{};
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&counter);
    return double(counter.QuadPart) / double(frequency.QuadPart);
}

// Each clock is read between two readings of the system's own, so how long the machine takes in between (a
// busy machine may stop the process for seconds) does not matter.
TEST(PlatformWin, ClocksFollowTheSystem)
{
    // Wall clock: Unix seconds, as the C run-time counts them (whole seconds, so the upper end is open; the
    // run-time may read a finer system clock than the platform layer, hence the small slack below).
    const std::time_t wallLow = std::time(nullptr);
    const double wall = platform::WallSeconds();
    const std::time_t wallHigh = std::time(nullptr);
    EXPECT_GE(wall, double(wallLow) - 0.05);
    EXPECT_LT(wall, double(wallHigh) + 1.0);

    // Monotonic clock: the performance counter's seconds. Over a sleep it advances at least as much as the
    // counter between two readings inside its own, and at most as much as between two readings outside them.
    const double outerStart = CounterSeconds();
    const double before = platform::MonotonicSeconds();
    const double innerStart = CounterSeconds();
    Sleep(30);
    const double innerEnd = CounterSeconds();
    const double after = platform::MonotonicSeconds();
    const double outerEnd = CounterSeconds();
    ASSERT_GT(innerEnd - innerStart, 0.0) << "the sleep does not show in the counter";
    EXPECT_GE(after - before, (innerEnd - innerStart) - 1e-6);
    EXPECT_LE(after - before, (outerEnd - outerStart) + 1e-6);

    platform::SetMonotonicOverride(true, 42.5);
    EXPECT_EQ(platform::MonotonicSeconds(), 42.5);
    platform::SetMonotonicOverride(false, 0.0);
    EXPECT_GE(platform::MonotonicSeconds(), after);

    const platform::LocalTime now = platform::LocalNow();
    EXPECT_GE(now.year, 2024);
    EXPECT_TRUE(now.month >= 1 && now.month <= 12 && now.day >= 1 && now.day <= 31);
    EXPECT_TRUE(now.hour >= 0 && now.hour < 24 && now.minute >= 0 && now.minute < 60);
}

// The context key is the current WGL context: none without one, the host's own handle with one.
TEST(PlatformWin, CurrentGlContextIsTheWglContext)
{
    EXPECT_EQ(platform::PathSeparator(), '\\');
    vexa::host::HeadlessGl a, b;
    std::string error;
    ASSERT_TRUE(a.Create(&error)) << error;
    ASSERT_TRUE(b.Create(&error)) << error;
    ASSERT_TRUE(a.MakeCurrent());
    EXPECT_EQ(platform::CurrentGlContext(), a.Context());
    ASSERT_TRUE(b.MakeCurrent());
    EXPECT_EQ(platform::CurrentGlContext(), b.Context());
    b.ReleaseCurrent();
    EXPECT_EQ(platform::CurrentGlContext(), nullptr);
}

}  // namespace
