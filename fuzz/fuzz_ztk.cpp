// ZTK books: open through the ZTK extractor, list and extract every entry.
#include <cstddef>
#include <cstdint>

#include "CrateUnBond.h"
#include "FuzzExtract.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return FuzzOneArchive<CCrateUnBond>(data, size);
}
