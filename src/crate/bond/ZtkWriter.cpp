// The ZTK book writer, built on the Bond chunk tree.
#include "ZtkWriter.h"

#include <zlib.h>

#include <cstdlib>
#include <cstring>

#include "BondIOStdio.h"

namespace {

// The entry's bytes scrambled by the book's mode, in a malloc'd buffer for
// the chunk to own; none when the mode cannot scramble.
unsigned char* ScrambledCopy(const std::vector<unsigned char>& bytes, CBondEncr& encr)
{
    unsigned char* copy = static_cast<unsigned char*>(std::malloc(bytes.empty() ? 1 : bytes.size()));
    if (!copy)
        return nullptr;
    if (!bytes.empty())
        std::memcpy(copy, bytes.data(), bytes.size());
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

}  // namespace

std::unique_ptr<CBondChunk> ZtkBuildTree(const SZtkBook& book)
{
    if (book.mode != CBondEncr::kNone && book.mode != CBondEncr::kFixedByte &&
        book.mode != CBondEncr::kCounter)
        return nullptr;
    CBondEncr encr;
    uint32_t key[4];
    std::memcpy(key, book.uuid, sizeof key);
    encr.SetKey(key);
    encr.SetMode(book.mode);

    std::unique_ptr<CBondChunk> root(NewChunk(kZtkRootId));
    root->SetPropertyInt(kZtkVersionId, book.version);
    if (book.withFileSize)
        root->SetPropertyInt(kZtkFileSizeId, 0);

    CBondChunk* head = NewChunk(kZtkHeadId);
    head->SetProperty(kZtkGuidId, book.guid, 16);
    head->SetProperty(kZtkUuidId, book.uuid, 16);
    unsigned char fileTime[8];
    for (int i = 0; i < 8; ++i)
        fileTime[i] = static_cast<unsigned char>(book.fileTime >> (8 * i));
    head->SetProperty(kZtkFileTimeId, fileTime, 8);
    head->SetPropertyInt(kZtkScrambleId, static_cast<uint32_t>(book.mode));
    for (const auto& text : book.texts)
        head->SetPropertyText(text.first, text.second);

    CBondChunk* list = NewChunk(kZtkListId);
    for (const SZtkEntry& entry : book.entries) {
        SZtkRecord record;
        record.name = entry.name;
        record.size = static_cast<uint32_t>(entry.bytes.size());
        record.crc = static_cast<uint32_t>(crc32(0, entry.bytes.data(), static_cast<uInt>(entry.bytes.size())));
        list->AddChild(record.Build());
    }
    head->AddChild(list);
    root->AddChild(head);

    for (const SZtkEntry& entry : book.entries) {
        unsigned char* data = ScrambledCopy(entry.bytes, encr);
        if (!data)
            return nullptr;
        CBondChunk* chunk = NewChunk(kZtkDataId);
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
    root.UpdateSizes();
    if (root.GetChildCount() > 0) {
        uint64_t position = root.GetChildOffsetAt(0);
        for (int i = 0; i + 1 < root.GetChildCount(); ++i) {
            position += root.GetChild(i)->GetTotalSize();  // where child i + 1 lies
            CBondChunk* record = ZtkRecord(root, i);
            const SBondProperty* offset = record ? record->FindProperty(kZtkPositionId) : nullptr;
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
