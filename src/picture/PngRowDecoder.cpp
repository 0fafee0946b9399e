#include "PngRowDecoder.h"

#include <csetjmp>
#include <cstring>
#include <memory>
#include <vector>

#include <png.h>

#include "BlockShrinker.h"
#include "FilteredResize.h"
#include "PixelPool.h"

namespace {

// The file's bytes as libpng reads them.
struct SReadCursor
{
    const unsigned char* data;
    size_t size;
    size_t pos;
};

void ReadBytes(png_structp png, png_bytep out, png_size_t length)
{
    SReadCursor* cursor = static_cast<SReadCursor*>(png_get_io_ptr(png));
    if (length > cursor->size - cursor->pos)
        png_error(png, "cut short");
    std::memcpy(out, cursor->data + cursor->pos, length);
    cursor->pos += length;
}

// libpng's warnings (an unknown chunk, a profile it does not like) are no
// failures, and the viewer has no place to show them.
void IgnoreWarning(png_structp, png_const_charp) {}

// What the rows are turned into: 8-bit RGB, with alpha when the picture has
// any, blended over the background before the row is shrunk.
struct SRowState
{
    std::vector<unsigned char> fileRow;  // RGB or RGBA, as libpng gives it
    std::vector<unsigned char> rgbRow;
    std::shared_ptr<unsigned char> pixels;
    std::unique_ptr<CBlockShrinker> shrinker;
    bool alpha = false;
    uint32_t background = 0;
};

// The part that libpng may leave by longjmp: it holds no object with a
// destructor of its own, only the state made before.
bool ReadRows(png_structp png, png_infop info, const wxSize& cover, CPixelPool& pool, SRowState* state,
              wxSize* full, wxSize* shrunk)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_read_info(png, info);
    const png_uint_32 width = png_get_image_width(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    if (png_get_interlace_type(png, info) != PNG_INTERLACE_NONE || width == 0 || height == 0 ||
        width > 0x7FFFFFFF || height > 0x7FFFFFFF)
        return false;
    png_set_expand(png);  // palette to RGB, grey to 8 bits, a transparent colour to alpha
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    png_read_update_info(png, info);
    const int channels = png_get_channels(png, info);
    if (channels != 3 && channels != 4)
        return false;
    state->alpha = channels == 4;
    *full = wxSize(static_cast<int>(width), static_cast<int>(height));
    const int factor = cover.x > 0 && cover.y > 0 ? ShrinkFactor(full->x, full->y, cover.x, cover.y) : 1;
    *shrunk = wxSize(CBlockShrinker::ShrunkSide(full->x, factor), CBlockShrinker::ShrunkSide(full->y, factor));
    state->pixels = pool.Take(static_cast<size_t>(shrunk->x) * shrunk->y * 3);
    if (!state->pixels)
        return false;
    state->fileRow.resize(static_cast<size_t>(width) * channels);
    if (state->alpha)
        state->rgbRow.resize(static_cast<size_t>(width) * 3);
    state->shrinker.reset(new CBlockShrinker(full->x, full->y, factor, state->pixels.get()));
    for (png_uint_32 y = 0; y < height; ++y) {
        png_read_row(png, state->fileRow.data(), nullptr);
        if (state->alpha) {
            FlattenRgba(state->fileRow.data(), state->background, state->rgbRow.data(), width);
            state->shrinker->Add(state->rgbRow.data());
        } else {
            state->shrinker->Add(state->fileRow.data());
        }
    }
    return true;
}

}  // namespace

bool DecodePngRows(const unsigned char* data, size_t size, const wxSize& cover, uint32_t background,
                   CPixelPool& pool, SDecodedPicture* picture)
{
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, IgnoreWarning);
    if (!png)
        return false;
    png_infop info = png_create_info_struct(png);
    SReadCursor cursor = {data, size, 0};
    SRowState state;
    state.background = background;
    wxSize full;
    wxSize shrunk;
    bool ok = false;
    if (info) {
        png_set_read_fn(png, &cursor, ReadBytes);
        ok = ReadRows(png, info, cover, pool, &state, &full, &shrunk);
    }
    png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    if (!ok)
        return false;
    picture->pixels = state.pixels;
    picture->size = shrunk;
    picture->fullSize = full;
    return true;
}

void FlattenRgba(const unsigned char* rgba, uint32_t background, unsigned char* rgb, size_t count)
{
    const unsigned back[3] = {background & 0xFF, background >> 8 & 0xFF, background >> 16 & 0xFF};
    for (size_t i = 0; i < count; ++i, rgba += 4, rgb += 3) {
        const unsigned a = rgba[3];
        for (int c = 0; c < 3; ++c)
            rgb[c] = static_cast<unsigned char>((rgba[c] * a + back[c] * (255 - a) + 127) / 255);
    }
}
