// ZIP archives: open through the ZIP extractor, list and extract every entry,
// with and without a password and past the CRC check.
#include <cstddef>
#include <cstdint>

#include "CrateUnZip.h"
#include "FuzzExtract.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return FuzzOneArchive<CCrateUnZip>(data, size);
}
