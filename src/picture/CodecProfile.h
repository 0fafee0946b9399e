#pragma once

#include <cstddef>
#include <vector>

#include "PictureHeader.h"

// The ICC profile of an AVIF or JPEG XL picture, read by the format's own
// library in the codec module (see EmbeddedProfile, ModernCodecs.h). Defined by the library a program links, as
// ReadCodecPictureSize is: picture reads both, a program that never decodes
// them reads none.
std::vector<unsigned char> ReadCodecProfile(EPictureFormat format, const unsigned char* data, size_t size);
