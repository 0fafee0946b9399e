#pragma once

#include <cstdint>

#include "BondDef_ZTK.h"
#include "BondEncr.h"
#include "BondIOStdio.h"
#include "CrateExtract.h"

// The extractor for ZTK books. Opening reads the root chunk's header and
// properties and the "HEAD" chunk with its directory into the entry list;
// extraction streams an entry chunk's data area through the block pipe in
// 4096-byte blocks, descrambling it and checking its CRC-32 on the way;
// writing to disk is the shared extraction core's.
class CCrateUnBond : public CCrateExtractCore
{
public:
    CCrateUnBond();
    ~CCrateUnBond() override;
    CCrateUnBond(const CCrateUnBond&) = delete;
    CCrateUnBond& operator=(const CCrateUnBond&) = delete;

    int Open(const char* path) override;
    int Open(const wchar_t* path) override;
    void Close() override;
    int SetCurrentItemByName(const char* name) override;
    int SetCurrentItemByName(const wchar_t* name) override;
    int ExtractCurrentItemToStream(ICrateIO* target) override;
    void SetPassword(const char*) override {}  // ZTK entries never need one
    int IsEncrypted() override { return m_hasEncrypted; }

    // The book information of the open file ("HEAD" texts and values).
    const SBondBookInfo& GetBookInfo() const { return m_bookInfo; }

protected:
    int OpenCurrentItemData() override;
    int DecodeCurrentItem(ICrateIO* target, bool wholeSize) override;
    int GetDataRange(int index, int64_t* start, int64_t* end) override;

private:
    int OpenReader(int opened, int line);
    int ParseFile();
    int ReadDirectory(const CBondChunk& list);

    int m_hasEncrypted = 0;
    CBondIOStdio* m_reader = nullptr;
    SBondBookInfo m_bookInfo;
    CBondEncr m_encr;
    unsigned char m_guid[16] = {};
    unsigned char m_uuid[16] = {};
    int64_t m_dataStart = 0;  // where the readied entry's data begins
};
