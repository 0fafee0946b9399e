// Decoding of one page, after checking what its header declares.
#include "PageDecoder.h"

#include <cstdio>
#include <vector>

#include <wx/log.h>
#include <wx/mstream.h>

#include "LoadWMP.h"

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

// Bytes a pixel takes in the decoder of the header's format, the decoded
// picture (3 bytes of RGB and 1 of alpha) included.
int64_t BytesPerPixel(const SPictureHeader& header)
{
    switch (header.format) {
    // Rows of RGBA for the whole picture first when some pixel may be
    // transparent; otherwise straight into the picture.
    case PICTURE_PNG: return header.transparency ? 8 : 4;
    case PICTURE_JPEG: return 3;      // RGB rows written in place
    case PICTURE_PNM: return 3;
    case PICTURE_BMP: return 4;
    case PICTURE_XPM: return 4;
    case PICTURE_GIF: return 5;       // the frame's colour indices first
    case PICTURE_PCX: return 5;       // the same
    case PICTURE_JPEG_XR: return 6;   // the codec's shared memory, then the picture
    case PICTURE_ICO: return 8;       // a bitmap or a PNG
    case PICTURE_TIFF: return 8;      // libtiff's RGBA raster, then the picture
    case PICTURE_TGA: return 8;       // the file's pixels at up to 4 bytes, then the picture
    case PICTURE_IFF: return 8;       // the same
    case PICTURE_WEBP: return 16;     // ARGB of lossless data, the canvas and its last state
    case PICTURE_AVIF: return 16;     // YUV of up to 16 bits a sample, then RGBA
    case PICTURE_JPEG_XL: return 24;  // the decoder's float planes, then RGBA
    case PICTURE_NONE: return 0;
    }
    return 0;
}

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

wxString TooLarge(const SPictureHeader& header)
{
    return wxString::Format("picture too large (%lld x %lld pixels)", static_cast<long long>(header.width),
                            static_cast<long long>(header.height));
}

}  // namespace

void RouteToolkitAssertions()
{
    wxSetAssertHandler(ReportToolkitAssertion);
}

int64_t DecodeBytes(const SPictureHeader& header, const wxSize& decoded)
{
    // A JPEG of several scans is decoded from all its coefficients, held at
    // full size whatever size the picture is made at.
    const int64_t coefficients = header.scans > 1 ? header.coefficientBlocks * 64 * 2 : 0;
    return BytesPerPixel(header) * decoded.x * decoded.y + coefficients;
}

bool CheckDecodeBudget(const SPictureHeader& header, const wxSize& decoded, wxString* reason)
{
    if (DecodeBytes(header, decoded) <= kPageDecodeBudget)
        return true;
    *reason = TooLarge(header);
    return false;
}

bool CheckPageHeader(const unsigned char* data, int size, SPictureHeader* header, wxString* reason)
{
    if (size <= 0 || !ReadPictureHeader(data, size, header)) {
        *reason = "not a picture in a known format";
        return false;
    }
    if (header->width == 0) {
        *reason = "damaged picture header";
        return false;
    }
    if (header->width * header->height > kPagePixelLimit) {
        *reason = TooLarge(*header);
        return false;
    }
    if (header->scans > kPageScanLimit) {
        *reason = wxString::Format("too many scans (%lld, at most %lld)", static_cast<long long>(header->scans),
                                   static_cast<long long>(kPageScanLimit));
        return false;
    }
    return true;
}

bool DecodePage(const unsigned char* data, int size, wxImage* image, wxString* reason, const wxSize& fitted,
                const std::atomic<bool>* abandoned)
{
    SPictureHeader header;
    if (!CheckPageHeader(data, size, &header, reason))
        return false;
    const wxSize decodedSize = header.format == PICTURE_JPEG_XR
                                   ? JpegXrDecodedSize(header, fitted)
                                   : wxSize(static_cast<int>(header.width), static_cast<int>(header.height));
    if (!CheckDecodeBudget(header, decodedSize, reason))
        return false;
    wxImage decoded;
    bool ok = false;
    if (header.format == PICTURE_JPEG_XR) {
        ok = LoadWMPImage(decoded, data, size, fitted, abandoned);
    } else {
        // The toolkit's GIF decoder reads every frame, so it gets the file
        // only up to the end of its first frame, closed by the trailer byte.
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
        ok = decoded.LoadFile(stream, wxBITMAP_TYPE_ANY, -1) && !t_toolkitAsserted;
    }
    if (!ok) {
        *reason = "damaged or unsupported picture data";
        return false;
    }
    *image = decoded;
    return true;
}
