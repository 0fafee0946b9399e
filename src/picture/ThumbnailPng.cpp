// PNG reading and writing with text keys through libpng.
#include "ThumbnailPng.h"

#include <algorithm>
#include <csetjmp>

#include <png.h>

namespace {

// libpng reports a failure by calling the error function, which must not
// return: it keeps the message and jumps back to the setjmp of the caller.
void KeepError(png_structp png, png_const_charp message)
{
    *static_cast<std::string*>(png_get_error_ptr(png)) = message;
    png_longjmp(png, 1);
}

void IgnoreWarning(png_structp, png_const_charp) {}

bool IsOpaque(const SThumbnailPng& picture)
{
    for (size_t i = 3; i < picture.rgba.size(); i += 4) {
        if (picture.rgba[i] != 0xFF)
            return false;
    }
    return true;
}

// The body of the writer, kept apart so that no object with a destructor
// lives in the frame libpng jumps out of.
bool WritePng(png_structp png, png_infop info, std::FILE* file, const SThumbnailPng& picture,
              const std::vector<png_text>& texts, const std::vector<png_bytep>& rows, bool opaque)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_init_io(png, file);
    png_set_IHDR(png, info, picture.width, picture.height, 8, opaque ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_RGBA,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_text(png, info, texts.data(), static_cast<int>(texts.size()));
    // Thumbnails are written often and read back whole: speed over the last few percent of size.
    png_set_compression_level(png, 2);
    png_write_info(png, info);
    if (opaque)
        png_set_filler(png, 0, PNG_FILLER_AFTER);  // the fourth byte of each pixel is dropped
    png_write_image(png, const_cast<png_bytepp>(rows.data()));
    png_write_end(png, info);
    return true;
}

// Reads the header, sets the transformations to 8-bit RGBA and checks the
// size; the pixels follow in ReadRows.
bool ReadHeader(png_structp png, png_infop info, std::FILE* file, png_uint_32* width, png_uint_32* height)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_init_io(png, file);
    png_set_user_limits(png, kThumbnailMaxSide, kThumbnailMaxSide);
    png_read_info(png, info);
    *width = png_get_image_width(png, info);
    *height = png_get_image_height(png, info);
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    return png_get_rowbytes(png, info) == *width * 4;
}

bool ReadRows(png_structp png, png_infop info, const std::vector<png_bytep>& rows)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_read_image(png, const_cast<png_bytepp>(rows.data()));
    png_read_end(png, info);
    return true;
}

}  // namespace

SThumbnailPng ThumbnailFromRgb(const unsigned char* rgb, int width, int height)
{
    SThumbnailPng picture;
    picture.width = width;
    picture.height = height;
    picture.rgba.resize(size_t(width) * height * 4);
    for (size_t i = 0, count = size_t(width) * height; i < count; ++i) {
        std::copy_n(&rgb[i * 3], 3, &picture.rgba[i * 4]);
        picture.rgba[i * 4 + 3] = 0xFF;
    }
    return picture;
}

bool WriteThumbnailPng(std::FILE* file, const SThumbnailPng& picture, std::string* reason)
{
    if (picture.width <= 0 || picture.height <= 0 ||
        picture.rgba.size() != static_cast<size_t>(picture.width) * picture.height * 4) {
        *reason = "no picture to write";
        return false;
    }
    std::vector<png_text> texts;
    for (const auto& [key, value] : picture.texts) {
        png_text text{};
        text.compression = PNG_TEXT_COMPRESSION_NONE;
        text.key = const_cast<char*>(key.c_str());
        text.text = const_cast<char*>(value.c_str());
        text.text_length = value.size();
        texts.push_back(text);
    }
    std::vector<png_bytep> rows(picture.height);
    for (int y = 0; y < picture.height; ++y)
        rows[y] = const_cast<png_bytep>(picture.rgba.data()) + size_t(y) * picture.width * 4;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, reason, KeepError, IgnoreWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    const bool ok = info && WritePng(png, info, file, picture, texts, rows, IsOpaque(picture));
    if (!info)
        *reason = "out of memory";
    png_destroy_write_struct(&png, &info);
    return ok;
}

bool ReadThumbnailPng(std::FILE* file, SThumbnailPng* picture, std::string* reason)
{
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, reason, KeepError, IgnoreWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    bool ok = info && ReadHeader(png, info, file, &width, &height);
    if (ok) {
        std::vector<unsigned char> rgba(size_t(width) * height * 4);
        std::vector<png_bytep> rows(height);
        for (png_uint_32 y = 0; y < height; ++y)
            rows[y] = rgba.data() + size_t(y) * width * 4;
        ok = ReadRows(png, info, rows);
        if (ok) {
            png_textp texts = nullptr;
            const int count = png_get_text(png, info, &texts, nullptr);
            picture->texts.clear();
            for (int i = 0; i < count; ++i)
                picture->texts[texts[i].key] = texts[i].text;
            picture->width = static_cast<int>(width);
            picture->height = static_cast<int>(height);
            picture->rgba = std::move(rgba);
        }
    }
    if (!info)
        *reason = "out of memory";
    png_destroy_read_struct(&png, &info, nullptr);
    return ok;
}
