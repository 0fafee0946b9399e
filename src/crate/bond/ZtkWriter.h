#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "BondChunk.h"
#include "BondDef_ZTK.h"

// Writes ZTK books. A book is described in memory (SZtkBook), turned into its
// Bond chunk tree (ZtkBuildTree), which a caller may alter, and written with
// every "POS4" and "FSIZ" set to the real positions (ZtkWriteTree). A book of
// pages that are not held in memory is streamed instead (ZtkStreamBook).

// One entry: its path inside the book and its plain bytes.
struct SZtkEntry
{
    std::wstring name;  // folders separated by '/' or '\\'
    std::vector<unsigned char> bytes;
};

// What a book holds apart from its entries.
struct SZtkBookHead
{
    uint32_t version = kZtkMaxVersion;  // "VERS"
    int mode = CBondEncr::kNone;        // "ENCR": 0, 1 or 2
    unsigned char guid[16] = {};        // "GUID"
    unsigned char uuid[16] = {};        // "UUID"; byte 8 is the key of mode 1
    uint64_t fileTime = 0;              // "FTIM"
    bool withFileSize = true;           // write "FSIZ"
    std::vector<std::pair<uint32_t, std::wstring>> texts;  // "HEAD" texts: {BondId("TITL"), L"..."}
};

struct SZtkBook : SZtkBookHead
{
    std::vector<SZtkEntry> entries;
};

// The book's chunk tree: root "ZTK0" with "VERS" and "FSIZ"; its child 0 is
// "HEAD" (identifiers, "ENCR", texts, and "LIST" with one "FINF" record per
// entry: "POS4", "NAME", "SIZE", "CRC3"), and child i + 1 the chunk of entry
// i holding its bytes scrambled by the mode. "POS4" and "FSIZ" hold 0 until
// ZtkFixOffsets. None when the mode is not 0, 1 or 2.
std::unique_ptr<CBondChunk> ZtkBuildTree(const SZtkBook& book);

// The "FINF" record (or whatever chunk stands there) of entry index; none
// when the tree has no such record.
CBondChunk* ZtkRecord(const CBondChunk& root, int index);

// Recomputes every size, sets the 4-byte "POS4" of each "FINF" record to the
// position of the root child that follows "HEAD" at the same index, and
// "FSIZ", when present, to the length of the file. Records lacking "POS4" and
// chunks of other ids are left as they are.
void ZtkFixOffsets(CBondChunk& root);

// ZtkFixOffsets, then writes the tree to path. 1 on success.
int ZtkWriteTree(CBondChunk& root, const char* path);

// Writes the tree to path exactly as it is, sizes and offsets included. 1 on success.
int ZtkWriteRaw(CBondChunk& root, const char* path);

// Builds and writes a book. 1 on success.
int ZtkWriteBook(const SZtkBook& book, const char* path);

// ---- Streaming

// The longest book written: readers take positions and sizes as signed
// 32-bit values.
const uint64_t kZtkMaxBookBytes = 0x7FFFFFFF;

// One page of a streamed book: its name and length; its bytes come from an
// IZtkPageSource while the book is written.
struct SZtkPage
{
    std::wstring name;
    uint32_t size = 0;
};

// Where a streamed book's bytes come from: each page in turn is opened, read
// in order in blocks that add up to its size, and closed.
class IZtkPageSource
{
public:
    virtual ~IZtkPageSource() {}
    virtual bool OpenPage(int index) = 0;
    // Exactly length more bytes of the open page; false when they cannot be had.
    virtual bool ReadPage(unsigned char* bytes, uint32_t length) = 0;
    // Ends the open page; false when it holds more bytes than its size.
    virtual bool ClosePage() = 0;
};

enum EZtkStreamResult
{
    kZtkStreamWritten,
    kZtkStreamBadMode,      // the mode is not 0, 1 or 2; nothing written
    kZtkStreamTooLarge,     // the book would pass kZtkMaxBookBytes; nothing written
    kZtkStreamPageFailed,   // the source failed a page (the source knows why)
    kZtkStreamWriteFailed,  // io refused a write or a seek
};

// Writes the book of pages to io, a file open for writing at its start, in
// memory that does not grow with the pages. The directory comes first and
// holds each page's size and CRC-32, so it is written with the sizes given
// and CRC-32s of 0, each page's bytes follow as they are read (scrambled
// block by block), and the directory is written once more over the first,
// now with the CRC-32s found on the way; its length does not change. The
// file is byte for byte what ZtkWriteBook writes for the same book.
EZtkStreamResult ZtkStreamBook(const SZtkBookHead& book, const std::vector<SZtkPage>& pages,
                               IZtkPageSource& source, IBondIO& io);
