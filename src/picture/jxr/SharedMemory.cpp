/*
 * Wraps an in-memory file descriptor and one shared read-write mapping of it. Map is the only
 * place the mapping changes, and it drops the old one first, so m_data and m_length always
 * describe one live mapping or none. The writing side grows the file with Reserve and the reading
 * side maps whatever size fstat reports with MapAtLeast.
 */
#include "SharedMemory.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

CSharedMemory::CSharedMemory(int fd) : m_fd(fd), m_data(nullptr), m_length(0) {}

CSharedMemory::~CSharedMemory()
{
    Map(0);
    if (m_fd >= 0)
        close(m_fd);
}

int CSharedMemory::CreateFile(const char* name)
{
    return memfd_create(name, MFD_CLOEXEC);
}

bool CSharedMemory::Map(size_t length)
{
    if (m_data)
        munmap(m_data, m_length);
    m_data = nullptr;
    m_length = 0;
    if (length == 0)
        return true;
    void* data = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, m_fd, 0);
    if (data == MAP_FAILED)
        return false;
    m_data = static_cast<unsigned char*>(data);
    m_length = length;
    return true;
}

bool CSharedMemory::Reserve(size_t bytes)
{
    // The current mapping is kept while bytes lies between half its length and its length: with
    // 1000 mapped, 600 keeps it, while 400 or 1200 resizes the file to exactly that and remaps.
    if (m_data && bytes <= m_length && bytes >= m_length / 2)
        return true;
    if (bytes == 0 || ftruncate(m_fd, static_cast<off_t>(bytes)) != 0) {
        Map(0);
        return false;
    }
    return Map(bytes);
}

bool CSharedMemory::MapAtLeast(size_t bytes)
{
    struct stat file;
    if (fstat(m_fd, &file) != 0 || file.st_size <= 0 || static_cast<size_t>(file.st_size) < bytes) {
        Map(0);
        return false;
    }
    const size_t length = static_cast<size_t>(file.st_size);
    // A mapping already matching the file's size is kept without a new mmap.
    return (m_data && length == m_length) || Map(length);
}
