#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>

#include "CrateIO.h"

// A write-only stream onto a file descriptor (an extracted file, or standard
// output for razu-tool cat), collecting the extractor's blocks into large
// writes. It does not own the descriptor. The extractors never write more
// than an entry declares, so it needs no size of its own.
class CCrateFdOutIO : public ICrateIO
{
public:
    // expected: the bytes about to be written, when known, so that a small
    // file does not cost a large buffer.
    explicit CCrateFdOutIO(int fd, int64_t expected = kBufferSize)
        : m_fd(fd), m_bufferSize(static_cast<int>(expected < 1 ? 1 : expected < kBufferSize ? expected : kBufferSize)),
          m_buffer(new unsigned char[m_bufferSize])
    {
    }
    ~CCrateFdOutIO() override { Close(); }
    CCrateFdOutIO(const CCrateFdOutIO&) = delete;
    CCrateFdOutIO& operator=(const CCrateFdOutIO&) = delete;

    int Prepare(int size) override { return size >= 0 ? 1 : 0; }

    int Write(const void* buffer, int length) override
    {
        if (length < 0)
            return 0;
        const unsigned char* bytes = static_cast<const unsigned char*>(buffer);
        m_written += length;
        if (length >= kDirectWrite || length > m_bufferSize) {
            // A large block goes out as it is, sparing the copy.
            return Flush() && WriteAll(bytes, length);
        }
        if (m_bufferSize - m_used < length && !Flush())
            return 0;
        std::memcpy(m_buffer.get() + m_used, bytes, length);
        m_used += length;
        return 1;
    }

    // Writes out what is collected; 0 when the descriptor refused a write.
    int Close() override { return Flush(); }
    // The errno of the write that failed (ENOSPC, EFBIG...), 0 while none did.
    int WriteError() const { return m_error; }

    // The file's modification time, in seconds since 1970; the collected bytes
    // go out first, so that no later write moves the time.
    int SetTime(int32_t time) override
    {
        if (!Flush())
            return 0;
        const struct timespec times[2] = {{time, 0}, {time, 0}};
        return futimens(m_fd, times) == 0 ? 1 : 0;
    }

    int64_t Seek(int64_t offset, int origin) override
    {
        // Only the rewind before the first byte is meaningful for an output.
        return (offset == 0 && origin == 0 && m_written == 0) ? 0 : -1;
    }
    int64_t Tell() override { return m_written; }
    int64_t GetSize() override { return m_written; }
    int Read(void*, int) override { return 0; }
    int IsEOF() override { return 1; }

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
            if (n <= 0) {
                m_failed = 1;
                m_error = n < 0 ? errno : ENOSPC;  // a write of nothing means no room
            } else {
                bytes += n, length -= static_cast<int>(n);
            }
        }
        return m_failed ? 0 : 1;
    }

    int m_fd;
    int m_bufferSize;
    std::unique_ptr<unsigned char[]> m_buffer;
    int m_used = 0;
    int64_t m_written = 0;
    int m_failed = 0;
    int m_error = 0;
};
