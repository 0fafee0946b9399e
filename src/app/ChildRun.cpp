#include "ChildRun.h"

#include <cerrno>
#include <chrono>
#include <csignal>

#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Exit codes of a child whose work ended normally. Every other end (a signal, or
// the exit code a sanitizer uses after reporting a crash) means the work broke.
constexpr int kExitSucceeded = 64;
constexpr int kExitFailed = 65;

// Waits until the child has closed its end of the pipe, which it does only by
// ending (nothing is ever written). False when the time ran out first.
bool WaitForHangUp(int readEnd, int timeLimitMs)
{
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeLimitMs);
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        pollfd end = {readEnd, POLLIN, 0};
        const int ready = poll(&end, 1, left > 0 ? static_cast<int>(left) : 0);
        if (ready > 0)
            return true;
        if (ready == 0 || errno != EINTR)
            return false;
    }
}

int WaitForExit(pid_t pid)
{
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return -1;
    }
    if (!WIFEXITED(status))
        return -1;
    if (WEXITSTATUS(status) == kExitSucceeded)
        return 1;
    return WEXITSTATUS(status) == kExitFailed ? 0 : -1;
}

}  // namespace

CChildOutput::CChildOutput() : m_fd(-1), m_data(nullptr), m_size(0) {}

CChildOutput::~CChildOutput()
{
    Unmap();
    if (m_fd >= 0)
        close(m_fd);
}

int CChildOutput::Open()
{
    Unmap();
    if (m_fd >= 0)
        close(m_fd);
    m_fd = memfd_create("razu-child-output", MFD_CLOEXEC);
    return m_fd >= 0 ? 1 : 0;
}

unsigned char* CChildOutput::Resize(size_t size)
{
    if ((m_fd < 0 && !Open()) || size == 0 || m_data)
        return nullptr;
    if (ftruncate(m_fd, static_cast<off_t>(size)) != 0)
        return nullptr;
    void* mapped = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, m_fd, 0);
    if (mapped == MAP_FAILED)
        return nullptr;
    m_data = static_cast<unsigned char*>(mapped);
    m_size = size;
    return m_data;
}

int CChildOutput::MapForReading()
{
    struct stat info;
    if (fstat(m_fd, &info) != 0)
        return 0;
    if (info.st_size == 0)
        return 1;
    const size_t size = static_cast<size_t>(info.st_size);
    void* mapped = mmap(nullptr, size, PROT_READ, MAP_SHARED, m_fd, 0);
    if (mapped == MAP_FAILED)
        return 0;
    m_data = static_cast<unsigned char*>(mapped);
    m_size = size;
    return 1;
}

void CChildOutput::Unmap()
{
    if (m_data)
        munmap(m_data, m_size);
    m_data = nullptr;
    m_size = 0;
}

int RunInChild(const std::function<int(CChildOutput&)>& work, int timeLimitMs,
               CChildOutput& output)
{
    int pipeEnds[2];
    if (!output.Open() || pipe2(pipeEnds, O_CLOEXEC) != 0)
        return -1;
    const pid_t pid = fork();
    if (pid == 0) {
        close(pipeEnds[0]);
        _exit(work(output) == 1 ? kExitSucceeded : kExitFailed);
    }
    close(pipeEnds[1]);
    if (pid < 0) {
        close(pipeEnds[0]);
        return -1;
    }
    if (!WaitForHangUp(pipeEnds[0], timeLimitMs))
        kill(pid, SIGKILL);
    close(pipeEnds[0]);
    const int result = WaitForExit(pid);
    if (result == 1 && !output.MapForReading())
        return -1;
    return result;
}
