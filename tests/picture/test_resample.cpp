#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "BlockShrinker.h"
#include "FilterPasses.h"
#include "FilteredResize.h"
#include "LanczosReference.h"
#include "Resample.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define RAZU_POISON(address, size) ASAN_POISON_MEMORY_REGION(address, size)
#define RAZU_UNPOISON(address, size) ASAN_UNPOISON_MEMORY_REGION(address, size)
#else
#define RAZU_POISON(address, size) ((void)(address), (void)(size))
#define RAZU_UNPOISON(address, size) ((void)(address), (void)(size))
#endif

namespace {

// A 24-bit RGB picture with its own pixel buffer.
struct SPixels
{
    SPixels(int w, int h, unsigned char fill = 0) : width(w), height(h), bytes(size_t(w) * h * 3, fill) {}
    SRgbImage View() { return {bytes.data(), width, height}; }
    const unsigned char* At(int x, int y) const { return &bytes[(size_t(y) * width + x) * 3]; }
    void Set(int x, int y, unsigned char r, unsigned char g, unsigned char b)
    {
        unsigned char* p = &bytes[(size_t(y) * width + x) * 3];
        p[0] = r;
        p[1] = g;
        p[2] = b;
    }
    void SetGrey(int x, int y, unsigned char v) { Set(x, y, v, v, v); }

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

SPixels Stretch(SPixels& source, int dw, int dh)
{
    SPixels target(dw, dh);
    StretchRgbRect(source.View(), target.View(), 0, 0, dw, dh, 0, 0, source.width, source.height);
    return target;
}

// Grey values of a target whose pixels are all grey.
std::vector<int> Greys(const SPixels& pixels)
{
    std::vector<int> greys;
    for (int y = 0; y < pixels.height; ++y) {
        for (int x = 0; x < pixels.width; ++x) {
            const unsigned char* p = pixels.At(x, y);
            EXPECT_TRUE(p[0] == p[1] && p[1] == p[2]) << x << "," << y;
            greys.push_back(p[0]);
        }
    }
    return greys;
}

// The step is (sw - 1) / dw source pixels: a 2 x 2 source onto 2 x 2 reads
// the half-way points for the second column and row.
TEST(StretchRgbRect, TwoByTwoOntoTwoByTwoAveragesTowardsTheSecondPixel)
{
    SPixels source(2, 2);
    source.Set(0, 0, 10, 200, 0);
    source.Set(1, 0, 20, 100, 255);
    source.Set(0, 1, 30, 0, 1);
    source.Set(1, 1, 41, 255, 3);
    const SPixels target = Stretch(source, 2, 2);
    const unsigned char expected[2][2][3] = {{{10, 200, 0}, {15, 150, 127}},
                                              {{20, 100, 0}, {25, 138, 64}}};
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x)
            EXPECT_EQ(0, std::memcmp(target.At(x, y), expected[y][x], 3)) << x << "," << y;
}

// Steps of 1/3: factors 341 and 170 of 512. Their sum 511 makes a white source
// come out as 254 wherever a fraction is not zero.
TEST(StretchRgbRect, TwoByTwoOntoThreeByThreeTruncatesTheWeights)
{
    SPixels white(2, 2, 255);
    EXPECT_EQ((std::vector<int>{255, 254, 254, 254, 254, 254, 254, 254, 254}),
              Greys(Stretch(white, 3, 3)));

    SPixels ramp(2, 2);
    ramp.SetGrey(1, 0, 255);
    ramp.SetGrey(1, 1, 255);
    // 255 x 170 x 512 >> 18 = 84, 255 x 341 x 512 >> 18 = 169, and on the second
    // row 255 x 170 x 511 >> 18 = 84.
    EXPECT_EQ((std::vector<int>{0, 84, 169, 0, 84, 169, 0, 84, 169}), Greys(Stretch(ramp, 3, 3)));
}

// Steps of 15/24 = 0.625 pixels are multiples of 1/512, so the factors of a
// column add up to 512 and a ramp of 10 per pixel comes out as floor(6.25 i).
TEST(StretchRgbRect, RampWithExactFactorsInterpolatesLinearly)
{
    SPixels ramp(16, 2);
    for (int x = 0; x < 16; ++x) {
        ramp.SetGrey(x, 0, static_cast<unsigned char>(10 * x));
        ramp.SetGrey(x, 1, static_cast<unsigned char>(10 * x));
    }
    std::vector<int> expected;
    for (int i = 0; i < 24; ++i)
        expected.push_back(i * 25 / 4);
    EXPECT_EQ(expected, Greys(Stretch(ramp, 24, 1)));
}

TEST(StretchRgbRect, ThreeByThreeOntoTwoByTwoTakesWholePixels)
{
    SPixels source = Random(3, 3, 7);
    const SPixels target = Stretch(source, 2, 2);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x)
            EXPECT_EQ(0, std::memcmp(target.At(x, y), source.At(x, y), 3)) << x << "," << y;
}

TEST(StretchRgbRect, SinglePixelRowsAndColumnsAreTheirOwnNeighbours)
{
    SPixels row(3, 1);
    SPixels column(1, 3);
    for (int i = 0; i < 3; ++i) {
        row.SetGrey(i, 0, static_cast<unsigned char>(100 * i));
        column.SetGrey(0, i, static_cast<unsigned char>(100 * i));
    }
    EXPECT_EQ((std::vector<int>{0, 50, 100, 150, 0, 50, 100, 150}), Greys(Stretch(row, 4, 2)));
    EXPECT_EQ((std::vector<int>{0, 0, 50, 50, 100, 100, 150, 150}), Greys(Stretch(column, 2, 4)));

    SPixels single(1, 1);
    single.Set(0, 0, 1, 2, 3);
    const SPixels target = Stretch(single, 3, 2);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(0, std::memcmp(target.At(x, y), single.At(0, 0), 3));
}

TEST(StretchRgbRect, EmptyOrMisplacedRectanglesWriteNothing)
{
    SPixels source = Random(4, 4, 3);
    struct SCase
    {
        int dx, dy, dw, dh, sx, sy, sw, sh;
    };
    const SCase cases[] = {{0, 0, 0, 2, 0, 0, 4, 4},  {0, 0, 2, 0, 0, 0, 4, 4},
                           {0, 0, 2, 2, 0, 0, 0, 4},  {0, 0, 2, 2, 1, 0, 4, 4},
                           {0, 0, 2, 2, 0, -1, 4, 4}, {2, 0, 2, 2, 0, 0, 4, 4},
                           {0, 0, 3, 3, 0, 0, 4, 4}};
    for (const SCase& c : cases) {
        SPixels target(3, 2, 9);
        StretchRgbRect(source.View(), target.View(), c.dx, c.dy, c.dw, c.dh, c.sx, c.sy, c.sw, c.sh);
        EXPECT_EQ(std::vector<unsigned char>(target.bytes.size(), 9), target.bytes);
    }
}

// Only the source rectangle is read (everything around it is poisoned under
// AddressSanitizer, and white otherwise), and only the target rectangle written.
TEST(StretchRgbRect, ReadsAndWritesOnlyInsideTheRectangles)
{
    // Rectangle rows start 8-byte aligned (x = 8, 16 pixels per row), so the
    // poisoned gaps between them are exact.
    const int sx = 8;
    const int sy = 1;
    struct SCase
    {
        int sw, sh, dw, dh;
    };
    const SCase cases[] = {{1, 1, 3, 2}, {2, 2, 5, 7}, {5, 3, 2, 2},
                           {8, 4, 17, 9}, {8, 4, 3, 1}, {1, 4, 1, 9}};
    for (const SCase& c : cases) {
        SPixels source(16, 6, 255);
        for (int y = sy; y < sy + c.sh; ++y)
            std::memset(&source.bytes[(size_t(y) * 16 + sx) * 3], 0, size_t(c.sw) * 3);
        unsigned char* base = source.bytes.data();
        const size_t rowBytes = 16 * 3;
        size_t gapStart = 0;
        for (int y = sy; y < sy + c.sh; ++y) {
            const size_t rectStart = y * rowBytes + sx * 3;
            RAZU_POISON(base + gapStart, rectStart - gapStart);
            gapStart = rectStart + c.sw * 3;
        }
        RAZU_POISON(base + gapStart, source.bytes.size() - gapStart);

        SPixels target(c.dw + 2, c.dh + 2, 9);
        StretchRgbRect(source.View(), target.View(), 1, 1, c.dw, c.dh, sx, sy, c.sw, c.sh);
        RAZU_UNPOISON(base, source.bytes.size());
        for (int y = 0; y < target.height; ++y) {
            for (int x = 0; x < target.width; ++x) {
                const bool inside = x >= 1 && y >= 1 && x <= c.dw && y <= c.dh;
                EXPECT_EQ(inside ? 0 : 9, target.At(x, y)[0]) << c.sw << "x" << c.sh << " at " << x << "," << y;
            }
        }
    }
}

// Columns (or rows) whose positions need more than 32 bits: wider than 8193
// pixels. With steps of exactly 2.5 pixels, target column 4000 reads source
// column 10000 at fraction 0, so that part of the result must equal the
// resampling of the region starting there, whose arithmetic fits 32 bits.
TEST(StretchRgbRect, LargeSourcesMatchTheirSmallCounterpartRegion)
{
    SPixels wide = Random(20001, 3, 11);
    SPixels wideTarget(8000, 2);
    StretchRgbRect(wide.View(), wideTarget.View(), 0, 0, 8000, 2, 0, 0, 20001, 3);
    SPixels region(2000, 2);
    StretchRgbRect(wide.View(), region.View(), 0, 0, 2000, 2, 10000, 0, 5001, 3);
    for (int y = 0; y < 2; ++y)
        ASSERT_EQ(0, std::memcmp(wideTarget.At(4000, y), region.At(0, y), 2000 * 3)) << y;

    SPixels tall = Random(3, 20001, 12);
    SPixels tallTarget(2, 8000);
    StretchRgbRect(tall.View(), tallTarget.View(), 0, 0, 2, 8000, 0, 0, 3, 20001);
    SPixels tallRegion(2, 2000);
    StretchRgbRect(tall.View(), tallRegion.View(), 0, 0, 2, 2000, 0, 10000, 3, 5001);
    ASSERT_EQ(0, std::memcmp(tallTarget.At(0, 4000), tallRegion.At(0, 0), tallRegion.bytes.size()));

    // Whole steps of 2000 pixels land on source pixels exactly.
    SPixels subsample(10, 1);
    StretchRgbRect(wide.View(), subsample.View(), 0, 0, 10, 1, 0, 0, 20001, 1);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(0, std::memcmp(subsample.At(i, 0), wide.At(i * 2000, 0), 3)) << i;
}

TEST(FitToArea, KeepsTheAspectAndTruncates)
{
    struct SCase
    {
        int cw, ch, w, h, nw, nh;
    };
    const SCase cases[] = {
        {800, 600, 100, 50, 800, 400},     // enlarged; the window is not wider
        {600, 500, 3000, 1000, 600, 200},  // 1.2 is not above 3.0
        {800, 600, 800, 600, 800, 600},    // equal aspects take the second branch
        {800, 600, 50, 100, 300, 600},     // the window is relatively wider
        {600, 500, 3000, 1, 600, 0},       // the height truncates to 0
        {0, 500, 100, 100, 0, 0},          // no width at all
    };
    for (const SCase& c : cases) {
        int nw = -1;
        int nh = -1;
        FitToArea(c.cw, c.ch, c.w, c.h, &nw, &nh);
        EXPECT_EQ(c.nw, nw) << c.w << "x" << c.h << " in " << c.cw << "x" << c.ch;
        EXPECT_EQ(c.nh, nh) << c.w << "x" << c.h << " in " << c.cw << "x" << c.ch;
    }
}

// Every target pixel computed in double precision over the whole source.
SPixels Reference(const SPixels& source, int tw, int th)
{
    SPixels target(tw, th);
    for (int j = 0; j < th; ++j) {
        const std::vector<double> wy = LanczosWeights(j, source.height, th);
        for (int i = 0; i < tw; ++i) {
            const std::vector<double> wx = LanczosWeights(i, source.width, tw);
            for (int c = 0; c < 3; ++c) {
                double value = 0;
                for (int y = 0; y < source.height; ++y)
                    for (int x = 0; x < source.width; ++x)
                        value += wy[y] * wx[x] * source.At(x, y)[c];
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
        {200, 40, 75, 15}, // 0.375, rows long enough to be fetched ahead
    };
    // Each kind of instructions the processor has, narrowest first: all
    // within a grey level of the reference, and all alike, as they do the
    // same integer arithmetic.
    std::vector<std::vector<unsigned char>> plain;
    for (const EFilterInstructions asked :
         {EFilterInstructions::Plain, EFilterInstructions::Avx2, EFilterInstructions::Avx512}) {
        const EFilterInstructions used = UseFilterInstructions(asked);
        if (used != asked)
            break;
        SCOPED_TRACE("instructions " + std::to_string(static_cast<int>(used)));
        unsigned seed = 1;
        for (size_t i = 0; i < std::size(cases); ++i) {
            const auto& c = cases[i];
            SCOPED_TRACE(std::to_string(c.sw) + "x" + std::to_string(c.sh) + " to " + std::to_string(c.tw) + "x" +
                         std::to_string(c.th));
            SPixels source = Random(c.sw, c.sh, seed++);
            SPixels target(c.tw, c.th);
            FilteredResize(source.View(), target.View());
            const SPixels expected = Reference(source, c.tw, c.th);
            for (size_t k = 0; k < target.bytes.size(); ++k)
                ASSERT_LE(std::abs(int(target.bytes[k]) - int(expected.bytes[k])), 1) << "byte " << k;
            if (used == EFilterInstructions::Plain)
                plain.push_back(target.bytes);
            else
                EXPECT_EQ(plain[i], target.bytes);
        }
    }
    UseFilterInstructions(EFilterInstructions::Avx512);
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
                EXPECT_LE(std::abs(target.At(x, y)[0] - c.mean), c.spread) << x << "," << y;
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
                            sum += source.At(sx, sy)[k];
                    EXPECT_EQ((sum + count / 2) / count, pixels.bytes[(size_t(y) * tw + x) * 3 + k])
                        << x << "," << y << " colour " << k;
                }
            }
        }
    }
}

}  // namespace
