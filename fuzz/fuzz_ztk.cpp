// ZTK books: open through the ZTK extractor, list and extract every entry.
#include <cstddef>
#include <cstdint>

#include "CrateUnBond.h"
#include "FuzzExtract.h"
#include "FuzzFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CFuzzFile& file = CFuzzFile::Get();
    file.Set(data, size);
    CCrateUnBond book;
    book.Open(file.WidePath());
    ExtractEveryEntry(book);
    return 0;
}
