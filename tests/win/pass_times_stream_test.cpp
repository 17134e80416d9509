// The pass-timing line reaches a host's standard error while the host still runs, also when that stream is a
// file (a host started by a launcher or a harness), where the C runtime buffers it instead of writing through.
//
// The host here is this program again, started with --pass-times-child: it renders 30 frames through the DLL
// with FX_PASS_TIMES set, says so on its standard output (a pipe), and keeps running until its standard input
// is closed. Meanwhile the test reads the file that is its standard error.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "host/lib/HostSession.h"
#include "tests/win/pass_times_child.h"

namespace {

constexpr int kFramesPerLine = 30;
constexpr char kRenderedMark[] = "rendered";  // a line of its own (CRLF in the child's text mode)

std::wstring ThisProgram()
{
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, &path[0], DWORD(path.size()));
        if (n < path.size()) {
            path.resize(n);
            return path;
        }
        path.resize(path.size() * 2);
    }
}

// Everything in the file so far, read through a handle of our own while the writer keeps its own open.
std::string ReadWhileOpen(const std::wstring& path)
{
    HANDLE f = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f == INVALID_HANDLE_VALUE) return "<cannot open>";
    std::string text;
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(f, buffer, sizeof(buffer), &got, nullptr) && got > 0) text.append(buffer, got);
    CloseHandle(f);
    return text;
}

TEST(PassTimesStream, LineReachesAFileStandardErrorWhileTheHostRuns)
{
    wchar_t tempDir[MAX_PATH + 1] = {};
    ASSERT_GT(GetTempPathW(MAX_PATH + 1, tempDir), 0u);
    const std::wstring errPath =
        std::wstring(tempDir) + L"vexa_pass_times_" + std::to_wstring(GetCurrentProcessId()) + L".txt";

    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE errFile = CreateFileW(errPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                                 CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(errFile, INVALID_HANDLE_VALUE);
    HANDLE outRead = nullptr, outWrite = nullptr, inRead = nullptr, inWrite = nullptr;
    ASSERT_TRUE(CreatePipe(&outRead, &outWrite, &inherit, 0));
    ASSERT_TRUE(CreatePipe(&inRead, &inWrite, &inherit, 0));
    SetHandleInformation(outRead, HANDLE_FLAG_INHERIT, 0);  // our ends stay ours
    SetHandleInformation(inWrite, HANDLE_FLAG_INHERIT, 0);

    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = inRead;
    startup.hStdOutput = outWrite;
    startup.hStdError = errFile;
    std::wstring command = L"\"" + ThisProgram() + L"\" " + kPassTimesChildFlag;
    PROCESS_INFORMATION child{};
    // The DLL reads the switch when it is loaded, so the child gets it in its environment from the start.
    SetEnvironmentVariableW(L"FX_PASS_TIMES", L"1");
    const BOOL started =
        CreateProcessW(nullptr, &command[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &child);
    SetEnvironmentVariableW(L"FX_PASS_TIMES", nullptr);
    CloseHandle(outWrite);
    CloseHandle(inRead);
    CloseHandle(errFile);
    ASSERT_TRUE(started) << "CreateProcess failed: " << GetLastError();

    // Wait for the child to say that its frames are done (or to end early, which fails below).
    std::string said;
    char c = 0;
    DWORD got = 0;
    while (said.find(kRenderedMark) == std::string::npos && ReadFile(outRead, &c, 1, &got, nullptr) && got == 1) {
        said += c;
    }
    const bool stillRunning = WaitForSingleObject(child.hProcess, 0) == WAIT_TIMEOUT;
    const std::string errText = ReadWhileOpen(errPath);

    CloseHandle(inWrite);  // lets the child finish
    EXPECT_EQ(WaitForSingleObject(child.hProcess, 120000), WAIT_OBJECT_0);
    DWORD exitCode = 1;
    GetExitCodeProcess(child.hProcess, &exitCode);
    CloseHandle(child.hThread);
    CloseHandle(child.hProcess);
    CloseHandle(outRead);

    ASSERT_NE(said.find(kRenderedMark), std::string::npos) << "the child said: " << said;
    EXPECT_TRUE(stillRunning) << "the child ended before its standard error was read";
    EXPECT_EQ(errText.rfind("passes ms: stab ", 0), 0u)
        << "standard error held, while the host ran: \"" << errText << "\"";
    EXPECT_EQ(exitCode, 0u);
    EXPECT_TRUE(ReadWhileOpen(errPath).find("passes ms: stab ") != std::string::npos);
    DeleteFileW(errPath.c_str());
}

}  // namespace

// The child: a small host that renders 30 frames of a tiny picture with the pass timing on, then waits.
int RunPassTimesChild()
{
    vexa::host::HostSession session;
    std::string error;
    if (!session.CreateContext(&error)) {
        std::printf("no context: %s\n", error.c_str());
        return 2;
    }
    if (!session.Open(VEXA_PLUGIN_PATH, false, &error)) {
        std::printf("no plug-in: %s\n", error.c_str());
        return 3;
    }
    vexa::host::TextureDesc desc;
    desc.width = desc.hardwareWidth = 32;
    desc.height = desc.hardwareHeight = 8;
    const std::vector<float> rgba(size_t(32 * 8 * 4), 0.5f);
    if (!session.CreateTarget(32, 8, &error) || !session.CreateInput(desc, rgba.data(), &error)) return 4;
    if (!session.Instantiate(&error)) return 5;
    session.Set("Mode=Manual", &error);
    int code = 0;
    for (int f = 0; f < kFramesPerLine && code == 0; ++f) {
        vexa::host::FrameCall call;
        call.hostSeconds = 1.0 + f / 30.0;
        if (session.Frame(call) != ffgl::FF_SUCCESS) code = 6;
    }
    std::printf("%s\n", kRenderedMark);
    std::fflush(stdout);
    char c = 0;
    while (std::fread(&c, 1, 1, stdin) == 1) {
    }
    session.Close();  // deinstantiate, surfaces, deinitialise, unload, context: in host order
    return code;
}
