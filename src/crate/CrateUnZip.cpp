// The ZIP extractor: reading an archive's central directory (or walking its
// local headers) into the entry list, and extracting entries: stored or
// deflated, optionally with the traditional PKWARE encryption.
#include "CrateUnZip.h"

#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "CrateIOStdio.h"
#include "CrateInflater.h"

namespace {

const char* const kSource = "crate/CrateUnZip";

// Record signatures: the little-endian value of their four bytes "PK..".
const uint32_t kLocalHeader = 0x04034B50;
const uint32_t kCentralHeader = 0x02014B50;
const uint32_t kEndRecord = 0x06054B50;
const uint32_t kZip64EndRecord = 0x06064B50;
const uint32_t kZip64Locator = 0x07064B50;
// What ReadSignature answers when the file ends where a signature should be.
const uint32_t kEndOfFile = 0xFFFFFFFF;

const int kLocalFixedSize = 26;       // a local header after its signature
const int kCentralFixedSize = 42;     // a central record after its signature
const int kEndFixedSize = 18;         // the end record after its signature
const int kZip64EndSize = 52;         // the ZIP64 end record's fixed part
const int kZip64LocatorSize = 16;
const int kFirstHeaderWindow = 204800;  // bytes searched for the first local header
const int kEndSearchLimit = 0xFFFF;     // bytes searched backwards for the end record
const int kEndSearchStep = 1024;        // windows overlap by the 4 signature bytes
const int kLocalNameBuffer = 300;       // local-header names: at most 299 bytes
const int kMaxFieldLength = 32768;      // names, extra fields and comments stay below
const int kEncryptionHeaderSize = 12;
// Entry data moves in large blocks: small reads made extraction of big
// entries spend its time in system calls. A progress event follows each block.
const int kStoredBlock = 256 * 1024;
const int kInflateBlock = 256 * 1024;
const int kFolderPathChars = 600;
// Deflate data yields at most this many bytes per byte: a 258-byte match
// coded in two bits.
const int64_t kMaxDeflateRatio = 1032;

const uint16_t kFlagEncrypted = 0x0001;
const uint16_t kFlagDataDescriptor = 0x0008;
const uint32_t kExternalAttributeBits =
    CRATE_ATTR_READONLY | CRATE_ATTR_HIDDEN | CRATE_ATTR_FOLDER | CRATE_ATTR_ARCHIVE;

uint16_t Get16(const unsigned char* p)
{
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

uint32_t Get32(const unsigned char* p)
{
    return Get16(p) | (static_cast<uint32_t>(Get16(p + 2)) << 16);
}

struct FreeDeleter
{
    void operator()(void* p) const { std::free(p); }
};
using HeapBytes = std::unique_ptr<unsigned char, FreeDeleter>;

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

// A block buffer for data of the given size: no larger than the data (a
// small entry needs no big buffer), at most limit bytes, at least one.
int BlockSize(int64_t data, int limit)
{
    return static_cast<int>(std::max<int64_t>(1, std::min<int64_t>(data, limit)));
}

bool IsExtractable(int method)
{
    return method == CRATE_METHOD_STORED || method == CRATE_METHOD_DEFLATE;
}

const z_crc_t* CrcTable()
{
    static const z_crc_t* const table = get_crc_table();
    return table;
}

}  // namespace

// The fields an entry is built from. A local header and a central record lay
// them out alike from their "version needed" field on.
struct CCrateUnZip::SEntryImage
{
    explicit SEntryImage(const unsigned char* p)
        : flags(Get16(p + 2)), method(Get16(p + 4)), dosTime(Get32(p + 6)), crc(Get32(p + 10)),
          compressedSize(Get32(p + 14)), uncompressedSize(Get32(p + 18)), nameLength(Get16(p + 22)),
          extraLength(Get16(p + 24))
    {
    }

    uint16_t flags;
    uint16_t method;
    uint32_t dosTime;  // time in the low 16 bits, date in the high 16 bits
    uint32_t crc;
    uint32_t compressedSize;
    uint32_t uncompressedSize;
    uint16_t nameLength;
    uint16_t extraLength;
};

// What one extraction has produced so far.
struct CCrateUnZip::SOutput
{
    int64_t written = 0;
    uint32_t crc = 0;
    bool wholeSize = false;  // the declared size must be produced in full
};

CCrateUnZip::CCrateUnZip() {}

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

int CCrateUnZip::AttachReader(ICrateIO* reader, int opened, int diagnosticLine)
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

void CCrateUnZip::Close()
{
    delete m_reader;
    m_reader = nullptr;
    m_fileList.Clear();
    m_itemsByOffset.clear();
    m_lastError = CRATEERR_NONE;
    m_currentItem = nullptr;
    m_readerAtEnd = 0;
    std::memset(m_password, 0, sizeof m_password);
    std::memset(m_keys, 0, sizeof m_keys);
    m_hasEncrypted = 0;
    m_directoryOffset = 0;
    m_firstHeaderOffset = 0;
    m_event = nullptr;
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
    if (Get32(bytes) == kLocalHeader)
        return 1;
    for (int i = 0; i + 6 <= n; ++i) {
        if (Get32(bytes + i) == kLocalHeader) {
            m_firstHeaderOffset = static_cast<uint32_t>(i);
            break;
        }
    }
    return 1;
}

int CCrateUnZip::ReadDirectory()
{
    if (m_firstHeaderOffset == 0 && FindEndOfCentralDirectory() && ReadSignature() == kEndRecord &&
        ReadEndRecord() && static_cast<uint32_t>(m_directoryOffset) != 0xFFFFFFFF)
        return ReadCentralDirectory();
    return ScanLocalHeaders();
}

// Directory mode: one entry per central record, up to the end record.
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
        for (;;) {
            const uint32_t signature = ReadSignature();
            if (signature == kCentralHeader)
                ReadCentralRecord(false);
            else if (signature == kZip64EndRecord)
                SkipRecord(kZip64EndSize);
            else if (signature == kZip64Locator)
                SkipRecord(kZip64LocatorSize);
            else if (signature == kEndRecord)
                return 1;
            else
                break;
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
            ok = SkipRecord(kZip64EndSize);
            break;
        case kZip64Locator:
            ok = SkipRecord(kZip64LocatorSize);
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
            if (Get32(buffer.get() + i) == kEndRecord) {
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
    return Get32(bytes);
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
    unsigned char fields[kEndFixedSize];
    if (!ReadExact(fields, kEndFixedSize, nullptr)) {
        m_lastError = CRATEERR_CANT_READ_END_RECORD;
        return 0;
    }
    const int commentLength = Get16(fields + 16);
    if (commentLength != 0) {
        HeapBytes comment(ReadBlock(commentLength, CRATEERR_COMMENT_ALLOC, CRATEERR_CANT_READ_END_RECORD));
        if (!comment)
            return 0;
    }
    m_directoryOffset = Get32(fields + 12);
    return 1;
}

// Steps over the fixed part of a ZIP64 end record or locator; nothing in them is used.
int CCrateUnZip::SkipRecord(int length)
{
    unsigned char fields[kZip64EndSize];
    if (!ReadExact(fields, length, nullptr)) {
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
    unsigned char fixed[kCentralFixedSize];
    if (!ReadExact(fixed, kCentralFixedSize, nullptr)) {
        m_lastError = CRATEERR_CANT_READ_CENTRAL_HEADER;
        return 0;
    }
    const SEntryImage image(fixed + 2);
    const int commentLength = Get16(fixed + 28);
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
    const int64_t headerOffset = Get32(fixed + 38);
    SCrateFileItem* item = nullptr;
    if (!merge)
        item = AddEntry(image, headerOffset, 0, reinterpret_cast<const char*>(name.get()), extra.get(),
                        image.extraLength);
    else if (headerOffset != 0)
        item = FindItemByOffset(headerOffset);
    if (item)
        item->attributes |= fixed[34] & kExternalAttributeBits;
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
    const SEntryImage image(fixed);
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

    const bool encrypted = (image.flags & kFlagEncrypted) != 0;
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

SCrateFileItem* CCrateUnZip::AddEntry(const SEntryImage& image, int64_t headerOffset, int64_t dataOffset,
                                      const char* name, const unsigned char* extra, int extraLength)
{
    SCrateFileItem* item = new SCrateFileItem;
    item->headerOffset = headerOffset;
    item->dataOffset = dataOffset;
    item->compressedSize = image.compressedSize;
    item->uncompressedSize = image.uncompressedSize;
    item->crc = image.crc;
    item->method = MethodCode(image.method);
    item->flags = image.flags;
    item->fileTime = DosTimeToTime(image.dosTime);
    const int last = name ? LastChar(name) : 0;
    if (last == '\\' || last == '/')
        item->attributes = CRATE_ATTR_FOLDER;
    item->encrypted = (image.flags & kFlagEncrypted) ? 1 : 0;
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

// ---- selection and password

int CCrateUnZip::SetCurrentItem(int index)
{
    m_currentItem = m_fileList.GetItem(index);
    return 1;
}

int CCrateUnZip::SetCurrentItemByName(const char* name)
{
    const int index = name ? m_fileList.FindByName(name) : -1;
    if (index < 0) {
        AssertAt(kSource, 760);
        return 0;
    }
    m_currentItem = m_fileList.GetItem(index);
    return 1;
}

int CCrateUnZip::SetCurrentItemByName(const wchar_t* name)
{
    HeapBytes narrow(reinterpret_cast<unsigned char*>(name ? WideToNarrowAlloc(name, m_codePage) : nullptr));
    return SetCurrentItemByName(reinterpret_cast<const char*>(narrow.get()));
}

void CCrateUnZip::SetPassword(const char* password)
{
    std::memset(m_password, 0, sizeof m_password);
    if (password)
        std::strncpy(m_password, password, sizeof m_password - 1);  // at most 511 bytes
}

// The traditional PKWARE cipher: three keys stirred by every plain byte.
void CCrateUnZip::InitKeys()
{
    m_keys[0] = 305419896;
    m_keys[1] = 591751049;
    m_keys[2] = 878082192;
    for (const char* p = m_password; *p; ++p)
        UpdateKeys(static_cast<unsigned char>(*p));
}

void CCrateUnZip::UpdateKeys(unsigned char plain)
{
    const z_crc_t* table = CrcTable();
    m_keys[0] = static_cast<uint32_t>(table[(m_keys[0] ^ plain) & 0xFF] ^ (m_keys[0] >> 8));
    m_keys[1] = (m_keys[1] + (m_keys[0] & 0xFF)) * 134775813 + 1;
    m_keys[2] = static_cast<uint32_t>(table[(m_keys[2] ^ (m_keys[1] >> 24)) & 0xFF] ^ (m_keys[2] >> 8));
}

unsigned char CCrateUnZip::DecryptByte() const
{
    const uint32_t temp = (m_keys[2] | 2) & 0xFFFF;
    return static_cast<unsigned char>((temp * (temp ^ 1)) >> 8);
}

void CCrateUnZip::Decrypt(unsigned char* data, int length)
{
    for (int i = 0; i < length; ++i) {
        data[i] ^= DecryptByte();
        UpdateKeys(data[i]);
    }
}

// Sets the keys from the password and runs them over the entry's encryption
// header, whose last byte must then equal the check byte: the high byte of the
// local time word for entries written with a data descriptor (their CRC was
// not known when the header was made), else the high byte of the CRC.
int CCrateUnZip::CheckPassword(const SCrateFileItem* item)
{
    if (!item->encrypted)
        return 1;
    if (!m_password[0]) {
        m_lastError = CRATEERR_PASSWORD_REQUIRED;
        return 0;
    }
    InitKeys();
    unsigned char header[kEncryptionHeaderSize];
    std::memcpy(header, item->encryptionHeader, kEncryptionHeaderSize);
    Decrypt(header, kEncryptionHeaderSize);
    const uint32_t expected =
        (item->flags & kFlagDataDescriptor) ? (item->localDosTime >> 8) & 0xFF : item->crc >> 24;
    if (header[kEncryptionHeaderSize - 1] != expected) {
        m_lastError = CRATEERR_INVALID_PASSWORD;
        return 0;
    }
    return 1;
}

// Readies the selected entry's data: its local header read and, for an
// encrypted entry, the password checked with the keys left at its first byte.
// An entry of a method that cannot be extracted skips the password check, so
// that it fails as unsupported rather than for want of a password.
int CCrateUnZip::PrepareEntry()
{
    if (!LocateEntryData(m_currentItem))
        return 0;
    if (!IsExtractable(m_currentItem->method))
        return 1;
    return CheckPassword(m_currentItem);
}

// ---- extraction

int CCrateUnZip::ExtractCurrentItemToStream(ICrateIO* target)
{
    if (!m_currentItem) {
        AssertAt(kSource, 792);
        return 0;
    }
    const int32_t size = static_cast<int32_t>(static_cast<uint32_t>(m_currentItem->uncompressedSize));
    if (size < 0) {
        AssertAt(kSource, 794);
        return 0;
    }
    if (size == 0)
        return 0;  // empty and folder entries have nothing to extract
    if (!PrepareEntry())
        return 0;
    if (!target) {
        AssertAt(kSource, 807);
        return 0;
    }
    // The target is sized before any data is read: a declared size that the
    // entry's data cannot produce is refused rather than allocated (with the
    // code the whole extraction would end with), and an entry that cannot be
    // extracted fails as unsupported without sizing it.
    if (IsExtractable(m_currentItem->method)) {
        if (size > MaxOutputSize(*m_currentItem)) {
            AssertAt(kSource, 807);
            m_lastError = CRATEERR_CRC_MISMATCH;
            return 0;
        }
        if (!target->Prepare(size)) {
            AssertAt(kSource, 807);
            return 0;
        }
        target->Seek(0, 0);
    }
    return ExtractToStream(target, true);
}

// The most bytes the entry's data can produce: its data lies in the file
// from its data offset on; stored data is the entry itself.
int64_t CCrateUnZip::MaxOutputSize(const SCrateFileItem& item)
{
    const int64_t data = std::max<int64_t>(0, std::min(item.compressedSize, m_reader->GetSize() - item.dataOffset));
    return item.method == CRATE_METHOD_STORED ? data : data * kMaxDeflateRatio;
}

int CCrateUnZip::ExtractCurrentItemToPath(const wchar_t* path)
{
    if (!m_currentItem) {
        AssertAt(kSource, 815);
        return 0;
    }
    if (m_currentItem->IsFolder()) {
        std::wstring folder(path ? path : L"");
        const int last = LastChar(folder.c_str());
        if (last != L'/' && last != L'\\')
            folder += L'/';
        if (!MakeFolders(folder.c_str())) {
            m_lastError = CRATEERR_CANT_CREATE_FOLDER;
            return 0;
        }
        return 1;
    }
    if (!PrepareEntry())
        return 0;
    CCrateStdFileIO file;
    if (!path || !file.OpenWrite(path)) {
        if (path)
            MakeFolders(path);
        if (!path || !file.OpenWrite(path)) {
            m_lastError = CRATEERR_CANT_CREATE_OUTPUT;
            AssertAt(kSource, 846);
            return 0;
        }
    }
    const int ok = ExtractToStream(&file, false);
    file.Close();
    return ok;
}

int CCrateUnZip::ExtractCurrentItemToFolder(const wchar_t* folder, const wchar_t* name)
{
    if (!m_currentItem) {
        AssertAt(kSource, 859);
        return 0;
    }
    const wchar_t* entryName = name ? name : m_currentItem->fileNameW;
    wchar_t path[kFolderPathChars];
    if (!folder || !IsSafePath(folder) || !IsSafePath(entryName) ||
        !BuildExtractPath(path, kFolderPathChars, folder, entryName)) {
        AssertAt(kSource, 863);
        m_lastError = CRATEERR_INVALID_FOLDER;
        return 0;
    }
    return ExtractCurrentItemToPath(path);
}

// The core of every extraction: the selected entry's data, located and with
// its password checked, decoded into target. A target prepared for the
// declared size (wholeSize) must receive all of it; a file receives what the
// data holds, up to that size.
int CCrateUnZip::ExtractToStream(ICrateIO* target, bool wholeSize)
{
    SCrateFileItem* item = m_currentItem;
    if (!item) {
        AssertAt(kSource, 1007);
        return 0;
    }
    if (m_event) {
        int cancel = 0;
        m_event->OnStartFile(item, &cancel);
        if (cancel) {
            m_lastError = CRATEERR_CANCELED;
            return 0;
        }
    }
    m_reader->Seek(item->dataOffset, 0);
    int ok = 0;
    SOutput output;
    output.wholeSize = wholeSize;
    if (item->method == CRATE_METHOD_STORED) {
        ok = CopyStored(target, output);
    } else if (item->method == CRATE_METHOD_DEFLATE) {
        ok = InflateEntry(target, output);
    } else {
        m_lastError = CRATEERR_UNSUPPORTED_METHOD;
        AssertAt(kSource, item->method == CRATE_METHOD_BZIP2 ? 1043 : 1049);
    }
    if (m_event)
        m_event->OnCompleteFile(m_lastError);
    if (ok && item->fileTime != 0)
        target->SetTime(item->fileTime);
    const int attributes = static_cast<int>(item->attributes & (CRATE_ATTR_READONLY | CRATE_ATTR_HIDDEN));
    if (attributes)
        target->SetAttributes(attributes);
    return ok;
}

// Stored data is the entry's plain data: as many bytes as both sizes allow
// are copied (bytes past the declared size are not part of the entry).
int CCrateUnZip::CopyStored(ICrateIO* target, SOutput& output)
{
    m_lastError = CRATEERR_NONE;
    int64_t remaining = std::min(m_currentItem->compressedSize, m_currentItem->uncompressedSize);
    const int blockSize = BlockSize(remaining, kStoredBlock);
    HeapBytes buffer(static_cast<unsigned char*>(std::malloc(blockSize)));
    if (!buffer) {
        m_lastError = CRATEERR_CANT_READ_DATA;
        return 0;
    }
    unsigned char* block = buffer.get();
    while (remaining > 0) {
        const int length = static_cast<int>(std::min<int64_t>(remaining, blockSize));
        if (!ReadExact(block, length, nullptr))
            break;  // ends as a CRC mismatch
        if (m_currentItem->encrypted)
            Decrypt(block, length);
        if (!EmitBlock(target, block, length, output))
            break;
        remaining -= length;
    }
    return FinishOutput(output);
}

int CCrateUnZip::InflateEntry(ICrateIO* target, SOutput& output)
{
    m_lastError = CRATEERR_NONE;
    CCrateInflater inflater;
    if (!inflater.IsReady()) {
        m_lastError = CRATEERR_INFLATE_FAILED;
        return 0;
    }
    int64_t remaining = m_currentItem->compressedSize;
    const int inputSize = BlockSize(remaining, kInflateBlock);
    const int plainSize = BlockSize(m_currentItem->uncompressedSize, kInflateBlock);
    HeapBytes buffers(static_cast<unsigned char*>(std::malloc(inputSize + plainSize)));
    if (!buffers) {
        m_lastError = CRATEERR_CANT_READ_DATA;
        return 0;
    }
    unsigned char* input = buffers.get();
    unsigned char* plain = input + inputSize;
    CCrateInflater::EResult result = CCrateInflater::kMore;
    while (result == CCrateInflater::kMore) {
        if (inflater.NeedsInput() && remaining > 0) {
            const int length = static_cast<int>(std::min<int64_t>(remaining, inputSize));
            if (!ReadExact(input, length, nullptr)) {
                m_lastError = CRATEERR_CANT_READ_DATA;
                break;
            }
            if (m_currentItem->encrypted)
                Decrypt(input, length);
            remaining -= length;
            inflater.SetInput(input, length);
        }
        int produced = 0;
        result = inflater.Inflate(plain, plainSize, &produced);
        if (!EmitBlock(target, plain, produced, output))
            break;
        if (result == CCrateInflater::kDamaged)
            m_lastError = CRATEERR_INFLATE_FAILED;  // also input that ran out early
    }
    return FinishOutput(output);
}

// Hands one block of plain data to the target: CRC, write, progress event.
// No more than the entry's declared size is ever written, so a crafted entry
// cannot fill a disk; more data is a failed write.
int CCrateUnZip::EmitBlock(ICrateIO* target, const unsigned char* data, int length, SOutput& output)
{
    output.crc = CrateCrc32(output.crc, data, static_cast<size_t>(length));
    if (output.written + length > m_currentItem->uncompressedSize || !target->Write(data, length)) {
        m_lastError = CRATEERR_WRITE_FAILED;
        return 0;
    }
    output.written += length;
    if (m_event) {
        int cancel = 0;
        m_event->OnProgress(output.written, &cancel);
        if (cancel) {
            m_lastError = CRATEERR_CANCELED;
            return 0;
        }
    }
    return 1;
}

// The outcome once the data has been handled: success when no step failed
// and the CRC-32 matches, and for a target prepared for the declared size,
// when all of it was produced (the target must not keep unwritten bytes).
int CCrateUnZip::FinishOutput(const SOutput& output)
{
    if (m_lastError != CRATEERR_NONE)
        return 0;
    if (output.crc != m_currentItem->crc ||
        (output.wholeSize && output.written != m_currentItem->uncompressedSize)) {
        m_lastError = CRATEERR_CRC_MISMATCH;
        return 0;
    }
    return 1;
}

// ---- batches

// One step of a batch: a failure is reported to the sink and the batch goes on.
int CCrateUnZip::ExtractSelectedForBatch(const wchar_t* folder)
{
    const int ok = ExtractCurrentItemToFolder(folder, nullptr);
    if (!ok && m_event)
        m_event->OnError(m_lastError, m_currentItem ? m_currentItem->fileNameW : nullptr, 0);
    return ok;
}

// 1 (with the cancel code set) when the sink asks to stop the batch.
int CCrateUnZip::QueryCancel()
{
    if (!m_event)
        return 0;
    int cancel = 0;
    m_event->OnQueryCancel(&cancel);
    if (!cancel)
        return 0;
    m_lastError = CRATEERR_CANCELED;
    return 1;
}

int CCrateUnZip::ExtractAllToFolder(const wchar_t* folder)
{
    for (int i = 0; i < m_fileList.GetCount(); ++i) {
        SetCurrentItem(i);
        ExtractSelectedForBatch(folder);
        if (QueryCancel())
            return 0;
    }
    return 1;
}

int CCrateUnZip::ExtractMultiItemsToFolder(const int* indices, unsigned count, const wchar_t* folder)
{
    for (unsigned i = 0; i < count; ++i) {
        // SetCurrentItem answers 1 even for an index outside the list, so the
        // selection itself tells whether the index was valid.
        if (!indices || !SetCurrentItem(indices[i]) || !m_currentItem) {
            AssertAt(kSource, 925);
            m_lastError = CRATEERR_INVALID_INDEX;
            return 0;
        }
        ExtractSelectedForBatch(folder);
        if (QueryCancel())
            return 0;
    }
    return 1;
}

int CCrateUnZip::ExtractAllExceptExtensions(const wchar_t* folder, const char* extensions)
{
    std::string excluded(extensions ? extensions : "");
    MakeLower(excluded.data());
    for (int i = 0; i < m_fileList.GetCount(); ++i) {
        SetCurrentItem(i);
        const char* dot = std::strrchr(m_currentItem->fileName, '.');
        if (dot) {
            std::string extension(dot);
            if (excluded.find(MakeLower(extension.data())) != std::string::npos)
                continue;
        }
        if (!ExtractCurrentItemToFolder(folder, nullptr) || QueryCancel())
            return 0;
    }
    return 1;
}
