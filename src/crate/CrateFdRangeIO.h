#pragma once

#include <cstdint>

#include "BondIO.h"

// A read-only stream over length bytes of an open file from start on, read
// with pread so that several streams can share one descriptor: the source
// of the block pipe for data that lies whole in a file of its own.
class CCrateFdRangeIO : public IBondIO
{
public:
    CCrateFdRangeIO(int fd, int64_t start, int64_t length) : m_fd(fd), m_start(start), m_length(length) {}
    int Read(void* buffer, int length) override;
    int Write(const void*, int) override { return 0; }
    int64_t Seek(int64_t offset, int origin) override;
    int64_t Tell() override { return m_position; }
    int64_t GetSize() override { return m_length; }

private:
    int m_fd;
    int64_t m_start;
    int64_t m_length;
    int64_t m_position = 0;
};
