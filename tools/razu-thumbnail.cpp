// razu-thumbnail: razu-tool's thumbnail command. A cover that is a JPEG of
// one scan, the usual cover, is made here: libjpeg-turbo's reduced-scale
// decode and the resampler need no GUI toolkit. Every other cover (other
// formats, progressive JPEG, pages over the limits, books that fail, with
// their reasons) is handed over to razu-thumbnail-toolkit beside this
// program, which decodes through the viewer's whole picture layer: loading
// the toolkit's libraries alone costs more than decoding a large JPEG cover.
#include <memory>
#include <string>
#include <vector>

#include "BookCover.h"
#include "ColourProfile.h"
#include "FilteredResize.h"
#include "JpegDecoder.h"
#include "PageDecoder.h"
#include "PixelPool.h"
#include "Resample.h"
#include "ThumbnailPng.h"
#include "ToolCommon.h"
#include "ToolHandOver.h"
#include "ToolThumbnailCommon.h"

namespace {

// The thumbnail of the book's cover when it is a JPEG of one scan within the
// page limits; false otherwise, without a word (razu-thumbnail-toolkit then
// tries, and says why it cannot).
bool MakeJpegCover(const SThumbnailArgs& args, SThumbnailPng* picture)
{
    CBookCover cover;
    CCrateMemIO bytes;
    std::string reason;
    SPictureHeader header;
    if (!cover.Open(args.book, &reason) || !cover.Extract(&bytes, &reason) ||
        !ReadPictureHeader(bytes.GetBuffer(), static_cast<size_t>(bytes.GetSize()), &header) ||
        header.format != PICTURE_JPEG || header.width == 0 || header.width * header.height > kPagePixelLimit ||
        header.scans > 1)
        return false;
    int width = static_cast<int>(header.width);
    int height = static_cast<int>(header.height);
    if (width > args.size || height > args.size)
        FitToArea(args.size, args.size, width, height, &width, &height);
    const auto pool = std::make_shared<CPixelPool>();
    const std::vector<unsigned char> profile =
        EmbeddedProfile(PICTURE_JPEG, bytes.GetBuffer(), static_cast<size_t>(bytes.GetSize()));
    SDecodedPicture jpeg;
    if (width <= 0 || height <= 0 ||
        !DecodeJpeg(bytes.GetBuffer(), static_cast<int>(bytes.GetSize()), wxSize(width, height), profile, *pool,
                    &jpeg))
        return false;
    // Shrunk by whole blocks, then filtered, as the viewer fits its pages.
    const SRgbImage decoded = ShrinkForFilter({jpeg.pixels.get(), jpeg.size.x, jpeg.size.y}, width, height);
    std::vector<unsigned char> fitted(size_t(width) * height * 3);
    FilteredResize(decoded, {fitted.data(), width, height});
    // Colours from the picture's own RGB profile to sRGB, as the viewer shows
    // them (a CMYK picture was converted as it was decoded).
    ConvertRgbToSrgb(profile, fitted.data(), size_t(width) * height);
    *picture = ThumbnailFromRgb(fitted.data(), width, height);
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    SThumbnailArgs args;
    int status = kExitOk;
    if (!ParseThumbnailArgs(argc, argv, &args, &status))
        return status;
    SThumbnailPng picture;
    return MakeJpegCover(args, &picture) ? WriteThumbnail(args, picture)
                                         : HandOver("razu-thumbnail-toolkit", argc - 1, argv + 1);
}
