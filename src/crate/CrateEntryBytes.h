#pragma once

#include <cstddef>

#include "CrateExtractor.h"
#include "CrateIO.h"

// An entry's bytes for a reader that only looks at them. Bytes that lie
// unchanged in a file (a stored, unencrypted ZIP entry, a folder's file) are
// read in place through a read-only mapping of their range, so a large page
// is decoded without being copied and without faulting in a fresh buffer its
// size; any other entry is extracted into memory.
//
// A file cut short by another program while it is mapped ends the reading
// process with SIGBUS, so reading in place is for short-lived processes of
// their own (the thumbnail programs); the viewer extracts.
class CCrateEntryBytes
{
public:
    enum EReading { kExtract, kInPlaceWhereStored };

    explicit CCrateEntryBytes(EReading reading = kExtract) : m_reading(reading) {}
    ~CCrateEntryBytes() { Unmap(); }
    CCrateEntryBytes(const CCrateEntryBytes&) = delete;
    CCrateEntryBytes& operator=(const CCrateEntryBytes&) = delete;

    // Takes the extractor's selected entry; false with the extractor's
    // error code set when it cannot be extracted.
    bool Take(ICrateExtractor* extractor);

    const unsigned char* GetData() const { return m_data; }
    size_t GetSize() const { return m_size; }
    // Whether the bytes are read in place rather than extracted.
    bool IsMapped() const { return m_mapping != nullptr; }

private:
    bool MapInPlace(const SCratePlainBytes& where);
    void Unmap();

    EReading m_reading;
    CCrateMemIO m_memory;
    void* m_mapping = nullptr;
    size_t m_mappingLength = 0;
    const unsigned char* m_data = nullptr;
    size_t m_size = 0;
};
