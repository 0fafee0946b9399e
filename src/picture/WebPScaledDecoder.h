#pragma once

#include <cstddef>
#include <cstdint>

#include <wx/gdicmn.h>

#include "JpegDecoder.h"

class CPixelPool;

// Decodes a still, lossy WebP picture shrunk while it is decoded: libwebp's
// own scaler averages each row into the shrunk size as the row is made, so
// what it holds is the shrunk picture and a few rows. The size is the one the
// picture's whole blocks give (see ShrinkFactor) for cover. Transparent parts
// are drawn over background (as wxColour::GetRGB gives it). False, picture
// unchanged, when the picture needs no shrinking for cover, is lossless or
// animated (those decoders hold the whole picture whatever size comes out),
// or cannot be decoded, so the caller can take the ordinary decoder.
bool DecodeWebPScaled(const unsigned char* data, size_t size, const wxSize& cover, uint32_t background,
                      CPixelPool& pool, SDecodedPicture* picture);
