#pragma once

#include <cstdint>
#include <map>

#include "CrateDef.h"

// The ZIP extractor. It lists a single-volume archive from its central
// directory when the file starts with a local header and has a usable end
// record (directory mode), and otherwise walks the local headers from the
// first one it finds (scan mode), which also serves archives behind a
// self-extractor stub. Entries are stored or deflated, optionally with the
// traditional PKWARE encryption; every extraction checks the CRC-32.
class CCrateUnZip : public ICrateExtractor
{
public:
    CCrateUnZip();
    ~CCrateUnZip() override;
    CCrateUnZip(const CCrateUnZip&) = delete;
    CCrateUnZip& operator=(const CCrateUnZip&) = delete;

    int Open(const char* path) override;
    int Open(const wchar_t* path) override;
    void Close() override;
    int SetCurrentItem(int index) override;
    int SetCurrentItemByName(const char* name) override;
    int SetCurrentItemByName(const wchar_t* name) override;
    int ExtractCurrentItemToFolder(const wchar_t* folder, const wchar_t* name) override;
    int ExtractCurrentItemToPath(const wchar_t* path) override;
    int ExtractCurrentItemToStream(ICrateIO* target) override;
    int ExtractAllToFolder(const wchar_t* folder) override;
    int ExtractMultiItemsToFolder(const int* indices, unsigned count, const wchar_t* folder) override;
    int GetLastError() override { return m_lastError; }
    void SetPassword(const char* password) override;
    int IsEncrypted() override { return m_hasEncrypted; }
    int SetCodePage(int codePage) override { return m_codePage = codePage; }
    CCrateFileList* GetFileList() override { return &m_fileList; }
    int GetReservedFlag() override { return 0; }
    int SetEvent(ICrateEvent* sink) override
    {
        m_event = sink;
        return 1;
    }

    // Extracts every entry into folder except those whose extension (from the
    // last '.') occurs in the extension list, compared without ASCII case.
    // Stops at the first failure.
    int ExtractAllExceptExtensions(const wchar_t* folder, const char* extensions);

    // Reads the entry's local header once to learn where its data starts (and,
    // for an encrypted entry, its encryption header); 1 when that is known.
    int LocateEntryData(SCrateFileItem* item);
    // Reads exactly n bytes from the archive; count receives n on success.
    int ReadExact(void* buffer, int n, int* count);

private:
    struct SEntryImage;
    struct SOutput;

    int AttachReader(ICrateIO* reader, int opened, int diagnosticLine);
    int FindFirstLocalHeader();
    int ReadDirectory();
    int ReadCentralDirectory();
    int ScanLocalHeaders();
    int FindEndOfCentralDirectory();
    uint32_t ReadSignature();
    int SeekTo(int64_t offset);
    unsigned char* ReadBlock(int length, int allocError, int readError);
    int ReadEndRecord();
    int SkipRecord(int length);
    int ReadCentralRecord(bool merge);
    int ReadLocalHeader(SCrateFileItem* located);
    SCrateFileItem* AddEntry(const SEntryImage& image, int64_t headerOffset, int64_t dataOffset,
                             const char* name, const unsigned char* extra, int extraLength);
    SCrateFileItem* FindItemByOffset(int64_t offset);

    int PrepareEntry();
    int64_t MaxOutputSize(const SCrateFileItem& item);
    int CheckPassword(const SCrateFileItem* item);
    void InitKeys();
    void UpdateKeys(unsigned char plain);
    unsigned char DecryptByte() const;
    void Decrypt(unsigned char* data, int length);
    int ExtractToStream(ICrateIO* target, bool wholeSize);
    int CopyStored(ICrateIO* target, SOutput& output);
    int InflateEntry(ICrateIO* target, SOutput& output);
    int EmitBlock(ICrateIO* target, const unsigned char* data, int length, SOutput& output);
    int FinishOutput(const SOutput& output);
    int ExtractSelectedForBatch(const wchar_t* folder);
    int QueryCancel();

    uint32_t m_keys[3] = {};
    CCrateFileList m_fileList;
    ICrateIO* m_reader = nullptr;
    int m_readerAtEnd = 0;
    int m_lastError = 0;
    SCrateFileItem* m_currentItem = nullptr;
    int m_codePage = 0;
    char m_password[512] = {};
    int m_hasEncrypted = 0;
    int64_t m_directoryOffset = 0;
    uint32_t m_firstHeaderOffset = 0;
    ICrateEvent* m_event = nullptr;
    std::map<int64_t, SCrateFileItem*> m_itemsByOffset;
};
