// The ZTK extractor: opening a book, listing its directory, and extracting
// entries into streams, files and folders.
#include "CrateUnBond.h"

#include <algorithm>
#include <cstdlib>

#include "CrateIOStdio.h"

namespace {

const char* const kSource = "crate/CrateUnBond";
const int kBlockSize = 4096;

const SCrateExtractDiag kBondDiag = {"crate/CrateUnBond", 282, 288, 317, 345, CRATEERR_CANT_CREATE_FILE, 0};

}  // namespace

CCrateUnBond::CCrateUnBond() : CCrateExtractCore(kBondDiag) {}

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
    ClearEntries();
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
    if (root.GetPropertyInt(kZtkVersionId, &version) && version > kZtkMaxVersion) {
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
        if (mode == CBondEncr::kKeyTable)
            m_hasEncrypted = 1;
    }
    const CBondChunk* list = head.FindChild(kZtkListId);
    if (!list) {
        AssertAt(kSource, 156);
        m_lastError = CRATEERR_CORRUPTED_FILE;
        return 0;
    }
    if (!ReadDirectory(*list))
        return 0;
    uint32_t fileSize;
    if (root.GetPropertyInt(kZtkFileSizeId, &fileSize) && fileSize != m_reader->GetSize()) {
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
    // The diagnostic line of each way a record can be unreadable.
    static const int kFaultLines[] = {0, 166, 171, 172};
    for (int i = 0; i < list.GetChildCount(); ++i) {
        SZtkRecord record;
        const SZtkRecord::EFault fault = record.Read(*list.GetChild(i));
        if (fault != SZtkRecord::kFine) {
            AssertAt(kSource, kFaultLines[fault]);
            m_lastError = CRATEERR_CORRUPTED_FILE;
            return 1;
        }
        if (record.compression != 0) {
            AssertAt(kSource, 190);
            m_lastError = CRATEERR_NOT_SUPPORTED;
            return 0;
        }
        if (record.password != 0) {
            AssertAt(kSource, 198);
            m_lastError = CRATEERR_NOT_SUPPORTED;
            return 0;
        }

        SCrateFileItem* item = new SCrateFileItem;
        item->SetName(record.name.c_str(), 0);
        item->uncompressedSize = record.size;
        item->headerOffset = record.position;
        item->crc = record.crc;
        item->encrypted = m_hasEncrypted;
        item->fileTime = record.hasModTime ? FileTimeToTime(record.modTime) : 0;
        m_fileList.Add(item);
    }
    return 1;
}

int CCrateUnBond::SetCurrentItemByName(const char*)
{
    AssertAt(kSource, 267);
    return 0;
}

int CCrateUnBond::SetCurrentItemByName(const wchar_t* name)
{
    return SelectFound(name ? m_fileList.FindByName(name) : -1, 274);
}

int CCrateUnBond::ExtractCurrentItemToStream(ICrateIO* target)
{
    if (!m_currentItem || !target)
        return 0;
    const int size = SizeForMemory(361);
    if (size <= 0)
        return 0;
    // The entry's bytes must lie in the file before the target is sized for them.
    if (!OpenCurrentItemData())
        return 0;
    if (!target->Prepare(size)) {
        AssertAt(kSource, 367);
        return 0;
    }
    return DecodeWithEvents(target, true);
}

// Reads the entry chunk's header, properties and children; its data follows.
int CCrateUnBond::OpenCurrentItemData()
{
    const int64_t size = m_currentItem->uncompressedSize;
    const int64_t offset = static_cast<uint32_t>(m_currentItem->headerOffset);
    if (size > m_reader->GetSize() - offset) {
        AssertAt(kSource, 395);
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
    if (chunk.GetDataSize() != static_cast<uint64_t>(size))
        AssertAt(kSource, 383);
    m_dataStart = m_reader->Tell();
    return 1;
}

// Streams the data through blocks of 4096 bytes: descrambled, checksummed,
// written. An empty entry is an empty file (its CRC-32 is 0).
int CCrateUnBond::DecodeCurrentItem(ICrateIO* target, bool wholeSize)
{
    m_reader->Seek(m_dataStart, 0);
    m_encr.ResetCounter();
    SCrateBlockPlan plan = PlanCurrentItemData(m_reader, wholeSize);
    plan.storedSize = m_currentItem->uncompressedSize;
    plan.unscramble = [this](unsigned char* data, int length) { return m_encr.Decode(data, length) ? 1 : 0; };
    plan.blockSize = kBlockSize;
    switch (CCrateBlockPipe(plan, target).Run()) {
    case CCrateBlockPipe::kComplete:
        break;
    case CCrateBlockPipe::kNoMemory:
    case CCrateBlockPipe::kReadFailed:
        AssertAt(kSource, 395);
        return 0;
    case CCrateBlockPipe::kUnscrambleFailed:
        AssertAt(kSource, 400);
        m_lastError = CRATEERR_INVALID_PASSWORD;
        return 0;
    case CCrateBlockPipe::kWriteFailed:
        AssertAt(kSource, 405);
        m_lastError = CRATEERR_WRITE_FAILED;
        return 0;
    case CCrateBlockPipe::kCanceled:
        return 0;  // the code is set
    case CCrateBlockPipe::kInflateFailed:  // ZTK data is never deflated
    case CCrateBlockPipe::kCrcMismatch:
        AssertAt(kSource, 414);
        m_lastError = CRATEERR_CRC_MISMATCH;
        return 0;
    }
    if (m_currentItem->fileTime != 0)
        target->SetTime(m_currentItem->fileTime);
    return 1;
}

// The data of an entry lies in its chunk; two directory records naming one
// chunk, or chunks that overlap, share data.
int CCrateUnBond::GetDataRange(int index, int64_t* start, int64_t* end)
{
    const SCrateFileItem* item = m_fileList.GetItem(index);
    if (!item)
        return 0;
    *start = static_cast<uint32_t>(item->headerOffset);
    *end = *start + std::max<int64_t>(item->uncompressedSize, 1);
    return 1;
}
