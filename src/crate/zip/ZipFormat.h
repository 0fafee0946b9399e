#pragma once

// The records of the ZIP format, as the ZIP extractor reads them. Every
// integer is little-endian; each record starts with a four-byte signature,
// and the structs below read the fixed part that follows it.

#include <algorithm>
#include <cstdint>

#include "ByteCursor.h"
#include "CrateDef.h"

// Record signatures: the little-endian value of their four bytes "PK..".
const uint32_t kLocalHeader = 0x04034B50;
const uint32_t kCentralHeader = 0x02014B50;
const uint32_t kEndRecord = 0x06054B50;
const uint32_t kZip64EndRecord = 0x06064B50;
const uint32_t kZip64Locator = 0x07064B50;

const int kLocalFixedSize = 26;  // a local header after its signature
const uint16_t kZip64ExtraId = 0x0001;
const uint32_t kZip64Marker = 0xFFFFFFFF;  // "the value is in the ZIP64 extra field"
const int kEncryptionHeaderSize = 12;

const uint16_t kFlagEncrypted = 0x0001;
const uint16_t kFlagDataDescriptor = 0x0008;
const uint32_t kExternalAttributeBits =
    CRATE_ATTR_READONLY | CRATE_ATTR_HIDDEN | CRATE_ATTR_FOLDER | CRATE_ATTR_ARCHIVE;

// A 64-bit field of a ZIP64 record, held at 4 EiB at most: far beyond any
// real file, and low enough that an offset plus a size stays in range.
inline int64_t CapZip64(uint64_t value)
{
    const uint64_t kLimit = uint64_t(1) << 62;
    return static_cast<int64_t>(std::min(value, kLimit));
}

inline int64_t LoadZip64(const unsigned char* p)
{
    return CapZip64(LoadLe64(p));
}

// The fields an entry is built from. A local header and a central record lay
// them out alike from their "version needed" field on.
struct SZipEntryFields
{
    explicit SZipEntryFields(const unsigned char* p)
        : flags(LoadLe16(p + 2)), method(LoadLe16(p + 4)), dosTime(LoadLe32(p + 6)), crc(LoadLe32(p + 10)),
          compressedSize(LoadLe32(p + 14)), uncompressedSize(LoadLe32(p + 18)), nameLength(LoadLe16(p + 22)),
          extraLength(LoadLe16(p + 24))
    {
    }

    uint16_t flags;
    uint16_t method;
    uint32_t dosTime;  // time in the low 16 bits, date in the high 16 bits
    uint32_t crc;
    int64_t compressedSize;
    int64_t uncompressedSize;
    uint16_t nameLength;
    uint16_t extraLength;

    // Takes from a ZIP64 extra field the values whose 32-bit fields hold the
    // marker, in the field's order: uncompressed size, compressed size and,
    // with headerOffset (a central record), the local header's offset.
    // An extra field is a run of blocks: id (2), size (2), size bytes.
    void ApplyZip64(const unsigned char* extra, int length, int64_t* headerOffset)
    {
        CByteCursor blocks(extra, length > 0 ? length : 0);
        while (blocks.Left() >= 4) {
            const uint16_t id = blocks.ReadLe16();
            const size_t size = blocks.ReadLe16();
            if (id != kZip64ExtraId) {
                if (!blocks.Skip(size))
                    return;
                continue;
            }
            const size_t kept = std::min(size, blocks.Left());  // a block cut short keeps what it holds
            CByteCursor values(blocks.Take(kept), kept);
            int64_t* const fields[] = {&uncompressedSize, &compressedSize, headerOffset};
            for (int64_t* field : fields) {
                if (field && *field == kZip64Marker && values.Left() >= 8)
                    *field = CapZip64(values.ReadLe64());
            }
            return;
        }
    }
};

// The central directory record:
//   0 version made by (2), 2 the entry's fields (SZipEntryFields, 26),
//   28 comment length (2), 30 first disk (2), 32 internal attributes (2),
//   34 external attributes (4), 38 local header offset (4);
// name, extra field and comment follow.
struct SZipCentralRecord
{
    static const int kSize = 42;

    explicit SZipCentralRecord(const unsigned char* p)
        : entry(p + 2), commentLength(LoadLe16(p + 28)), externalAttributes(p[34]), headerOffset(LoadLe32(p + 38))
    {
    }

    SZipEntryFields entry;
    uint16_t commentLength;
    unsigned char externalAttributes;  // the low byte: the DOS attribute bits
    int64_t headerOffset;
};

// The end of central directory record:
//   0 disk (2), 2 directory's disk (2), 4 entries on this disk (2),
//   6 entries (2), 8 directory size (4), 12 directory offset (4),
//   16 comment length (2); the comment follows.
struct SZipEndRecord
{
    static const int kSize = 18;

    explicit SZipEndRecord(const unsigned char* p)
        : entryCount(LoadLe16(p + 6)), directoryOffset(LoadLe32(p + 12)), commentLength(LoadLe16(p + 16))
    {
    }

    uint16_t entryCount;
    uint32_t directoryOffset;
    uint16_t commentLength;
};

// The ZIP64 end record's fixed part:
//   0 size of the rest of the record (8), 8 versions (4), 12 disks (8),
//   20 entries on this disk (8), 28 entries (8), 36 directory size (8),
//   44 directory offset (8);
// extensible data follows.
struct SZip64EndRecord
{
    static const int kSize = 52;

    explicit SZip64EndRecord(const unsigned char* p)
        : recordSize(LoadZip64(p)), entryCount(LoadZip64(p + 28)), directoryOffset(LoadZip64(p + 44))
    {
    }

    int64_t recordSize;  // counted from the end of this field
    int64_t entryCount;  // of all disks
    int64_t directoryOffset;
};

// The ZIP64 locator, right before the end record:
//   0 disk (4), 4 ZIP64 end record offset (8), 12 disks (4).
struct SZip64Locator
{
    static const int kSize = 16;

    explicit SZip64Locator(const unsigned char* p) : endRecordOffset(LoadZip64(p + 4)) {}

    int64_t endRecordOffset;
};
