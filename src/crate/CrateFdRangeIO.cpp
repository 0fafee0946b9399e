/*
 * Reads and positions the range stream. Read fills the whole request with pread at the range's
 * start plus the position, or fails, and Seek clamps into the range.
 */
#include "CrateFdRangeIO.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

int CCrateFdRangeIO::Read(void* buffer, int length)
{
    // A read past the range's end fails whole and moves nothing.
    if (length < 0 || length > m_length - m_position)
        return 0;
    char* bytes = static_cast<char*>(buffer);
    for (int done = 0; done < length;) {
        const ssize_t n = pread(m_fd, bytes + done, length - done, m_start + m_position + done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return 0;  // an error, or the file ends early
        done += static_cast<int>(n);
    }
    m_position += length;
    return 1;
}

int64_t CCrateFdRangeIO::Seek(int64_t offset, int origin)
{
    const int64_t base = origin == 1 ? m_position : origin == 2 ? m_length : 0;
    m_position = std::clamp<int64_t>(base + offset, 0, m_length);
    return m_position;
}
