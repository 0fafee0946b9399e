#pragma once

#include <cstddef>

// Memory shared between this process and a helper process: an in-memory file
// (memfd) that both map. One side sizes it and writes; the other maps it at
// the size found and reads. The mapping is kept while the size stays, so a
// picture handed over after another of the same size touches no new page.
class CSharedMemory
{
public:
    // Adopts fd (closed on destruction); -1 gives memory that never maps.
    explicit CSharedMemory(int fd);
    ~CSharedMemory();
    CSharedMemory(const CSharedMemory&) = delete;
    CSharedMemory& operator=(const CSharedMemory&) = delete;

    // A new in-memory file of size 0 whose descriptor is closed on exec; -1 on
    // failure.
    static int CreateFile(const char* name);

    // Makes the memory at least bytes long: exactly bytes when it was shorter,
    // or more than twice as long (sized per picture, kept between pictures of
    // about the same size). False on failure; the memory is then unmapped.
    bool Reserve(size_t bytes);
    // Maps the memory at the size the other side gave it. False when that is
    // less than bytes, or on failure.
    bool MapAtLeast(size_t bytes);

    unsigned char* Data() const { return m_data; }
    int Fd() const { return m_fd; }

private:
    bool Map(size_t length);

    int m_fd;
    unsigned char* m_data;
    size_t m_length;
};
