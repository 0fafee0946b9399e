#pragma once

#include <wx/gdicmn.h>

// The bitmap types of the handlers below: types of their own, just past the
// toolkit's (its enumeration holds values up to 63).
constexpr wxBitmapType kWebPBitmapType = static_cast<wxBitmapType>(wxBITMAP_TYPE_ANY + 1);
constexpr wxBitmapType kAvifBitmapType = static_cast<wxBitmapType>(wxBITMAP_TYPE_ANY + 2);
constexpr wxBitmapType kJpegXlBitmapType = static_cast<wxBitmapType>(wxBITMAP_TYPE_ANY + 3);

// Registers every picture format the viewer decodes with the toolkit: its own
// handlers (PNG, JPEG, GIF, TIFF, BMP and the rest) and handlers for WebP,
// AVIF and JPEG XL built on Debian's libwebp, libavif and libjxl. Animated
// files give their first frame. Safe to call more than once.
void RegisterPictureHandlers();
