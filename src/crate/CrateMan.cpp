#include "CrateMan.h"

#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <cwctype>
#include <memory>

#include "ByteCursor.h"
#include "CrateBackends.h"
#include "CrateUnBond.h"
#include "CrateUnFolder.h"
#include "CrateUnZip.h"
#include "SizeSum.h"

namespace {

const char* const kSource = "crate/CrateMan";

// Recognition looks at windows of at most this many bytes.
const int kWindow = 16;
const int kScanBytes = 1024;
const int kExecutableScanBytes = 614400;

// The signature table, tested in this order on bytes from offset at on.
int MatchSignature(const CByteCursor& bytes, size_t at)
{
    struct Signature
    {
        int format;
        int offset;
        const char* bytes;
        int length;
    };
    static const Signature kTable[] = {
        {CRATE_FORMAT_ZIP, 0, "PK\x03\x04", 4},
        {CRATE_FORMAT_ALZ, 0, "ALZ\x01", 4},
        {CRATE_FORMAT_RAR, 0, "Rar!", 4},
        {CRATE_FORMAT_7Z, 0, "7z\xBC\xAF\x27\x1C", 6},
        {CRATE_FORMAT_ZTK, 0, "ZTK0", 4},
        {CRATE_FORMAT_LZH, 2, "-lh", 3},  // and '-' at offset 6, tested below
        {CRATE_FORMAT_CAB, 0, "MSCF", 4},
        {CRATE_FORMAT_GZ, 0, "\x1F\x8B\x08", 3},
        {CRATE_FORMAT_BZ2, 0, "BZh", 3},
        {CRATE_FORMAT_NSIS, 0, "\xEF\xBE\xAD\xDE" "NullsoftInst", 16},
        {CRATE_FORMAT_PDF, 0, "%PDF-", 5},
        // Compressed streams taken for tar archives: xz, zstd, and a plain
        // tar's "ustar" magic in its first header.
        {CRATE_FORMAT_TAR, 0, "\xFD" "7zXZ\x00", 6},
        {CRATE_FORMAT_TAR, 0, "\x28\xB5\x2F\xFD", 4},
    };
    for (const Signature& s : kTable) {
        if (!bytes.Equals(at + s.offset, s.bytes, s.length))
            continue;
        if (s.format == CRATE_FORMAT_LZH && bytes.Byte(at + 6) != '-')
            continue;
        return s.format;
    }
    return CRATE_FORMAT_UNKNOWN;
}

// True when the extension's first four characters equal the pattern without
// regard to case; so ".TAR" and ".tarball" both match ".tar".
bool ExtensionIs(const wchar_t* extension, const wchar_t* pattern)
{
    if (!extension)
        return false;
    for (int i = 0; i < 4; ++i) {
        if (std::towlower(extension[i]) != std::towlower(pattern[i]))
            return false;
        if (pattern[i] == 0)
            return true;
    }
    return true;
}

// A tar header carries "ustar" at offset 257 (POSIX and GNU tar alike).
bool IsUstar(ICrateIO& stream, int64_t start)
{
    unsigned char magic[5];
    const bool found = stream.Seek(start + 257, 0) == start + 257 && stream.Read(magic, 5) &&
                       std::memcmp(magic, "ustar", 5) == 0;
    stream.Seek(start + kWindow, 0);
    return found;
}

// The extractor for a recognised format: the layer's own readers, else the
// program's backends; none for a format that cannot be opened.
ICrateExtractor* NewExtractor(int format)
{
    switch (format) {
    case CRATE_FORMAT_ZIP: return new CCrateUnZip;
    case CRATE_FORMAT_ZTK: return new CCrateUnBond;
    case CRATE_FORMAT_FOLDER: return new CCrateUnFolder;
    default: return NewBackendExtractor(format);
    }
}

}  // namespace

const char* CrateFormatName(int format)
{
    if (format == CRATE_FORMAT_PDF)
        return "PDF";
    static const char* const kNames[] = {"unknown", "ZIP", "ALZ", "LZH", "RAR", "7z", "tar",
                                         "CAB", "ISO", "split", "ZTK", "gzip", "bzip2", "NSIS"};
    if (format == CRATE_FORMAT_FOLDER)
        return "folder";
    return (format >= 0 && format <= CRATE_FORMAT_NSIS) ? kNames[format] : "unknown";
}

CCrateMan::CCrateMan() : m_probe(new CCrateStdFileIO) {}

CCrateMan::~CCrateMan()
{
    Close();
    delete m_probe;
}

int CCrateMan::Open(const wchar_t* path, const char* password)
{
    Close();
    if (IsExistingFolder(path)) {
        m_format = CRATE_FORMAT_FOLDER;  // a folder of pictures is a book too
    } else if (!m_probe->OpenRead(path)) {
        AssertAt(kSource, 286);
        m_lastError = CRATEERR_CANT_OPEN_FILE;
        return 0;
    } else {
        m_fileSize = m_probe->GetSize();
        m_format = Recognise(*m_probe, std::wcsrchr(path, L'.'));
        m_probe->Close();
    }

    m_extractor = NewExtractor(m_format);
    if (!m_extractor) {
        if (m_format == CRATE_FORMAT_UNKNOWN) {
            m_lastError = CRATEERR_NOT_ARCHIVE;
            return 0;
        }
        AssertAt(kSource, 343);
        m_lastError = CRATEERR_NOT_SUPPORTED;
        return 0;
    }

    if (password)
        m_extractor->SetPassword(password);
    m_extractor->SetCodePage(m_codePage);
    const int opened = m_extractor->Open(path);
    if (opened) {
        m_path = wcsdup(path);
        m_encrypted = m_extractor->IsEncrypted();
        // A ZTK directory that stopped at a bad record opens with the entries
        // before it: as damaged as a ZIP directory read in part.
        if (m_extractor->GetLastError() == CRATEERR_CORRUPTED_FILE) {
            m_broken = 1;
            m_lastError = CRATEERR_CORRUPTED_FILE;
        }
        return 1;
    }

    m_lastError = m_extractor->GetLastError();
    const CCrateFileList* list = m_extractor->GetFileList();
    m_encrypted = m_extractor->IsEncrypted();
    if (list && list->GetCount() > 0) {
        // A damaged archive still opens with the entries that could be listed.
        m_broken = 1;
        m_path = wcsdup(path);
        return 1;
    }
    AssertAt(kSource, 368);
    const int code = m_lastError;
    Close();
    m_lastError = code;  // the one thing a failed open leaves to read
    return 0;
}

void CCrateMan::Close()
{
    m_probe->Close();
    if (m_extractor) {
        m_extractor->Close();
        delete m_extractor;
        m_extractor = nullptr;
    }
    std::free(m_path);
    m_path = nullptr;
    m_broken = 0;
    m_format = CRATE_FORMAT_UNKNOWN;
    m_lastError = CRATEERR_NONE;
    m_selection.clear();
}

CCrateFileList* CCrateMan::GetFileList()
{
    if (!m_extractor) {
        AssertAt(kSource, 411);
        return nullptr;
    }
    return m_extractor->GetFileList();
}

int CCrateMan::SetEvent(ICrateEvent* sink)
{
    if (!m_extractor) {
        AssertAt(kSource, 550);
        return 0;
    }
    return m_extractor->SetEvent(sink);
}

int CCrateMan::ExtractToFolder(const wchar_t* folder)
{
    if (!m_extractor) {
        AssertAt(kSource, 486);
        return 0;
    }
    if (m_selection.empty())
        return m_extractor->ExtractAllToFolder(folder);
    return m_extractor->ExtractMultiItemsToFolder(m_selection.data(),
                                                  static_cast<unsigned>(m_selection.size()), folder);
}

uint64_t CCrateMan::GetTotalSize()
{
    if (!m_extractor) {
        AssertAt(kSource, 511);
        return 0;
    }
    const CCrateFileList* list = m_extractor->GetFileList();
    if (!list) {
        AssertAt(kSource, 514);
        return 0;
    }
    uint64_t total = 0;
    if (m_selection.empty()) {
        for (int i = 0; i < list->GetCount(); ++i)
            AddSize(total, EntrySize(list->GetItem(i)->uncompressedSize));
        return total;
    }
    for (int index : m_selection) {
        const SCrateFileItem* item = list->GetItem(index);
        if (!item) {
            AssertAt(kSource, 540);
            continue;
        }
        AddSize(total, EntrySize(item->uncompressedSize));
    }
    return total;
}

int CCrateMan::DetectFormat(const wchar_t* path)
{
    CCrateStdFileIO file;
    if (!file.OpenRead(path)) {
        AssertAt(kSource, 97);
        return CRATE_FORMAT_UNKNOWN;
    }
    const int format = Recognise(file, std::wcsrchr(path, L'.'));
    file.Close();
    return format;
}

int CCrateMan::Recognise(ICrateIO& stream, const wchar_t* extension)
{
    const int64_t start = stream.Tell();
    unsigned char window[kWindow];
    if (!stream.Read(window, kWindow)) {
        AssertAt(kSource, 111);
        return CRATE_FORMAT_UNKNOWN;
    }
    const int match = MatchSignature(CByteCursor(window, kWindow), 0);
    if (match != CRATE_FORMAT_UNKNOWN)
        return (match == CRATE_FORMAT_7Z && ExtensionIs(extension, L".001")) ? CRATE_FORMAT_SPLIT : match;
    if (window[0] == 'M' && window[1] == 'Z')
        return ScanExecutable(stream);
    if (ExtensionIs(extension, L".tar") || ExtensionIs(extension, L".cbt") || IsUstar(stream, start))
        return CRATE_FORMAT_TAR;
    if (ExtensionIs(extension, L".iso")) {
        // An ISO 9660 image has its primary volume descriptor at 32768.
        unsigned char descriptor[kWindow];
        if (stream.Seek(32768, 0) == 32768 && stream.Read(descriptor, kWindow)) {
            if (std::memcmp(descriptor, "\x01" "CD001", 6) == 0)
                return CRATE_FORMAT_ISO;
            AssertAt(kSource, 148);
        }
    }
    if (ExtensionIs(extension, L".001"))
        return CRATE_FORMAT_SPLIT;

    unsigned char head[kScanBytes];
    stream.Seek(start, 0);
    if (!stream.Read(head, kScanBytes)) {
        AssertAt(kSource, 181);
        return CRATE_FORMAT_UNKNOWN;
    }
    const CByteCursor headBytes(head, kScanBytes);
    for (int offset = 0; offset <= kScanBytes - kWindow - 1; ++offset) {
        const int found = MatchSignature(headBytes, offset);
        if (found != CRATE_FORMAT_UNKNOWN)
            return found;
    }
    AssertAt(kSource, 189);
    return CRATE_FORMAT_UNKNOWN;
}

// A file that begins with "MZ" may be a self-extractor: an archive appended to
// an executable. Its first 600 KiB are searched for any known signature.
int CCrateMan::ScanExecutable(ICrateIO& stream)
{
    stream.Seek(0, 0);
    const int64_t size = stream.GetSize();
    const int n = static_cast<int>(size < kExecutableScanBytes ? size : kExecutableScanBytes);
    std::unique_ptr<unsigned char[]> buffer(new unsigned char[n > 0 ? n : 1]);  // what is read, no more
    if (n <= 0 || !stream.Read(buffer.get(), n)) {
        AssertAt(kSource, 259);
        return CRATE_FORMAT_UNKNOWN;
    }
    const CByteCursor bytes(buffer.get(), n);
    for (int offset = 0; offset < n - 17; ++offset) {
        const int found = MatchSignature(bytes, offset);
        if (found != CRATE_FORMAT_UNKNOWN)
            return found;
    }
    AssertAt(kSource, 269);
    return CRATE_FORMAT_UNKNOWN;
}
