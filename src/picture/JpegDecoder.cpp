/*
 * Decodes JPEG data with libjpeg-turbo at the smallest of its reduced scales that still covers the
 * wanted size, into pixels taken from a pool. DecodeJpeg reads the header, gets the decoded size
 * from JpegDecodedSize (which picks the scale through JpegScale), then decompresses. CMYK and YCCK
 * pictures first go into a separate ink buffer and are then converted to RGB in the pool's pixels.
 */
#include "JpegDecoder.h"

#include <turbojpeg.h>

#include "ColourProfile.h"
#include "PageDecoder.h"
#include "PixelPool.h"

namespace {

// The decoder's handle, destroyed with the scope.
struct SHandle
{
    tjhandle handle = tjInitDecompress();
    ~SHandle()
    {
        if (handle)
            tjDestroy(handle);
    }
};

// libjpeg-turbo's reduced scale for a picture of full's size and cover.
tjscalingfactor JpegScale(const wxSize& full, const wxSize& cover)
{
    // Tries 1/2, 1/4 and 1/8 in turn and keeps the last that still covers. For example, full 4000
    // x 3000 and cover 900 x 700 give 2000 x 1500, then 1000 x 750, then 500 x 375, which is too
    // small, so the scale is 1/4.
    tjscalingfactor scale = {1, 1};
    if (cover.x > 0 && cover.y > 0) {
        for (const int denominator : {2, 4, 8}) {
            const tjscalingfactor smaller = {1, denominator};
            if (TJSCALED(full.x, smaller) < cover.x || TJSCALED(full.y, smaller) < cover.y)
                break;
            scale = smaller;
        }
    }
    return scale;
}

}  // namespace

wxSize JpegDecodedSize(const wxSize& full, const wxSize& cover)
{
    const tjscalingfactor scale = JpegScale(full, cover);
    return wxSize(TJSCALED(full.x, scale), TJSCALED(full.y, scale));
}

bool DecodeJpeg(const unsigned char* data, int size, const wxSize& cover, const std::vector<unsigned char>& profile,
                CPixelPool& pool, SDecodedPicture* picture)
{
    SHandle decoder;
    // A handle that could not be made fails the same way as empty data.
    if (!decoder.handle || size <= 0)
        return false;
    int width = 0;
    int height = 0;
    int subsampling = 0;
    int colours = 0;
    if (tjDecompressHeader3(decoder.handle, data, static_cast<unsigned long>(size), &width, &height,
                            &subsampling, &colours) != 0 ||
        width <= 0 || height <= 0)
        return false;
    const bool cmyk = colours == TJCS_CMYK || colours == TJCS_YCCK;
    const wxSize scaled = JpegDecodedSize(wxSize(width, height), cover);
    const size_t count = static_cast<size_t>(scaled.x) * scaled.y;
    std::shared_ptr<unsigned char> pixels = pool.Take(count * 3);
    // CMYK comes out of the library as it is stored, four bytes a pixel.
    std::vector<unsigned char> inks;
    if (!pixels)
        return false;
    if (cmyk) {
        // The inks and the picture at once, within a page's budget.
        if (static_cast<int64_t>(count) * 7 > kPageDecodeBudget)
            return false;
        inks.resize(count * 4);
    }
    unsigned char* out = cmyk ? inks.data() : pixels.get();
    // Pitch 0 packs the rows. A decode that ends with only a warning, as cut-short data does,
    // still counts as decoded.
    if (tjDecompress2(decoder.handle, data, static_cast<unsigned long>(size), out, scaled.x, 0, scaled.y,
                      cmyk ? TJPF_CMYK : TJPF_RGB, 0) != 0 &&
        tjGetErrorCode(decoder.handle) != TJERR_WARNING)
        return false;
    if (cmyk)
        ConvertCmykToSrgb(profile, JpegCmykInverted(data, static_cast<size_t>(size)), inks.data(), pixels.get(),
                          count);
    // The picture is written only here, so every failure above leaves it unchanged.
    picture->pixels = pixels;
    picture->size = scaled;
    picture->fullSize = wxSize(width, height);
    return true;
}
