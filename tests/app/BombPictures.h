#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Decompression bombs for the viewer's tests and benchmark: small files that
// declare pictures far larger than any page.

// A PNG declaring width x height pixels of one bit each, all zero: a few
// kilobytes that a decoder would turn into width x height x 3 bytes.
std::vector<unsigned char> PngBomb(uint32_t width, uint32_t height);

// A GIF of count frames of width x height: one black frame made by
// ImageMagick (written at path on the way), its image block repeated.
std::vector<unsigned char> GifBomb(const std::string& path, int width, int height, int count);
