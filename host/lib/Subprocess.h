// Subprocess.h: runs an external program (the tools' ffmpeg and ffprobe, the benchmark's own pass-timing
// child) with a pipe to its standard input or from its standard output. Arguments go to the program as they
// are: no shell, so no quoting of file names. The child's standard error stays this process's.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

namespace vexa::host {

class Subprocess {
public:
    enum class Pipe { FromChild, ToChild };

    Subprocess() = default;
    ~Subprocess();  // ends a child that is still running and waits for it
    Subprocess(const Subprocess&) = delete;
    Subprocess& operator=(const Subprocess&) = delete;

    // Starts argv[0] (looked up on PATH unless it holds a '/'). `environment` ("NAME=value" each) is added to
    // this process's environment for the child, replacing variables of the same name. On false `error` says
    // why; a program that is not installed reads "'ffmpeg' was not found on PATH".
    bool Start(const std::vector<std::string>& argv, Pipe pipe, std::string* error,
               const std::vector<std::string>& environment = {});
    // Reads up to `size` bytes, waiting for all of them; returns how many arrived before the end of the stream.
    size_t Read(void* data, size_t size);
    // Writes all `size` bytes; false when the child has closed its input (it stopped or failed).
    bool Write(const void* data, size_t size);
    // Closes the pipe and waits for the child. Returns its exit code; -1 when it was killed or never ran.
    int Finish();
    // Ends a child whose output is no longer wanted, then waits for it.
    void Stop();

    bool Running() const;

private:
#if defined(_WIN32)
    void* file_ = nullptr;  // FILE* from _popen
#else
    int pid_ = -1;
    int fd_ = -1;
#endif
};

// Runs a program to completion and collects its standard output. Returns its exit code, or -1 with `error`
// set when it could not be started.
int RunAndCapture(const std::vector<std::string>& argv, std::string* output, std::string* error,
                  const std::vector<std::string>& environment = {});

}  // namespace vexa::host
