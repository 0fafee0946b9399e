#pragma once

#include <cstdint>
#include <string>

#include "BondChunk.h"
#include "BondEncr.h"

// A ZTK book is a Bond file:
//   root "ZTK0"   properties "VERS" (format version) and "FSIZ" (file length)
//     "HEAD"      identifiers "GUID", "UUID", "FTIM"; "DIRE"; scrambling mode
//                 "ENCR"; book texts; "UCRC"; child "LIST" holding one "FINF"
//                 directory record per entry, in entry order
//     entry chunks, anywhere after "HEAD", each found by its record's "POS4";
//                 the data area holds the entry's bytes, scrambled by "ENCR"
// A "FINF" record: "POS4" (chunk offset), "NAME" (UTF-16LE path), "SIZE",
// "CRC3" (zlib CRC-32 of the plain bytes), "COMP" and "PSWD" (must be 0),
// "MTIM" (8 bytes, layout unknown).

const uint32_t kZtkMaxVersion = 0x20090113;
const int kZtkTextCapacity = 4096;  // longest text value taken: 16380 bytes

// Chunk ids.
const uint32_t kZtkRootId = BondId("ZTK0");
const uint32_t kZtkHeadId = BondId("HEAD");
const uint32_t kZtkListId = BondId("LIST");
const uint32_t kZtkRecordId = BondId("FINF");
const uint32_t kZtkDataId = BondId("DATA");  // what the writer names entry chunks
// Property ids of the root.
const uint32_t kZtkVersionId = BondId("VERS");
const uint32_t kZtkFileSizeId = BondId("FSIZ");
// Property ids of "HEAD" other than the book texts (kZtkBookTexts).
const uint32_t kZtkGuidId = BondId("GUID");
const uint32_t kZtkUuidId = BondId("UUID");
const uint32_t kZtkFileTimeId = BondId("FTIM");
const uint32_t kZtkDireId = BondId("DIRE");
const uint32_t kZtkScrambleId = BondId("ENCR");
const uint32_t kZtkUcrcId = BondId("UCRC");
// Property ids of a "FINF" record.
const uint32_t kZtkPositionId = BondId("POS4");
const uint32_t kZtkNameId = BondId("NAME");
const uint32_t kZtkSizeId = BondId("SIZE");
const uint32_t kZtkCrcId = BondId("CRC3");
const uint32_t kZtkCompressionId = BondId("COMP");
const uint32_t kZtkPasswordId = BondId("PSWD");
const uint32_t kZtkModTimeId = BondId("MTIM");

// The book information of a "HEAD" chunk.
struct SBondBookInfo
{
    uint32_t dire = 0;
    int hasInfo = 0;  // 1 when a book text other than the owner's was read
    std::wstring title, isbn, writer, publisher, date, genre, rights, link, maker, comment, owner;
    uint32_t ucrc = 0;

    void Reset() { *this = SBondBookInfo(); }
};

// The texts of "HEAD", in the order of the chunk, each with the key razu-tool
// uses for it ("info" lines, "pack" options such as --title). The owner's
// text comes last: it alone does not count as book information.
struct SZtkBookText
{
    const char* key;
    uint32_t id;
    std::wstring SBondBookInfo::*text;
};

const SZtkBookText kZtkBookTexts[] = {
    {"title", BondId("TITL"), &SBondBookInfo::title},
    {"isbn", BondId("ISBN"), &SBondBookInfo::isbn},
    {"writer", BondId("WRTR"), &SBondBookInfo::writer},
    {"publisher", BondId("PUBL"), &SBondBookInfo::publisher},
    {"date", BondId("DATE"), &SBondBookInfo::date},
    {"genre", BondId("GENR"), &SBondBookInfo::genre},
    {"rights", BondId("COPY"), &SBondBookInfo::rights},
    {"link", BondId("LINK"), &SBondBookInfo::link},
    {"maker", BondId("MAKR"), &SBondBookInfo::maker},
    {"comment", BondId("COMT"), &SBondBookInfo::comment},
    {"owner", BondId("OWNR"), &SBondBookInfo::owner},
};

// One "FINF" directory record, read from its chunk or built into one.
struct SZtkRecord
{
    // What Read found wrong with a chunk.
    enum EFault { kFine, kNotRecord, kMissingField, kBadPosition };

    uint32_t position = 0;     // "POS4": offset of the entry's chunk
    std::wstring name;         // "NAME"
    uint32_t size = 0;         // "SIZE": plain length; 0 when missing or short
    uint32_t crc = 0;          // "CRC3"
    uint32_t compression = 0;  // "COMP"
    uint32_t password = 0;     // "PSWD"
    unsigned char modTime[8] = {};  // "MTIM", when hasModTime
    int hasModTime = 0;

    // Fills the record from chunk; "POS4" (4 bytes) and "NAME" are required.
    EFault Read(const CBondChunk& chunk);
    // A new "FINF" chunk with "POS4", "NAME", "SIZE" and "CRC3".
    CBondChunk* Build() const;
};

// Reads the "HEAD" chunk at the stream's position completely into head, its
// book information into info and its identifiers into guid and uuid (kept as
// they were when missing), and, when "ENCR" is present, gives the descrambler
// the uuid bytes as key and the mode. False when the chunk cannot be read or
// is not "HEAD".
bool ReadBondHead(IBondIO& io, CBondChunk& head, SBondBookInfo& info, unsigned char guid[16],
                  unsigned char uuid[16], CBondEncr& encr);
