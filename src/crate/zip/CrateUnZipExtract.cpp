// The ZIP extractor's extraction of an entry: selection, the password check,
// stored and deflated data through the block pipe, and batches.
#include "CrateUnZip.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "CrateBlockPipe.h"
#include "ZipFormat.h"

namespace {

const char* const kSource = "crate/CrateUnZip";

// Entry data moves in large blocks: small reads made extraction of big
// entries spend its time in system calls. A progress event follows each block.
const int kDataBlock = 256 * 1024;
// Deflate data yields at most this many bytes per byte: a 258-byte match
// coded in two bits.
const int64_t kMaxDeflateRatio = 1032;

bool IsExtractable(int method)
{
    return method == CRATE_METHOD_STORED || method == CRATE_METHOD_DEFLATE;
}

// The code a ZIP extraction ends with when its data stops at fault.
int FaultCode(CCrateBlockPipe::EFault fault, bool stored)
{
    switch (fault) {
    case CCrateBlockPipe::kComplete: return CRATEERR_NONE;
    case CCrateBlockPipe::kNoMemory: return CRATEERR_CANT_READ_DATA;
    // Stored data cut short fails as a mismatch, whatever its CRC so far.
    case CCrateBlockPipe::kReadFailed: return stored ? CRATEERR_CRC_MISMATCH : CRATEERR_CANT_READ_DATA;
    case CCrateBlockPipe::kInflateFailed: return CRATEERR_INFLATE_FAILED;
    case CCrateBlockPipe::kWriteFailed: return CRATEERR_WRITE_FAILED;
    case CCrateBlockPipe::kCanceled: return CRATEERR_CANCELED;
    case CCrateBlockPipe::kUnscrambleFailed:  // the cipher never fails
    case CCrateBlockPipe::kCrcMismatch: return CRATEERR_CRC_MISMATCH;
    }
    return CRATEERR_CRC_MISMATCH;
}

}  // namespace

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
    if (const SZipAesField* aes = AesFieldOf(item))
        return CheckAesEntry(*item, *aes);
    m_cipher.Start(m_password);
    unsigned char header[kEncryptionHeaderSize];
    std::memcpy(header, item->encryptionHeader, kEncryptionHeaderSize);
    m_cipher.Decrypt(header, kEncryptionHeaderSize);
    const uint32_t expected =
        (item->flags & kFlagDataDescriptor) ? (item->localDosTime >> 8) & 0xFF : item->crc >> 24;
    if (header[kEncryptionHeaderSize - 1] != expected) {
        m_lastError = CRATEERR_INVALID_PASSWORD;
        return 0;
    }
    return 1;
}

const SZipAesField* CCrateUnZip::AesFieldOf(const SCrateFileItem* item) const
{
    const auto found = m_aesFields.find(item);
    return found == m_aesFields.end() ? nullptr : &found->second;
}

// The verifier tells a wrong password at once. The authentication code is
// checked over all the encrypted data before any of it is decrypted, so data
// that fails it never reaches a target: no file is written, nothing is shown.
// The keys are left ready to decrypt from the first byte.
int CCrateUnZip::CheckAesEntry(const SCrateFileItem& item, const SZipAesField& aes)
{
    const int head = aes.SaltSize() + kZipAesVerifierSize;
    int64_t left = item.compressedSize - head - kZipAesAuthCodeSize;
    unsigned char saltAndVerifier[16 + kZipAesVerifierSize];
    if (left < 0 || !SeekTo(item.dataOffset) || !ReadExact(saltAndVerifier, head, nullptr)) {
        m_lastError = CRATEERR_CORRUPTED_FILE;
        return 0;
    }
    if (!m_aes.Start(m_password, aes, saltAndVerifier, saltAndVerifier + aes.SaltSize())) {
        m_lastError = CRATEERR_INVALID_PASSWORD;
        return 0;
    }
    const int blockSize = static_cast<int>(std::max<int64_t>(1, std::min<int64_t>(left, kDataBlock)));
    HeapBytes block(static_cast<unsigned char*>(std::malloc(blockSize)));
    unsigned char code[kZipAesAuthCodeSize];
    while (block && left > 0) {
        const int n = static_cast<int>(std::min<int64_t>(left, blockSize));
        if (!ReadExact(block.get(), n, nullptr))
            break;
        m_aes.Authenticate(block.get(), n);
        left -= n;
    }
    if (!block || left > 0 || !ReadExact(code, sizeof code, nullptr)) {
        m_aes.Forget();
        m_lastError = CRATEERR_CANT_READ_DATA;
        return 0;
    }
    if (!m_aes.CheckAuthCode(code)) {
        m_aes.Forget();
        m_lastError = CRATEERR_AUTH_FAILED;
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

// A stored entry's data is its bytes; the declared size must not exceed the
// data, as extraction requires, and its CRC-32 is checked by the reader.
int CCrateUnZip::LocatePlainBytes(SCratePlainBytes* where)
{
    SCrateFileItem* item = m_currentItem;
    if (!item || item->method != CRATE_METHOD_STORED || item->encrypted || !LocateEntryData(item) ||
        item->compressedSize < item->uncompressedSize)
        return 0;
    *where = {m_reader->GetDescriptor(), item->dataOffset, item->uncompressedSize, true, item->crc};
    return 1;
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
    const SZipAesField* aes = AesFieldOf(item);
    m_reader->Seek(item->dataOffset + (aes ? aes->SaltSize() + kZipAesVerifierSize : 0), 0);
    int ok = 0;
    if (IsExtractable(item->method)) {
        ok = PipeData(target, wholeSize);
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
// are read (bytes past the declared size are not part of the entry). An
// encrypted entry's data is decrypted with the keys its password check left.
int CCrateUnZip::PipeData(ICrateIO* target, bool wholeSize)
{
    const SCrateFileItem& item = *m_currentItem;
    const bool stored = item.method == CRATE_METHOD_STORED;
    const SZipAesField* aes = AesFieldOf(&item);
    const int64_t data =
        aes ? item.compressedSize - aes->SaltSize() - kZipAesVerifierSize - kZipAesAuthCodeSize : item.compressedSize;
    SCrateBlockPlan plan = PlanCurrentItemData(m_reader, wholeSize);
    plan.storedSize = stored ? std::min(data, item.uncompressedSize) : data;
    plan.deflated = !stored;
    if (aes) {
        plan.unscramble = [this](unsigned char* block, int length) {
            m_aes.Decrypt(block, length);
            return 1;
        };
        plan.checkCrc = aes->HasCrc();
    } else if (item.encrypted) {
        plan.unscramble = [this](unsigned char* data, int length) {
            m_cipher.Decrypt(data, length);
            return 1;
        };
    }
    plan.blockSize = kDataBlock;
    m_lastError = FaultCode(CCrateBlockPipe(plan, target).Run(), stored);
    m_aes.Forget();
    return m_lastError == CRATEERR_NONE ? 1 : 0;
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
