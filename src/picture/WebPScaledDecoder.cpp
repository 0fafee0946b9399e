/*
 * Decodes a still, lossy WebP straight to a shrunk size. It reads the file's features, asks
 * ShrinkFactor for a factor, and sizes the output from CBlockShrinker's sides. libwebp then scales
 * either into a pooled RGB buffer or into a temporary RGBA buffer that FlattenRgba lays over the
 * background. Every false return leaves picture untouched.
 */
#include "WebPScaledDecoder.h"

#include <vector>

#include <webp/decode.h>

#include "BlockShrinker.h"
#include "FilteredResize.h"
#include "PixelPool.h"
#include "PngRowDecoder.h"

namespace {

// libwebp's features of the file: 1 is lossy, 2 lossless, 0 mixed (animations).
constexpr int kLossy = 1;

}  // namespace

bool DecodeWebPScaled(const unsigned char* data, size_t size, const wxSize& cover, uint32_t background,
                      CPixelPool& pool, SDecodedPicture* picture)
{
    WebPDecoderConfig config;
    if (cover.x <= 0 || cover.y <= 0 || !WebPInitDecoderConfig(&config) ||
        WebPGetFeatures(data, size, &config.input) != VP8_STATUS_OK || config.input.format != kLossy ||
        config.input.has_animation)
        return false;
    const int width = config.input.width;
    const int height = config.input.height;
    const int factor = ShrinkFactor(width, height, cover.x, cover.y);
    // A factor of 1 needs no shrinking, so the ordinary decoder is left to do it.
    if (factor == 1)
        return false;
    const wxSize shrunk(CBlockShrinker::ShrunkSide(width, factor), CBlockShrinker::ShrunkSide(height, factor));
    // Widened before multiplying, so two large int sides cannot overflow.
    const size_t count = static_cast<size_t>(shrunk.x) * shrunk.y;
    std::shared_ptr<unsigned char> pixels = pool.Take(count * 3);
    if (!pixels)
        return false;
    // A transparent picture comes out as RGBA, then is drawn over the background.
    const bool alpha = config.input.has_alpha;
    std::vector<unsigned char> rgba(alpha ? count * 4 : 0);
    config.options.use_scaling = 1;
    config.options.scaled_width = shrunk.x;
    config.options.scaled_height = shrunk.y;
    config.output.colorspace = alpha ? MODE_RGBA : MODE_RGB;
    // libwebp writes into our buffer; the stride is bytes per row, e.g. 100 wide RGB gives 300.
    config.output.is_external_memory = 1;
    config.output.u.RGBA.rgba = alpha ? rgba.data() : pixels.get();
    config.output.u.RGBA.stride = shrunk.x * (alpha ? 4 : 3);
    config.output.u.RGBA.size = count * (alpha ? 4 : 3);
    const bool decoded = WebPDecode(data, size, &config) == VP8_STATUS_OK;
    WebPFreeDecBuffer(&config.output);
    if (!decoded)
        return false;
    if (alpha)
        FlattenRgba(rgba.data(), background, pixels.get(), count);
    // Filled only after a successful decode.
    picture->pixels = pixels;
    picture->size = shrunk;
    picture->fullSize = wxSize(width, height);
    return true;
}
