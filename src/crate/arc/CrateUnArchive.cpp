#include "CrateUnArchive.h"

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include "CrateFdRangeIO.h"
#include "CrateInflater.h"
#include "CrateTarget.h"

namespace {

const char* const kSource = "crate/CrateUnArchive";

// libarchive reads the file, and entry data is decompressed into the spool,
// in blocks of this size.
const int kBlock = 256 * 1024;

const SCrateExtractDiag kDiag = {kSource, 0, 0, 0, 0, CRATEERR_CANT_CREATE_OUTPUT, 0};

bool Contains(const char* text, const char* part)
{
    return text && std::strstr(text, part);
}

}  // namespace

CCrateUnArchive::CCrateUnArchive() : CCrateExtractCore(kDiag) {}

CCrateUnArchive::~CCrateUnArchive()
{
    Close();
    std::fill(m_password.begin(), m_password.end(), '\0');
}

int CCrateUnArchive::Open(const wchar_t* path)
{
    return Open(path ? NarrowName(path).c_str() : nullptr);
}

int CCrateUnArchive::Open(const char* path)
{
    Close();
    if (!path) {
        m_lastError = CRATEERR_CANT_OPEN_FILE;
        return 0;
    }
    m_path = path;
    return ListEntries();
}

void CCrateUnArchive::Close()
{
    StopReading();
    m_spool.Close();
    m_entries.clear();
    m_hasEncrypted = 0;
    m_path.clear();
    ClearEntries();
}

void CCrateUnArchive::SetPassword(const char* password)
{
    std::fill(m_password.begin(), m_password.end(), '\0');
    m_password.assign(password ? password : "");
    // libarchive takes passphrases when it opens; a new one needs a new start.
    StopReading();
}

int CCrateUnArchive::SetCurrentItemByName(const char* name)
{
    return SelectFound(name ? m_fileList.FindByName(name) : -1, 0);
}

int CCrateUnArchive::SetCurrentItemByName(const wchar_t* name)
{
    return SelectFound(name ? m_fileList.FindByName(name) : -1, 0);
}

// A reader at the start of the archive. Only the formats and filters built
// into libarchive are enabled: none that would run an external program.
archive* CCrateUnArchive::StartReading()
{
    StopReading();
    archive* reader = archive_read_new();
    if (!reader)
        return nullptr;
    archive_read_support_filter_gzip(reader);
    archive_read_support_filter_bzip2(reader);
    archive_read_support_filter_xz(reader);
    archive_read_support_filter_lzma(reader);
    archive_read_support_filter_zstd(reader);
    archive_read_support_format_tar(reader);
    archive_read_support_format_rar(reader);
    archive_read_support_format_rar5(reader);
    archive_read_support_format_7zip(reader);
    if (!m_password.empty())
        archive_read_add_passphrase(reader, m_password.c_str());
    m_reader = reader;
    m_readerIndex = -1;
    if (archive_read_open_filename(reader, m_path.c_str(), kBlock) != ARCHIVE_OK) {
        const int error = archive_errno(reader);
        m_lastError = error == ENOENT || error == EACCES ? CRATEERR_CANT_OPEN_FILE : FailureCode(CRATEERR_CORRUPTED_FILE);
        StopReading();
        return nullptr;
    }
    return reader;
}

void CCrateUnArchive::StopReading()
{
    if (m_reader)
        archive_read_free(m_reader);
    m_reader = nullptr;
    m_readerIndex = -1;
}

// libarchive's reason in the layer's words.
int CCrateUnArchive::FailureCode(int fallback)
{
    const char* reason = m_reader ? archive_error_string(m_reader) : nullptr;
    if (Contains(reason, "ncrypt"))
        return CRATEERR_NOT_SUPPORTED;
    if (Contains(reason, "nsupported") || Contains(reason, "not supported"))
        return CRATEERR_UNSUPPORTED_METHOD;
    if (Contains(reason, "assphrase"))
        return m_password.empty() ? CRATEERR_PASSWORD_REQUIRED : CRATEERR_INVALID_PASSWORD;
    if (Contains(reason, "CRC") || Contains(reason, "hecksum"))
        return CRATEERR_CRC_MISMATCH;
    return fallback;
}

// One pass over the headers. A header that cannot be read ends the list:
// the entries before it stay, and the archive counts as damaged.
int CCrateUnArchive::ListEntries()
{
    archive* reader = StartReading();
    if (!reader)
        return 0;
    for (;;) {
        archive_entry* header = nullptr;
        const int read = archive_read_next_header(reader, &header);
        if (read == ARCHIVE_EOF)
            break;
        if (read < ARCHIVE_WARN) {
            // The archive's signature brought it here: what cannot be read
            // is a damaged archive (also a gzip stream holding no tar).
            m_lastError = FailureCode(CRATEERR_CORRUPTED_FILE);
            StopReading();
            return 0;
        }
        ++m_readerIndex;
        const char* name = archive_entry_pathname_utf8(header);
        if (!name)
            name = archive_entry_pathname(header);
        std::unique_ptr<SCrateFileItem> item(new SCrateFileItem);
        if (!name || !item->SetName(name, m_codePage)) {
            m_lastError = CRATEERR_INVALID_FILENAME;
            StopReading();
            return 0;
        }
        const int type = archive_entry_filetype(header);
        SEntry entry;
        entry.regular = type == AE_IFREG && !archive_entry_hardlink(header);
        if (type == AE_IFDIR)
            item->attributes |= CRATE_ATTR_FOLDER;
        item->method = entry.regular || type == AE_IFDIR ? CRATE_METHOD_STORED : CRATE_METHOD_OTHER;
        item->uncompressedSize = entry.regular && archive_entry_size_is_set(header) ? archive_entry_size(header) : 0;
        item->compressedSize = item->uncompressedSize;
        item->fileTime = static_cast<int32_t>(archive_entry_mtime(header));
        item->encrypted = archive_entry_is_data_encrypted(header) ? 1 : 0;
        m_hasEncrypted |= item->encrypted;
        m_fileList.Add(item.release());
        m_entries.push_back(entry);
        // In a compressed stream the headers lie between the data: listing
        // decompresses every entry anyway, so their data is kept on the way.
        if (archive_filter_count(reader) > 1)
            KeepPassedData(m_readerIndex);
    }
    m_declaredCount = m_fileList.GetCount();
    StopReading();
    return 1;
}

// Moves the reader to the header of entry index, keeping the data of every
// regular file passed on the way while the spool has room for it.
int CCrateUnArchive::ReadUpTo(int index)
{
    if (m_reader && m_readerIndex >= index)
        StopReading();
    if (!m_reader && !StartReading())
        return 0;
    while (m_readerIndex < index) {
        if (m_readerIndex >= 0)
            KeepPassedData(m_readerIndex);
        archive_entry* header = nullptr;
        if (archive_read_next_header(m_reader, &header) < ARCHIVE_WARN) {
            m_lastError = FailureCode(CRATEERR_CORRUPTED_FILE);
            StopReading();
            return 0;
        }
        ++m_readerIndex;
    }
    return 1;
}

// Keeps the data of an entry the reader passes on its way to another, when
// it is a plain file not kept yet that fits in the spool. Its failure is not
// the wanted entry's: a damaged stream shows at the next header.
void CCrateUnArchive::KeepPassedData(int index)
{
    const SCrateFileItem* passed = m_fileList.GetItem(index);
    if (m_entries[index].regular && !m_entries[index].spooled && !passed->encrypted &&
        (!m_spool.IsOpen() || m_spool.Fits(passed->uncompressedSize)) && !Spool(index))
        m_lastError = CRATEERR_NONE;
}

// Decompresses the data of the entry whose header the reader just read into
// the spool. The data must be exactly the size the header declares: no more
// is ever kept, so a crafted size cannot fill the disk past it.
int CCrateUnArchive::Spool(int index)
{
    SEntry& entry = m_entries[index];
    SCrateFileItem* item = m_fileList.GetItem(index);
    if (!m_spool.IsOpen() && !m_spool.Create(nullptr, m_spoolBudget)) {
        m_lastError = CRATEERR_CANT_CREATE_OUTPUT;
        return 0;
    }
    if (!m_spool.Fits(item->uncompressedSize)) {
        m_lastError = CRATEERR_SPOOL_FULL;
        return 0;
    }
    const int64_t start = m_spool.GetSize();
    std::unique_ptr<unsigned char[]> block(new unsigned char[kBlock]);
    int64_t length = 0;
    uint32_t crc = 0;
    for (;;) {
        const la_ssize_t got = archive_read_data(m_reader, block.get(), kBlock);
        if (got == 0)
            break;
        int code = CRATEERR_NONE;
        if (got < 0)
            code = FailureCode(item->encrypted ? CRATEERR_INVALID_PASSWORD : CRATEERR_CANT_READ_DATA);
        else if (length + got > item->uncompressedSize)
            code = CRATEERR_CANT_READ_DATA;
        else if (!m_spool.Append(block.get(), static_cast<int>(got)))
            code = WriteFailureCode(errno, CRATEERR_WRITE_FAILED);
        if (code != CRATEERR_NONE) {
            m_spool.Truncate(start);
            m_lastError = code;
            return 0;
        }
        crc = CrateCrc32(crc, block.get(), static_cast<size_t>(got));
        length += got;
    }
    if (length != item->uncompressedSize) {
        m_spool.Truncate(start);
        m_lastError = CRATEERR_CANT_READ_DATA;
        return 0;
    }
    item->crc = crc;
    entry.spooled = true;
    entry.start = start;
    entry.length = length;
    return 1;
}

int CCrateUnArchive::CurrentIndex() const
{
    for (int i = 0; i < m_fileList.GetCount(); ++i) {
        if (m_fileList.GetItem(i) == m_currentItem)
            return i;
    }
    return -1;
}

// The selected entry's data, in the spool before any output exists. Whether
// an encrypted entry can be read is libarchive's to say: its reason (no
// password, a wrong one, or no decryption for the format) is the entry's.
int CCrateUnArchive::OpenCurrentItemData()
{
    const int index = CurrentIndex();
    if (index < 0)
        return 0;
    const SEntry& entry = m_entries[index];
    if (!entry.regular) {
        m_lastError = m_currentItem->IsFolder() ? CRATEERR_NONE : CRATEERR_LINK_ENTRY;
        return m_currentItem->IsFolder();
    }
    if (entry.spooled)
        return 1;
    if (ReadUpTo(index) && Spool(index))
        return 1;
    StopReading();  // after a failure the reader may be past any use
    return 0;
}

int CCrateUnArchive::ExtractCurrentItemToStream(ICrateIO* target)
{
    return ExtractReadiedToMemory(target);
}

// The spooled bytes through the block pipe, checked against the CRC-32
// taken while they were spooled.
int CCrateUnArchive::DecodeCurrentItem(ICrateIO* target, bool wholeSize)
{
    const int index = CurrentIndex();
    if (index < 0 || !m_entries[index].spooled) {
        m_lastError = CRATEERR_CANT_READ_DATA;
        return 0;
    }
    const SEntry& entry = m_entries[index];
    CCrateFdRangeIO source(m_spool.Fd(), entry.start, entry.length);
    return PipePlainData(&source, entry.length, true, target, wholeSize);
}
