#pragma once

#include "CrateDef.h"
#include "CrateEvent.h"
#include "CrateIO.h"
#include "Diag.h"

// An entry's bytes as they lie in a file: length bytes from offset in the
// file open as fd, which stays open while the extractor keeps the entry
// selected. checkCrc: the bytes are the entry's only when their CRC-32 is crc.
struct SCratePlainBytes
{
    int fd = -1;
    int64_t offset = 0;
    int64_t length = 0;
    bool checkCrc = false;
    uint32_t crc = 0;
};

// The abstract extractor, implemented for ZIP and ZTK.
class ICrateExtractor
{
public:
    virtual ~ICrateExtractor() {}
    virtual int Open(const char* path) = 0;
    virtual int Open(const wchar_t* path) = 0;
    virtual void Close() = 0;
    virtual int SetCurrentItem(int index) = 0;
    virtual int SetCurrentItemByName(const char* name) = 0;
    virtual int SetCurrentItemByName(const wchar_t* name) = 0;
    virtual int ExtractCurrentItemToFolder(const wchar_t* folder, const wchar_t* name) = 0;
    virtual int ExtractCurrentItemToPath(const wchar_t* path) = 0;
    virtual int ExtractCurrentItemToStream(ICrateIO* target) = 0;
    virtual int ExtractAllToFolder(const wchar_t* folder) = 0;
    virtual int ExtractMultiItemsToFolder(const int* indices, unsigned count, const wchar_t* folder)
    {
        (void)indices;
        (void)count;
        (void)folder;
        AssertAt("crate/CrateDef", 255);
        return 0;
    }
    virtual int GetLastError() = 0;
    virtual void SetPassword(const char* password) = 0;
    virtual int IsEncrypted() = 0;
    virtual int SetCodePage(int codePage) = 0;
    virtual CCrateFileList* GetFileList() = 0;
    virtual int GetReservedFlag() = 0;
    virtual int SetEvent(ICrateEvent* sink) = 0;
    // Writes the selected entry's bytes, in order, to a sequential output of
    // any length (no Prepare): constant memory for entries of any size.
    virtual int ExtractCurrentItemToOutput(ICrateIO* output) = 0;
    // Whether extraction to disk replaces an existing file (atomically); 1 at
    // construction, so an existing file of an entry's name is replaced.
    virtual void SetOverwrite(int overwrite) = 0;
    // Looks for two entries whose data ranges in the archive overlap (a
    // possible archive bomb); 1 with their indexes in list order, else 0.
    virtual int FindSharedData(int* first, int* second) = 0;
    // The number of entries the archive itself declares apart from its
    // directory (a ZIP end record's count); -1 when it declares none.
    virtual int64_t GetDeclaredCount() = 0;
    // Where the selected entry's bytes lie unchanged in a file (a stored,
    // unencrypted ZIP entry, a folder's file), for a reader that reads them
    // in place instead of extracting them; 0 when they must be decoded.
    virtual int LocatePlainBytes(SCratePlainBytes* where)
    {
        (void)where;
        return 0;
    }
};
