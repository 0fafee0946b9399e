#pragma once

#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>

#include "CrateIO.h"

// A write-only stream onto a file descriptor (standard output for "cat"),
// collecting the extractor's small blocks into large writes. It takes no more
// bytes than the entry's size given to Prepare, so a damaged or crafted entry
// that inflates to more than it declares fails instead of flooding the output.
class CFdOutIO : public ICrateIO
{
public:
    explicit CFdOutIO(int fd) : m_fd(fd), m_buffer(new unsigned char[kBufferSize]) {}
    ~CFdOutIO() override { Close(); }
    CFdOutIO(const CFdOutIO&) = delete;
    CFdOutIO& operator=(const CFdOutIO&) = delete;

    int Prepare(int size) override
    {
        m_limit = size;
        return size >= 0 ? 1 : 0;
    }

    int Write(const void* buffer, int length) override
    {
        if (length < 0 || m_limit - m_written < length)
            return 0;
        const unsigned char* bytes = static_cast<const unsigned char*>(buffer);
        m_written += length;
        if (length >= kDirectWrite) {
            // A large block goes out as it is, sparing the copy.
            return Flush() && WriteAll(bytes, length);
        }
        if (kBufferSize - m_used < length && !Flush())
            return 0;
        std::memcpy(m_buffer.get() + m_used, bytes, length);
        m_used += length;
        return 1;
    }

    // Writes out what is collected; 0 when the descriptor refused a write.
    int Close() override { return Flush(); }

    int64_t Seek(int64_t offset, int origin) override
    {
        // Only the rewind before the first byte is meaningful for an output.
        return (offset == 0 && origin == 0 && m_written == 0) ? 0 : -1;
    }
    int64_t Tell() override { return m_written; }
    int64_t GetSize() override { return m_written; }
    int Read(void*, int) override { return 0; }
    int IsEOF() override { return 1; }
    int SetTime(int32_t) override { return 0; }
    int SetAttributes(int) override { return 0; }
    int OpenRead(const char*) override { return 0; }
    int OpenRead(const wchar_t*) override { return 0; }
    int OpenWrite(const char*) override { return 0; }
    int OpenWrite(const wchar_t*) override { return 0; }

private:
    static const int kBufferSize = 1 << 20;
    static const int kDirectWrite = 1 << 16;

    int Flush()
    {
        const int ok = WriteAll(m_buffer.get(), m_used);
        m_used = 0;
        return ok;
    }

    int WriteAll(const unsigned char* bytes, int length)
    {
        while (length > 0 && !m_failed) {
            const ssize_t n = write(m_fd, bytes, length);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                m_failed = 1;
            else
                bytes += n, length -= static_cast<int>(n);
        }
        return m_failed ? 0 : 1;
    }

    int m_fd;
    std::unique_ptr<unsigned char[]> m_buffer;
    int m_used = 0;
    int64_t m_limit = 0;
    int64_t m_written = 0;
    int m_failed = 0;
};
