#pragma once

#include <cstddef>
#include <functional>

// Memory shared between a short-lived child process and its parent: the child
// sizes and fills it, the parent reads it once the child has ended.
class CChildOutput
{
public:
    CChildOutput();
    ~CChildOutput();
    CChildOutput(const CChildOutput&) = delete;
    CChildOutput& operator=(const CChildOutput&) = delete;

    // Makes the output size bytes long, all zero, and answers it mapped writable;
    // null on failure. Called by the work, once.
    unsigned char* Resize(size_t size);

    // The bytes the work left, after RunInChild answered 1; null when there are none.
    const unsigned char* Data() const { return m_data; }
    size_t Size() const { return m_size; }

private:
    friend int RunInChild(const std::function<int(CChildOutput&)>& work, int timeLimitMs,
                          CChildOutput& output);
    int Open();
    int MapForReading();
    void Unmap();

    int m_fd;
    unsigned char* m_data;
    size_t m_size;
};

// Runs work in a child process forked for it, so that a crash, an abort or a hang
// of the work cannot take the caller down, and waits at most timeLimitMs for it.
// The child touches only what work touches and ends without running any exit
// handler. Answers 1 when work answered 1 (output then holds what it wrote), 0
// when it answered 0, and -1 when the child could not be started, crashed, was
// killed or ran out of time (the child is then killed).
int RunInChild(const std::function<int(CChildOutput&)>& work, int timeLimitMs,
               CChildOutput& output);
