#pragma once

#include <atomic>
#include <cstdint>

#include <wx/image.h>
#include <wx/string.h>

#include "PictureHeader.h"

// The largest picture a page may declare, in pixels: 16384 x 16384. Scans of
// large-format pages reach about 12000 x 18000 (216 million pixels); decoded
// at 3 bytes a pixel (4 with transparency), such a page takes about 650 MB
// to 870 MB. A header declaring more is refused before any decoding, so a
// few kilobytes that claim a giant picture cost nothing.
constexpr int64_t kPagePixelLimit = int64_t(16384) * 16384;

// The most memory one page's decode may take: 1 GiB, what the largest page
// kPagePixelLimit admits takes as RGB with transparency. Two pages are
// prepared at once, so decoding stays within 2 GiB, which a machine of 4 GB
// holds beside its desktop. A decoder needs more than its picture (PNG reads
// whole rows of RGBA before making the picture, lossless WebP keeps the
// whole picture as ARGB, a JPEG of several scans all its coefficients), so a
// page within the pixel limit can still be over the budget: it is decoded at
// a reduced size where its format allows (JPEG, JPEG XR), and refused
// otherwise.
constexpr int64_t kPageDecodeBudget = int64_t(1) << 30;

// The most scans a JPEG page may have. Encoders write about ten (a
// progressive script) and at most some dozens; each scan is a pass over the
// whole picture, so thousands of tiny scans make a small file that takes
// minutes to decode.
constexpr int64_t kPageScanLimit = 500;

// How pages of a format are decoded.
enum class EPageDecoder
{
    // libjpeg-turbo's own interface, into pooled pixels, at the smallest of
    // its reduced scales that still covers the drawing (see DecodeJpeg); the
    // toolkit's handler takes what it refuses (CMYK).
    TurboJpeg,
    // jxrlib in a process of its own, at its reduced resolutions (see
    // LoadWMPImage).
    JpegXrCodec,
    // The handler of the format's own bitmap type (WebP, AVIF, JPEG XL; see
    // RegisterPictureHandlers).
    OwnHandler,
    // Whichever registered toolkit handler recognises the data.
    Toolkit,
};

// One row of the decoder table.
struct SPageFormat
{
    EPictureFormat format;
    EPageDecoder decoder;
    wxBitmapType type;  // the handler asked for it (OwnHandler)
    // Bytes a pixel takes in the decoder at its peak, the decoded picture
    // (3 bytes of RGB and 1 of alpha) included; the second when the header
    // tells of transparency.
    int bytesPerPixel;
    int transparentBytesPerPixel;
};

// The decoder table's row for a format; the toolkit's for PICTURE_NONE.
const SPageFormat& PageFormat(EPictureFormat format);

// Reads the page's header and checks its declared size against
// kPagePixelLimit and its scans against kPageScanLimit; false with the reason
// in words when it is no picture, its header is damaged or the picture is too
// large or has too many scans.
bool CheckPageHeader(const unsigned char* data, int size, SPictureHeader* header, wxString* reason);

// The size decoder makes the picture of header at, for a drawing of fitted's
// size (at full size when fitted is empty or the decoder has no reductions).
wxSize DecodedSize(const SPictureHeader& header, EPageDecoder decoder, const wxSize& fitted);

// Checks the memory decoding the page at decoded's size takes (see
// DecodeBytes) against kPageDecodeBudget; false with "picture too large" and
// the picture's size otherwise.
bool CheckDecodeBudget(const SPictureHeader& header, const wxSize& decoded, wxString* reason);

// The most bytes the decoder of the page's format holds at once when it
// decodes the page at decoded's size, the decoded picture included.
int64_t DecodeBytes(const SPictureHeader& header, const wxSize& decoded);

// Lets a failed toolkit assertion neither stop the program nor show its
// dialog: it is written to standard error, and a page whose decoding raised
// it fails as damaged. For the application's start.
void RouteToolkitAssertions();

// Decodes one page's bytes, whose header CheckPageHeader has read and
// accepted, into image, as the decoder table says: JPEG XR through its codec,
// every other format through the registered toolkit handlers (JPEG too: its
// reduced decodes are DecodeJpeg's), a multi-frame file only up to its first
// frame. The decode's memory is checked against kPageDecodeBudget first.
// False with the reason in words ("damaged or unsupported picture data", ...)
// when the bytes cannot be decoded; image is then unchanged. Never shows a
// message of its own. A JPEG XR picture is decoded at a reduced size that
// still covers fitted when fitted is given (see LoadWMPImage), and its decode
// ends, failed, once abandoned is set.
bool DecodePage(const SPictureHeader& header, const unsigned char* data, int size, wxImage* image,
                wxString* reason, const wxSize& fitted = wxSize(), const std::atomic<bool>* abandoned = nullptr);

// The same for bytes whose header is not read yet: CheckPageHeader first.
bool DecodePage(const unsigned char* data, int size, wxImage* image, wxString* reason,
                const wxSize& fitted = wxSize(), const std::atomic<bool>* abandoned = nullptr);
