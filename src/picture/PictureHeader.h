#pragma once

#include <cstddef>
#include <cstdint>

// What a picture file says about itself before anything is decoded: its
// format, recognised by signature, and the size its header declares. The
// viewer uses it to tell pages from other entries and to refuse pictures too
// large to decode safely.

enum EPictureFormat
{
    PICTURE_NONE = 0,  // no picture signature
    PICTURE_PNG,
    PICTURE_JPEG,
    PICTURE_GIF,
    PICTURE_BMP,
    PICTURE_TIFF,
    PICTURE_JPEG_XR,
    PICTURE_WEBP,
    PICTURE_AVIF,
    PICTURE_JPEG_XL,
    PICTURE_PNM,
    PICTURE_PCX,
    PICTURE_ICO,
    PICTURE_IFF,
    PICTURE_XPM,
    PICTURE_TGA,
};

struct SPictureHeader
{
    EPictureFormat format = PICTURE_NONE;
    // The largest frame the file declares (a GIF frame may be larger than its
    // screen, an icon file holds several pictures); 0 x 0 when the header is
    // cut short or damaged.
    int64_t width = 0;
    int64_t height = 0;
    // JPEG: the scans of its data, and the 8 x 8 blocks of coefficients of
    // all its components, which a decoder holds at once (2 bytes a
    // coefficient) when the picture comes in more than one scan. 0 for other
    // formats.
    int64_t scans = 0;
    int64_t coefficientBlocks = 0;
    // PNG: an alpha channel or a transparent colour, which the toolkit's
    // decoder reads through rows of RGBA.
    bool transparency = false;
};

// Recognises the picture and reads its declared size; false when the bytes
// begin with no picture signature this viewer knows.
bool ReadPictureHeader(const unsigned char* data, size_t size, SPictureHeader* header);

// The number of bytes of a GIF file up to the end of its first frame; 0 when
// the file is cut short before that frame ends.
size_t GifFirstFrameLength(const unsigned char* data, size_t size);
