// tool_process.h: runs a built tool as a separate process the way a user runs it, from a shell inside a test
// folder, and collects its exit code and output (vexahost and vexaview tests).
#pragma once
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace vexa::test {

struct RunResult {
    int code = -1;  // the exit code; -1 when the process did not exit normally
    std::string out, err;
};

inline std::string ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Runs `command` (shell words) in `folder` with no standard input; its output lands in stdout.txt and
// stderr.txt there.
inline RunResult RunInFolder(const std::filesystem::path& folder, const std::string& command)
{
    const int status =
        std::system(("cd '" + folder.string() + "' && " + command + " >stdout.txt 2>stderr.txt </dev/null").c_str());
    RunResult r;
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = ReadFile(folder / "stdout.txt");
    r.err = ReadFile(folder / "stderr.txt");
    return r;
}

}  // namespace vexa::test
