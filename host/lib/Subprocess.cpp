// Subprocess.cpp: POSIX fork/exec with one pipe (Windows: _popen with a quoted command line).
#include "host/lib/Subprocess.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#if defined(_WIN32)
#include <cstdlib>
#include <utility>
#else
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
// POSIX requires no header to declare environ, so it is declared here.
extern char** environ;
#endif

namespace vexa::host {

#if !defined(_WIN32)

namespace {

// waitpid is retried on EINTR; any other error, or a child ended by a signal such as Stop's
// SIGKILL, gives -1.
int WaitFor(int pid)
{
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// This process's environment with `added` on top, built before the fork (the child may only exec).
std::vector<std::string> ChildEnvironment(const std::vector<std::string>& added)
{
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        // The name keeps its '=', so "PATH=/bin" gives "PATH=" and does not match "PATHEXT=...";
        // an entry without '=' gets an empty name, which any added entry matches.
        const std::string name = entry.substr(0, entry.find('=') + 1);
        bool replaced = false;
        for (const std::string& a : added) replaced = replaced || a.compare(0, name.size(), name) == 0;
        if (!replaced) env.push_back(entry);
    }
    // Added entries go last, after the inherited ones they replaced.
    env.insert(env.end(), added.begin(), added.end());
    return env;
}

}  // namespace

bool Subprocess::Start(const std::vector<std::string>& argv, Pipe pipe, std::string* error,
                       const std::vector<std::string>& environment)
{
    Stop();
    // `error` must be non-null: it is written without a check on every failure path.
    if (argv.empty()) {
        *error = "no program to run";
        return false;
    }
    int data[2], report[2];
    if (::pipe(data) != 0 || ::pipe(report) != 0) {
        *error = std::string("pipe: ") + std::strerror(errno);
        return false;
    }
    // The report pipe closes on exec: reading end-of-file means exec worked, an int means it failed.
    fcntl(report[1], F_SETFD, FD_CLOEXEC);
    // The pointers refer into argv's strings, which stay alive until exec.
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    std::vector<std::string> env = ChildEnvironment(environment);
    std::vector<char*> envp;
    // Non-const data() is required by the execvpe signature.
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);

    if (keepErrors_) {
        if (errorFd_ >= 0) close(errorFd_);
        FILE* file = std::tmpfile();  // unlinked already: nothing is left behind
        // The descriptor is duplicated so it survives fclose; the temporary file has no name, so
        // ErrorText reads it through this descriptor.
        errorFd_ = file ? dup(fileno(file)) : -1;
        if (file) std::fclose(file);
        // Close-on-exec keeps later children from inheriting it; the dup2 onto stderr in the child
        // yields a descriptor without that flag.
        if (errorFd_ >= 0) fcntl(errorFd_, F_SETFD, FD_CLOEXEC);
    }
    const pid_t pid = fork();
    if (pid < 0) {
        *error = std::string("fork: ") + std::strerror(errno);
        for (int fd : {data[0], data[1], report[0], report[1]}) close(fd);
        return false;
    }
    if (pid == 0) {
        if (pipe == Pipe::FromChild) {
            dup2(data[1], STDOUT_FILENO);
            // The child must not read the tool's terminal.
            const int null = open("/dev/null", O_RDONLY);
            if (null >= 0) dup2(null, STDIN_FILENO);
        } else {
            dup2(data[0], STDIN_FILENO);
        }
        // The child's stderr goes to the temporary file, which ErrorText reads back.
        if (keepErrors_ && errorFd_ >= 0) dup2(errorFd_, STDERR_FILENO);
        // Closing the original pipe ends in the child matters: a child holding the write end of
        // its own stdin would never see end-of-file.
        close(data[0]);
        close(data[1]);
        close(report[0]);
        // Ignored signal dispositions survive exec, so SIGPIPE is restored to the default for the
        // child.
        signal(SIGPIPE, SIG_DFL);
        execvpe(args[0], args.data(), envp.data());
        // errno is captured at once, before any other call can change it.
        const int code = errno;
        (void)!write(report[1], &code, sizeof code);
        // _exit skips atexit handlers and the flushing of stdio buffers copied from the parent;
        // 127 marks an exec failure.
        _exit(127);
    }
    // The parent's copy of the write end must be closed, or the read below would never see
    // end-of-file.
    close(report[1]);
    int execError = 0;
    ssize_t got;
    do {
        got = read(report[0], &execError, sizeof execError);
    } while (got < 0 && errno == EINTR);
    close(report[0]);
    // A full int means exec failed and sent errno; zero bytes means the pipe closed on a
    // successful exec.
    if (got == ssize_t(sizeof execError)) {
        close(data[0]);
        close(data[1]);
        // The failed child is reaped so no zombie remains.
        WaitFor(pid);
        *error = execError == ENOENT ? "'" + argv[0] + "' was not found on PATH"
                                     : "cannot run '" + argv[0] + "': " + std::strerror(execError);
        return false;
    }
    pid_ = pid;
    // The parent keeps only the pipe end for its direction and closes the other.
    if (pipe == Pipe::FromChild) {
        close(data[1]);
        fd_ = data[0];
    } else {
        close(data[0]);
        fd_ = data[1];
    }
    fcntl(fd_, F_SETFD, FD_CLOEXEC);  // later children must not hold this pipe open
    return true;
}

// Loops until `size` bytes arrive, end-of-file or an error; a short count means the child closed
// its output.
size_t Subprocess::Read(void* data, size_t size)
{
    size_t done = 0;
    auto* bytes = static_cast<char*>(data);
    while (fd_ >= 0 && done < size) {
        const ssize_t n = read(fd_, bytes + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += size_t(n);
    }
    return done;
}

// False when any write fails, including a write after the child exited.
bool Subprocess::Write(const void* data, size_t size)
{
    size_t done = 0;
    const auto* bytes = static_cast<const char*>(data);
    while (fd_ >= 0 && done < size) {
        const ssize_t n = write(fd_, bytes + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;  // EPIPE: the tool ignores SIGPIPE, so a dead child shows up here
        done += size_t(n);
    }
    return done == size;
}

int Subprocess::Finish()
{
    // The pipe is closed before waiting, so a child reading stdin sees end-of-file and can exit.
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    if (pid_ < 0) return -1;
    // Returns the exit status, or -1 when there is no child or it did not exit normally.
    const int code = WaitFor(pid_);
    pid_ = -1;
    return code;
}

void Subprocess::Stop()
{
    // Closing the pipe first and then ending the child quietly: a decoder that is no longer read, or an
    // encoder abandoned after an error, has nothing left to say.
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    // SIGKILL followed by Finish's wait reaps the child at once; its status reads as -1.
    if (pid_ >= 0) kill(pid_, SIGKILL);
    Finish();
}

bool Subprocess::Running() const
{
    return pid_ >= 0;
}

std::string Subprocess::ErrorText() const
{
    std::string text;
    if (errorFd_ < 0) return text;
    char buffer[4096];
    for (off_t at = 0;;) {
        // pread at explicit offsets reads from the start without moving the file offset the child
        // wrote through.
        const ssize_t n = pread(errorFd_, buffer, sizeof buffer, at);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        text.append(buffer, size_t(n));
        at += n;
    }
    return text;
}

#else  // _WIN32

namespace {

std::string Quoted(const std::vector<std::string>& argv)
{
    // Example: {"a", "b c"} becomes "" "a" "b c"" and cmd's outer pair stripping leaves "a" "b c".
    std::string line = "\"";  // _popen hands the line to cmd /c, which strips one outer pair of quotes
    for (const std::string& a : argv) {
        line += " \"";
        // Embedded double quotes are escaped with a backslash.
        for (char c : a) line += c == '"' ? std::string("\\\"") : std::string(1, c);
        line += "\"";
    }
    return line + "\"";
}

}  // namespace

bool Subprocess::Start(const std::vector<std::string>& argv, Pipe pipe, std::string* error,
                       const std::vector<std::string>& environment)
{
    Stop();
    // _popen's child inherits this process's environment: the added variables are set for the start only.
    std::vector<std::pair<std::string, std::string> > saved;
    for (const std::string& entry : environment) {
        const std::string name = entry.substr(0, entry.find('='));
        const char* old = std::getenv(name.c_str());
        // A variable that was unset is saved as empty; restoring it with an empty value through
        // _putenv_s removes it.
        saved.emplace_back(name, old ? old : "");
        _putenv_s(name.c_str(), entry.substr(name.size() + 1).c_str());
    }
    // Binary mode avoids CRLF translation of the piped data.
    file_ = _popen(Quoted(argv).c_str(), pipe == Pipe::FromChild ? "rb" : "wb");
    // Restored right after _popen, so only this child sees the added variables.
    for (const auto& [name, value] : saved) _putenv_s(name.c_str(), value.c_str());
    // `error` must be non-null, as in the POSIX version.
    if (!file_) *error = "cannot run '" + argv[0] + "': " + std::strerror(errno);
    return file_ != nullptr;
}

size_t Subprocess::Read(void* data, size_t size)
{
    return file_ ? fread(data, 1, size, (FILE*)file_) : 0;
}

bool Subprocess::Write(const void* data, size_t size)
{
    return file_ && fwrite(data, 1, size, (FILE*)file_) == size;
}

int Subprocess::Finish()
{
    if (!file_) return -1;
    // _pclose waits for the child and returns its status.
    const int code = _pclose((FILE*)file_);
    file_ = nullptr;
    return code;
}

void Subprocess::Stop()
{
    Finish();
}

bool Subprocess::Running() const
{
    return file_ != nullptr;
}

std::string Subprocess::ErrorText() const
{
    // stderr is not captured on this platform, so the text is always empty.
    return "";
}

#endif

Subprocess::~Subprocess()
{
    Stop();
#if !defined(_WIN32)
    // The error file outlives Stop so ErrorText works after Finish; only the destructor closes it.
    if (errorFd_ >= 0) close(errorFd_);
#endif
}

int RunAndCapture(const std::vector<std::string>& argv, std::string* output, std::string* error,
                  const std::vector<std::string>& environment, std::string* errors)
{
    Subprocess child;
    // KeepErrors must come before Start, which creates the error file only when it is set.
    if (errors) child.KeepErrors();
    if (!child.Start(argv, Subprocess::Pipe::FromChild, error, environment)) return -1;
    // `output` must be non-null; it is cleared only after a successful start.
    output->clear();
    char buffer[4096];
    size_t n;
    while ((n = child.Read(buffer, sizeof buffer)) > 0) output->append(buffer, n);
    const int code = child.Finish();
    // Read after the child exited, so all of its stderr is in the file.
    if (errors) *errors = child.ErrorText();
    return code;
}

std::string LastLine(const std::string& text)
{
    // Example: "a\nb \n" gives end at 'b' (index 2) and start at the newline (index 1), so the
    // result is "b"; whitespace-only text gives "".
    size_t end = text.find_last_not_of(" \t\r\n");
    if (end == std::string::npos) return "";
    const size_t start = text.find_last_of("\r\n", end);
    return text.substr(start == std::string::npos ? 0 : start + 1,
                       end + 1 - (start == std::string::npos ? 0 : start + 1));
}

}  // namespace vexa::host
