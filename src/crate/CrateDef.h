#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "CrateIO.h"
#include "Diag.h"
#include "NameText.h"

// Definitions shared by the archive extractors and the archive manager: the
// entry record and list, error codes, and the text and path routines (the
// extractor and its progress sink have headers of their own). Inside entry names the folder
// separator is the backslash; strings the layer hands out come from malloc.

// A block from malloc, freed when it goes out of scope.
struct FreeDeleter
{
    void operator()(void* p) const { std::free(p); }
};
using HeapBytes = std::unique_ptr<unsigned char, FreeDeleter>;

enum
{
    CRATEERR_NONE = 0,
    CRATEERR_CANT_OPEN_FILE = 1,
    CRATEERR_CANT_READ_SIGNATURE = 2,
    CRATEERR_CANT_READ_LOCAL_HEADER = 3,
    CRATEERR_INVALID_FILENAME = 4,
    CRATEERR_CANT_READ_FILENAME = 5,
    CRATEERR_EXTRA_FIELD_ALLOC = 6,
    CRATEERR_CANT_READ_EXTRA_FIELD = 7,
    CRATEERR_CANT_READ_CENTRAL_HEADER = 8,
    CRATEERR_CENTRAL_NAME_ALLOC = 9,
    CRATEERR_COMMENT_ALLOC = 17,
    CRATEERR_CANT_READ_END_RECORD = 18,
    CRATEERR_CANT_READ_DATA = 21,
    CRATEERR_INFLATE_FAILED = 22,
    CRATEERR_CANCELED = 23,
    CRATEERR_CRC_MISMATCH = 24,
    CRATEERR_UNSUPPORTED_METHOD = 25,
    CRATEERR_PASSWORD_REQUIRED = 32,
    CRATEERR_INVALID_PASSWORD = 33,
    CRATEERR_WRITE_FAILED = 48,
    CRATEERR_CANT_CREATE_FILE = 49,
    CRATEERR_INVALID_FOLDER = 51,
    CRATEERR_CANT_CREATE_FOLDER = 52,
    CRATEERR_CANT_CREATE_OUTPUT = 54,
    CRATEERR_INVALID_INDEX = 55,
    // Refusals of the shared extraction core (CrateExtract.h).
    CRATEERR_FILE_EXISTS = 56,
    CRATEERR_LINK_IN_PATH = 57,
    CRATEERR_SHARED_DATA = 58,
    CRATEERR_NO_SPACE = 59,
    CRATEERR_DUPLICATE_NAME = 60,
    CRATEERR_TOO_LARGE_FOR_MEMORY = 61,
    // Causes a write into the target folder fails with, in words.
    CRATEERR_NAME_TOO_LONG = 62,
    CRATEERR_FOLDER_IN_THE_WAY = 63,
    CRATEERR_DISK_FULL = 64,
    CRATEERR_ENTRIES_MISSING = 65,  // the directory holds fewer entries than the archive declares
    // AES-encrypted ZIP entries: the data fails its authentication code.
    CRATEERR_AUTH_FAILED = 70,
    // PDF books: a page that cannot be drawn.
    CRATEERR_PAGE_NOT_DRAWN = 71,
    // Entries of archives read through libarchive (arc/).
    CRATEERR_LINK_ENTRY = 72,       // a symbolic or hard link, or a special file: never extracted
    CRATEERR_SPOOL_FULL = 73,       // no room left to keep decompressed data in the temporary folder
    CRATEERR_CORRUPTED_FILE = 256,
    CRATEERR_NOT_ARCHIVE = 257,
    CRATEERR_NOT_SUPPORTED = 512,
};

// The error code in words, for messages ("CRC mismatch"); never none.
const char* CrateErrorText(int code);

// Entry attribute bits.
enum
{
    CRATE_ATTR_READONLY = 0x01,
    CRATE_ATTR_HIDDEN = 0x02,
    CRATE_ATTR_FOLDER = 0x10,
    CRATE_ATTR_ARCHIVE = 0x20,
};

// Entry compression methods.
enum
{
    CRATE_METHOD_STORED = 0,
    CRATE_METHOD_DEFLATE = 1,
    CRATE_METHOD_BZIP2 = 2,
    CRATE_METHOD_OTHER = 153,
};

// One archive entry. Created zero-filled and filled by the extractor that lists it.
struct SCrateFileItem
{
    char* fileName = nullptr;       // narrow name, folders separated by '\\'
    wchar_t* fileNameW = nullptr;   // the same name as wide text
    int32_t fileTime = 0;           // seconds since 1970 (mktime of local time); 0 = none
    int64_t compressedSize = 0;
    int64_t uncompressedSize = 0;
    int encrypted = 0;
    uint32_t attributes = 0;
    uint32_t crc = 0;
    int method = 0;
    int64_t headerOffset = 0;       // ZIP: local header; ZTK: the entry's chunk
    int64_t dataOffset = 0;         // ZIP: the entry's data, 0 while unknown
    unsigned char encryptionHeader[12] = {};
    unsigned char* extraField = nullptr;
    int extraFieldLength = 0;
    uint16_t flags = 0;             // ZIP general-purpose bits
    uint32_t localDosTime = 0;      // ZIP: DOS time (low) and date (high) of the local header

    SCrateFileItem() {}
    ~SCrateFileItem() { FreeBuffers(); }
    SCrateFileItem(const SCrateFileItem&) = delete;
    SCrateFileItem& operator=(const SCrateFileItem&) = delete;

    int SetName(const char* name, int codePage);
    int SetName(const wchar_t* name, int codePage);
    void AllocExtraField(int length);
    int IsFolder() const { return (attributes & CRATE_ATTR_FOLDER) ? 1 : 0; }
    void FreeBuffers();
};

// An extractor's ordered list of entries; it owns them.
class CCrateFileList
{
public:
    CCrateFileList() {}
    ~CCrateFileList() { Clear(); }
    CCrateFileList(const CCrateFileList&) = delete;
    CCrateFileList& operator=(const CCrateFileList&) = delete;

    int GetCount() const { return m_count; }
    SCrateFileItem* GetItem(int index) const;
    int FindByName(const wchar_t* name) const;
    int FindByName(const char* name) const;
    void Add(SCrateFileItem* item);
    void Clear();

private:
    SCrateFileItem** m_items = nullptr;
    int m_capacity = 0;
    int m_count = 0;
};

// Text and path routines. Code-page and flag arguments are accepted and
// ignored: narrow text is UTF-8 on this platform.

int CompareNoCase(const char* a, const char* b);
char* MakeLower(char* text);
// Wide to narrow by the name rule of NameText.h (UTF-8, the characters
// U+100080 to U+1000FF giving back their bytes); count -1
// means up to the terminator. Writes at most dstSize
// bytes when dstSize > 0 and always terminates; answers the bytes written,
// the terminator included when it was reached.
int WideToNarrow(int codePage, int flags, const wchar_t* src, int count, char* dst, int dstSize,
                 const char* defaultChar, int* usedDefault);
// Narrow to wide by the name rule of NameText.h: a byte that is not part of
// valid UTF-8 becomes the character kRawByteBase + byte, so no byte is lost
// and a non-empty text never converts to an empty one. Answers the
// characters written, terminator included, or 0 on failure.
int NarrowToWide(int codePage, int flags, const char* src, int count, wchar_t* dst, int dstCount);
// Control characters (C0, DEL and C1) that must not reach a file name or a terminal.
int IsControlChar(wchar_t c);
int GetPathAttributes(const wchar_t* path);
char* CopyBytes(char* dst, const char* src, int n);  // kept for the layer's callers; neither razu nor razu-tool calls it
wchar_t* CopyWide(wchar_t* dst, const wchar_t* src, int n);  // kept for the layer's callers; neither razu nor razu-tool calls it
int SafeWcsLen(const wchar_t* text);
void TrimTrailingCR(wchar_t* text);
void TrimTrailingCR(char* text);
int LastChar(const wchar_t* text);
int LastChar(const char* text);
int IsSafePath(const wchar_t* path);  // kept for the layer's callers; neither razu nor razu-tool calls it
int32_t DosTimeToTime(uint32_t dosDateTime);
int32_t FileTimeToTime(const void* fileTime);
wchar_t* Utf16ToWide(const uint16_t* text);  // kept for the layer's callers; neither razu nor razu-tool calls it
char* WideToNarrowAlloc(const wchar_t* text, int codePage);
wchar_t* NarrowToWideAlloc(const char* text, int codePage);
// The same conversion into a string: empty when it fails.
std::wstring NarrowToWideString(const std::string& text);
int IsExistingFolder(const wchar_t* path);
int MakeFolders(const wchar_t* path);  // kept for the layer's callers; neither razu nor razu-tool calls it
