#pragma once

#include <cstdint>

// The Bond container's byte stream. Chunk code reads and writes only through
// it, never through files directly. It carries the same sixteen operations, in
// the same order and with the same meanings, as the archive layer's ICrateIO,
// so one stream implementation serves both. Results are 1 for success and 0
// for failure unless a position is returned.
class IBondIO
{
public:
    virtual ~IBondIO() {}
    virtual int Read(void* buffer, int length) = 0;
    virtual int Write(const void* buffer, int length) = 0;
    virtual int64_t Seek(int64_t offset, int origin) = 0;  // 0 start, 1 current, 2 end
    virtual int64_t Tell() = 0;
    virtual int64_t GetSize() = 0;
    virtual int Prepare(int size) = 0;
    virtual int Close() = 0;
    virtual int IsEOF() = 0;
    virtual int SetTime(int32_t time) = 0;
    virtual int SetAttributes(int attributes) = 0;
    virtual int OpenRead(const char* path) = 0;
    virtual int OpenRead(const wchar_t* path) = 0;
    virtual int OpenWrite(const char* path) = 0;
    virtual int OpenWrite(const wchar_t* path) = 0;
};
