#pragma once

#include <cstddef>

#include "PictureHeader.h"

// The declared size of a WebP, AVIF or JPEG XL picture (header->format), read
// by the format's own library: their headers are too involved to read by hand.
// Leaves the size 0 x 0 when the header cannot be read. Defined by the library
// a program links (see ReadPictureHeader): picture reads all three, a program
// that never decodes them may leave every size unknown.
void ReadCodecPictureSize(const unsigned char* data, size_t size, SPictureHeader* header);
