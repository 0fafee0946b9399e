#include "JpegDecoder.h"

#include <turbojpeg.h>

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

bool DecodeJpeg(const unsigned char* data, int size, const wxSize& cover, CPixelPool& pool,
                SJpegPicture* picture)
{
    SHandle decoder;
    if (!decoder.handle || size <= 0)
        return false;
    int width = 0;
    int height = 0;
    int subsampling = 0;
    int colours = 0;
    if (tjDecompressHeader3(decoder.handle, data, static_cast<unsigned long>(size), &width, &height,
                            &subsampling, &colours) != 0 ||
        colours == TJCS_CMYK || colours == TJCS_YCCK || width <= 0 || height <= 0)
        return false;
    const wxSize scaled = JpegDecodedSize(wxSize(width, height), cover);
    const int scaledWidth = scaled.x;
    const int scaledHeight = scaled.y;
    std::shared_ptr<unsigned char> pixels = pool.Take(static_cast<size_t>(scaledWidth) * scaledHeight * 3);
    if (!pixels)
        return false;
    if (tjDecompress2(decoder.handle, data, static_cast<unsigned long>(size), pixels.get(), scaledWidth,
                      0, scaledHeight, TJPF_RGB, 0) != 0 &&
        tjGetErrorCode(decoder.handle) != TJERR_WARNING)
        return false;
    picture->pixels = pixels;
    picture->size = wxSize(scaledWidth, scaledHeight);
    picture->fullSize = wxSize(width, height);
    return true;
}
