#include "PagePicture.h"

#include <cstring>

#include "ColourProfile.h"
#include "CratePageSource.h"
#include "FilteredResize.h"
#include "JpegDecoder.h"
#include "PageDecoder.h"
#include "PageFailure.h"
#include "PageLayout.h"
#include "PixelPool.h"
#include "PngRowDecoder.h"
#include "WebPScaledDecoder.h"

namespace {

// A 24-bit RGB picture with the holder of its pixels.
struct SPixels
{
    std::shared_ptr<unsigned char> holder;  // empty while image owns the pixels
    SRgbImage rgb;
};

// The picture of pixels fitted to width x height, in pixels of the pool:
// shrunk by whole blocks in place while far larger, then filtered (or copied
// when it already has that size and its pixels are not the pool's).
bool FitPixels(SPixels pixels, int width, int height, CPixelPool& pool, SPagePicture* picture)
{
    pixels.rgb = ShrinkForFilter(pixels.rgb, width, height);
    std::shared_ptr<unsigned char> target = pixels.holder;
    if (!target || pixels.rgb.width != width || pixels.rgb.height != height) {
        target = pool.Take(static_cast<size_t>(width) * height * 3);
        if (!target)
            return false;
        if (pixels.rgb.width == width && pixels.rgb.height == height)
            std::memcpy(target.get(), pixels.rgb.data, static_cast<size_t>(width) * height * 3);
        else
            FilteredResize(pixels.rgb, {target.get(), width, height});
    }
    picture->pixels = target;
    picture->size = wxSize(width, height);
    return true;
}

// The decoded pixels of a picture of full size made for view: fitted to the
// size the view draws it at (kept at the decoded size when the view gives
// none), its colours brought from its RGB profile to sRGB (once fitted, so
// for the fewest pixels; a CMYK picture was converted as it was decoded),
// then turned.
bool Finish(const SPixels& pixels, const wxSize& full, const SPageView& view,
            const std::vector<unsigned char>& profile, CPixelPool& pool, SPagePicture* picture, wxString* reason)
{
    const wxSize target = DrawnSize(view, full);
    const wxSize size = target.x > 0 ? target : wxSize(pixels.rgb.width, pixels.rgb.height);
    if (!FitPixels(pixels, size.x, size.y, pool, picture)) {
        *reason = PageFailureText(EPageFailure::OutOfMemory);
        return false;
    }
    ConvertRgbToSrgb(profile, picture->pixels.get(), static_cast<size_t>(size.x) * size.y);
    if (!RotatePicture(view.rotation, pool, picture)) {
        *reason = PageFailureText(EPageFailure::OutOfMemory);
        return false;
    }
    picture->fullSize = full;
    return true;
}

}  // namespace

bool MakePagePicture(const unsigned char* data, int size, const SPageView& view, CPixelPool& pool,
                     SPagePicture* picture, wxString* reason, const std::atomic<bool>* abandoned)
{
    SPictureHeader header;
    if (!CheckPageHeader(data, size, &header, reason))
        return false;
    const wxSize declared(static_cast<int>(header.width), static_cast<int>(header.height));
    const wxSize fitted = DrawnSize(view, declared);
    const std::vector<unsigned char> profile = EmbeddedProfile(header.format, data, static_cast<size_t>(size));
    SDecodedPicture reduced;
    const auto finishReduced = [&]() {
        return Finish({reduced.pixels, {reduced.pixels.get(), reduced.size.x, reduced.size.y}}, reduced.fullSize,
                      view, profile, pool, picture, reason);
    };
    if (PageFormat(header.format).decoder == EPageDecoder::TurboJpeg) {
        if (!CheckDecodeBudget(header, DecodedSize(header, EPageDecoder::TurboJpeg, fitted), reason))
            return false;
        if (DecodeJpeg(data, size, fitted, profile, pool, &reduced))
            return finishReduced();
    }
    // Rows of 3 bytes a pixel: a picture within the page's pixel limit is
    // within its decode budget even at full size.
    if (header.format == PICTURE_PNG &&
        DecodePngRows(data, static_cast<size_t>(size), fitted, view.background, pool, &reduced))
        return finishReduced();
    if (header.format == PICTURE_WEBP &&
        DecodeWebPScaled(data, static_cast<size_t>(size), fitted, view.background, pool, &reduced))
        return finishReduced();
    wxImage decoded;
    if (!DecodePage(header, data, size, &decoded, reason, fitted, abandoned))
        return false;
    FlattenOnto(decoded, view.background);
    // A reduced JPEG XR decode is smaller than the size its file declares.
    const wxSize full = header.format == PICTURE_JPEG_XR ? declared : decoded.GetSize();
    // The toolkit's picture stays on this thread: its pixels are copied out.
    return Finish({nullptr, {decoded.GetData(), decoded.GetWidth(), decoded.GetHeight()}}, full, view, profile,
                  pool, picture, reason);
}

bool MakeDrawnPagePicture(ICratePageSource& source, int entry, const SPageView& view, CPixelPool& pool,
                          SPagePicture* picture, wxString* reason, const std::atomic<bool>* abandoned)
{
    wxSize full;
    if (!source.GetPageSize(entry, &full.x, &full.y)) {
        *reason = "damaged PDF page: its size cannot be read";
        return false;
    }
    const wxSize target = DrawnSize(view, full);
    const wxSize size = target.x > 0 ? target : full;
    if (int64_t(size.x) * size.y > kPagePixelLimit) {
        SPictureHeader header;
        header.width = size.x;
        header.height = size.y;
        *reason = PageFailureText(EPageFailure::TooLarge, header);
        return false;
    }
    std::shared_ptr<unsigned char> pixels = pool.Take(static_cast<size_t>(size.x) * size.y * 3);
    if (!pixels) {
        *reason = PageFailureText(EPageFailure::OutOfMemory);
        return false;
    }
    std::string why;
    if (!source.RenderPage(entry, size.x, size.y, pixels.get(), abandoned, &why)) {
        *reason = "damaged PDF page: " + wxString::FromUTF8(why.c_str());
        return false;
    }
    // MuPDF draws in sRGB already: no profile to convert from.
    return Finish({pixels, {pixels.get(), size.x, size.y}}, full, view, {}, pool, picture, reason);
}

wxImage WrapPicture(const SPagePicture& picture)
{
    wxImage image;
    if (picture.IsOk())
        image.SetData(picture.pixels.get(), picture.size.x, picture.size.y, true);
    return image;
}

void FlattenOnto(wxImage& image, uint32_t background)
{
    if (image.HasMask())
        image.InitAlpha();
    if (!image.HasAlpha())
        return;
    unsigned char* rgb = image.GetData();
    const unsigned char* alpha = image.GetAlpha();
    const unsigned char back[3] = {static_cast<unsigned char>(background & 0xFF),
                                   static_cast<unsigned char>(background >> 8 & 0xFF),
                                   static_cast<unsigned char>(background >> 16 & 0xFF)};
    const size_t pixels = size_t(image.GetWidth()) * image.GetHeight();
    for (size_t i = 0; i < pixels; ++i, rgb += 3) {
        const unsigned a = alpha[i];
        for (int c = 0; c < 3; ++c)
            rgb[c] = static_cast<unsigned char>((rgb[c] * a + back[c] * (255 - a) + 127) / 255);
    }
    image.ClearAlpha();
}
