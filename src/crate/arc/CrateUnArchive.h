#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "CrateExtract.h"
#include "EntrySpool.h"

struct archive;

// The extractor for the archives libarchive reads: RAR (4 and 5), 7z and tar
// (plain or compressed with gzip, bzip2, xz, lzma or zstd). Such archives are
// read front to back: opening walks every header once to list the entries.
// An entry's data is decompressed by walking forward from where the last
// read stopped (or from the start again when the entry lies behind), and
// every regular file passed on the way, the wanted one included, is kept in a
// private spool; so each entry is decompressed at most once while the archive
// is open, which keeps solid archives cheap to read in any order. A
// compressed tar has its headers inside the compressed stream: listing it
// decompresses everything, so the data is spooled while listing. From the
// spool the data takes the block pipe to its target like any other entry's.
// Links and special files are listed but never extracted: they are neither
// created nor followed.
class CCrateUnArchive : public CCrateExtractCore
{
public:
    CCrateUnArchive();
    ~CCrateUnArchive() override;
    CCrateUnArchive(const CCrateUnArchive&) = delete;
    CCrateUnArchive& operator=(const CCrateUnArchive&) = delete;

    int Open(const char* path) override;
    int Open(const wchar_t* path) override;
    void Close() override;
    int SetCurrentItemByName(const char* name) override;
    int SetCurrentItemByName(const wchar_t* name) override;
    int ExtractCurrentItemToStream(ICrateIO* target) override;
    void SetPassword(const char* password) override;
    int IsEncrypted() override { return m_hasEncrypted; }

    // The spool's budget in bytes (also bounded by the free space where it
    // lies); an entry that does not fit in what is left fails with
    // CRATEERR_SPOOL_FULL.
    void SetSpoolBudget(int64_t budget) { m_spoolBudget = budget; }

protected:
    int OpenCurrentItemData() override;
    int DecodeCurrentItem(ICrateIO* target, bool wholeSize) override;
    // The entries' data is one stream; no two entries can name the same bytes.
    int GetDataRange(int, int64_t*, int64_t*) override { return 0; }

private:
    // What is known of an entry beyond its list record.
    struct SEntry
    {
        bool regular = false;  // a plain file: the only kind with data to extract
        bool spooled = false;
        int64_t start = 0;     // where its bytes lie in the spool
        int64_t length = 0;
    };

    int CurrentIndex() const;
    archive* StartReading();
    int ListEntries();
    int Spool(int index);
    void KeepPassedData(int index);
    int ReadUpTo(int index);
    void StopReading();
    int FailureCode(int fallback);

    std::string m_path;
    std::string m_password;
    archive* m_reader = nullptr;
    int m_readerIndex = -1;  // the entry whose header the reader read last
    int m_hasEncrypted = 0;
    std::vector<SEntry> m_entries;
    CEntrySpool m_spool;
    int64_t m_spoolBudget = 16LL * 1024 * 1024 * 1024;
};
