#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstddef>
#include <string>
#include <vector>

// The most a request or an answer between a program and its helper holds.
constexpr size_t kHelperMessageBytes = 256;
// How often a caller waiting for its helper looks whether it still wants the
// answer: a page jumped to waits that long at most for its worker's codec.
constexpr int kHelperAbandonCheckMs = 10;

// A helper process: a program (this one started afresh, /proc/self/exe, unless
// another is given) in a named role, serving small requests one at a time over
// a socket, for work that may crash or hang (a codec on damaged data) and must
// not take the caller down.
// It is started on the first request and kept for the next ones; one that
// crashed, was killed or ran out of time is replaced on the next request.
// Larger data goes through descriptors shared with every helper started.
// One caller at a time.
class CHelperProcess
{
public:
    // The helper gets its end of the socket as descriptor 3 and sharedFds (not
    // owned) as descriptors 4, 5, ... in that order; nothing else of this
    // process's descriptors besides standard input and output.
    CHelperProcess(const char* role, const std::vector<int>& sharedFds, std::string program = "/proc/self/exe");
    ~CHelperProcess();
    CHelperProcess(const CHelperProcess&) = delete;
    CHelperProcess& operator=(const CHelperProcess&) = delete;

    // Sends request (size at most kHelperMessageBytes) with this process's
    // present standard error, which the helper writes to while it serves the
    // request, and waits at most timeLimitMs for the answer, which goes to
    // answer (kHelperMessageBytes). Answers the answer's length; -1 when no
    // helper could be started, or it ended without answering or ran out of
    // time (it is then killed). A helper found ended before the request, killed
    // between two of them, is replaced first. Once abandoned is set, the helper
    // is killed within about kHelperAbandonCheckMs and -1 answered.
    int Call(const void* request, size_t size, void* answer, int timeLimitMs,
             const std::atomic<bool>* abandoned = nullptr);

    // Ends the helper and starts a new one for the next request, so that the
    // request does not wait for it to start.
    void Restart();

    // The running helper's process id; 0 when none runs.
    pid_t ProcessId() const { return m_pid; }

private:
    bool Start();
    bool Send(const void* request, size_t size);
    void End();

    const char* m_role;
    std::vector<int> m_sharedFds;
    std::string m_program;
    pid_t m_pid;
    int m_socket;
};

// What a helper does with one request: fills answer (kHelperMessageBytes) and
// answers its length.
using HelperHandler = size_t (*)(const unsigned char* request, size_t size, unsigned char* answer);

// The helper's side, called at start-up (from a constructor function, before
// main) by the file that starts helpers of role: when this process was started
// as such a helper, it serves requests with handle until the caller goes away
// and then ends; otherwise it returns at once.
void ServeIfHelper(int argc, char** argv, const char* role, HelperHandler handle);
