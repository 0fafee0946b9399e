#pragma once

#include <cstdint>

// A private, nameless temporary file that keeps the data of archive entries
// already decompressed, so that an entry of a solid or compressed archive is
// decompressed at most once while the archive is open. It is created without
// a name (O_TMPFILE, or a name removed at once where the file system cannot),
// readable by its owner only, and vanishes when it is closed or the process
// ends in any way. It holds at most its budget of bytes.
class CEntrySpool
{
public:
    CEntrySpool() {}
    ~CEntrySpool() { Close(); }
    CEntrySpool(const CEntrySpool&) = delete;
    CEntrySpool& operator=(const CEntrySpool&) = delete;

    // Makes the file in folder (TMPDIR or /tmp when empty) with a budget of at
    // most budget bytes and no more than the free space there allows.
    int Create(const char* folder, int64_t budget);
    void Close();
    int IsOpen() const { return m_fd >= 0; }
    // Bytes held so far; the next entry starts there.
    int64_t GetSize() const { return m_size; }
    // Whether length more bytes fit in the budget.
    int Fits(int64_t length) const { return m_size + length <= m_budget; }
    // Appends bytes at the end; 0 with errno set on a failed write, or
    // ENOSPC when they pass the budget.
    int Append(const void* data, int length);
    // Forgets the bytes from offset on (a failed entry's part).
    void Truncate(int64_t offset);
    int Fd() const { return m_fd; }

private:
    int m_fd = -1;
    int64_t m_size = 0;
    int64_t m_budget = 0;
};
