// ComicInfo.xml as a comic book carries it: markup from anywhere, read by the
// viewer's own small parser. It must end on every input without growing it
// (no entity expansion), and what it answers must come from the input: text
// no longer than the input, the double pages sorted for their lookup, and
// nothing at all of a refused file.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "ComicInfo.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    SComicInfo info;
    std::string failure;
    const bool parsed = ParseComicInfo(reinterpret_cast<const char*>(data), size, &info, &failure);
    if (parsed != failure.empty())
        std::abort();  // a refusal always has its reason, a success none
    if (!parsed && (!info.title.empty() || info.rightToLeft || info.frontCover != -1 || !info.doublePages.empty()))
        std::abort();
    for (const std::wstring* text : {&info.title, &info.series, &info.number, &info.writer, &info.summary}) {
        if (text->length() > size)
            std::abort();
    }
    if (info.frontCover < -1 || !std::is_sorted(info.doublePages.begin(), info.doublePages.end()) ||
        info.doublePages.size() > size)
        std::abort();
    for (int page : info.doublePages) {
        if (page < 0 || !info.IsDoublePage(page))
            std::abort();
    }
    return 0;
}
