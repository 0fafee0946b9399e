// The ZTK book writer, built on the Bond chunk tree.
#include "ZtkWriter.h"

#include <zlib.h>

#include <cstdlib>
#include <cstring>

#include "BondIOStdio.h"
#include "SizeSum.h"

namespace {

// Pages of a streamed book pass through a block of this size.
const uint32_t kStreamBlock = 65536;

// Mode 256 is left out because Decode fails for it, so its bytes could not be scrambled.
bool IsWritableMode(int mode)
{
    return mode == CBondEncr::kNone || mode == CBondEncr::kFixedByte || mode == CBondEncr::kCounter;
}

// The scrambler of the book's mode, keyed with its "UUID".
CBondEncr BookScrambler(const SZtkBookHead& book)
{
    // Built fresh, so the counter starts at 0; the uuid bytes are copied in memory order, which
    // makes uuid byte 8 the mode 1 key.
    CBondEncr encr;
    uint32_t key[4];
    std::memcpy(key, book.uuid, sizeof key);
    encr.SetKey(key);
    encr.SetMode(book.mode);
    return encr;
}

// The entry's bytes scrambled by the book's mode, in a malloc'd buffer for
// the chunk to own; none when the mode cannot scramble.
unsigned char* ScrambledCopy(const std::vector<unsigned char>& bytes, CBondEncr& encr)
{
    // An empty entry still gets one byte, so that a null result can only mean the allocation
    // failed.
    unsigned char* copy = static_cast<unsigned char*>(std::malloc(bytes.empty() ? 1 : bytes.size()));
    if (!copy)
        return nullptr;
    if (!bytes.empty())
        std::memcpy(copy, bytes.data(), bytes.size());
    // In mode 2 the counter must start at 0 for every entry: one scrambler serves all entries of
    // ZtkBuildTree, and without the reset an entry following one of 300 bytes would start at 300 &
    // 0xFF = 44.
    encr.ResetCounter();
    if (!encr.Decode(copy, static_cast<int>(bytes.size()))) {  // XOR: decoding scrambles
        std::free(copy);
        return nullptr;
    }
    return copy;
}

CBondChunk* NewChunk(uint32_t id)
{
    CBondChunk* chunk = new CBondChunk;
    chunk->ResetWithId(id);
    return chunk;
}

// The root with its properties and, as its first child, "HEAD" with the
// book's identifiers, mode and texts and a "LIST" of the records.
std::unique_ptr<CBondChunk> BuildRootAndHead(const SZtkBookHead& book, const std::vector<SZtkRecord>& records)
{
    // "FSIZ" is written as a 0 placeholder so that it already takes its 4 bytes; ZtkFixOffsets
    // fills it in only when it is present.
    std::unique_ptr<CBondChunk> root(NewChunk(kZtkRootId));
    root->SetPropertyInt(kZtkVersionId, book.version);
    if (book.withFileSize)
        root->SetPropertyInt(kZtkFileSizeId, 0);

    CBondChunk* head = NewChunk(kZtkHeadId);
    head->SetProperty(kZtkGuidId, book.guid, 16);
    head->SetProperty(kZtkUuidId, book.uuid, 16);
    // Little-endian: a fileTime of 0x0102 gives the bytes 02 01 00 00 00 00 00 00.
    unsigned char fileTime[8];
    for (int i = 0; i < 8; ++i)
        fileTime[i] = static_cast<unsigned char>(book.fileTime >> (8 * i));
    head->SetProperty(kZtkFileTimeId, fileTime, 8);
    head->SetPropertyInt(kZtkScrambleId, static_cast<uint32_t>(book.mode));
    for (const auto& text : book.texts)
        head->SetPropertyText(text.first, text.second);

    CBondChunk* list = NewChunk(kZtkListId);
    for (const SZtkRecord& record : records)
        list->AddChild(record.Build());
    // The order matters: AddChild adds the child's total at the moment of the call, so the list
    // gets its records before it joins "HEAD", and "HEAD" is complete before it joins the root.
    head->AddChild(list);
    root->AddChild(head);
    return root;
}

// An entry chunk whose data is read from a page source while the chunk is
// written: scrambled block by block, its CRC-32 taken from the plain bytes.
class CStreamedPageChunk : public CBondChunk
{
public:
    CStreamedPageChunk(IZtkPageSource& source, int index, uint32_t size, const CBondEncr& encr)
        : m_source(source), m_index(index), m_encr(encr)
    {
        ResetWithId(kZtkDataId);
        // The header and every offset count size data bytes that are only produced later, in
        // WriteData.
        SetDataSize(size);
    }

    bool WriteData(IBondIO& io) override
    {
        // m_pageFailed separates source failures from io failures, so ZtkStreamBook can tell
        // kZtkStreamPageFailed from kZtkStreamWriteFailed.
        m_pageFailed = !m_source.OpenPage(m_index);
        if (m_pageFailed)
            return false;
        std::unique_ptr<unsigned char[]> block(new unsigned char[kStreamBlock]);
        m_encr.ResetCounter();
        uLong crc = crc32(0, nullptr, 0);
        // Reads in blocks of at most kStreamBlock: a page of 150000 bytes goes as 65536, 65536 and
        // 18928.
        for (uint32_t remaining = GetDataSize(); remaining > 0;) {
            const uint32_t length = remaining < kStreamBlock ? remaining : kStreamBlock;
            m_pageFailed = !m_source.ReadPage(block.get(), length);
            if (m_pageFailed)
                return false;
            // The CRC is taken before scrambling, because "CRC3" covers the plain bytes.
            crc = crc32(crc, block.get(), length);
            if (!m_encr.Decode(block.get(), static_cast<int>(length)) ||  // XOR: decoding scrambles
                !io.Write(block.get(), static_cast<int>(length)))
                return false;
            remaining -= length;
        }
        m_crc = static_cast<uint32_t>(crc);
        // The page is closed only after all size bytes were read, so ClosePage can report a page
        // that holds more.
        m_pageFailed = !m_source.ClosePage();
        return !m_pageFailed;
    }

    bool PageFailed() const { return m_pageFailed; }
    uint32_t Crc() const { return m_crc; }

private:
    IZtkPageSource& m_source;
    int m_index;
    CBondEncr m_encr;
    bool m_pageFailed = false;
    uint32_t m_crc = 0;
};

// The length of the book in 64 bits, summed from parts that cannot wrap
// (the tree's own child sizes are 32-bit).
uint64_t BookLength(const CBondChunk& root, const std::vector<SZtkPage>& pages)
{
    // Relies on the shape BuildRootAndHead gives: child 0 is "HEAD" and its child 0 is "LIST". The
    // three 16s are the headers of root, "HEAD" and "LIST", which has no properties.
    const CBondChunk* head = root.GetChild(0);
    const CBondChunk* list = head->GetChild(0);
    uint64_t length = 16 + uint64_t(root.GetPropertySize()) + 16 + head->GetPropertySize() + 16;
    for (int i = 0; i < list->GetChildCount(); ++i)
        AddSize(length, list->GetChild(i)->GetTotalSize());
    // Each page adds its 16-byte header plus its size.
    for (const SZtkPage& page : pages)
        AddSize(length, 16 + uint64_t(page.size));
    return length;
}

}  // namespace

std::unique_ptr<CBondChunk> ZtkBuildTree(const SZtkBook& book)
{
    if (!IsWritableMode(book.mode))
        return nullptr;
    std::vector<SZtkRecord> records(book.entries.size());
    for (size_t i = 0; i < records.size(); ++i) {
        const std::vector<unsigned char>& bytes = book.entries[i].bytes;
        records[i].name = book.entries[i].name;
        records[i].size = static_cast<uint32_t>(bytes.size());
        // Size and CRC come from the plain bytes; "POS4" stays 0 until ZtkFixOffsets.
        records[i].crc = static_cast<uint32_t>(crc32(0, bytes.data(), static_cast<uInt>(bytes.size())));
    }
    std::unique_ptr<CBondChunk> root = BuildRootAndHead(book, records);

    CBondEncr encr = BookScrambler(book);
    for (const SZtkEntry& entry : book.entries) {
        unsigned char* data = ScrambledCopy(entry.bytes, encr);
        // Returning here frees the partly built tree through root.
        if (!data)
            return nullptr;
        CBondChunk* chunk = NewChunk(kZtkDataId);
        // The chunk takes ownership of the malloc'd copy.
        chunk->SetData(data, static_cast<uint32_t>(entry.bytes.size()));
        root->AddChild(chunk);
    }
    return root;
}

CBondChunk* ZtkRecord(const CBondChunk& root, int index)
{
    const CBondChunk* head = root.FindChild(kZtkHeadId);
    const CBondChunk* list = head ? head->FindChild(kZtkListId) : nullptr;
    return list ? list->GetChild(index) : nullptr;
}

void ZtkFixOffsets(CBondChunk& root)
{
    // Sizes must be current before GetChildOffsetAt and GetTotalSize give true positions.
    root.UpdateSizes();
    if (root.GetChildCount() > 0) {
        // Starts at the offset of "HEAD"; adding the total of child i gives the offset of child i
        // + 1, the chunk of entry i. With "HEAD" at 24 and 500 bytes long, entry 0 lies at 524.
        uint64_t position = root.GetChildOffsetAt(0);
        for (int i = 0; i + 1 < root.GetChildCount(); ++i) {
            position += root.GetChild(i)->GetTotalSize();  // where child i + 1 lies
            CBondChunk* record = ZtkRecord(root, i);
            const SBondProperty* offset = record ? record->FindProperty(kZtkPositionId) : nullptr;
            // Only a 4-byte "POS4" is replaced; the new value is also 4 bytes long, so the sizes
            // computed above stay valid.
            if (record && record->GetId() == kZtkRecordId && offset && offset->length == 4)
                record->SetPropertyInt(kZtkPositionId, static_cast<uint32_t>(position));
        }
    }
    if (root.FindProperty(kZtkFileSizeId))
        root.SetPropertyInt(kZtkFileSizeId, static_cast<uint32_t>(root.GetTotalSize()));
}

int ZtkWriteRaw(CBondChunk& root, const char* path)
{
    CBondIOStdio io;
    if (!io.OpenWrite(path))
        return 0;
    const bool written = root.Write(io);
    // Close is the left operand, so the file is closed even when the write failed, and a failed
    // close also fails the result.
    return (io.Close() && written) ? 1 : 0;
}

int ZtkWriteTree(CBondChunk& root, const char* path)
{
    ZtkFixOffsets(root);
    return ZtkWriteRaw(root, path);
}

int ZtkWriteBook(const SZtkBook& book, const char* path)
{
    std::unique_ptr<CBondChunk> root = ZtkBuildTree(book);
    return root ? ZtkWriteTree(*root, path) : 0;
}

EZtkStreamResult ZtkStreamBook(const SZtkBookHead& book, const std::vector<SZtkPage>& pages,
                               IZtkPageSource& source, IBondIO& io)
{
    // The mode is checked before anything reaches io.
    if (!IsWritableMode(book.mode))
        return kZtkStreamBadMode;
    // CRC-32s stay 0 here; they are known only after the pages are written.
    std::vector<SZtkRecord> records(pages.size());
    for (size_t i = 0; i < records.size(); ++i) {
        records[i].name = pages[i].name;
        records[i].size = pages[i].size;
    }
    std::unique_ptr<CBondChunk> root = BuildRootAndHead(book, records);
    // BookLength needs the property sizes and record totals up to date.
    root->UpdateSizes();
    // Checked before any page chunk is added, so an oversized book writes nothing.
    if (BookLength(*root, pages) > kZtkMaxBookBytes)
        return kZtkStreamTooLarge;

    const CBondEncr encr = BookScrambler(book);
    // The root owns these chunks once they are added; the pointers are kept to read PageFailed and
    // Crc after writing.
    std::vector<CStreamedPageChunk*> chunks;
    for (size_t i = 0; i < pages.size(); ++i) {
        chunks.push_back(new CStreamedPageChunk(source, static_cast<int>(i), pages[i].size, encr));
        root->AddChild(chunks.back());
    }
    ZtkFixOffsets(*root);
    if (!root->Write(io)) {
        for (const CStreamedPageChunk* chunk : chunks) {
            if (chunk->PageFailed())
                return kZtkStreamPageFailed;
        }
        return kZtkStreamWriteFailed;
    }
    // Each "CRC3" already holds a 4-byte value, so replacing it leaves the length of "HEAD"
    // unchanged and the rewrite fits exactly over the first copy.
    for (size_t i = 0; i < chunks.size(); ++i)
        ZtkRecord(*root, static_cast<int>(i))->SetPropertyInt(kZtkCrcId, chunks[i]->Crc());
    // Seek returns the new position, so a mismatch means the seek failed; only "HEAD", child 0, is
    // written again.
    const int64_t head = static_cast<int64_t>(root->GetChildOffsetAt(0));
    return io.Seek(head, 0) == head && root->GetChild(0)->Write(io) ? kZtkStreamWritten : kZtkStreamWriteFailed;
}
