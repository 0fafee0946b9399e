// Loading of a ZTK book's "HEAD" chunk.
#include "BondDef_ZTK.h"

#include <cstring>

#include "ByteCursor.h"
#include "Diag.h"

namespace {

const char* const kSource = "crate/bond/BondDef_ZTK";

}  // namespace

// Only a failed chunk read or a wrong chunk id makes the result false; a failed GUID, UUID or FTIM
// lookup just raises a diagnostic and reading goes on.
bool ReadBondHead(IBondIO& io, CBondChunk& head, SBondBookInfo& info, unsigned char guid[16],
                  unsigned char uuid[16], CBondEncr& encr)
{
    // Clears every field first, so texts and numbers absent from this chunk keep their defaults
    // rather than values left from an earlier call.
    info.Reset();
    if (!head.Read(io)) {
        AssertAt(kSource, 17);
        return false;
    }
    if (head.GetId() != kZtkHeadId) {
        AssertAt(kSource, 22);
        return false;
    }
    if (!head.GetPropertyBytes(kZtkGuidId, guid, 16))
        AssertAt(kSource, 27);
    if (!head.GetPropertyBytes(kZtkUuidId, uuid, 16))
        AssertAt(kSource, 29);
    unsigned char fileTime[8];  // read for its check only: nothing uses it
    if (!head.GetPropertyBytes(kZtkFileTimeId, fileTime, 8))
        AssertAt(kSource, 34);
    head.GetPropertyInt(kZtkDireId, &info.dire);

    uint32_t mode;
    // The key is the uuid bytes in memory order, so mode 1 uses uuid byte 8; without "UUID" those
    // are whatever bytes the caller passed. The mode is stored unchecked, so an invalid one only
    // shows when Decode or CheckMode is called.
    if (head.GetPropertyInt(kZtkScrambleId, &mode)) {
        uint32_t key[4];
        std::memcpy(key, uuid, sizeof key);
        encr.SetKey(key);
        encr.SetMode(static_cast<int>(mode));
    }

    // info.*text.text picks the member named by the table row: the "TITL" row fills info.title.
    for (const SZtkBookText& text : kZtkBookTexts) {
        if (head.GetPropertyText(text.id, info.*text.text, kZtkTextCapacity) && text.text != &SBondBookInfo::owner)
            info.hasInfo = 1;
    }
    head.GetPropertyInt(kZtkUcrcId, &info.ucrc);
    return true;
}

SZtkRecord::EFault SZtkRecord::Read(const CBondChunk& chunk)
{
    if (chunk.GetId() != kZtkRecordId)
        return kNotRecord;
    const SBondProperty* positionField = chunk.FindProperty(kZtkPositionId);
    const SBondProperty* nameField = chunk.FindProperty(kZtkNameId);
    if (!positionField || !nameField)
        return kMissingField;
    // Both required fields are checked before any member is written, so on any fault the record
    // keeps its previous contents.
    if (positionField->length != 4)
        return kBadPosition;
    position = LoadLe32(positionField->value);
    name = BondDecodeText(nameField->value, nameField->length);
    const SBondProperty* sizeField = chunk.FindProperty(kZtkSizeId);
    size = sizeField ? CByteCursor(sizeField->value, sizeField->length).ReadLe32() : 0;  // 0 when shorter
    chunk.GetPropertyInt(kZtkCrcId, &crc);
    chunk.GetPropertyInt(kZtkCompressionId, &compression);
    chunk.GetPropertyInt(kZtkPasswordId, &password);
    const SBondProperty* timeField = chunk.FindProperty(kZtkModTimeId);
    // An "MTIM" of any length other than 8 counts as absent, and modTime is then left untouched.
    hasModTime = (timeField && timeField->length == 8) ? 1 : 0;
    if (hasModTime)
        std::memcpy(modTime, timeField->value, 8);
    return kFine;
}

CBondChunk* SZtkRecord::Build() const
{
    CBondChunk* chunk = new CBondChunk;
    // Compression, password and "MTIM" are not written. "POS4" is always written through
    // SetPropertyInt, even as 0, so that ZtkFixOffsets finds the 4-byte value it needs before it
    // will replace it.
    chunk->ResetWithId(kZtkRecordId);
    chunk->SetPropertyInt(kZtkPositionId, position);
    chunk->SetPropertyText(kZtkNameId, name);
    chunk->SetPropertyInt(kZtkSizeId, size);
    chunk->SetPropertyInt(kZtkCrcId, crc);
    return chunk;
}
