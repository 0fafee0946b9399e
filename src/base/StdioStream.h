#pragma once

#include <cstdint>
#include <cstdio>

#include "Diag.h"
#include "NameText.h"

// A byte stream over a standard I/O file, open either for reading or for
// writing. It implements every operation of the archive layer's ICrateIO, and
// overrides those that the interface it derives from declares (all of them
// for ICrateIO, the five of the Bond container's IBondIO); the rest are plain
// members. Positions are 64-bit; the stream measures the file's length when
// it opens it for reading. Diagnostics name the source given.
template <class Interface>
class TStdioStream : public Interface
{
public:
    explicit TStdioStream(const char* source) : m_source(source) {}
    ~TStdioStream() { Close(); }
    TStdioStream(const TStdioStream&) = delete;
    TStdioStream& operator=(const TStdioStream&) = delete;

    int OpenRead(const char* path)
    {
        Close();
        std::FILE* file = std::fopen(path, "rb");
        if (!file) {
            AssertAt(m_source, 27);
            return 0;
        }
        return AttachForReading(file);
    }

    int OpenRead(const wchar_t* path)
    {
        Close();
        std::FILE* file = std::fopen(NarrowName(path).c_str(), "rb");
        if (!file) {
            AssertAt(m_source, 38);
            return 0;
        }
        return AttachForReading(file);
    }

    int OpenWrite(const char* path)
    {
        Close();
        return AttachForWriting(std::fopen(path, "wb"));
    }

    int OpenWrite(const wchar_t* path)
    {
        Close();
        return AttachForWriting(std::fopen(NarrowName(path).c_str(), "wb"));
    }

    int Read(void* buffer, int length)
    {
        if (m_writing) {
            AssertAt(m_source, 79);
            return 0;
        }
        if (!m_file || length < 0)
            return 0;
        return std::fread(buffer, 1, length, m_file) == static_cast<size_t>(length) ? 1 : 0;
    }

    int Write(const void* buffer, int length)
    {
        if (!m_writing) {
            AssertAt(m_source, 68);
            return 0;
        }
        if (length < 0)
            return 0;
        return std::fwrite(buffer, 1, length, m_file) == static_cast<size_t>(length) ? 1 : 0;
    }

    // 64-bit positions, so archives above 4 GiB (ZIP64) are read whole; a
    // refused seek leaves the position.
    int64_t Seek(int64_t offset, int origin)
    {
        if (!m_file)
            return 0;
        fseeko(m_file, static_cast<off_t>(offset), origin);
        return ftello(m_file);
    }

    int64_t Tell()
    {
        if (m_writing) {
            AssertAt(m_source, 111);
            return -1;
        }
        return m_file ? ftello(m_file) : 0;
    }

    int64_t GetSize() { return m_size; }
    int Prepare(int) { return 1; }

    // 0 when the file's last buffered bytes could not be written.
    int Close()
    {
        const int closed = (m_file && std::fclose(m_file) != 0) ? 0 : 1;
        m_file = nullptr;
        m_writing = 0;
        return closed;
    }

    int IsEOF() { return (m_file && std::feof(m_file)) ? 1 : 0; }
    // The open file's descriptor, -1 when none is open.
    int GetDescriptor() const { return m_file ? fileno(m_file) : -1; }

    int SetTime(int32_t)
    {
        if (!m_writing)
            AssertAt(m_source, 146);
        return 0;
    }

    int SetAttributes(int) { return 0; }

private:
    int AttachForReading(std::FILE* file)
    {
        m_file = file;
        m_writing = 0;
        const off_t start = ftello(m_file);
        fseeko(m_file, 0, SEEK_END);
        m_size = ftello(m_file);
        fseeko(m_file, start, SEEK_SET);
        return 1;
    }

    int AttachForWriting(std::FILE* file)
    {
        m_file = file;
        m_writing = file ? 1 : 0;
        return m_writing;
    }

    const char* m_source;
    std::FILE* m_file = nullptr;
    int64_t m_size = 0;
    int m_writing = 0;
};
