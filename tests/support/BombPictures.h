#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Decompression bombs for the viewer's tests and benchmark: small files that
// declare pictures far larger than any page.

// A PNG declaring width x height pixels of one bit each, all zero: a few
// kilobytes that a decoder would turn into width x height x 3 bytes. With
// alpha, 8-bit grey and alpha, all transparent.
std::vector<unsigned char> PngBomb(uint32_t width, uint32_t height, bool alpha = false);

// A GIF of count frames of width x height: one black frame made by
// ImageMagick (written at path on the way), its image block repeated.
std::vector<unsigned char> GifBomb(const std::string& path, int width, int height, int count);

// An icon whose directory declares a 16 x 16 picture while the bitmap it
// points at declares side x side (its height doubled for the mask, as icons
// store it); the bitmap's rows, all zero, are cut short at fileBytes.
std::vector<unsigned char> IcoBomb(int side, size_t fileBytes);

// An uncompressed 8-bit grey TIFF whose directory holds two ImageWidth tags,
// first then second, and height rows of which only a few kilobytes are there.
std::vector<unsigned char> TiffWithTwoWidths(uint32_t first, uint32_t second, uint32_t height);

// A progressive JPEG of a flat width x height picture whose smallest scan is
// repeated to make repeats more scans.
std::vector<unsigned char> JpegWithRepeatedScan(int width, int height, int repeats);

// A progressive JPEG of a 16 x 16 picture whose frame header declares
// width x height: its data ends long before such a picture would.
std::vector<unsigned char> ProgressiveJpegDeclaring(uint16_t width, uint16_t height);

// A lossless WebP of width x height transparent black pixels: every prefix
// code has a single symbol, which takes no bits, so the file has 28 bytes.
std::vector<unsigned char> LosslessWebPBomb(int width, int height);

// An IFF picture whose first chunk declares a length of 2^32 - 8: with the
// 8 bytes of its header, a step of 2^32 to the next chunk.
std::vector<unsigned char> IffWithWrappingChunk();

// An IFF picture of two bitmap headers, of first x first and then of
// second x second pixels of one plane, and a body of 128 bytes (whole for
// pictures up to 24 x 24).
std::vector<unsigned char> IffWithTwoBitmapHeaders(uint16_t first, uint16_t second);
