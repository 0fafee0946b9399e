// JPEG XL through libjxl: the basic information, the colour encoding and the
// first full image, decoded on the calling thread.
#include <jxl/decode.h>

#include <new>

#include "ColourProfile.h"
#include "ModuleCodecs.h"

namespace {

// A decoder given the whole file, reporting events.
JxlDecoder* DecoderFor(const unsigned char* data, size_t size, int events)
{
    JxlDecoder* decoder = JxlDecoderCreate(nullptr);
    if (!decoder)
        return nullptr;
    if (JxlDecoderSubscribeEvents(decoder, events) != JXL_DEC_SUCCESS ||
        JxlDecoderSetInput(decoder, data, size) != JXL_DEC_SUCCESS) {
        JxlDecoderDestroy(decoder);
        return nullptr;
    }
    JxlDecoderCloseInput(decoder);
    return decoder;
}

void ReadJpegXlSize(const unsigned char* data, size_t size, int64_t* width, int64_t* height)
{
    JxlDecoder* decoder = DecoderFor(data, size, JXL_DEC_BASIC_INFO);
    if (!decoder)
        return;
    JxlBasicInfo info;
    if (JxlDecoderProcessInput(decoder) == JXL_DEC_BASIC_INFO && JxlDecoderGetBasicInfo(decoder, &info) == JXL_DEC_SUCCESS) {
        *width = info.xsize;
        *height = info.ysize;
    }
    JxlDecoderDestroy(decoder);
}

bool IsSrgb(const JxlColorEncoding& space)
{
    return space.color_space == JXL_COLOR_SPACE_RGB && space.white_point == JXL_WHITE_POINT_D65 &&
           space.primaries == JXL_PRIMARIES_SRGB && space.transfer_function == JXL_TRANSFER_FUNCTION_SRGB;
}

// The profile of the pixels a decoder gives, once it has read the colour
// space; none when that is sRGB.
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

// The codec names the colour space in the file's header, either as an ICC
// profile or by its primaries and transfer curve. A lossy file is stored in
// the codec's own space (XYB), which the decoder turns into sRGB itself (see
// PreferSrgb): it needs no profile. A file stored in its original space comes
// as stored, with its own profile or one the decoder writes for the space
// named.
std::vector<unsigned char> ReadJpegXlProfile(const unsigned char* data, size_t size)
{
    JxlDecoder* decoder = DecoderFor(data, size, JXL_DEC_BASIC_INFO | JXL_DEC_COLOR_ENCODING);
    if (!decoder)
        return {};
    std::vector<unsigned char> profile;
    JxlBasicInfo info = {};
    for (bool done = false; !done;) {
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

// A lossy file is stored in the codec's own space (XYB), which the decoder
// turns into whichever space it is asked for: sRGB, what a screen shows
// (left to itself it would give linear values for a file with an ICC
// profile). A file stored in its original space comes as stored; its profile
// is converted from later (see EmbeddedProfile).
bool PreferSrgb(JxlDecoder* decoder, const JxlBasicInfo& info)
{
    if (info.uses_original_profile)
        return true;
    JxlColorEncoding srgb = {};
    srgb.color_space = info.num_color_channels == 1 ? JXL_COLOR_SPACE_GRAY : JXL_COLOR_SPACE_RGB;
    srgb.white_point = JXL_WHITE_POINT_D65;
    srgb.primaries = JXL_PRIMARIES_SRGB;
    srgb.transfer_function = JXL_TRANSFER_FUNCTION_SRGB;
    srgb.rendering_intent = JXL_RENDERING_INTENT_PERCEPTUAL;
    return JxlDecoderSetPreferredColorProfile(decoder, &srgb) == JXL_DEC_SUCCESS;
}

// Frames come composed on the canvas; the first full image is the first frame.
bool DecodeJpegXl(const unsigned char* data, size_t size, SRgbaPicture* picture)
{
    JxlDecoder* decoder = DecoderFor(data, size, JXL_DEC_BASIC_INFO | JXL_DEC_COLOR_ENCODING | JXL_DEC_FULL_IMAGE);
    if (!decoder)
        return false;
    const JxlPixelFormat format = {4, JXL_TYPE_UINT8, JXL_NATIVE_ENDIAN, 0};
    JxlBasicInfo info = {};
    bool decoded = false;
    for (bool failed = false; !failed && !decoded;) {
        switch (JxlDecoderProcessInput(decoder)) {
        case JXL_DEC_BASIC_INFO: failed = JxlDecoderGetBasicInfo(decoder, &info) != JXL_DEC_SUCCESS; break;
        case JXL_DEC_COLOR_ENCODING: failed = !PreferSrgb(decoder, info); break;
        case JXL_DEC_NEED_IMAGE_OUT_BUFFER: {
            size_t bytes = 0;
            failed = JxlDecoderImageOutBufferSize(decoder, &format, &bytes) != JXL_DEC_SUCCESS ||
                     bytes != size_t(4) * info.xsize * info.ysize;
            try {
                if (!failed)
                    picture->pixels.resize(bytes);
            } catch (const std::bad_alloc&) {
                failed = true;
            }
            failed = failed || JxlDecoderSetImageOutBuffer(decoder, &format, picture->pixels.data(), bytes) !=
                                   JXL_DEC_SUCCESS;
            break;
        }
        case JXL_DEC_FULL_IMAGE:
            decoded = !picture->pixels.empty();
            failed = !decoded;
            break;
        default: failed = true; break;
        }
    }
    JxlDecoderDestroy(decoder);
    picture->width = static_cast<int>(info.xsize);
    picture->height = static_cast<int>(info.ysize);
    return decoded;
}

}  // namespace

const SModernCodec kJpegXlCodec = {ReadJpegXlSize, ReadJpegXlProfile, DecodeJpegXl};
