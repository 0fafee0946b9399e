#pragma once

#include <cstdint>

// The Bond container's byte stream: the five operations chunk code reads and
// writes through, so that it never touches files directly. Results are 1 for
// success and 0 for failure unless a position is returned.
class IBondIO
{
public:
    virtual ~IBondIO() {}
    virtual int Read(void* buffer, int length) = 0;
    virtual int Write(const void* buffer, int length) = 0;
    virtual int64_t Seek(int64_t offset, int origin) = 0;  // 0 start, 1 current, 2 end
    virtual int64_t Tell() = 0;
    virtual int64_t GetSize() = 0;
};
