// Toolkit image handlers for WebP, AVIF and JPEG XL. Each reads the whole
// stream, decodes the first frame to 8-bit RGBA and hands it over as a
// toolkit image, with an alpha channel only when some pixel is not opaque.
#include "ModernImageHandlers.h"

#include <avif/avif.h>
#include <jxl/decode.h>
#include <webp/demux.h>

#include <vector>

#include <wx/image.h>
#include <wx/stream.h>

#include "PictureHeader.h"

namespace {

bool ReadAll(wxInputStream& stream, std::vector<unsigned char>* bytes)
{
    unsigned char block[65536];
    while (stream.CanRead()) {
        stream.Read(block, sizeof block);
        bytes->insert(bytes->end(), block, block + stream.LastRead());
        if (stream.LastRead() == 0)
            break;
    }
    return !bytes->empty();
}

// Rows of width RGBA pixels, stride bytes apart.
bool RgbaToImage(const unsigned char* rgba, int width, int height, size_t stride, wxImage* image)
{
    if (!image->Create(width, height, false))
        return false;
    unsigned char* rgb = image->GetData();
    bool opaque = true;
    for (int y = 0; y < height; ++y) {
        const unsigned char* row = rgba + y * stride;
        for (int x = 0; x < width; ++x, rgb += 3) {
            rgb[0] = row[4 * x];
            rgb[1] = row[4 * x + 1];
            rgb[2] = row[4 * x + 2];
            opaque = opaque && row[4 * x + 3] == 255;
        }
    }
    if (opaque)
        return true;
    image->SetAlpha();
    unsigned char* alpha = image->GetAlpha();
    for (int y = 0; y < height; ++y) {
        const unsigned char* row = rgba + y * stride;
        for (int x = 0; x < width; ++x)
            *alpha++ = row[4 * x + 3];
    }
    return true;
}

// The animation decoder reads still files too, and gives the first frame of
// an animation composed on its canvas.
bool DecodeWebP(const std::vector<unsigned char>& bytes, wxImage* image)
{
    WebPAnimDecoderOptions options;
    if (!WebPAnimDecoderOptionsInit(&options))
        return false;
    options.color_mode = MODE_RGBA;
    options.use_threads = 0;
    const WebPData data = {bytes.data(), bytes.size()};
    WebPAnimDecoder* decoder = WebPAnimDecoderNew(&data, &options);
    if (!decoder)
        return false;
    WebPAnimInfo info;
    uint8_t* frame = nullptr;
    int timestamp = 0;
    const bool decoded = WebPAnimDecoderGetInfo(decoder, &info) &&
                         WebPAnimDecoderGetNext(decoder, &frame, &timestamp) &&
                         RgbaToImage(frame, info.canvas_width, info.canvas_height,
                                     4 * static_cast<size_t>(info.canvas_width), image);
    WebPAnimDecoderDelete(decoder);
    return decoded;
}

bool DecodeAvif(const std::vector<unsigned char>& bytes, wxImage* image)
{
    avifDecoder* decoder = avifDecoderCreate();
    if (!decoder)
        return false;
    decoder->maxThreads = 1;
    bool decoded = false;
    if (avifDecoderSetIOMemory(decoder, bytes.data(), bytes.size()) == AVIF_RESULT_OK &&
        avifDecoderParse(decoder) == AVIF_RESULT_OK &&
        avifDecoderNextImage(decoder) == AVIF_RESULT_OK) {
        avifRGBImage rgb;
        avifRGBImageSetDefaults(&rgb, decoder->image);
        rgb.format = AVIF_RGB_FORMAT_RGBA;
        rgb.depth = 8;
        avifRGBImageAllocatePixels(&rgb);
        decoded = rgb.pixels && avifImageYUVToRGB(decoder->image, &rgb) == AVIF_RESULT_OK &&
                  RgbaToImage(rgb.pixels, rgb.width, rgb.height, rgb.rowBytes, image);
        avifRGBImageFreePixels(&rgb);
    }
    avifDecoderDestroy(decoder);
    return decoded;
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
bool DecodeJpegXl(const std::vector<unsigned char>& bytes, wxImage* image)
{
    JxlDecoder* decoder = JxlDecoderCreate(nullptr);
    if (!decoder)
        return false;
    const JxlPixelFormat format = {4, JXL_TYPE_UINT8, JXL_NATIVE_ENDIAN, 0};
    JxlBasicInfo info = {};
    std::vector<unsigned char> pixels;
    bool decoded = false;
    bool failed = JxlDecoderSubscribeEvents(decoder, JXL_DEC_BASIC_INFO | JXL_DEC_COLOR_ENCODING |
                                                         JXL_DEC_FULL_IMAGE) != JXL_DEC_SUCCESS ||
                  JxlDecoderSetInput(decoder, bytes.data(), bytes.size()) != JXL_DEC_SUCCESS;
    JxlDecoderCloseInput(decoder);
    while (!failed && !decoded) {
        switch (JxlDecoderProcessInput(decoder)) {
        case JXL_DEC_BASIC_INFO:
            failed = JxlDecoderGetBasicInfo(decoder, &info) != JXL_DEC_SUCCESS;
            break;
        case JXL_DEC_COLOR_ENCODING: failed = !PreferSrgb(decoder, info); break;
        case JXL_DEC_NEED_IMAGE_OUT_BUFFER: {
            size_t size = 0;
            failed = JxlDecoderImageOutBufferSize(decoder, &format, &size) != JXL_DEC_SUCCESS;
            if (!failed) {
                pixels.resize(size);
                failed = JxlDecoderSetImageOutBuffer(decoder, &format, pixels.data(), size) !=
                         JXL_DEC_SUCCESS;
            }
            break;
        }
        case JXL_DEC_FULL_IMAGE:
            decoded = !pixels.empty();
            failed = !decoded;
            break;
        default: failed = true; break;
        }
    }
    JxlDecoderDestroy(decoder);
    return decoded && RgbaToImage(pixels.data(), info.xsize, info.ysize, 4 * size_t(info.xsize), image);
}

using DecodeFunction = bool (*)(const std::vector<unsigned char>& bytes, wxImage* image);

// A handler that recognises its format by signature and decodes from memory.
class CMemoryImageHandler : public wxImageHandler
{
public:
    CMemoryImageHandler(const char* name, const char* extension, const char* mime, wxBitmapType type,
                        EPictureFormat format, DecodeFunction decode)
        : m_format(format), m_decode(decode)
    {
        SetName(name);
        SetExtension(extension);
        SetMimeType(mime);
        SetType(type);
    }

    bool LoadFile(wxImage* image, wxInputStream& stream, bool, int) override
    {
        std::vector<unsigned char> bytes;
        return ReadAll(stream, &bytes) && m_decode(bytes, image);
    }

    bool SaveFile(wxImage*, wxOutputStream&, bool) override { return false; }

protected:
    bool DoCanRead(wxInputStream& stream) override
    {
        // Enough for every signature, and for the box that names an AVIF file.
        unsigned char head[64] = {};
        if (!stream.Read(head, sizeof head).LastRead())
            return false;
        SPictureHeader header;
        return ReadPictureHeader(head, stream.LastRead(), &header) && header.format == m_format;
    }

private:
    EPictureFormat m_format;
    DecodeFunction m_decode;
};

}  // namespace

void RegisterPictureHandlers()
{
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG))
        wxInitAllImageHandlers();
    struct SHandler
    {
        const char* name;
        const char* extension;
        const char* mime;
        wxBitmapType type;
        EPictureFormat format;
        DecodeFunction decode;
    };
    const SHandler handlers[] = {
        {"WebP file", "webp", "image/webp", kWebPBitmapType, PICTURE_WEBP, DecodeWebP},
        {"AVIF file", "avif", "image/avif", kAvifBitmapType, PICTURE_AVIF, DecodeAvif},
        {"JPEG XL file", "jxl", "image/jxl", kJpegXlBitmapType, PICTURE_JPEG_XL, DecodeJpegXl},
    };
    for (const SHandler& h : handlers) {
        if (!wxImage::FindHandler(h.name))
            wxImage::AddHandler(new CMemoryImageHandler(h.name, h.extension, h.mime, h.type, h.format, h.decode));
    }
}
