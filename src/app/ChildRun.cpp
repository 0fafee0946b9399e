#include "ChildRun.h"

#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Exit codes of a child whose work ended normally. Every other end (a signal, or
// the exit code a sanitizer uses after reporting a crash) means the work broke.
constexpr int kExitSucceeded = 64;
constexpr int kExitFailed = 65;
// A larger pipe lets a child hand over a big picture with fewer switches.
constexpr int kPipeBytes = 1 << 20;

// Waits for the child to end, at most until deadline; then kills it. False
// when it had to be killed.
bool WaitForEnd(pid_t pid, std::chrono::steady_clock::time_point deadline, int* status)
{
    for (;;) {
        const pid_t ended = waitpid(pid, status, WNOHANG);
        if (ended == pid || (ended < 0 && errno != EINTR))
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            break;
        usleep(200);
    }
    kill(pid, SIGKILL);
    while (waitpid(pid, status, 0) < 0 && errno == EINTR) {
    }
    return false;
}

}  // namespace

CChildPipe::CChildPipe(int fd, std::chrono::steady_clock::time_point deadline)
    : m_fd(fd), m_deadline(deadline), m_timedOut(false)
{
}

int CChildPipe::Read(void* buffer, size_t size)
{
    unsigned char* to = static_cast<unsigned char*>(buffer);
    size_t got = 0;
    while (got < size && !m_timedOut) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              m_deadline - std::chrono::steady_clock::now())
                              .count();
        pollfd end = {m_fd, POLLIN, 0};
        const int ready = poll(&end, 1, left > 0 ? static_cast<int>(left) : 0);
        if (ready == 0) {
            m_timedOut = true;
            break;
        }
        const ssize_t count = ready > 0 ? read(m_fd, to + got, size - got) : -1;
        if (count == 0)
            return got == 0 ? 0 : -1;
        if (count > 0)
            got += static_cast<size_t>(count);
        else if (errno != EINTR)
            return -1;
    }
    return got == size ? 1 : -1;
}

int RunInChild(const std::function<int(int output)>& work,
               const std::function<int(CChildPipe& input)>& receive, int timeLimitMs)
{
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0)
        return -1;
    fcntl(ends[1], F_SETPIPE_SZ, kPipeBytes);
    const pid_t pid = fork();
    if (pid == 0) {
        close(ends[0]);
        _exit(work(ends[1]) == 1 ? kExitSucceeded : kExitFailed);
    }
    close(ends[1]);
    if (pid < 0) {
        close(ends[0]);
        return -1;
    }
    CChildPipe input(ends[0], std::chrono::steady_clock::now() +
                                  std::chrono::milliseconds(timeLimitMs));
    const int received = receive(input);
    if (input.m_timedOut)
        kill(pid, SIGKILL);
    // A child still writing what receive turned down ends on the closed pipe.
    close(ends[0]);
    int status = 0;
    if (!WaitForEnd(pid, input.m_deadline, &status) || input.m_timedOut)
        return -1;
    if (received != 1 && WIFSIGNALED(status) && WTERMSIG(status) == SIGPIPE)
        return 0;
    if (!WIFEXITED(status) ||
        (WEXITSTATUS(status) != kExitSucceeded && WEXITSTATUS(status) != kExitFailed))
        return -1;
    return WEXITSTATUS(status) == kExitSucceeded && received == 1 ? 1 : 0;
}
