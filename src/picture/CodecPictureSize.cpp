#include "CodecPictureSize.h"

#include <avif/avif.h>
#include <jxl/decode.h>
#include <webp/decode.h>

namespace {

void ReadAvif(const unsigned char* data, size_t size, SPictureHeader* header)
{
    avifDecoder* decoder = avifDecoderCreate();
    if (!decoder)
        return;
    if (avifDecoderSetIOMemory(decoder, data, size) == AVIF_RESULT_OK && avifDecoderParse(decoder) == AVIF_RESULT_OK)
        *header = {header->format, decoder->image->width, decoder->image->height};
    avifDecoderDestroy(decoder);
}

void ReadJpegXl(const unsigned char* data, size_t size, SPictureHeader* header)
{
    JxlDecoder* decoder = JxlDecoderCreate(nullptr);
    if (!decoder)
        return;
    JxlBasicInfo info;
    if (JxlDecoderSubscribeEvents(decoder, JXL_DEC_BASIC_INFO) == JXL_DEC_SUCCESS &&
        JxlDecoderSetInput(decoder, data, size) == JXL_DEC_SUCCESS) {
        JxlDecoderCloseInput(decoder);
        if (JxlDecoderProcessInput(decoder) == JXL_DEC_BASIC_INFO &&
            JxlDecoderGetBasicInfo(decoder, &info) == JXL_DEC_SUCCESS)
            *header = {header->format, info.xsize, info.ysize};
    }
    JxlDecoderDestroy(decoder);
}

}  // namespace

void ReadCodecPictureSize(const unsigned char* data, size_t size, SPictureHeader* header)
{
    switch (header->format) {
    case PICTURE_WEBP: {
        int width = 0;
        int height = 0;
        if (WebPGetInfo(data, size, &width, &height))
            *header = {header->format, width, height};
        break;
    }
    case PICTURE_AVIF: ReadAvif(data, size, header); break;
    case PICTURE_JPEG_XL: ReadJpegXl(data, size, header); break;
    default: break;
    }
}
