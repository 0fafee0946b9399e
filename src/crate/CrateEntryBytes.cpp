#include "CrateEntryBytes.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>

#include "CrateInflater.h"

bool CCrateEntryBytes::Take(ICrateExtractor* extractor)
{
    Unmap();
    SCratePlainBytes where;
    if (m_reading == kInPlaceWhereStored && extractor->LocatePlainBytes(&where) && MapInPlace(where))
        return true;
    // Bytes that cannot be read in place (a range past the file's end, a
    // CRC-32 that does not match) are extracted after all, which fails with
    // the reason extraction gives.
    if (!extractor->ExtractCurrentItemToStream(&m_memory))
        return false;
    m_data = m_memory.GetBuffer();
    m_size = static_cast<size_t>(m_memory.GetSize());
    return true;
}

// Within the file as it is now and under the 2 GiB a memory extraction
// holds; the mapping starts at the page holding the first byte.
bool CCrateEntryBytes::MapInPlace(const SCratePlainBytes& where)
{
    struct stat info;
    if (where.fd < 0 || where.offset < 0 || where.length <= 0 || where.length > INT_MAX ||
        fstat(where.fd, &info) != 0 || where.offset > info.st_size - where.length)
        return false;
    const int64_t page = sysconf(_SC_PAGESIZE);
    const int64_t start = where.offset - where.offset % page;
    const size_t length = static_cast<size_t>(where.offset - start + where.length);
    void* mapping = mmap(nullptr, length, PROT_READ, MAP_PRIVATE, where.fd, start);
    if (mapping == MAP_FAILED)
        return false;
    const unsigned char* data = static_cast<const unsigned char*>(mapping) + (where.offset - start);
    if (where.checkCrc && CrateCrc32(0, data, static_cast<size_t>(where.length)) != where.crc) {
        munmap(mapping, length);
        return false;
    }
    m_mapping = mapping;
    m_mappingLength = length;
    m_data = data;
    m_size = static_cast<size_t>(where.length);
    return true;
}

void CCrateEntryBytes::Unmap()
{
    if (m_mapping)
        munmap(m_mapping, m_mappingLength);
    m_mapping = nullptr;
    m_data = nullptr;
    m_size = 0;
}
