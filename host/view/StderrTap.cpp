// StderrTap.cpp: a non-blocking pipe in place of file descriptor 2.
#include "host/view/StderrTap.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace vexa::view {
namespace {

// Loops over short writes and retries on EINTR. It gives up on any other error or a zero write, so
// a failing stream cannot hold up Poll.
void WriteAll(int fd, const char* data, size_t size)
{
    while (size > 0) {
        const ssize_t n = write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        data += n;
        size -= size_t(n);
    }
}

}  // namespace

bool StderrTap::Start(std::string* error)
{
    // Calling Start again while running does nothing.
    if (Running()) return true;
    int fds[2];
    if (pipe(fds) != 0) {
        *error = std::string("cannot make a pipe for standard error: ") + std::strerror(errno);
        return false;
    }
    // Flushing first sends text already buffered by stdio to the real stream before the swap.
    std::fflush(stderr);
    savedStderr_ = dup(STDERR_FILENO);
    // Both pipe ends are non-blocking: Poll's reads return at once when the pipe is empty, and
    // writes into a full pipe fail.
    fcntl(fds[0], F_SETFL, fcntl(fds[0], F_GETFL) | O_NONBLOCK);
    fcntl(fds[1], F_SETFL, fcntl(fds[1], F_GETFL) | O_NONBLOCK);
    // Close-on-exec keeps started programs from inheriting the read end and the saved descriptor.
    fcntl(fds[0], F_SETFD, FD_CLOEXEC);
    fcntl(savedStderr_, F_SETFD, FD_CLOEXEC);
    // After dup2, descriptor 2 is the pipe's write end; the extra write descriptor is closed.
    dup2(fds[1], STDERR_FILENO);
    close(fds[1]);
    readFd_ = fds[0];
    return true;
}

bool StderrTap::Poll()
{
    if (!Running()) return false;
    // Flushing pushes stdio-buffered text into the pipe so it is read this frame.
    std::fflush(stderr);
    bool fresh = false;
    char buffer[4096];
    for (;;) {
        const ssize_t n = read(readFd_, buffer, sizeof buffer);
        // The loop stops when the pipe is empty (a read error) or at end of file.
        if (n <= 0) break;
        WriteAll(savedStderr_, buffer, size_t(n));
        partial_.append(buffer, size_t(n));
    }
    // Each complete line is handled once; an unfinished tail waits in partial_ for the next Poll.
    // Only the newest "passes ms:" line is kept.
    for (size_t newline; (newline = partial_.find('\n')) != std::string::npos;) {
        const std::string line = partial_.substr(0, newline);
        partial_.erase(0, newline + 1);
        if (line.rfind("passes ms:", 0) == 0) {
            lastPassTimes_ = line;
            fresh = true;
        }
    }
    if (partial_.size() > 65536) partial_.clear();  // no line ends: not ours to keep
    return fresh;
}

void StderrTap::Stop()
{
    if (!Running()) return;
    // A last Poll passes on whatever is still in the pipe before descriptor 2 is restored.
    Poll();
    dup2(savedStderr_, STDERR_FILENO);
    close(savedStderr_);
    close(readFd_);
    readFd_ = savedStderr_ = -1;
    partial_.clear();
}

}  // namespace vexa::view
