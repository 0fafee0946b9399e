#pragma once

#include <cstdint>

#include "BondDef_ZTK.h"
#include "BondEncr.h"
#include "BondIOStdio.h"
#include "CrateDef.h"

// The extractor for ZTK books. Opening reads the root chunk's header and
// properties and the "HEAD" chunk with its directory into the entry list;
// extraction streams an entry chunk's data area through one 4096-byte buffer,
// descrambling it and checking its CRC-32 on the way.
class CCrateUnBond : public ICrateExtractor
{
public:
    CCrateUnBond() {}
    ~CCrateUnBond() override;
    CCrateUnBond(const CCrateUnBond&) = delete;
    CCrateUnBond& operator=(const CCrateUnBond&) = delete;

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
    void SetPassword(const char*) override {}  // ZTK entries never need one
    int IsEncrypted() override { return m_hasEncrypted; }
    int SetCodePage(int codePage) override { return m_codePage = codePage; }
    CCrateFileList* GetFileList() override { return &m_fileList; }
    int GetReservedFlag() override { return 0; }
    int SetEvent(ICrateEvent* sink) override
    {
        m_event = sink;
        return 1;
    }

    // The book information of the open file ("HEAD" texts and values).
    const SBondBookInfo& GetBookInfo() const { return m_bookInfo; }

private:
    int OpenReader(int opened, int line);
    int ParseFile();
    int ReadDirectory(const CBondChunk& list);
    int RefuseFolder();
    // Extracts into the folder and reports a failure to the sink; 0 when the
    // sink cancels the batch.
    int ExtractBatchItem(const wchar_t* folder);

    CCrateFileList m_fileList;
    int m_lastError = CRATEERR_NONE;
    SCrateFileItem* m_currentItem = nullptr;
    int m_codePage = 0;
    int m_hasEncrypted = 0;
    CBondIOStdio* m_reader = nullptr;
    SBondBookInfo m_bookInfo;
    CBondEncr m_encr;
    unsigned char m_guid[16] = {};
    unsigned char m_uuid[16] = {};
    ICrateEvent* m_event = nullptr;
};
