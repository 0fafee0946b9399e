// AVIF through libavif: the picture's item, its colour box and its first
// frame, decoded on the calling thread.
#include <avif/avif.h>

#include <new>

#include "ColourProfile.h"
#include "ModuleCodecs.h"

namespace {

// A decoder that has read the file's boxes (nothing decoded yet), or nullptr.
avifDecoder* ParsedDecoder(const unsigned char* data, size_t size)
{
    avifDecoder* decoder = avifDecoderCreate();
    if (!decoder)
        return nullptr;
    decoder->maxThreads = 1;
    if (avifDecoderSetIOMemory(decoder, data, size) == AVIF_RESULT_OK && avifDecoderParse(decoder) == AVIF_RESULT_OK)
        return decoder;
    avifDecoderDestroy(decoder);
    return nullptr;
}

void ReadAvifSize(const unsigned char* data, size_t size, int64_t* width, int64_t* height)
{
    if (avifDecoder* decoder = ParsedDecoder(data, size)) {
        *width = decoder->image->width;
        *height = decoder->image->height;
        avifDecoderDestroy(decoder);
    }
}

// The profile is in the colour box of the picture's item, which libavif reads
// with the file's other boxes before it decodes anything.
std::vector<unsigned char> ReadAvifProfile(const unsigned char* data, size_t size)
{
    std::vector<unsigned char> profile;
    if (avifDecoder* decoder = ParsedDecoder(data, size)) {
        const avifRWData& icc = decoder->image->icc;
        if (icc.size <= kProfileLimit)
            profile.assign(icc.data, icc.data + icc.size);
        avifDecoderDestroy(decoder);
    }
    return profile;
}

bool DecodeAvif(const unsigned char* data, size_t size, SRgbaPicture* picture)
{
    avifDecoder* decoder = ParsedDecoder(data, size);
    if (!decoder)
        return false;
    bool decoded = false;
    if (avifDecoderNextImage(decoder) == AVIF_RESULT_OK) {
        avifRGBImage rgb;
        avifRGBImageSetDefaults(&rgb, decoder->image);
        rgb.format = AVIF_RGB_FORMAT_RGBA;
        rgb.depth = 8;
        picture->width = static_cast<int>(rgb.width);
        picture->height = static_cast<int>(rgb.height);
        try {
            picture->pixels.resize(size_t(4) * rgb.width * rgb.height);
            rgb.pixels = picture->pixels.data();
            rgb.rowBytes = 4 * rgb.width;
            decoded = avifImageYUVToRGB(decoder->image, &rgb) == AVIF_RESULT_OK;
        } catch (const std::bad_alloc&) {
        }
    }
    avifDecoderDestroy(decoder);
    return decoded;
}

}  // namespace

const SModernCodec kAvifCodec = {ReadAvifSize, ReadAvifProfile, DecodeAvif};
