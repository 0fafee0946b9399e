#pragma once

#include <cstdio>
#include <map>
#include <string>
#include <vector>

// A small picture stored as PNG with text keys beside its pixels, the way
// desktop thumbnails are kept: "Thumb::URI" names the file the picture shows,
// "Thumb::MTime" its modification time, so a reader can tell whether the
// picture still belongs to the file.
struct SThumbnailPng
{
    int width = 0;
    int height = 0;
    // Rows top to bottom, 4 bytes a pixel: R, G, B, A (written as RGB when
    // every pixel is opaque).
    std::vector<unsigned char> rgba;
    std::map<std::string, std::string> texts;
};

// The largest side a stored thumbnail may have: the largest size of the
// desktop's thumbnail folders (xx-large).
constexpr int kThumbnailMaxSide = 1024;

// A thumbnail of 24-bit RGB rows (width x height, top to bottom), opaque,
// without text keys.
SThumbnailPng ThumbnailFromRgb(const unsigned char* rgb, int width, int height);

// Writes the picture and its text keys as PNG to the open file; false with
// libpng's reason otherwise.
bool WriteThumbnailPng(std::FILE* file, const SThumbnailPng& picture, std::string* reason);

// Reads a PNG (any colour type and depth, brought to 8-bit RGBA) with its
// text keys; false with the reason when it is no PNG, is damaged or has a side
// over kThumbnailMaxSide (a stored file is outside input).
bool ReadThumbnailPng(std::FILE* file, SThumbnailPng* picture, std::string* reason);
