#include "Resample.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

// One source pixel is 2^18 units; a position's fraction is its low 18 bits.
constexpr int kFractionBits = 18;
constexpr int64_t kOne = int64_t(1) << kFractionBits;
constexpr int64_t kFractionMask = kOne - 1;
// Weights are products of two 9-bit factors, each a fraction shifted right by 9.
constexpr int kFactorShift = 9;

// Where target column i reads: byte offsets of its left and right source pixels
// within a row, and the 9-bit factors of the two.
struct SColumn
{
    int left;
    int right;
    int leftFactor;
    int rightFactor;
};

bool Inside(const SRgbImage& image, int x, int y, int w, int h)
{
    return image.data && x >= 0 && y >= 0 && w > 0 && h > 0 && x <= image.width - w &&
           y <= image.height - h;
}

int64_t Step(int sourceSide, int targetSide)
{
    return static_cast<int64_t>(static_cast<double>(sourceSide - 1) / targetSide *
                                static_cast<double>(kOne));
}

}  // namespace

void StretchRgbRect(const SRgbImage& source, const SRgbImage& target,
                    int dx, int dy, int dw, int dh, int sx, int sy, int sw, int sh)
{
    if (!Inside(source, sx, sy, sw, sh) || !Inside(target, dx, dy, dw, dh))
        return;
    // Positions are 64-bit: i x xstep reaches (sw - 1) x 2^18, beyond 32 bits
    // for sources wider than 8193 pixels.
    const int64_t xstep = Step(sw, dw);
    const int64_t ystep = Step(sh, dh);

    std::vector<SColumn> columns(dw);
    const int lastColumn = sx + sw - 1;
    for (int i = 0; i < dw; ++i) {
        const int64_t position = i * xstep;
        const int fx = static_cast<int>(position & kFractionMask);
        // The step never reaches the last column, so the right neighbour stays
        // inside; a single column is its own neighbour.
        const int xi = std::min(static_cast<int>(position >> kFractionBits) + sx, lastColumn);
        const int right = std::min(xi + 1, lastColumn);
        columns[i] = {xi * 3, right * 3, static_cast<int>((kOne - fx) >> kFactorShift),
                      fx >> kFactorShift};
    }

    const size_t sourceStride = static_cast<size_t>(source.width) * 3;
    const size_t targetStride = static_cast<size_t>(target.width) * 3;
    for (int j = 0; j < dh; ++j) {
        int yi = sy;
        int lower = sy;
        int64_t fy = 0;
        if (sh > 1) {
            const int64_t position = j * ystep;
            yi = static_cast<int>(std::min<int64_t>(position >> kFractionBits, sh - 2)) + sy;
            lower = yi + 1;
            fy = position - (static_cast<int64_t>(yi - sy) << kFractionBits);
        }
        const int upperFactor = static_cast<int>((kOne - fy) >> kFactorShift);
        const int lowerFactor = static_cast<int>(fy >> kFactorShift);
        const unsigned char* top = source.data + static_cast<size_t>(yi) * sourceStride;
        const unsigned char* bottom = source.data + static_cast<size_t>(lower) * sourceStride;
        unsigned char* out = target.data + static_cast<size_t>(dy + j) * targetStride +
                             static_cast<size_t>(dx) * 3;
        // p00 w00 + p01 w01 + p10 w10 + p11 w11 with w = (column factor) x (row
        // factor), grouped by row factor: the same integers, fewer products.
        for (const SColumn& c : columns) {
            for (int k = 0; k < 3; ++k) {
                const int upper = top[c.left + k] * c.leftFactor + top[c.right + k] * c.rightFactor;
                const int below =
                    bottom[c.left + k] * c.leftFactor + bottom[c.right + k] * c.rightFactor;
                out[k] = static_cast<unsigned char>(
                    (upper * upperFactor + below * lowerFactor) >> kFractionBits);
            }
            out += 3;
        }
    }
}

void FitToArea(int areaWidth, int areaHeight, int imageWidth, int imageHeight,
               int* fitWidth, int* fitHeight)
{
    const double areaAspect = static_cast<double>(areaWidth) / areaHeight;
    const double imageAspect = static_cast<double>(imageWidth) / imageHeight;
    if (areaAspect > imageAspect) {
        *fitHeight = areaHeight;
        *fitWidth = static_cast<int>(areaHeight * imageAspect);
    } else {
        *fitWidth = areaWidth;
        *fitHeight = static_cast<int>(areaWidth / imageAspect);
    }
}
