// Archives read through libarchive (tar with its compressions, 7z, RAR):
// open through that extractor, list, and extract every entry through the
// spool of decompressed data.
#include <cstddef>
#include <cstdint>

#include "CrateUnArchive.h"
#include "FuzzExtract.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return FuzzOneArchive<CCrateUnArchive>(data, size);
}
