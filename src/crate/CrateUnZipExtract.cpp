// The ZIP extractor's extraction of an entry: selection, the traditional
// PKWARE decryption, stored and deflated data, the CRC-32 check and batches.
#include "CrateUnZip.h"

#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "CrateInflater.h"
#include "ZipFormat.h"

namespace {

const char* const kSource = "crate/CrateUnZip";

// Entry data moves in large blocks: small reads made extraction of big
// entries spend its time in system calls. A progress event follows each block.
const int kStoredBlock = 256 * 1024;
const int kInflateBlock = 256 * 1024;
// Deflate data yields at most this many bytes per byte: a 258-byte match
// coded in two bits.
const int64_t kMaxDeflateRatio = 1032;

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

// What one extraction has produced so far.
struct CCrateUnZip::SOutput
{
    int64_t written = 0;
    uint32_t crc = 0;
    bool wholeSize = false;  // the declared size must be produced in full
};

// ---- selection and password

int CCrateUnZip::SetCurrentItemByName(const char* name)
{
    return SelectFound(name ? m_fileList.FindByName(name) : -1, 760);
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
    const int size = SizeForMemory(794);
    if (size <= 0)
        return 0;  // too large, or an empty or folder entry: nothing to extract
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
