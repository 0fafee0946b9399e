#include "CodecProfile.h"

#include <avif/avif.h>
#include <jxl/decode.h>

#include "ColourProfile.h"

namespace {

// AVIF: the profile is in the colour box of the picture's item, which libavif
// reads with the file's other boxes before it decodes anything.
std::vector<unsigned char> AvifProfile(const unsigned char* data, size_t size)
{
    avifDecoder* decoder = avifDecoderCreate();
    if (!decoder)
        return {};
    std::vector<unsigned char> profile;
    if (avifDecoderSetIOMemory(decoder, data, size) == AVIF_RESULT_OK && avifDecoderParse(decoder) == AVIF_RESULT_OK &&
        decoder->image->icc.size <= kProfileLimit)
        profile.assign(decoder->image->icc.data, decoder->image->icc.data + decoder->image->icc.size);
    avifDecoderDestroy(decoder);
    return profile;
}

bool IsSrgb(const JxlColorEncoding& space)
{
    return space.color_space == JXL_COLOR_SPACE_RGB && space.white_point == JXL_WHITE_POINT_D65 &&
           space.primaries == JXL_PRIMARIES_SRGB && space.transfer_function == JXL_TRANSFER_FUNCTION_SRGB;
}

// The profile of the pixels a JPEG XL decoder gives, once it has read the
// colour space; none when that is sRGB.
std::vector<unsigned char> DataProfile(const JxlDecoder* decoder)
{
    JxlColorEncoding named;
    if (JxlDecoderGetColorAsEncodedProfile(decoder, nullptr, JXL_COLOR_PROFILE_TARGET_DATA, &named) ==
            JXL_DEC_SUCCESS &&
        IsSrgb(named))
        return {};
    size_t length = 0;
    if (JxlDecoderGetICCProfileSize(decoder, nullptr, JXL_COLOR_PROFILE_TARGET_DATA, &length) != JXL_DEC_SUCCESS ||
        length > kProfileLimit)
        return {};
    std::vector<unsigned char> profile(length);
    if (JxlDecoderGetColorAsICCProfile(decoder, nullptr, JXL_COLOR_PROFILE_TARGET_DATA, profile.data(), length) !=
        JXL_DEC_SUCCESS)
        return {};
    return profile;
}

// JPEG XL: the codec names the colour space in the file's header, either as
// an ICC profile or by its primaries and transfer curve. A lossy file is
// stored in the codec's own space (XYB), which the decoder turns into sRGB
// itself (see the JPEG XL handler): it needs no profile. A file stored in its
// original space comes as stored, with its own profile or one the decoder
// writes for the space named.
std::vector<unsigned char> JpegXlProfile(const unsigned char* data, size_t size)
{
    JxlDecoder* decoder = JxlDecoderCreate(nullptr);
    if (!decoder)
        return {};
    std::vector<unsigned char> profile;
    JxlBasicInfo info = {};
    bool done = JxlDecoderSubscribeEvents(decoder, JXL_DEC_BASIC_INFO | JXL_DEC_COLOR_ENCODING) != JXL_DEC_SUCCESS ||
                JxlDecoderSetInput(decoder, data, size) != JXL_DEC_SUCCESS;
    JxlDecoderCloseInput(decoder);
    while (!done) {
        const JxlDecoderStatus status = JxlDecoderProcessInput(decoder);
        if (status == JXL_DEC_BASIC_INFO) {
            done = JxlDecoderGetBasicInfo(decoder, &info) != JXL_DEC_SUCCESS;
            continue;
        }
        if (status == JXL_DEC_COLOR_ENCODING && info.uses_original_profile)
            profile = DataProfile(decoder);
        done = true;
    }
    JxlDecoderDestroy(decoder);
    return profile;
}

}  // namespace

std::vector<unsigned char> ReadCodecProfile(EPictureFormat format, const unsigned char* data, size_t size)
{
    if (format == PICTURE_AVIF)
        return AvifProfile(data, size);
    if (format == PICTURE_JPEG_XL)
        return JpegXlProfile(data, size);
    return {};
}
