#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "CrateExtract.h"
#include "CrateIOStdio.h"
#include "ZipAes.h"
#include "ZipCipher.h"

struct SZipEntryFields;

// The ZIP extractor. It lists a single-volume archive from its central
// directory when the file starts with a local header and has a usable end
// record (directory mode), and otherwise walks the local headers from the
// first one it finds (scan mode), which also serves archives behind a
// self-extractor stub. Entries are stored or deflated, optionally with the
// traditional PKWARE encryption or WinZip's AES encryption; every extraction
// checks the CRC-32 (or, for AES, the authentication code). ZIP64
// records and extra fields give sizes and offsets above 4 GiB.
class CCrateUnZip : public CCrateExtractCore
{
public:
    CCrateUnZip();
    ~CCrateUnZip() override;
    CCrateUnZip(const CCrateUnZip&) = delete;
    CCrateUnZip& operator=(const CCrateUnZip&) = delete;

    // Opening keeps the password and the event sink set before it.
    int Open(const char* path) override;
    int Open(const wchar_t* path) override;
    void Close() override;
    int SetCurrentItemByName(const char* name) override;
    int SetCurrentItemByName(const wchar_t* name) override;
    int ExtractCurrentItemToStream(ICrateIO* target) override;
    void SetPassword(const char* password) override;
    int IsEncrypted() override { return m_hasEncrypted; }
    int LocatePlainBytes(SCratePlainBytes* where) override;

    // Extracts every entry into folder except those whose extension (from the
    // last '.') occurs in the extension list, compared without ASCII case.
    // Stops at the first failure.
    int ExtractAllExceptExtensions(const wchar_t* folder, const char* extensions);


protected:
    int OpenCurrentItemData() override;
    int DecodeCurrentItem(ICrateIO* target, bool wholeSize) override;
    int GetDataRange(int index, int64_t* start, int64_t* end) override;

private:
    // Reads the entry's local header once to learn where its data starts (and,
    // for an encrypted entry, its encryption header); 1 when that is known.
    int LocateEntryData(SCrateFileItem* item);
    // Reads exactly n bytes from the archive; count receives n on success.
    int ReadExact(void* buffer, int n, int* count);
    int AttachReader(CCrateStdFileIO* reader, int opened, int diagnosticLine);
    int FindFirstLocalHeader();
    int ReadDirectory();
    int ReadZip64DirectoryOffset(int64_t endRecord);
    int ReadCentralDirectory();
    int ScanLocalHeaders();
    int FindEndOfCentralDirectory();
    uint32_t ReadSignature();
    int SeekTo(int64_t offset);
    unsigned char* ReadBlock(int length, int allocError, int readError);
    int ReadEndRecord();
    int SkipRecord(int length);
    int SkipZip64EndRecord();
    int ReadCentralRecord(bool merge);
    int ReadLocalHeader(SCrateFileItem* located);
    SCrateFileItem* AddEntry(const SZipEntryFields& image, int64_t headerOffset, int64_t dataOffset,
                             const char* name, const unsigned char* extra, int extraLength);
    SCrateFileItem* FindItemByOffset(int64_t offset);

    int64_t MaxOutputSize(const SCrateFileItem& item);
    int CheckPassword(const SCrateFileItem* item);
    // The AES field of an entry encrypted with AES; none for any other.
    const SZipAesField* AesFieldOf(const SCrateFileItem* item) const;
    int CheckAesEntry(const SCrateFileItem& item, const SZipAesField& aes);
    int PipeData(ICrateIO* target, bool wholeSize);

    CZipCipher m_cipher;
    CZipAes m_aes;
    std::map<const SCrateFileItem*, SZipAesField> m_aesFields;
    CCrateStdFileIO* m_reader = nullptr;
    int m_readerAtEnd = 0;
    std::string m_password;  // any length; empty for none
    int m_hasEncrypted = 0;
    int64_t m_directoryOffset = 0;
    uint32_t m_firstHeaderOffset = 0;
    std::map<int64_t, SCrateFileItem*> m_itemsByOffset;
};
