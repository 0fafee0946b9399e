#pragma once

#include <string>

#include "ThumbnailPng.h"

// A cover's bytes made into a thumbnail the way the viewer makes its pages
// (see MakePagePicture): decoded at a reduced size (JPEG at libjpeg-turbo's
// scales, JPEG XR at the codec's reductions) and fitted so that its longer
// side is size pixels; a smaller cover keeps its own size. Transparent parts
// are drawn on white. False with the reason when it cannot be decoded. For
// any thread.
bool MakeCoverPicture(const unsigned char* data, int length, int size, SThumbnailPng* cover, std::string* reason);
