// razu-thumbnail decodes JPEG and JPEG XR covers only, whose headers are read
// by hand: the libraries that read WebP, AVIF and JPEG XL headers are never
// loaded. Such pictures are still recognised as pages; their covers, of
// unknown size, are handed over, and no profile is read from them.
#include "CodecPictureSize.h"
#include "CodecProfile.h"

void ReadCodecPictureSize(const unsigned char*, size_t, SPictureHeader*) {}

std::vector<unsigned char> ReadCodecProfile(EPictureFormat, const unsigned char*, size_t)
{
    return {};
}
