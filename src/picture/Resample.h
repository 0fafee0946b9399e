#pragma once

// A 24-bit RGB picture in memory: 3 bytes per pixel in the order R, G, B, rows
// stored top to bottom, each exactly 3 x width bytes long (a wxImage's layout).
struct SRgbImage
{
    unsigned char* data;
    int width;
    int height;
};

// Bilinear resampling of the source rectangle at (sx, sy) of sw x sh pixels onto
// the target rectangle at (dx, dy) of dw x dh pixels, in fixed point with 18
// fraction bits. The source is only read, and never outside its rectangle.
// Rectangles that are empty or do not lie inside their picture produce no pixels.
void StretchRgbRect(const SRgbImage& source, const SRgbImage& target,
                    int dx, int dy, int dw, int dh, int sx, int sy, int sw, int sh);

// The size of an image of imageWidth x imageHeight fitted into an area of
// areaWidth x areaHeight keeping its aspect, enlarged or shrunk; the computed
// side is truncated toward zero, so it may come out as 0. The sizes must be
// positive except areaWidth, which may be 0.
void FitToArea(int areaWidth, int areaHeight, int imageWidth, int imageHeight,
               int* fitWidth, int* fitHeight);
