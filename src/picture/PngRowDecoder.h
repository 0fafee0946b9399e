#pragma once

#include <cstddef>
#include <cstdint>

#include <wx/gdicmn.h>

#include "JpegDecoder.h"

class CPixelPool;

// Decodes a PNG picture row by row with libpng and shrinks it by whole blocks
// as the rows arrive (see ShrinkFactor and CBlockShrinker), so a picture far
// larger than cover never lies in memory whole: what it takes is the shrunk
// picture in pixels from pool, one row of the file and one row of sums. A
// picture of 16000 x 16000 fitted to a screen takes some tens of megabytes
// instead of a gigabyte. With cover empty the picture is decoded at full size,
// at 3 bytes a pixel. Transparent parts are drawn over background (as
// wxColour::GetRGB gives it). False when the data is damaged or cut short, or
// the picture is interlaced (its rows come in seven passes over the whole
// picture), so the caller can try another decoder; picture is then unchanged.
// picture's fullSize is the file's size, its size the shrunk one.
bool DecodePngRows(const unsigned char* data, size_t size, const wxSize& cover, uint32_t background,
                   CPixelPool& pool, SDecodedPicture* picture);

// Draws count RGBA pixels over background (as wxColour::GetRGB gives it) into
// RGB: the alpha channel is blended in and dropped.
void FlattenRgba(const unsigned char* rgba, uint32_t background, unsigned char* rgb, size_t count);
