// Subprocess.h: runs an external program (the tools' ffmpeg and ffprobe, the benchmark's own pass-timing
// child) with a pipe to its standard input or from its standard output. Arguments go to the program as they
// are: no shell, so no quoting of file names. The child's standard error stays this process's, unless the
// caller keeps it (KeepErrors): then it goes to a private file, and the caller decides whether it is worth
// showing (ffmpeg's "Broken pipe" when the tool stops reading a clip early is not).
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
    // Before Start(): the child's standard error goes to a private temporary file instead of this process's
    // (on Windows it stays shared). ErrorText() reads it.
    void KeepErrors() { keepErrors_ = true; }
    // What the child wrote to standard error so far, when kept; "" otherwise.
    std::string ErrorText() const;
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
    bool keepErrors_ = false;
    int errorFd_ = -1;  // the kept standard error (POSIX)
#if defined(_WIN32)
    void* file_ = nullptr;  // FILE* from _popen
#else
    int pid_ = -1;
    int fd_ = -1;
#endif
};

// Runs a program to completion and collects its standard output (and, with `errors`, keeps its standard
// error there instead of showing it). Returns its exit code, or -1 with `error` set when it could not be
// started.
int RunAndCapture(const std::vector<std::string>& argv, std::string* output, std::string* error,
                  const std::vector<std::string>& environment = {}, std::string* errors = nullptr);

// The last non-empty line of a program's standard error, for a message ("" when there is none).
std::string LastLine(const std::string& text);

}  // namespace vexa::host
