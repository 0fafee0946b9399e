/*
 * Reads a WebP, AVIF or JPEG XL picture's size through that format's own library into the header,
 * and leaves any other format's header untouched.
 */
#include "CodecPictureSize.h"

#include <webp/decode.h>

#include "ModernCodecs.h"

void ReadCodecPictureSize(const unsigned char* data, size_t size, SPictureHeader* header)
{
    switch (header->format) {
    case PICTURE_WEBP: {
        int width = 0;
        int height = 0;
        // Width and height change only when the library reads the header; a failed read leaves
        // them as they were.
        if (WebPGetInfo(data, size, &width, &height))
            *header = {header->format, width, height};
        break;
    }
    case PICTURE_AVIF:
    case PICTURE_JPEG_XL:
        if (const SModernCodec* codec = ModernCodec(header->format))
            codec->readSize(data, size, &header->width, &header->height);
        break;
    default: break;
    }
}
