// razu-thumbnail: razu-tool's thumbnail command. The usual covers, a JPEG of
// one scan or a JPEG XR picture in a ZIP, ZTK or folder book, are made here,
// from the archive layer's own readers, libjpeg-turbo's reduced-scale decode,
// jxrlib's reduced resolutions and the resampler: no GUI toolkit and no other
// codec is loaded, which costs more than decoding a large cover. Every other
// cover (other formats and archives, progressive JPEG, pages over the limits,
// books that fail, with their reasons) is handed over to
// razu-thumbnail-toolkit beside this program, which reads through the
// viewer's whole layers.
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "BookCover.h"
#include "ColourProfile.h"
#include "FilteredResize.h"
#include "JpegDecoder.h"
#include "LoadWMP.h"
#include "PageDecoder.h"
#include "PixelPool.h"
#include "Resample.h"
#include "ThumbnailPng.h"
#include "ToolCommon.h"
#include "ToolHandOver.h"
#include "ToolThumbnailCommon.h"

namespace {

// A cover decoded at a reduced size that still covers the thumbnail.
struct SReducedCover
{
    std::shared_ptr<unsigned char> pixels;  // rows of 24-bit RGB
    int width = 0;
    int height = 0;
};

// The exit status of the JPEG XR decode's process when this program cannot
// make the cover and hands it over.
constexpr int kExitHandOver = 100;

bool DecodeJpegCover(const unsigned char* data, int size, int width, int height,
                     const std::vector<unsigned char>& profile, SReducedCover* cover)
{
    CPixelPool pool;
    SDecodedPicture jpeg;
    if (!DecodeJpeg(data, size, wxSize(width, height), profile, pool, &jpeg))
        return false;
    *cover = {jpeg.pixels, jpeg.size.x, jpeg.size.y};
    return true;
}

// At the smallest of jxrlib's reduced resolutions (1/16, 1/4) that covers the
// thumbnail, made from the coarser frequency bands alone.
bool DecodeJpegXrCover(const unsigned char* data, int size, int width, int height, SReducedCover* cover)
{
    const auto picture = [cover](int decodedWidth, int decodedHeight) -> unsigned char* {
        cover->pixels.reset(new (std::nothrow) unsigned char[size_t(decodedWidth) * decodedHeight * 3],
                            std::default_delete<unsigned char[]>());
        cover->width = decodedWidth;
        cover->height = decodedHeight;
        return cover->pixels.get();
    };
    return DecodeWMP(data, size, wxSize(width, height), picture) == 1 && cover->pixels;
}

// Runs make in a process of its own, forked without starting a program: a
// codec that crashes or hangs on damaged data (stopped by an alarm at the
// codec's time limit, unless make cancels it) takes only that process down.
// Answers make's exit status, or kExitHandOver when the process did not end
// by itself.
int InOwnProcess(const std::function<int()>& make)
{
    const pid_t child = fork();
    if (child == 0) {
        alarm((kWMPDecodeTimeLimitMs + 999) / 1000);
        _exit(make());
    }
    int status = 0;
    while (child > 0 && waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return child > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : kExitHandOver;
}

// Makes and writes the thumbnail of the book's cover when this program can;
// kExitHandOver otherwise, without a word (razu-thumbnail-toolkit then tries,
// and says why it cannot).
int MakeCover(const SThumbnailArgs& args)
{
    CBookCover book;
    CCrateEntryBytes bytes(CCrateEntryBytes::kInPlaceWhereStored);
    std::string reason;
    SPictureHeader header;
    if (!book.Open(args.book, &reason) || !book.Extract(&bytes, &reason) ||
        !ReadPictureHeader(bytes.GetData(), static_cast<size_t>(bytes.GetSize()), &header) ||
        header.width == 0 || header.width * header.height > kPagePixelLimit ||
        !(header.format == PICTURE_JPEG_XR || (header.format == PICTURE_JPEG && header.scans <= 1)))
        return kExitHandOver;
    const unsigned char* data = bytes.GetData();
    const int size = static_cast<int>(bytes.GetSize());
    int width = static_cast<int>(header.width);
    int height = static_cast<int>(header.height);
    if (width > args.size || height > args.size)
        FitToArea(args.size, args.size, width, height, &width, &height);
    if (width <= 0 || height <= 0)
        return kExitHandOver;
    const std::vector<unsigned char> profile = EmbeddedProfile(header.format, data, static_cast<size_t>(size));
    const auto make = [&]() {
        SReducedCover cover;
        if (header.format == PICTURE_JPEG ? !DecodeJpegCover(data, size, width, height, profile, &cover)
                                          : !DecodeJpegXrCover(data, size, width, height, &cover))
            return kExitHandOver;
        // The time limit is the codec's: the thumbnail, once begun, is
        // finished, so no half-written file is left behind.
        alarm(0);
        // Shrunk by whole blocks, then filtered, as the viewer fits its pages.
        const SRgbImage decoded = ShrinkForFilter({cover.pixels.get(), cover.width, cover.height}, width, height);
        std::vector<unsigned char> fitted(size_t(width) * height * 3);
        FilteredResize(decoded, {fitted.data(), width, height});
        // Colours from the picture's own RGB profile to sRGB, as the viewer
        // shows them (a CMYK picture was converted as it was decoded).
        ConvertRgbToSrgb(profile, fitted.data(), size_t(width) * height);
        SThumbnailPng thumbnail = ThumbnailFromRgb(fitted.data(), width, height);
        return WriteThumbnail(args, thumbnail);
    };
    // libjpeg-turbo is robust against damaged data; jxrlib is not.
    return header.format == PICTURE_JPEG ? make() : InOwnProcess(make);
}

}  // namespace

int main(int argc, char** argv)
{
    SThumbnailArgs args;
    int status = kExitOk;
    if (!ParseThumbnailArgs(argc, argv, &args, &status))
        return status;
    status = MakeCover(args);
    return status == kExitHandOver ? HandOver("razu-thumbnail-toolkit", argc - 1, argv + 1) : status;
}
