// The ZTK extractor: opening a book, listing its directory, and extracting
// entries into streams, files and folders.
#include "CrateUnBond.h"

#include <zlib.h>

#include <cstdlib>

#include "CrateIOStdio.h"

namespace {

const char* const kSource = "crate/CrateUnBond";
const int kBlockSize = 4096;
// Longest extraction path in wide characters, terminator included (the
// file system's own limit).
const int kMaxPath = 4096;

}  // namespace

CCrateUnBond::~CCrateUnBond()
{
    Close();
}

int CCrateUnBond::Open(const char* path)
{
    Close();
    m_reader = new CBondIOStdio;
    return OpenReader(m_reader->OpenRead(path), 52);
}

int CCrateUnBond::Open(const wchar_t* path)
{
    Close();
    m_reader = new CBondIOStdio;
    return OpenReader(m_reader->OpenRead(path), 70);
}

int CCrateUnBond::OpenReader(int opened, int line)
{
    if (!opened) {
        m_lastError = CRATEERR_CANT_OPEN_FILE;
        AssertAt(kSource, line);
        return 0;
    }
    m_hasEncrypted = 0;  // the new file decides, not the previous one
    return ParseFile();
}

void CCrateUnBond::Close()
{
    delete m_reader;
    m_reader = nullptr;
    m_bookInfo.Reset();
    m_encr.Reset();
    m_fileList.Clear();
    m_currentItem = nullptr;
}

int CCrateUnBond::ParseFile()
{
    CBondChunk root;
    if (!root.ReadHeader(*m_reader)) {
        AssertAt(kSource, 86);
        m_lastError = CRATEERR_NOT_ARCHIVE;
        return 0;
    }
    if (!root.ReadProperties(*m_reader)) {
        AssertAt(kSource, 94);
        m_lastError = CRATEERR_CORRUPTED_FILE;
        return 0;
    }
    uint32_t version;
    if (root.GetPropertyInt(BondId("VERS"), &version) && version > kZtkMaxVersion) {
        AssertAt(kSource, 106);
        m_lastError = CRATEERR_NOT_SUPPORTED;
        return 0;
    }
    if (root.GetChildSize() == 0) {
        AssertAt(kSource, 115);
        m_lastError = CRATEERR_CORRUPTED_FILE;
        return 0;
    }
    CBondChunk head;
    if (!ReadBondHead(*m_reader, head, m_bookInfo, m_guid, m_uuid, m_encr)) {
        AssertAt(kSource, 123);
        return 0;
    }
    const int mode = m_encr.GetMode();
    if (mode != CBondEncr::kNone) {
        if (!m_encr.CheckMode()) {
            AssertAt(kSource, 135);
            m_lastError = CRATEERR_NOT_SUPPORTED;
            return 0;
        }
        if (mode >= 256 && mode < 512)
            m_hasEncrypted = 1;
    }
    const CBondChunk* list = head.FindChild(BondId("LIST"));
    if (!list) {
        AssertAt(kSource, 156);
        m_lastError = CRATEERR_CORRUPTED_FILE;
        return 0;
    }
    if (!ReadDirectory(*list))
        return 0;
    uint32_t fileSize;
    if (root.GetPropertyInt(BondId("FSIZ"), &fileSize) && fileSize != m_reader->GetSize()) {
        AssertAt(kSource, 235);
        m_lastError = CRATEERR_CORRUPTED_FILE;
        return 0;
    }
    return 1;
}

// Lists the "FINF" records. A bad record stops the directory with error 256,
// keeping the entries before it; a compressed or password-protected entry
// fails the open.
int CCrateUnBond::ReadDirectory(const CBondChunk& list)
{
    for (int i = 0; i < list.GetChildCount(); ++i) {
        const CBondChunk& record = *list.GetChild(i);
        if (record.GetId() != BondId("FINF")) {
            AssertAt(kSource, 166);
            m_lastError = CRATEERR_CORRUPTED_FILE;
            return 1;
        }
        const SBondProperty* position = record.FindProperty(BondId("POS4"));
        const SBondProperty* name = record.FindProperty(BondId("NAME"));
        if (!position || !name) {
            AssertAt(kSource, 171);
            m_lastError = CRATEERR_CORRUPTED_FILE;
            return 1;
        }
        if (position->length != 4) {
            AssertAt(kSource, 172);
            m_lastError = CRATEERR_CORRUPTED_FILE;
            return 1;
        }
        const SBondProperty* size = record.FindProperty(BondId("SIZE"));
        const SBondProperty* time = record.FindProperty(BondId("MTIM"));
        uint32_t crc = 0, compression = 0, password = 0;
        record.GetPropertyInt(BondId("CRC3"), &crc);
        record.GetPropertyInt(BondId("COMP"), &compression);
        record.GetPropertyInt(BondId("PSWD"), &password);
        if (compression != 0) {
            AssertAt(kSource, 190);
            m_lastError = CRATEERR_NOT_SUPPORTED;
            return 0;
        }
        if (password != 0) {
            AssertAt(kSource, 198);
            m_lastError = CRATEERR_NOT_SUPPORTED;
            return 0;
        }

        SCrateFileItem* item = new SCrateFileItem;
        item->SetName(BondDecodeText(name->value, name->length).c_str(), 0);
        item->uncompressedSize = (size && size->length >= 4) ? BondLoadU32(size->value) : 0;
        item->headerOffset = BondLoadU32(position->value);
        item->crc = crc;
        item->encrypted = m_hasEncrypted;
        item->fileTime = (time && time->length == 8) ? FileTimeToTime(time->value) : 0;
        m_fileList.Add(item);
    }
    return 1;
}

int CCrateUnBond::SetCurrentItem(int index)
{
    m_currentItem = m_fileList.GetItem(index);
    return 1;
}

int CCrateUnBond::SetCurrentItemByName(const char*)
{
    AssertAt(kSource, 267);
    return 0;
}

int CCrateUnBond::SetCurrentItemByName(const wchar_t* name)
{
    const int index = name ? m_fileList.FindByName(name) : -1;
    if (index < 0) {
        AssertAt(kSource, 274);
        return 0;
    }
    m_currentItem = m_fileList.GetItem(index);
    return 1;
}

int CCrateUnBond::RefuseFolder()
{
    m_lastError = CRATEERR_INVALID_FOLDER;
    if (m_event)
        m_event->OnCompleteFile(CRATEERR_INVALID_FOLDER);
    AssertAt(kSource, 288);
    return 0;
}

// Both the folder and the entry name are checked, so that no name in a book
// can lead outside the folder.
int CCrateUnBond::ExtractCurrentItemToFolder(const wchar_t* folder, const wchar_t* name)
{
    if (!m_currentItem) {
        AssertAt(kSource, 282);
        return 0;
    }
    if (!folder || !IsSafePath(folder))
        return RefuseFolder();
    wchar_t* ownName = nullptr;
    if (!name) {
        if (!m_currentItem->fileName)
            return RefuseFolder();  // a nameless entry has no place in a folder
        ownName = NarrowToWideAlloc(m_currentItem->fileName, m_codePage);
        if (!ownName)
            return RefuseFolder();
        name = ownName;
    }
    int result;
    wchar_t path[kMaxPath];
    if (!IsSafePath(name)) {
        result = RefuseFolder();
    } else if (!BuildExtractPath(path, kMaxPath, folder, name)) {
        m_lastError = CRATEERR_CANT_CREATE_FILE;
        AssertAt(kSource, 345);
        result = 0;
    } else {
        result = ExtractCurrentItemToPath(path);
    }
    std::free(ownName);
    return result;
}

int CCrateUnBond::ExtractCurrentItemToPath(const wchar_t* path)
{
    if (!m_currentItem) {
        AssertAt(kSource, 317);
        return 0;
    }
    CCrateStdFileIO file;
    int opened = path ? file.OpenWrite(path) : 0;
    if (path && !opened) {
        MakeFolders(path);
        opened = file.OpenWrite(path);
    }
    if (!opened) {
        m_lastError = CRATEERR_CANT_CREATE_FILE;
        AssertAt(kSource, 345);
        return 0;
    }
    int result = ExtractCurrentItemToStream(&file);
    if (!file.Close() && result) {  // the last buffered bytes did not reach the file
        m_lastError = CRATEERR_WRITE_FAILED;
        AssertAt(kSource, 405);
        result = 0;
    }
    return result;
}

int CCrateUnBond::ExtractCurrentItemToStream(ICrateIO* target)
{
    if (!m_currentItem || !target)
        return 0;
    const int32_t size = static_cast<int32_t>(static_cast<uint32_t>(m_currentItem->uncompressedSize));
    if (size < 0) {
        AssertAt(kSource, 361);
        return 0;
    }
    if (size == 0)
        return 0;
    // The entry's bytes must lie in the file before the target is sized for them.
    const int64_t offset = static_cast<uint32_t>(m_currentItem->headerOffset);
    if (size > m_reader->GetSize() - offset) {
        AssertAt(kSource, 395);
        return 0;
    }
    if (!target->Prepare(size)) {
        AssertAt(kSource, 367);
        return 0;
    }
    m_reader->Seek(offset, 0);
    CBondChunk chunk;
    if (!chunk.ReadHeader(*m_reader)) {
        AssertAt(kSource, 376);
        return 0;
    }
    if (!chunk.ReadProperties(*m_reader)) {
        AssertAt(kSource, 378);
        return 0;
    }
    if (!chunk.ReadChildren(*m_reader)) {
        AssertAt(kSource, 380);
        return 0;
    }
    if (chunk.GetDataSize() != static_cast<uint32_t>(size))
        AssertAt(kSource, 383);

    m_encr.ResetCounter();
    uLong crc = crc32(0, Z_NULL, 0);
    unsigned char block[kBlockSize];
    for (int remaining = size; remaining > 0;) {
        const int length = remaining < kBlockSize ? remaining : kBlockSize;
        if (!m_reader->Read(block, length)) {
            AssertAt(kSource, 395);
            return 0;
        }
        if (!m_encr.Decode(block, length)) {
            AssertAt(kSource, 400);
            m_lastError = CRATEERR_INVALID_PASSWORD;
            return 0;
        }
        crc = crc32(crc, block, static_cast<uInt>(length));
        if (!target->Write(block, length)) {
            AssertAt(kSource, 405);
            m_lastError = CRATEERR_WRITE_FAILED;
            return 0;
        }
        remaining -= length;
    }
    if (crc != m_currentItem->crc) {
        AssertAt(kSource, 414);
        m_lastError = CRATEERR_CRC_MISMATCH;
        return 0;
    }
    if (m_currentItem->fileTime != 0)
        target->SetTime(m_currentItem->fileTime);
    return 1;
}

int CCrateUnBond::ExtractBatchItem(const wchar_t* folder)
{
    if (!ExtractCurrentItemToFolder(folder, nullptr) && m_event)
        m_event->OnError(m_lastError, m_currentItem ? m_currentItem->fileNameW : nullptr, 0);
    if (m_event) {
        int cancel = 0;
        m_event->OnQueryCancel(&cancel);
        if (cancel) {
            m_lastError = CRATEERR_CANCELED;
            return 0;
        }
    }
    return 1;
}

int CCrateUnBond::ExtractAllToFolder(const wchar_t* folder)
{
    for (int i = 0; i < m_fileList.GetCount(); ++i) {
        m_currentItem = m_fileList.GetItem(i);
        if (!ExtractBatchItem(folder))
            return 0;
    }
    return 1;
}

int CCrateUnBond::ExtractMultiItemsToFolder(const int* indices, unsigned count, const wchar_t* folder)
{
    for (unsigned i = 0; i < count; ++i) {
        if (!indices || !SetCurrentItem(indices[i]) || !m_currentItem) {
            m_lastError = CRATEERR_INVALID_INDEX;
            return 0;
        }
        if (!ExtractBatchItem(folder))
            return 0;
    }
    return 1;
}
