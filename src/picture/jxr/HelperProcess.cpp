#include "HelperProcess.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

// A helper is started with its role as its name and this mark as its only
// argument.
constexpr const char* kHelperMark = "--razu-helper";
// The helper's end of the socket; the shared descriptors follow it.
constexpr int kSocketFd = 3;

// Sends message with the descriptor passed (none when it is negative).
bool SendWithDescriptor(int socket, const void* message, size_t size, int passed)
{
    iovec part = {const_cast<void*>(message), size};
    msghdr header = {};
    header.msg_iov = &part;
    header.msg_iovlen = 1;
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    if (passed >= 0) {
        header.msg_control = control;
        header.msg_controllen = sizeof control;
        cmsghdr* record = CMSG_FIRSTHDR(&header);
        record->cmsg_level = SOL_SOCKET;
        record->cmsg_type = SCM_RIGHTS;
        record->cmsg_len = CMSG_LEN(sizeof(int));
        std::memcpy(CMSG_DATA(record), &passed, sizeof passed);
    }
    ssize_t sent;
    while ((sent = sendmsg(socket, &header, MSG_NOSIGNAL)) < 0 && errno == EINTR) {
    }
    return sent == static_cast<ssize_t>(size);
}

// Receives one request into message (kHelperMessageBytes); a descriptor that
// came with it replaces standard error. Answers the request's length; 0 when
// the caller has gone away.
ssize_t ReceiveRequest(unsigned char* message)
{
    iovec part = {message, kHelperMessageBytes};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))];
    msghdr header = {};
    header.msg_iov = &part;
    header.msg_iovlen = 1;
    header.msg_control = control;
    header.msg_controllen = sizeof control;
    ssize_t got;
    while ((got = recvmsg(kSocketFd, &header, MSG_CMSG_CLOEXEC)) < 0 && errno == EINTR) {
    }
    for (cmsghdr* record = CMSG_FIRSTHDR(&header); got > 0 && record; record = CMSG_NXTHDR(&header, record)) {
        if (record->cmsg_level == SOL_SOCKET && record->cmsg_type == SCM_RIGHTS) {
            int passed;
            std::memcpy(&passed, CMSG_DATA(record), sizeof passed);
            dup2(passed, STDERR_FILENO);
            close(passed);
        }
    }
    return got < 0 ? 0 : got;
}

}  // namespace

CHelperProcess::CHelperProcess(const char* role, const std::vector<int>& sharedFds, std::string program)
    : m_role(role), m_sharedFds(sharedFds), m_program(std::move(program)), m_pid(0), m_socket(-1)
{
}

CHelperProcess::~CHelperProcess()
{
    End();
}

bool CHelperProcess::Start()
{
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0)
        return false;
    // The helper's descriptors are first copied above the numbers they get
    // there, so that giving one its number never overwrites another.
    std::vector<int> sources = {ends[1]};
    sources.insert(sources.end(), m_sharedFds.begin(), m_sharedFds.end());
    const int end = kSocketFd + static_cast<int>(sources.size());
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    std::vector<int> copies;
    bool ready = true;
    for (size_t i = 0; i < sources.size(); ++i) {
        copies.push_back(fcntl(sources[i], F_DUPFD_CLOEXEC, end));
        ready = ready && copies.back() >= 0 &&
                posix_spawn_file_actions_adddup2(&actions, copies.back(), kSocketFd + static_cast<int>(i)) == 0;
    }
    ready = ready && posix_spawn_file_actions_addclosefrom_np(&actions, end) == 0;
    char* argv[] = {const_cast<char*>(m_role), const_cast<char*>(kHelperMark), nullptr};
    pid_t pid = 0;
    ready = ready && posix_spawn(&pid, m_program.c_str(), &actions, nullptr, argv, environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    for (int copy : copies) {
        if (copy >= 0)
            close(copy);
    }
    close(ends[1]);
    if (!ready) {
        close(ends[0]);
        return false;
    }
    m_pid = pid;
    m_socket = ends[0];
    return true;
}

bool CHelperProcess::Send(const void* request, size_t size)
{
    // Standard error goes along only when it is open.
    const int diagnostics = fcntl(STDERR_FILENO, F_GETFD) >= 0 ? STDERR_FILENO : -1;
    return SendWithDescriptor(m_socket, request, size, diagnostics);
}

void CHelperProcess::End()
{
    if (m_socket >= 0)
        close(m_socket);
    m_socket = -1;
    if (m_pid != 0) {
        kill(m_pid, SIGKILL);
        while (waitpid(m_pid, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
    m_pid = 0;
}

void CHelperProcess::Restart()
{
    End();
    Start();  // on failure the next request tries again
}

int CHelperProcess::Call(const void* request, size_t size, void* answer, int timeLimitMs,
                         const std::atomic<bool>* abandoned)
{
    if (size == 0 || size > kHelperMessageBytes)
        return -1;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeLimitMs);
    if (m_pid != 0 && waitpid(m_pid, nullptr, WNOHANG) == m_pid) {
        m_pid = 0;  // ended since the last request, and now reaped
        End();
    }
    // A helper that ends just before the request arrives is replaced once.
    bool sent = false;
    for (int attempt = 0; attempt < 2 && !sent; ++attempt) {
        if (m_pid == 0 && !Start())
            return -1;
        sent = Send(request, size);
        if (!sent)
            End();
    }
    if (!sent)
        return -1;
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0 || (abandoned && *abandoned))
            break;
        pollfd end = {m_socket, POLLIN, 0};
        const int ready = poll(&end, 1, static_cast<int>(std::min<long long>(left, kHelperAbandonCheckMs)));
        if (ready == 0 || (ready < 0 && errno == EINTR))
            continue;
        if (ready < 0)
            break;
        const ssize_t got = recv(m_socket, answer, kHelperMessageBytes, MSG_DONTWAIT);
        if (got > 0)
            return static_cast<int>(got);
        if (got == 0 || (errno != EINTR && errno != EAGAIN))
            break;
    }
    End();  // ended without answering, out of time, abandoned, or the socket failed
    return -1;
}

void ServeIfHelper(int argc, char** argv, const char* role, HelperHandler handle)
{
    if (argc != 2 || std::strcmp(argv[0], role) != 0 || std::strcmp(argv[1], kHelperMark) != 0)
        return;
    unsigned char request[kHelperMessageBytes];
    unsigned char answer[kHelperMessageBytes];
    for (;;) {
        const ssize_t size = ReceiveRequest(request);
        if (size <= 0)
            _exit(0);
        const size_t length = handle(request, static_cast<size_t>(size), answer);
        if (send(kSocketFd, answer, length, MSG_NOSIGNAL) < 0)
            _exit(0);
    }
}
