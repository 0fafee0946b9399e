// The ZIP extractor's reading of an archive: its central directory (or, in
// scan mode, its local headers) into the entry list, and an entry's local
// header when its data is first needed.
#include "CrateUnZip.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "CrateIOStdio.h"
#include "ZipFormat.h"

namespace {

const char* const kSource = "crate/CrateUnZip";

// What ReadSignature answers when the file ends where a signature should be.
const uint32_t kEndOfFile = 0xFFFFFFFF;

const int kFirstHeaderWindow = 204800;  // bytes searched for the first local header
const int kEndSearchLimit = 0xFFFF;     // bytes searched backwards for the end record
const int kEndSearchStep = 1024;        // windows overlap by the 4 signature bytes
const int kLocalNameBuffer = 300;       // local-header names: at most 299 bytes
const int kMaxFieldLength = 32768;      // names, extra fields and comments stay below

const SCrateExtractDiag kZipDiag = {"crate/CrateUnZip", 859, 863, 815, 846, CRATEERR_CANT_CREATE_OUTPUT, 925};

int MethodCode(uint16_t zipMethod)
{
    switch (zipMethod) {
    case 0: return CRATE_METHOD_STORED;
    case 8:  // deflate
    case 9:  // enhanced deflate
        return CRATE_METHOD_DEFLATE;
    case 12: return CRATE_METHOD_BZIP2;
    default: return CRATE_METHOD_OTHER;
    }
}

}  // namespace

CCrateUnZip::CCrateUnZip() : CCrateExtractCore(kZipDiag) {}

CCrateUnZip::~CCrateUnZip()
{
    Close();
}

// ---- opening and closing

int CCrateUnZip::Open(const char* path)
{
    Close();
    CCrateStdFileIO* reader = new CCrateStdFileIO;
    return AttachReader(reader, path && reader->OpenRead(path), 183);
}

int CCrateUnZip::Open(const wchar_t* path)
{
    Close();
    CCrateStdFileIO* reader = new CCrateStdFileIO;
    return AttachReader(reader, path && reader->OpenRead(path), 198);
}

int CCrateUnZip::AttachReader(CCrateStdFileIO* reader, int opened, int diagnosticLine)
{
    if (!opened) {
        delete reader;
        return 0;
    }
    m_reader = reader;
    if (!FindFirstLocalHeader()) {
        AssertAt(kSource, diagnosticLine);
        return 0;
    }
    m_reader->Seek(0, 0);
    return ReadDirectory();
}

// The password and the event sink stay: they are the caller's settings.
void CCrateUnZip::Close()
{
    delete m_reader;
    m_reader = nullptr;
    ClearEntries();
    m_itemsByOffset.clear();
    m_readerAtEnd = 0;
    m_cipher.Forget();
    m_aes.Forget();
    m_aesFields.clear();
    m_hasEncrypted = 0;
    m_directoryOffset = 0;
    m_firstHeaderOffset = 0;
}

// Notes where the first local header lies when the file does not start with
// one (a self-extractor stub or other data in front of the archive).
int CCrateUnZip::FindFirstLocalHeader()
{
    m_firstHeaderOffset = 0;
    const int n = static_cast<int>(std::min<int64_t>(m_reader->GetSize(), kFirstHeaderWindow));
    if (n <= 3) {
        AssertAt(kSource, 215);
        return 0;
    }
    HeapBytes buffer(static_cast<unsigned char*>(std::malloc(n)));
    if (!buffer || !ReadExact(buffer.get(), n, nullptr)) {
        AssertAt(kSource, 216);
        return 0;
    }
    const unsigned char* bytes = buffer.get();
    if (LoadLe32(bytes) == kLocalHeader)
        return 1;
    for (int i = 0; i + 6 <= n; ++i) {
        if (LoadLe32(bytes + i) == kLocalHeader) {
            m_firstHeaderOffset = static_cast<uint32_t>(i);
            break;
        }
    }
    return 1;
}

int CCrateUnZip::ReadDirectory()
{
    if (m_firstHeaderOffset == 0 && FindEndOfCentralDirectory()) {
        const int64_t endRecord = m_reader->Tell();
        if (ReadSignature() == kEndRecord && ReadEndRecord() &&
            (ReadZip64DirectoryOffset(endRecord) || static_cast<uint32_t>(m_directoryOffset) != kZip64Marker))
            return ReadCentralDirectory();
    }
    return ScanLocalHeaders();
}

// A ZIP64 archive has a locator right before the end record, pointing to the
// ZIP64 end record, which holds the directory's 64-bit offset. 1 when both
// were found and m_directoryOffset took that offset.
int CCrateUnZip::ReadZip64DirectoryOffset(int64_t endRecord)
{
    unsigned char locator[4 + SZip64Locator::kSize];
    unsigned char record[4 + SZip64EndRecord::kSize];
    if (endRecord < static_cast<int64_t>(sizeof locator) || !SeekTo(endRecord - sizeof locator) ||
        !ReadExact(locator, sizeof locator, nullptr) || LoadLe32(locator) != kZip64Locator ||
        !SeekTo(SZip64Locator(locator + 4).endRecordOffset) || !ReadExact(record, sizeof record, nullptr) ||
        LoadLe32(record) != kZip64EndRecord)
        return 0;
    const SZip64EndRecord zip64(record + 4);
    m_directoryOffset = zip64.directoryOffset;
    m_declaredCount = zip64.entryCount;
    return 1;
}

// Directory mode: one entry per central record, up to the end record. A
// directory with fewer records than the end record counts has lost entries
// (a cut or overwritten directory) and is reported as damaged. More records
// than counted are taken: the 16-bit count of an archive without ZIP64
// records wraps beyond 65535 entries.
int CCrateUnZip::ReadCentralDirectory()
{
    if (!SeekTo(0) || ReadSignature() != kLocalHeader) {
        AssertAt(kSource, 267);
        m_lastError = CRATEERR_NOT_ARCHIVE;
        return 0;
    }
    // A record that fails does not stop the loop: the next signature read
    // from where the reader stands decides.
    if (SeekTo(m_directoryOffset)) {
        int64_t records = 0;
        for (;;) {
            const uint32_t signature = ReadSignature();
            if (signature == kCentralHeader) {
                ReadCentralRecord(false);
                ++records;
            } else if (signature == kZip64EndRecord) {
                SkipZip64EndRecord();
            } else if (signature == kZip64Locator) {
                SkipRecord(SZip64Locator::kSize);
            } else if (signature == kEndRecord) {
                if (records >= m_declaredCount)
                    return 1;
                m_lastError = CRATEERR_ENTRIES_MISSING;
                return 0;
            } else {
                break;
            }
        }
    }
    AssertAt(kSource, 297);
    return 0;
}

// Scan mode: one entry per local header, from the first one on; the central
// records met afterwards add their attribute bits to the entries.
int CCrateUnZip::ScanLocalHeaders()
{
    m_reader->Seek(m_firstHeaderOffset, 0);
    bool seenLocalHeader = false;
    for (;;) {
        int ok = 0;
        switch (ReadSignature()) {
        case kEndOfFile:
            return 1;
        case 0:
            m_lastError = seenLocalHeader ? CRATEERR_CORRUPTED_FILE : CRATEERR_NOT_ARCHIVE;
            return 0;
        case kLocalHeader:
            ok = ReadLocalHeader(nullptr);
            seenLocalHeader = true;
            break;
        case kCentralHeader:
            ok = ReadCentralRecord(true);
            break;
        case kEndRecord:
            ok = ReadEndRecord();
            break;
        case kZip64EndRecord:
            ok = SkipZip64EndRecord();
            break;
        case kZip64Locator:
            ok = SkipRecord(SZip64Locator::kSize);
            break;
        default:
            AssertAt(kSource, 343);
            if (!seenLocalHeader)
                m_lastError = CRATEERR_NOT_ARCHIVE;
            return 0;
        }
        if (!ok)
            return 0;
        if (m_reader->IsEOF())
            return 1;
    }
}

// Searches the last 64 KiB backwards for the end record's signature and leaves
// the reader there. A signature at offset 0 does not count.
int CCrateUnZip::FindEndOfCentralDirectory()
{
    HeapBytes buffer(static_cast<unsigned char*>(std::malloc(kEndSearchStep + 4)));
    if (!buffer) {
        AssertAt(kSource, 1462);
        return 0;
    }
    const int64_t size = m_reader->GetSize();
    const int64_t limit = std::min<int64_t>(kEndSearchLimit, size);
    int64_t back = 4;
    int64_t found = 0;
    while (back < limit && found == 0) {
        back = back + kEndSearchStep > limit ? limit : back + kEndSearchStep;
        const int64_t position = size - back;
        const int count = static_cast<int>(std::min<int64_t>(kEndSearchStep + 4, size - position));
        if (m_reader->Seek(position, 0) != position || !ReadExact(buffer.get(), count, nullptr))
            break;
        for (int i = count - 4; i >= 0; --i) {
            if (LoadLe32(buffer.get() + i) == kEndRecord) {
                found = position + i;
                break;
            }
        }
    }
    m_reader->Seek(found, 0);
    return found != 0 ? 1 : 0;
}

uint32_t CCrateUnZip::ReadSignature()
{
    unsigned char bytes[4];
    if (!ReadExact(bytes, 4, nullptr)) {
        if (m_readerAtEnd)
            return kEndOfFile;
        m_lastError = CRATEERR_CANT_READ_SIGNATURE;
        return 0;
    }
    return LoadLe32(bytes);
}

// Offsets taken from the archive may lie beyond the file or beyond what the
// stream's 32-bit positions reach; such a seek is refused rather than wrapped.
int CCrateUnZip::SeekTo(int64_t offset)
{
    return offset >= 0 && offset <= m_reader->GetSize() && m_reader->Seek(offset, 0) == offset ? 1 : 0;
}

int CCrateUnZip::ReadExact(void* buffer, int n, int* count)
{
    if (n == 0) {
        AssertAt(kSource, 1085);
        return 1;
    }
    if (n < 0 || !m_reader)
        return 0;
    if (!m_reader->Read(buffer, n)) {
        m_readerAtEnd = m_reader->IsEOF();
        return 0;
    }
    if (count)
        *count = n;
    return 1;
}

// Reads a name, extra field or comment of length (> 0) bytes into a block of
// length + 1 bytes, terminated. Lengths of kMaxFieldLength or more are
// refused like a failed allocation, so a damaged length cannot ask for much.
unsigned char* CCrateUnZip::ReadBlock(int length, int allocError, int readError)
{
    unsigned char* block =
        length < kMaxFieldLength ? static_cast<unsigned char*>(std::malloc(length + 1)) : nullptr;
    if (!block) {
        m_lastError = allocError;
        return nullptr;
    }
    if (!ReadExact(block, length, nullptr)) {
        std::free(block);
        m_lastError = readError;
        return nullptr;
    }
    block[length] = 0;
    return block;
}

int CCrateUnZip::ReadEndRecord()
{
    unsigned char fields[SZipEndRecord::kSize];
    if (!ReadExact(fields, sizeof fields, nullptr)) {
        m_lastError = CRATEERR_CANT_READ_END_RECORD;
        return 0;
    }
    const SZipEndRecord record(fields);
    if (record.commentLength != 0) {
        HeapBytes comment(ReadBlock(record.commentLength, CRATEERR_COMMENT_ALLOC, CRATEERR_CANT_READ_END_RECORD));
        if (!comment)
            return 0;
    }
    m_directoryOffset = record.directoryOffset;
    m_declaredCount = record.entryCount;
    return 1;
}

// Steps over the fixed part of a ZIP64 locator (its offset was used, if at
// all, before the directory was read).
int CCrateUnZip::SkipRecord(int length)
{
    unsigned char fields[SZip64EndRecord::kSize];
    if (!ReadExact(fields, length, nullptr)) {
        m_lastError = CRATEERR_CANT_READ_END_RECORD;
        return 0;
    }
    return 1;
}

// Steps over a ZIP64 end record: its fixed part and the extensible data its
// size (the bytes after the size field itself) says follow.
int CCrateUnZip::SkipZip64EndRecord()
{
    unsigned char fields[SZip64EndRecord::kSize];
    if (!ReadExact(fields, sizeof fields, nullptr)) {
        m_lastError = CRATEERR_CANT_READ_END_RECORD;
        return 0;
    }
    const int64_t extensible = SZip64EndRecord(fields).recordSize - (SZip64EndRecord::kSize - 8);
    if (extensible > 0 && !SeekTo(m_reader->Tell() + extensible)) {
        m_lastError = CRATEERR_CANT_READ_END_RECORD;
        return 0;
    }
    return 1;
}

// Reads one central record. Without merge it adds an entry; with merge (scan
// mode) it finds the entry listed from the record's local header. Either way
// the record's attribute bits are added to the entry.
int CCrateUnZip::ReadCentralRecord(bool merge)
{
    unsigned char fixed[SZipCentralRecord::kSize];
    if (!ReadExact(fixed, sizeof fixed, nullptr)) {
        m_lastError = CRATEERR_CANT_READ_CENTRAL_HEADER;
        return 0;
    }
    SZipCentralRecord record(fixed);
    SZipEntryFields& image = record.entry;
    const int commentLength = record.commentLength;
    HeapBytes name, extra, comment;
    if (image.nameLength != 0) {
        name.reset(ReadBlock(image.nameLength, CRATEERR_CENTRAL_NAME_ALLOC, CRATEERR_CANT_READ_CENTRAL_HEADER));
        if (!name)
            return 0;
    }
    if (image.extraLength != 0) {
        extra.reset(ReadBlock(image.extraLength, CRATEERR_CANT_READ_CENTRAL_HEADER,
                              CRATEERR_CANT_READ_CENTRAL_HEADER));
        if (!extra)
            return 0;
    }
    if (commentLength != 0) {
        comment.reset(ReadBlock(commentLength, CRATEERR_CANT_READ_CENTRAL_HEADER, CRATEERR_CANT_READ_CENTRAL_HEADER));
        if (!comment)
            return 0;
    }
    int64_t headerOffset = record.headerOffset;
    image.ApplyZip64(extra.get(), image.extraLength, &headerOffset);
    SCrateFileItem* item = nullptr;
    if (!merge)
        item = AddEntry(image, headerOffset, 0, reinterpret_cast<const char*>(name.get()), extra.get(),
                        image.extraLength);
    else if (headerOffset != 0)
        item = FindItemByOffset(headerOffset);
    if (item)
        item->attributes |= record.externalAttributes & kExternalAttributeBits;
    return 1;
}

// Reads a local header (after its signature). With an entry (locate mode) it
// learns where that entry's data starts; without (create mode, scan mode) it
// adds an entry and moves the reader past its data. For an encrypted entry the
// 12-byte encryption header in front of the data is kept in the entry, and the
// header's time stamp is kept too: it may hold the password check byte.
int CCrateUnZip::ReadLocalHeader(SCrateFileItem* located)
{
    const int64_t headerOffset = m_reader->Tell() - 4;
    unsigned char fixed[kLocalFixedSize];
    if (!ReadExact(fixed, kLocalFixedSize, nullptr)) {
        m_lastError = CRATEERR_CANT_READ_LOCAL_HEADER;
        return 0;
    }
    SZipEntryFields image(fixed);
    if (image.nameLength >= kLocalNameBuffer) {
        m_lastError = CRATEERR_INVALID_FILENAME;
        return 0;
    }
    char name[kLocalNameBuffer];
    if (!ReadExact(name, image.nameLength, nullptr)) {
        m_lastError = CRATEERR_CANT_READ_FILENAME;
        return 0;
    }
    name[image.nameLength] = 0;
    HeapBytes extra;
    if (image.extraLength != 0) {
        extra.reset(ReadBlock(image.extraLength, CRATEERR_EXTRA_FIELD_ALLOC, CRATEERR_CANT_READ_EXTRA_FIELD));
        if (!extra)
            return 0;
    }
    image.ApplyZip64(extra.get(), image.extraLength, nullptr);

    // AES entries keep their salt and verifier within their data.
    const bool encrypted = (image.flags & kFlagEncrypted) != 0 && image.method != kZipMethodAes;
    const int64_t recordData = m_reader->Tell();
    unsigned char encryptionHeader[kEncryptionHeaderSize] = {};
    if (encrypted)
        ReadExact(encryptionHeader, kEncryptionHeaderSize, nullptr);  // a short read fails the password check
    const int64_t dataStart = m_reader->Tell();

    SCrateFileItem* item = located;
    if (item) {
        item->dataOffset = dataStart;
    } else {
        // The next record follows the data. Data said to run past the end of
        // the file means a damaged or truncated archive.
        const int64_t next = recordData + image.compressedSize;
        if (next > m_reader->GetSize()) {
            m_lastError = CRATEERR_CORRUPTED_FILE;
            return 0;
        }
        m_reader->Seek(next, 0);
        item = AddEntry(image, headerOffset, dataStart, name, extra.get(), image.extraLength);
        if (!item)
            return 0;
    }
    item->localDosTime = image.dosTime;
    if (encrypted) {
        std::memcpy(item->encryptionHeader, encryptionHeader, kEncryptionHeaderSize);
        item->compressedSize = std::max<int64_t>(0, item->compressedSize - kEncryptionHeaderSize);
    }
    return 1;
}

SCrateFileItem* CCrateUnZip::AddEntry(const SZipEntryFields& image, int64_t headerOffset, int64_t dataOffset,
                                      const char* name, const unsigned char* extra, int extraLength)
{
    SCrateFileItem* item = new SCrateFileItem;
    item->headerOffset = headerOffset;
    item->dataOffset = dataOffset;
    item->compressedSize = image.compressedSize;
    item->uncompressedSize = image.uncompressedSize;
    item->crc = image.crc;
    // An AES entry is listed with the method its data was compressed with.
    SZipAesField aes;
    const bool isAes = image.method == kZipMethodAes && ReadZipAesField(extra, extraLength, &aes);
    item->method = MethodCode(isAes ? aes.method : image.method);
    item->flags = image.flags;
    item->fileTime = DosTimeToTime(image.dosTime);
    const int last = name ? LastChar(name) : 0;
    if (last == '\\' || last == '/')
        item->attributes = CRATE_ATTR_FOLDER;
    item->encrypted = (image.flags & kFlagEncrypted) || isAes ? 1 : 0;
    if (!item->SetName(name, m_codePage)) {
        m_lastError = CRATEERR_INVALID_FILENAME;
        delete item;
        return nullptr;
    }
    if (extraLength > 0) {
        item->AllocExtraField(extraLength);
        if (!item->extraField) {
            m_lastError = CRATEERR_EXTRA_FIELD_ALLOC;
            delete item;
            return nullptr;
        }
        std::memcpy(item->extraField, extra, extraLength);
    }
    const int count = m_fileList.GetCount();
    m_fileList.Add(item);  // frees the entry when the list cannot grow
    if (m_fileList.GetCount() == count)
        return nullptr;
    if (item->encrypted)
        m_hasEncrypted = 1;
    m_itemsByOffset[headerOffset] = item;
    if (isAes)
        m_aesFields[item] = aes;
    return item;
}

SCrateFileItem* CCrateUnZip::FindItemByOffset(int64_t offset)
{
    const auto found = m_itemsByOffset.find(offset);
    return found == m_itemsByOffset.end() ? nullptr : found->second;
}

int CCrateUnZip::LocateEntryData(SCrateFileItem* item)
{
    if (!item || !m_reader)
        return 0;
    if (item->dataOffset != 0)
        return 1;
    if (!SeekTo(item->headerOffset) || ReadSignature() != kLocalHeader) {
        AssertAt(kSource, 776);
        m_lastError = CRATEERR_CORRUPTED_FILE;
        return 0;
    }
    if (!ReadLocalHeader(item)) {
        AssertAt(kSource, 783);
        return 0;
    }
    return 1;
}
