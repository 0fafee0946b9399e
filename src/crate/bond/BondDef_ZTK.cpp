// Loading of a ZTK book's "HEAD" chunk.
#include "BondDef_ZTK.h"

#include <cstring>

#include "Diag.h"

namespace {

const char* const kSource = "crate/bond/BondDef_ZTK";

}  // namespace

bool ReadBondHead(IBondIO& io, CBondChunk& head, SBondBookInfo& info, unsigned char guid[16],
                  unsigned char uuid[16], CBondEncr& encr)
{
    info.Reset();
    if (!head.Read(io)) {
        AssertAt(kSource, 17);
        return false;
    }
    if (head.GetId() != BondId("HEAD")) {
        AssertAt(kSource, 22);
        return false;
    }
    if (!head.GetPropertyBytes(BondId("GUID"), guid, 16))
        AssertAt(kSource, 27);
    if (!head.GetPropertyBytes(BondId("UUID"), uuid, 16))
        AssertAt(kSource, 29);
    unsigned char fileTime[8];  // read for its check only: nothing uses it
    if (!head.GetPropertyBytes(BondId("FTIM"), fileTime, 8))
        AssertAt(kSource, 34);
    head.GetPropertyInt(BondId("DIRE"), &info.dire);

    uint32_t mode;
    if (head.GetPropertyInt(BondId("ENCR"), &mode)) {
        uint32_t key[4];
        std::memcpy(key, uuid, sizeof key);
        encr.SetKey(key);
        encr.SetMode(static_cast<int>(mode));
    }

    const struct { uint32_t id; std::wstring SBondBookInfo::*field; } texts[] = {
        {BondId("TITL"), &SBondBookInfo::title},   {BondId("ISBN"), &SBondBookInfo::isbn},
        {BondId("WRTR"), &SBondBookInfo::writer},  {BondId("PUBL"), &SBondBookInfo::publisher},
        {BondId("DATE"), &SBondBookInfo::date},    {BondId("GENR"), &SBondBookInfo::genre},
        {BondId("COPY"), &SBondBookInfo::rights},  {BondId("LINK"), &SBondBookInfo::link},
        {BondId("MAKR"), &SBondBookInfo::maker},   {BondId("COMT"), &SBondBookInfo::comment},
    };
    for (const auto& text : texts) {
        if (head.GetPropertyText(text.id, info.*text.field, kZtkTextCapacity))
            info.hasInfo = 1;
    }
    head.GetPropertyText(BondId("OWNR"), info.owner, kZtkTextCapacity);
    head.GetPropertyInt(BondId("UCRC"), &info.ucrc);
    return true;
}
