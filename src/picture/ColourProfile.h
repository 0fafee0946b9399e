#pragma once

#include <cstddef>
#include <vector>

#include "PictureHeader.h"

// Colour profiles embedded in picture files, and the conversion of pixels
// described by one into sRGB, the colours a screen shows by default. A page
// scanned or exported in another space (Adobe RGB, a printer's CMYK) would
// otherwise be shown with washed-out or shifted colours.

// Profiles are some kilobytes; a few megabytes allow for large lookup tables.
constexpr size_t kProfileLimit = size_t(4) << 20;

// The ICC profile a picture file carries: JPEG's APP2 "ICC_PROFILE" segments
// joined in their order, PNG's iCCP chunk inflated, WebP's ICCP chunk, TIFF's
// profile tag, AVIF's colour box; for JPEG XL the profile of the pixels its
// decoder gives (see JpegXlProfile). Empty when the file has none, or it is
// damaged or larger than kProfileLimit.
std::vector<unsigned char> EmbeddedProfile(EPictureFormat format, const unsigned char* data, size_t size);

// Whether a JPEG file's CMYK values are stored inverted (0 meaning full ink):
// Adobe's programs write them so and mark their files with an APP14 "Adobe"
// segment, and other writers follow them when they write that segment.
bool JpegCmykInverted(const unsigned char* data, size_t size);

// Converts count pixels of 24-bit RGB in place from the colours of an RGB
// profile to sRGB. False, leaving the pixels, when the profile cannot be read
// or describes no RGB space (a grey profile of a grey picture, whose pixels
// have been made RGB).
bool ConvertRgbToSrgb(const std::vector<unsigned char>& profile, unsigned char* rgb, size_t count);

// Converts count pixels of CMYK (4 bytes, 0 meaning no ink unless inverted) into 24-bit sRGB, through profile when it
// is a CMYK profile, otherwise by the plain formula R = (1 - C)(1 - K) etc.
void ConvertCmykToSrgb(const std::vector<unsigned char>& profile, bool inverted, const unsigned char* cmyk,
                       unsigned char* rgb, size_t count);
