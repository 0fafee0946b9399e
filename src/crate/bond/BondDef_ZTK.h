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

// The book information of a "HEAD" chunk.
struct SBondBookInfo
{
    uint32_t dire = 0;
    int hasInfo = 0;  // 1 when a book text other than the owner's was read
    std::wstring title, isbn, writer, publisher, date, genre, rights, link, maker, comment, owner;
    uint32_t ucrc = 0;

    void Reset() { *this = SBondBookInfo(); }
};

// Reads the "HEAD" chunk at the stream's position completely into head, its
// book information into info and its identifiers into guid and uuid (kept as
// they were when missing), and, when "ENCR" is present, gives the descrambler
// the uuid bytes as key and the mode. False when the chunk cannot be read or
// is not "HEAD".
bool ReadBondHead(IBondIO& io, CBondChunk& head, SBondBookInfo& info, unsigned char guid[16],
                  unsigned char uuid[16], CBondEncr& encr);
