#pragma once

#include <chrono>
#include <cstddef>
#include <functional>

// The parent's end of a child's output pipe, read within the run's time limit.
class CChildPipe
{
public:
    // Reads exactly size bytes: 1 when they came; 0 when the child closed its
    // end before sending any of them; -1 when it closed in the middle of them,
    // the time ran out or reading failed.
    int Read(void* buffer, size_t size);

private:
    friend int RunInChild(const std::function<int(int output)>& work,
                          const std::function<int(CChildPipe& input)>& receive, int timeLimitMs);
    CChildPipe(int fd, std::chrono::steady_clock::time_point deadline);

    int m_fd;
    std::chrono::steady_clock::time_point m_deadline;
    bool m_timedOut;
};

// Runs work in a child process forked for it, so that a crash, an abort or a
// hang of the work cannot take the caller down. The child touches only what
// work touches, writes its output to the pipe end work is given, and ends
// without running any exit handler; receive reads the output in this process
// as it comes, all within timeLimitMs. Answers 1 when work and receive both
// answered 1; 0 when either answered 0; -1 when the child could not be
// started, crashed, was killed or ran out of time (it is then killed). A child
// still writing when receive has answered 0 ends on the closed pipe.
int RunInChild(const std::function<int(int output)>& work,
               const std::function<int(CChildPipe& input)>& receive, int timeLimitMs);
