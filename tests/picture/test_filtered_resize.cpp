#include <cmath>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "BlockShrinker.h"
#include "FilteredResize.h"

namespace {

// A 24-bit RGB picture with its own pixels, exactly as many as it holds, so
// a read past its end is caught under AddressSanitizer.
struct SPixels
{
    SPixels(int w, int h) : width(w), height(h), bytes(size_t(w) * h * 3, 0) {}
    SRgbImage View() { return {bytes.data(), width, height}; }
    int At(int x, int y, int c) const { return bytes[(size_t(y) * width + x) * 3 + c]; }

    int width;
    int height;
    std::vector<unsigned char> bytes;
};

SPixels Random(int w, int h, unsigned seed)
{
    SPixels pixels(w, h);
    std::mt19937 random(seed);
    for (unsigned char& b : pixels.bytes)
        b = static_cast<unsigned char>(random());
    return pixels;
}

double Lanczos3(double x)
{
    if (x == 0)
        return 1;
    if (std::fabs(x) >= 3)
        return 0;
    return 3 * std::sin(M_PI * x) * std::sin(M_PI * x / 3) / (M_PI * M_PI * x * x);
}

// The weights of every source position for one target position, straight
// from the filter's definition: centred at (i + 0.5) x scale, stretched by
// the reduction, positions outside the picture left out and the rest summing
// to 1.
std::vector<double> Weights(int i, int sourceSide, int targetSide)
{
    const double scale = double(sourceSide) / targetSide;
    const double stretch = scale > 1 ? scale : 1;
    std::vector<double> weights(sourceSide);
    double sum = 0;
    for (int x = 0; x < sourceSide; ++x)
        sum += weights[x] = Lanczos3((x + 0.5 - (i + 0.5) * scale) / stretch);
    for (double& w : weights)
        w /= sum;
    return weights;
}

// Every target pixel computed in double precision over the whole source.
SPixels Reference(const SPixels& source, int tw, int th)
{
    SPixels target(tw, th);
    for (int j = 0; j < th; ++j) {
        const std::vector<double> wy = Weights(j, source.height, th);
        for (int i = 0; i < tw; ++i) {
            const std::vector<double> wx = Weights(i, source.width, tw);
            for (int c = 0; c < 3; ++c) {
                double value = 0;
                for (int y = 0; y < source.height; ++y)
                    for (int x = 0; x < source.width; ++x)
                        value += wy[y] * wx[x] * source.At(x, y, c);
                const long rounded = std::lround(value);
                target.bytes[(size_t(j) * tw + i) * 3 + c] =
                    static_cast<unsigned char>(rounded < 0 ? 0 : rounded > 255 ? 255 : rounded);
            }
        }
    }
    return target;
}

// Scales of each direction: the reductions a page fitted to a screen sees
// (1/3, 0.38, 1/2), enlargements (1.7, 4), one pixel wide or high.
TEST(FilteredResize, MatchesTheFilterComputedDirectly)
{
    const struct
    {
        int sw, sh, tw, th;
    } cases[] = {
        {30, 27, 10, 9},   // 1/3
        {50, 21, 19, 8},   // 0.38
        {20, 16, 10, 8},   // 1/2
        {10, 13, 17, 22},  // 1.7
        {6, 5, 24, 20},    // 4
        {41, 9, 19, 15},   // 0.46 across, 1.7 down
        {1, 12, 5, 5},     // a single column, spread
        {12, 1, 4, 3},     // a single row
        {7, 7, 1, 1},      // down to one pixel
    };
    unsigned seed = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.sw) + "x" + std::to_string(c.sh) + " to " + std::to_string(c.tw) + "x" +
                     std::to_string(c.th));
        SPixels source = Random(c.sw, c.sh, seed++);
        SPixels target(c.tw, c.th);
        FilteredResize(source.View(), target.View());
        const SPixels expected = Reference(source, c.tw, c.th);
        for (size_t k = 0; k < target.bytes.size(); ++k)
            ASSERT_LE(std::abs(int(target.bytes[k]) - int(expected.bytes[k])), 1) << "byte " << k;
    }
}

// Stripes finer than the target can show come out as their mean grey, not
// as stripes of another width (moiré); a flat picture stays flat.
TEST(FilteredResize, FinePatternsTurnToTheirMeanGrey)
{
    const struct
    {
        int period;  // a black line every period pixels, white between
        int tw;
        int mean;
        int spread;  // the most any target pixel may differ from the mean
    } cases[] = {
        {3, 228, 170, 3},  // hatching fitted from 600 to 228 (0.38)
        {3, 200, 170, 3},  // the same at 1/3, where the lines meet the pixels in step
        {3, 300, 170, 9},  // at 1/2 the lines lie in the filter's transition band: a faint ripple stays
        {2, 300, 128, 1},  // single-pixel lines halved
        {1, 157, 0, 0},    // flat
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("period " + std::to_string(c.period) + " to " + std::to_string(c.tw));
        SPixels source(600, 30);
        for (int y = 0; y < source.height; ++y)
            for (int x = 0; x < source.width; ++x)
                for (int k = 0; k < 3; ++k)
                    source.bytes[(size_t(y) * 600 + x) * 3 + k] =
                        x % c.period == 0 ? 0 : 255;
        SPixels target(c.tw, 12);
        FilteredResize(source.View(), target.View());
        // Three target pixels from each edge feel the edge.
        for (int y = 0; y < target.height; ++y)
            for (int x = 3; x < target.width - 3; ++x)
                EXPECT_LE(std::abs(target.At(x, y, 0) - c.mean), c.spread) << x << "," << y;
    }
}

TEST(ShrinkFactor, LeavesTheFilterAtLeastAHalving)
{
    const struct
    {
        int sw, sh, tw, th, factor;
    } cases[] = {
        {2400, 3600, 640, 960, 1},    // 3.75: the filter alone
        {16000, 16000, 1024, 1024, 7},
        {1000, 1000, 1000, 1000, 1},  // same size
        {100, 100, 400, 400, 1},      // enlarged
        {9000, 600, 100, 100, 3},     // the direction reduced less decides
        {16384, 1, 1, 1, 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.factor, ShrinkFactor(c.sw, c.sh, c.tw, c.th)) << c.sw << "x" << c.sh;
}

// Each target pixel is the rounded mean of its block; blocks cut by the right
// and bottom edges are the means of what they hold; shrinking in place reads
// every row before its target row is written.
TEST(BlockShrinker, MeansOfBlocksInPlace)
{
    const struct
    {
        int w, h, factor;
    } cases[] = {{5, 3, 2}, {7, 8, 3}, {4, 4, 4}, {6, 2, 1}, {3, 5, 7}};
    unsigned seed = 10;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " by " + std::to_string(c.factor));
        SPixels pixels = Random(c.w, c.h, seed++);
        const SPixels source = pixels;
        ShrinkRgb(pixels.View(), c.factor, pixels.bytes.data());
        const int tw = CBlockShrinker::ShrunkSide(c.w, c.factor);
        const int th = CBlockShrinker::ShrunkSide(c.h, c.factor);
        for (int y = 0; y < th; ++y) {
            for (int x = 0; x < tw; ++x) {
                for (int k = 0; k < 3; ++k) {
                    int sum = 0;
                    int count = 0;
                    for (int sy = y * c.factor; sy < std::min((y + 1) * c.factor, c.h); ++sy)
                        for (int sx = x * c.factor; sx < std::min((x + 1) * c.factor, c.w); ++sx, ++count)
                            sum += source.At(sx, sy, k);
                    EXPECT_EQ((sum + count / 2) / count, pixels.bytes[(size_t(y) * tw + x) * 3 + k])
                        << x << "," << y << " colour " << k;
                }
            }
        }
    }
}

}  // namespace
