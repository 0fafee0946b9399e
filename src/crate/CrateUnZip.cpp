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

#include "ByteOrder.h"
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
const int kZip64LocatorBytes = 20;    // the locator with its signature
const uint16_t kZip64ExtraId = 0x0001;
const uint32_t kZip64Marker = 0xFFFFFFFF;  // "the value is in the ZIP64 extra field"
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
// Deflate data yields at most this many bytes per byte: a 258-byte match
// coded in two bits.
const int64_t kMaxDeflateRatio = 1032;

const uint16_t kFlagEncrypted = 0x0001;
const uint16_t kFlagDataDescriptor = 0x0008;
const uint32_t kExternalAttributeBits =
    CRATE_ATTR_READONLY | CRATE_ATTR_HIDDEN | CRATE_ATTR_FOLDER | CRATE_ATTR_ARCHIVE;

// A 64-bit field of a ZIP64 record, held at 4 EiB at most: far beyond any
// real file, and low enough that an offset plus a size stays in range.
int64_t Get64(const unsigned char* p)
{
    const uint64_t kLimit = uint64_t(1) << 62;
    const uint64_t value = LoadLe64(p);
    return static_cast<int64_t>(std::min(value, kLimit));
}

const SCrateExtractDiag kZipDiag = {"crate/CrateUnZip", 859, 863, 815, 846, CRATEERR_CANT_CREATE_OUTPUT, 925};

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
        : flags(LoadLe16(p + 2)), method(LoadLe16(p + 4)), dosTime(LoadLe32(p + 6)), crc(LoadLe32(p + 10)),
          compressedSize(LoadLe32(p + 14)), uncompressedSize(LoadLe32(p + 18)), nameLength(LoadLe16(p + 22)),
          extraLength(LoadLe16(p + 24))
    {
    }

    uint16_t flags;
    uint16_t method;
    uint32_t dosTime;  // time in the low 16 bits, date in the high 16 bits
    uint32_t crc;
    int64_t compressedSize;
    int64_t uncompressedSize;
    uint16_t nameLength;
    uint16_t extraLength;

    // Takes from a ZIP64 extra field the values whose 32-bit fields hold the
    // marker, in the field's order: uncompressed size, compressed size and,
    // with headerOffset (a central record), the local header's offset.
    void ApplyZip64(const unsigned char* extra, int length, int64_t* headerOffset)
    {
        for (int at = 0; at + 4 <= length;) {
            const int size = LoadLe16(extra + at + 2);
            if (LoadLe16(extra + at) != kZip64ExtraId) {
                at += 4 + size;
                continue;
            }
            const unsigned char* value = extra + at + 4;
            const unsigned char* end = value + std::min(size, length - at - 4);
            int64_t* const fields[] = {&uncompressedSize, &compressedSize, headerOffset};
            for (int64_t* field : fields) {
                if (field && *field == kZip64Marker && value + 8 <= end) {
                    *field = Get64(value);
                    value += 8;
                }
            }
            return;
        }
    }
};

// What one extraction has produced so far.
struct CCrateUnZip::SOutput
{
    int64_t written = 0;
    uint32_t crc = 0;
    bool wholeSize = false;  // the declared size must be produced in full
};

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

// The password and the event sink stay: they are the caller's settings.
void CCrateUnZip::Close()
{
    delete m_reader;
    m_reader = nullptr;
    ClearEntries();
    m_itemsByOffset.clear();
    m_readerAtEnd = 0;
    std::memset(m_keys, 0, sizeof m_keys);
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
    unsigned char locator[kZip64LocatorBytes];
    unsigned char record[4 + kZip64EndSize];
    if (endRecord < kZip64LocatorBytes || !SeekTo(endRecord - kZip64LocatorBytes) ||
        !ReadExact(locator, kZip64LocatorBytes, nullptr) || LoadLe32(locator) != kZip64Locator ||
        !SeekTo(Get64(locator + 8)) || !ReadExact(record, sizeof record, nullptr) ||
        LoadLe32(record) != kZip64EndRecord)
        return 0;
    m_directoryOffset = Get64(record + 48);
    return 1;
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
                SkipZip64EndRecord();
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
            ok = SkipZip64EndRecord();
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
    unsigned char fields[kEndFixedSize];
    if (!ReadExact(fields, kEndFixedSize, nullptr)) {
        m_lastError = CRATEERR_CANT_READ_END_RECORD;
        return 0;
    }
    const int commentLength = LoadLe16(fields + 16);
    if (commentLength != 0) {
        HeapBytes comment(ReadBlock(commentLength, CRATEERR_COMMENT_ALLOC, CRATEERR_CANT_READ_END_RECORD));
        if (!comment)
            return 0;
    }
    m_directoryOffset = LoadLe32(fields + 12);
    return 1;
}

// Steps over the fixed part of a ZIP64 locator (its offset was used, if at
// all, before the directory was read).
int CCrateUnZip::SkipRecord(int length)
{
    unsigned char fields[kZip64EndSize];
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
    unsigned char fields[kZip64EndSize];
    if (!ReadExact(fields, kZip64EndSize, nullptr)) {
        m_lastError = CRATEERR_CANT_READ_END_RECORD;
        return 0;
    }
    const int64_t extensible = Get64(fields) - (kZip64EndSize - 8);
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
    unsigned char fixed[kCentralFixedSize];
    if (!ReadExact(fixed, kCentralFixedSize, nullptr)) {
        m_lastError = CRATEERR_CANT_READ_CENTRAL_HEADER;
        return 0;
    }
    SEntryImage image(fixed + 2);
    const int commentLength = LoadLe16(fixed + 28);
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
    int64_t headerOffset = LoadLe32(fixed + 38);
    image.ApplyZip64(extra.get(), image.extraLength, &headerOffset);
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
    SEntryImage image(fixed);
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
    std::fill(m_password.begin(), m_password.end(), '\0');  // no copy of the old one stays behind
    m_password.assign(password ? password : "");
}

// The traditional PKWARE cipher: three keys stirred by every plain byte.
void CCrateUnZip::InitKeys()
{
    m_keys[0] = 305419896;
    m_keys[1] = 591751049;
    m_keys[2] = 878082192;
    for (const char c : m_password)
        UpdateKeys(static_cast<unsigned char>(c));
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
    if (m_password.empty()) {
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
int CCrateUnZip::OpenCurrentItemData()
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
    if (m_currentItem->uncompressedSize > INT32_MAX) {  // a memory target holds less than 2 GiB
        AssertAt(kSource, 794);
        m_lastError = CRATEERR_TOO_LARGE_FOR_MEMORY;
        return 0;
    }
    const int size = static_cast<int>(m_currentItem->uncompressedSize);
    if (size == 0)
        return 0;  // empty and folder entries have nothing to extract
    if (!OpenCurrentItemData())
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
    return DecodeWithEvents(target, true);
}

// The most bytes the entry's data can produce: its data lies in the file
// from its data offset on; stored data is the entry itself.
int64_t CCrateUnZip::MaxOutputSize(const SCrateFileItem& item)
{
    const int64_t data = std::max<int64_t>(0, std::min(item.compressedSize, m_reader->GetSize() - item.dataOffset));
    return item.method == CRATE_METHOD_STORED ? data : data * kMaxDeflateRatio;
}

// The selected entry's data, located and with its password checked, decoded
// into target. A target prepared for the declared size (wholeSize) must
// receive all of it; an output receives what the data holds, up to that size.
int CCrateUnZip::DecodeCurrentItem(ICrateIO* target, bool wholeSize)
{
    SCrateFileItem* item = m_currentItem;
    if (!item) {
        AssertAt(kSource, 1007);
        return 0;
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
        if (!ReadExact(block, length, nullptr)) {
            m_lastError = CRATEERR_CRC_MISMATCH;  // data cut short, whatever its CRC so far
            break;
        }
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
    return ReportProgress(output.written);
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

// ---- batches and refusals

// An entry's data spans from its local header to the end of its data, so
// two central records naming one local header overlap too.
int CCrateUnZip::GetDataRange(int index, int64_t* start, int64_t* end)
{
    SCrateFileItem* item = m_fileList.GetItem(index);
    if (!item || !LocateEntryData(item))
        return 0;
    *start = item->headerOffset;
    *end = std::max(item->dataOffset + std::max<int64_t>(item->compressedSize, 0), *start + 1);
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
