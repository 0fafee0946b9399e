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

// Reads the page's header and checks its declared size against
// kPagePixelLimit; false with the reason in words when it is no picture, its
// header is damaged or the picture is too large.
bool CheckPageHeader(const unsigned char* data, int size, SPictureHeader* header, wxString* reason);

// Decodes one page's bytes into image: JPEG XR through its codec, every
// other format through the registered toolkit handlers, a multi-frame file
// only up to its first frame. The picture's declared size is checked against
// kPagePixelLimit first. False with the reason in words ("damaged picture
// data", ...) when the bytes are no picture or cannot be decoded; image is
// then unchanged. Never shows a message of its own. A JPEG XR picture is
// decoded at a reduced size that still covers fitted when fitted is given
// (see LoadWMPImage), and its decode ends, failed, once abandoned is set.
bool DecodePage(const unsigned char* data, int size, wxImage* image, wxString* reason,
                const wxSize& fitted = wxSize(), const std::atomic<bool>* abandoned = nullptr);
