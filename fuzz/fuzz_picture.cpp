// Picture headers: the signature and the size every page is checked by before
// any decoder runs, read from untrusted bytes (JPEG segments and scans, GIF
// blocks, TIFF, icon and IFF directories, PNG chunks, text headers). The
// reader must end on every input, read nothing past its end and answer a
// size no larger than the headers in it declare; the first GIF frame lies
// within the input. The colour profile embedded in the same bytes (JPEG APP2
// segments, a PNG iCCP chunk inflated, a WebP ICCP chunk, TIFF's profile tag,
// AVIF's colour box, JPEG XL's header) is found without reading past the
// input and is never larger than its limit.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "ColourProfile.h"
#include "PictureHeader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    SPictureHeader header;
    const bool picture = ReadPictureHeader(data, size, &header);
    // A picture has both sides or neither; a scan takes bytes of its own.
    if (header.width < 0 || header.height < 0 || (header.width == 0) != (header.height == 0) ||
        picture != (header.format != PICTURE_NONE) ||
        header.scans < 0 || header.scans > static_cast<int64_t>(size) || header.coefficientBlocks < 0)
        std::abort();
    if (GifFirstFrameLength(data, size) > size)
        std::abort();
    if (EmbeddedProfile(header.format, data, size).size() > kProfileLimit)
        std::abort();
    return 0;
}
