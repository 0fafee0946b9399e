#pragma once

#include <cstdint>
#include <string>

#include "BondChunk.h"
#include "BondDef_ZTK.h"

// The texts of a ZTK book's "HEAD", by the key razu-tool uses for them in
// "info" lines and "pack" options (--title, ...), in the order of the chunk.
struct SBookField
{
    const char* key;
    uint32_t id;
    std::wstring SBondBookInfo::*text;
};

const SBookField kBookFields[] = {
    {"title", BondId("TITL"), &SBondBookInfo::title},
    {"isbn", BondId("ISBN"), &SBondBookInfo::isbn},
    {"writer", BondId("WRTR"), &SBondBookInfo::writer},
    {"publisher", BondId("PUBL"), &SBondBookInfo::publisher},
    {"date", BondId("DATE"), &SBondBookInfo::date},
    {"genre", BondId("GENR"), &SBondBookInfo::genre},
    {"rights", BondId("COPY"), &SBondBookInfo::rights},
    {"link", BondId("LINK"), &SBondBookInfo::link},
    {"maker", BondId("MAKR"), &SBondBookInfo::maker},
    {"comment", BondId("COMT"), &SBondBookInfo::comment},
    {"owner", BondId("OWNR"), &SBondBookInfo::owner},
};
