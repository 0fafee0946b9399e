// Format recognition and opening through the archive manager, as the viewer
// opens a file. The first input byte chooses the file name's extension (the
// recogniser looks at it for tar, ISO and split archives) and whether a
// password is given; the rest is the file.
#include <cstddef>
#include <cstdint>

#include "CrateMan.h"
#include "FuzzExtract.h"
#include "FuzzFile.h"

namespace {

const char* const kExtensions[] = {"", ".zip", ".ztk", ".tar", ".iso", ".001", ".TARBALL", ".Iso"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const unsigned selector = data[0];
    CFuzzFile& file = CFuzzFile::Get();
    file.Set(data + 1, size - 1);
    const wchar_t* path = file.WidePath(kExtensions[selector % 8]);
    CCrateMan manager;
    manager.DetectFormat(path);
    if (!manager.Open(path, (selector & 8) ? "razu" : nullptr))
        return 0;
    manager.GetTotalSize();
    ExtractEveryEntry(*manager.GetExtractor());
    return 0;
}
