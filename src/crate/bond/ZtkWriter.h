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
// every "POS4" and "FSIZ" set to the real positions (ZtkWriteTree).

// One entry: its path inside the book and its plain bytes.
struct SZtkEntry
{
    std::wstring name;  // folders separated by '/' or '\\'
    std::vector<unsigned char> bytes;
};

struct SZtkBook
{
    uint32_t version = kZtkMaxVersion;  // "VERS"
    int mode = CBondEncr::kNone;        // "ENCR": 0, 1 or 2
    unsigned char guid[16] = {};        // "GUID"
    unsigned char uuid[16] = {};        // "UUID"; byte 8 is the key of mode 1
    uint64_t fileTime = 0;              // "FTIM"
    bool withFileSize = true;           // write "FSIZ"
    std::vector<std::pair<uint32_t, std::wstring>> texts;  // "HEAD" texts: {BondId("TITL"), L"..."}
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
