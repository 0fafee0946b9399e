/*
 * Builds small test files that declare very large pictures. PngBomb assembles a PNG by hand, chunk
 * by chunk, with big-endian lengths and zlib CRCs, and compresses rows of 1-bit zeros so the file
 * stays small. GifBomb has ImageMagick draw one frame, then copies that frame's blocks until there
 * are count frames before the trailer.
 */
#include "BombPictures.h"

#include <zlib.h>

#include <algorithm>
#include <cstdlib>

#include "TestPictures.h"

std::vector<unsigned char> PngBomb(uint32_t width, uint32_t height)
{
    std::vector<unsigned char> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    auto chunk = [&png](const char* type, const std::vector<unsigned char>& data) {
        const uint32_t length = static_cast<uint32_t>(data.size());
        for (int shift = 24; shift >= 0; shift -= 8)
            png.push_back(static_cast<unsigned char>(length >> shift));
        std::vector<unsigned char> body(type, type + 4);
        body.insert(body.end(), data.begin(), data.end());
        png.insert(png.end(), body.begin(), body.end());
        // The CRC covers the type and the data but not the length, so body holds both before it is
        // hashed.
        const uint32_t crc = crc32(0, body.data(), static_cast<uInt>(body.size()));
        for (int shift = 24; shift >= 0; shift -= 8)
            png.push_back(static_cast<unsigned char>(crc >> shift));
    };
    std::vector<unsigned char> header = {static_cast<unsigned char>(width >> 24), static_cast<unsigned char>(width >> 16),
                                         static_cast<unsigned char>(width >> 8), static_cast<unsigned char>(width),
                                         static_cast<unsigned char>(height >> 24), static_cast<unsigned char>(height >> 16),
                                         static_cast<unsigned char>(height >> 8), static_cast<unsigned char>(height),
                                         1, 0, 0, 0, 0};  // 1-bit grey
    chunk("IHDR", header);
    // Rows of filter byte 0 and zero bits, compressed as one stream.
    const size_t row = 1 + (width + 7) / 8;
    z_stream stream = {};
    deflateInit(&stream, 9);
    // At most 64 zero rows are fed per call, so the input buffer stays small whatever the height;
    // e.g. width 10000 gives rows of 1 + 1250 = 1251 bytes.
    std::vector<unsigned char> zeros(row * 64, 0), out(1 << 20), data;
    for (uint32_t y = 0; y < height; y += 64) {
        stream.next_in = zeros.data();
        stream.avail_in = static_cast<uInt>(row * std::min<uint32_t>(64, height - y));
        // deflate is called again until it leaves room in out, which means all output for this
        // input has been taken.
        do {
            stream.next_out = out.data();
            stream.avail_out = static_cast<uInt>(out.size());
            // Only the last batch, where y + 64 reaches height, finishes the stream.
            deflate(&stream, y + 64 >= height ? Z_FINISH : Z_NO_FLUSH);
            data.insert(data.end(), out.data(), stream.next_out);
        } while (stream.avail_out == 0);
    }
    deflateEnd(&stream);
    chunk("IDAT", data);
    chunk("IEND", {});
    return png;
}

std::vector<unsigned char> GifBomb(const std::string& path, int width, int height, int count)
{
    const std::string command = "convert -size " + std::to_string(width) + "x" + std::to_string(height) +
                                " xc:black '" + path + "'";
    // A nonzero exit status gives an empty result, as does a file shorter than 14 bytes.
    if (std::system(command.c_str()) != 0)
        return {};
    std::vector<unsigned char> gif = ReadFileBytes(path);
    if (gif.size() < 14)
        return {};
    // After the screen descriptor and its colour table come the frame's
    // blocks, then the trailer byte.
    const size_t start = 13 + ((gif[10] & 0x80) ? 3u << ((gif[10] & 7) + 1) : 0);
    // Byte 10's top bit tells that a colour table of 3 << (n + 1) bytes follows, for its low bits
    // n; e.g. n = 0 puts the frame at 19. The trailer is cut off and added back after the copies.
    const size_t end = gif.size() - 1;
    const std::vector<unsigned char> frame(gif.begin() + start, gif.begin() + end);
    gif.resize(end);
    // Starting at 1 counts the frame already in the file.
    for (int i = 1; i < count; ++i)
        gif.insert(gif.end(), frame.begin(), frame.end());
    gif.push_back(0x3B);
    return gif;
}

