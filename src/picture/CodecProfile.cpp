/*
 * Reads the ICC profile through the format's codec; a format with no codec gives an empty profile.
 */
#include "CodecProfile.h"

#include "ModernCodecs.h"

std::vector<unsigned char> ReadCodecProfile(EPictureFormat format, const unsigned char* data, size_t size)
{
    const SModernCodec* codec = ModernCodec(format);
    return codec ? codec->readProfile(data, size) : std::vector<unsigned char>();
}
