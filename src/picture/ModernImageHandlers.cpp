// Toolkit image handlers for WebP, AVIF and JPEG XL. Each reads the whole
// stream, decodes the first frame to 8-bit RGBA and hands it over as a
// toolkit image, with an alpha channel only when some pixel is not opaque.
#include "ModernImageHandlers.h"

#include <webp/demux.h>

#include <vector>

#include <wx/image.h>
#include <wx/stream.h>

#include "ModernCodecs.h"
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

// AVIF and JPEG XL, through the codec module (see ModernCodecs.h).
template <EPictureFormat format>
bool DecodeThroughModule(const std::vector<unsigned char>& bytes, wxImage* image)
{
    const SModernCodec* codec = ModernCodec(format);
    SRgbaPicture picture;
    return codec && codec->decode(bytes.data(), bytes.size(), &picture) &&
           RgbaToImage(picture.pixels.data(), picture.width, picture.height, 4 * size_t(picture.width), image);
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
        {"AVIF file", "avif", "image/avif", kAvifBitmapType, PICTURE_AVIF, DecodeThroughModule<PICTURE_AVIF>},
        {"JPEG XL file", "jxl", "image/jxl", kJpegXlBitmapType, PICTURE_JPEG_XL, DecodeThroughModule<PICTURE_JPEG_XL>},
    };
    for (const SHandler& h : handlers) {
        if (!wxImage::FindHandler(h.name))
            wxImage::AddHandler(new CMemoryImageHandler(h.name, h.extension, h.mime, h.type, h.format, h.decode));
    }
}
