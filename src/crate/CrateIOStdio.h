#pragma once

#include <cstdio>

#include "CrateIO.h"

// A stream over a standard I/O file, open either for reading or for writing.
// Positions are the C library's long, so files stay below 2^31 bytes.
class CCrateStdFileIO : public ICrateIO
{
public:
    CCrateStdFileIO() {}
    ~CCrateStdFileIO() override;
    CCrateStdFileIO(const CCrateStdFileIO&) = delete;
    CCrateStdFileIO& operator=(const CCrateStdFileIO&) = delete;

    int Read(void* buffer, int length) override;
    int Write(const void* buffer, int length) override;
    int64_t Seek(int64_t offset, int origin) override;
    int64_t Tell() override;
    int64_t GetSize() override;
    int Prepare(int size) override;
    int Close() override;
    int IsEOF() override;
    int SetTime(int32_t time) override;
    int SetAttributes(int attributes) override;
    int OpenRead(const char* path) override;
    int OpenRead(const wchar_t* path) override;
    int OpenWrite(const char* path) override;
    int OpenWrite(const wchar_t* path) override;

private:
    int AttachForReading(std::FILE* file);

    std::FILE* m_file = nullptr;
    int64_t m_size = 0;
    int m_writing = 0;
};
