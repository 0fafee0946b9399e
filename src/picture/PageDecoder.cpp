// Decoding of one page, after checking what its header declares.
#include "PageDecoder.h"

#include <cstdio>
#include <string>
#include <vector>

#include <wx/log.h>
#include <wx/mstream.h>

#include "JpegDecoder.h"
#include "LoadWMP.h"
#include "ModernCodecs.h"
#include "ModernImageHandlers.h"
#include "PageFailure.h"

namespace {

// Set when a toolkit assertion fails on this thread while it decodes a page.
thread_local bool t_toolkitAsserted = false;

void ReportToolkitAssertion(const wxString& file, int line, const wxString&, const wxString& condition,
                            const wxString& message)
{
    std::fprintf(stderr, "toolkit assertion failed at %s:%d: %s %s\n", file.utf8_str().data(), line,
                 condition.utf8_str().data(), message.utf8_str().data());
    t_toolkitAsserted = true;
}

// Every format the header reader knows, by the decoder that makes its
// pictures and what a pixel costs there. The toolkit's own formats come last:
// its handlers are what the formats above fall back to.
const SPageFormat kPageFormats[] = {
    {PICTURE_JPEG, EPageDecoder::TurboJpeg, wxBITMAP_TYPE_ANY, 3, 3},        // RGB rows written in place
    {PICTURE_JPEG_XR, EPageDecoder::JpegXrCodec, wxBITMAP_TYPE_ANY, 6, 6},   // the codec's shared memory, then the picture
    {PICTURE_WEBP, EPageDecoder::OwnHandler, kWebPBitmapType, 16, 16},       // ARGB of lossless data, the canvas and its last state
    {PICTURE_AVIF, EPageDecoder::OwnHandler, kAvifBitmapType, 16, 16},       // YUV of up to 16 bits a sample, then RGBA
    {PICTURE_JPEG_XL, EPageDecoder::OwnHandler, kJpegXlBitmapType, 24, 24},  // the decoder's float planes, then RGBA
    // Rows of RGBA for the whole picture first when some pixel may be
    // transparent; otherwise straight into the picture.
    {PICTURE_PNG, EPageDecoder::Toolkit, wxBITMAP_TYPE_ANY, 4, 8},
    {PICTURE_PNM, EPageDecoder::Toolkit, wxBITMAP_TYPE_ANY, 3, 3},
    {PICTURE_BMP, EPageDecoder::Toolkit, wxBITMAP_TYPE_ANY, 4, 4},
    {PICTURE_XPM, EPageDecoder::Toolkit, wxBITMAP_TYPE_ANY, 4, 4},
    {PICTURE_GIF, EPageDecoder::Toolkit, wxBITMAP_TYPE_ANY, 5, 5},   // the frame's colour indices first
    {PICTURE_PCX, EPageDecoder::Toolkit, wxBITMAP_TYPE_ANY, 5, 5},   // the same
    {PICTURE_ICO, EPageDecoder::Toolkit, wxBITMAP_TYPE_ANY, 8, 8},   // a bitmap or a PNG
    {PICTURE_TIFF, EPageDecoder::Toolkit, wxBITMAP_TYPE_ANY, 8, 8},  // libtiff's RGBA raster, then the picture
    {PICTURE_TGA, EPageDecoder::Toolkit, wxBITMAP_TYPE_ANY, 8, 8},   // the file's pixels at up to 4 bytes, then the picture
    {PICTURE_IFF, EPageDecoder::Toolkit, wxBITMAP_TYPE_ANY, 8, 8},   // the same
    {PICTURE_NONE, EPageDecoder::Toolkit, wxBITMAP_TYPE_ANY, 0, 0},
};

// The size LoadWMPImage decodes a JPEG XR picture at: the smallest of the
// codec's reductions to 1/16 and 1/4 of each side that covers fitted.
wxSize JpegXrDecodedSize(const SPictureHeader& header, const wxSize& fitted)
{
    for (const int shift : {4, 2}) {
        const int64_t width = (header.width + (1 << shift) - 1) >> shift;
        const int64_t height = (header.height + (1 << shift) - 1) >> shift;
        if (fitted.x > 0 && fitted.y > 0 && width >= fitted.x && height >= fitted.y)
            return wxSize(static_cast<int>(width), static_cast<int>(height));
    }
    return wxSize(static_cast<int>(header.width), static_cast<int>(header.height));
}

// Decodes through the toolkit's handlers: the one of type, or whichever
// recognises the data.
bool LoadWithToolkit(const SPictureHeader& header, const unsigned char* data, int size, wxBitmapType type,
                     wxImage* decoded)
{
    // The toolkit's GIF decoder reads every frame, so it gets the file only up
    // to the end of its first frame, closed by the trailer byte.
    std::vector<unsigned char> firstFrame;
    if (header.format == PICTURE_GIF) {
        const size_t length = GifFirstFrameLength(data, size);
        firstFrame.assign(data, data + length);
        firstFrame.push_back(0x3B);
        data = firstFrame.data();
        size = static_cast<int>(firstFrame.size());
    }
    // The handlers log their failures, which the viewer would show in a
    // message box; the reason goes to the caller instead.
    wxLogNull quiet;
    wxMemoryInputStream stream(data, size);
    t_toolkitAsserted = false;
    return decoded->LoadFile(stream, type, -1) && !t_toolkitAsserted;
}

}  // namespace

const SPageFormat& PageFormat(EPictureFormat format)
{
    for (const SPageFormat& row : kPageFormats) {
        if (row.format == format)
            return row;
    }
    return kPageFormats[sizeof kPageFormats / sizeof kPageFormats[0] - 1];
}

void RouteToolkitAssertions()
{
    wxSetAssertHandler(ReportToolkitAssertion);
}

wxSize DecodedSize(const SPictureHeader& header, EPageDecoder decoder, const wxSize& fitted)
{
    const wxSize full(static_cast<int>(header.width), static_cast<int>(header.height));
    switch (decoder) {
    case EPageDecoder::TurboJpeg: return JpegDecodedSize(full, fitted);
    case EPageDecoder::JpegXrCodec: return JpegXrDecodedSize(header, fitted);
    case EPageDecoder::OwnHandler:
    case EPageDecoder::Toolkit: return full;
    }
    return full;
}

int64_t DecodeBytes(const SPictureHeader& header, const wxSize& decoded)
{
    const SPageFormat& row = PageFormat(header.format);
    // A JPEG of several scans is decoded from all its coefficients, held at
    // full size whatever size the picture is made at.
    const int64_t coefficients = header.scans > 1 ? header.coefficientBlocks * 64 * 2 : 0;
    const int64_t bytesPerPixel = header.transparency ? row.transparentBytesPerPixel : row.bytesPerPixel;
    return bytesPerPixel * decoded.x * decoded.y + coefficients;
}

bool CheckDecodeBudget(const SPictureHeader& header, const wxSize& decoded, wxString* reason)
{
    if (DecodeBytes(header, decoded) <= kPageDecodeBudget)
        return true;
    *reason = PageFailureText(EPageFailure::TooLarge, header);
    return false;
}

bool CheckPageHeader(const unsigned char* data, int size, SPictureHeader* header, wxString* reason)
{
    std::string why;
    if (size <= 0 || !ReadPictureHeader(data, size, header))
        *reason = PageFailureText(EPageFailure::NotAPicture);
    else if (header->width == 0 && !ModernCodec(header->format, &why) && !why.empty())  // its module is missing
        *reason = wxString::Format("no decoder for this picture's format (%s)", why);
    else if (header->width == 0)
        *reason = PageFailureText(EPageFailure::DamagedHeader);
    else if (header->width * header->height > kPagePixelLimit)
        *reason = PageFailureText(EPageFailure::TooLarge, *header);
    else if (header->scans > kPageScanLimit)
        *reason = PageFailureText(EPageFailure::TooManyScans, *header);
    else
        return true;
    return false;
}

bool DecodePage(const SPictureHeader& header, const unsigned char* data, int size, wxImage* image,
                wxString* reason, const wxSize& fitted, const std::atomic<bool>* abandoned)
{
    const SPageFormat& row = PageFormat(header.format);
    // Into a toolkit picture, JPEG goes through the toolkit's handler at full size.
    const EPageDecoder decoder = row.decoder == EPageDecoder::TurboJpeg ? EPageDecoder::Toolkit : row.decoder;
    if (!CheckDecodeBudget(header, DecodedSize(header, decoder, fitted), reason))
        return false;
    wxImage decoded;
    const bool ok = decoder == EPageDecoder::JpegXrCodec
                        ? LoadWMPImage(decoded, data, size, fitted, abandoned)
                        : LoadWithToolkit(header, data, size, row.type, &decoded);
    if (!ok) {
        *reason = PageFailureText(EPageFailure::DamagedData);
        return false;
    }
    *image = decoded;
    return true;
}

bool DecodePage(const unsigned char* data, int size, wxImage* image, wxString* reason, const wxSize& fitted,
                const std::atomic<bool>* abandoned)
{
    SPictureHeader header;
    return CheckPageHeader(data, size, &header, reason) &&
           DecodePage(header, data, size, image, reason, fitted, abandoned);
}
