#include "Resample.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#if defined(__GNUC__) && defined(__x86_64__)
#include <tmmintrin.h>
#define RAZU_X86_64 1
#endif

namespace {

// One source pixel is 2^18 units; a position's fraction is its low 18 bits.
constexpr int kFractionBits = 18;
constexpr int64_t kOne = int64_t(1) << kFractionBits;
constexpr int64_t kFractionMask = kOne - 1;
// Weights are products of two 9-bit factors, each a fraction shifted right by 9.
constexpr int kFactorShift = 9;

// The vertical pass is a plain loop over arrays; on x86-64 it is also compiled
// for AVX2 and the better version is chosen when the program loads. Not under
// ThreadSanitizer: the choosing code runs before the sanitizer is set up and
// would crash in its instrumentation.
#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define RAZU_THREAD_SANITIZER 1
#endif
#endif
#if RAZU_X86_64 && !RAZU_THREAD_SANITIZER
#define RAZU_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define RAZU_VECTOR_CLONES
#endif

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

// One source row blended across: per target column and colour, left x its
// factor + right x its factor (at most 255 x 512), for columns from to count.
// The same columns of the row needed next are fetched into the cache
// meanwhile: rows of a large source are far apart, and each is read once.
void BlendColumnsFrom(int from, const unsigned char* row, const unsigned char* nextRow,
                      const SColumn* columns, int count, int32_t* out)
{
    for (int i = from; i < count; ++i) {
        const SColumn& c = columns[i];
        __builtin_prefetch(nextRow + c.left);
        for (int k = 0; k < 3; ++k)
            out[i * 3 + k] = row[c.left + k] * c.leftFactor + row[c.right + k] * c.rightFactor;
    }
}

#if RAZU_X86_64
// The same with SSSE3 for the first pairs columns, whose right neighbour
// follows the left one and whose 8 bytes from the left one lie inside the
// row: both pixels in one load, spread to 16-bit R0 R1 G0 G1 B0 B1 0 0 and
// multiplied by the factor pair into R, G, B and a 0 that the next column's R
// overwrites (out has room for one more value).
__attribute__((target("ssse3"))) void BlendColumnsSsse3(int pairs, const unsigned char* row,
                                                      const unsigned char* nextRow,
                                                      const SColumn* columns, int count,
                                                      int32_t* out)
{
    const __m128i spread = _mm_setr_epi8(0, -1, 3, -1, 1, -1, 4, -1, 2, -1, 5, -1, -1, -1, -1, -1);
    for (int i = 0; i < pairs; ++i) {
        const SColumn& c = columns[i];
        __builtin_prefetch(nextRow + c.left);
        const __m128i pixels =
            _mm_shuffle_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(row + c.left)), spread);
        const __m128i factors = _mm_set1_epi32(c.leftFactor | (c.rightFactor << 16));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i * 3), _mm_madd_epi16(pixels, factors));
    }
    BlendColumnsFrom(pairs, row, nextRow, columns, count, out);
}
#endif

void BlendColumns(int pairs, const unsigned char* row, const unsigned char* nextRow,
                  const SColumn* columns, int count, int32_t* out)
{
#if RAZU_X86_64
    static const bool ssse3 = __builtin_cpu_supports("ssse3");
    if (ssse3) {
        BlendColumnsSsse3(pairs, row, nextRow, columns, count, out);
        return;
    }
#endif
    BlendColumnsFrom(0, row, nextRow, columns, count, out);
}

// Two blended rows weighted by their row factors, back to bytes.
RAZU_VECTOR_CLONES void BlendRows(const int32_t* upper, const int32_t* lower, int upperFactor,
                                  int lowerFactor, unsigned char* out, int count)
{
    for (int k = 0; k < count; ++k)
        out[k] = static_cast<unsigned char>((upper[k] * upperFactor + lower[k] * lowerFactor) >>
                                            kFractionBits);
}

// The source rows a target row reads and their 9-bit factors.
struct SRowPair
{
    int upper;
    int lower;
    int upperFactor;
    int lowerFactor;
};

SRowPair RowPair(int j, int64_t ystep, int sy, int sh)
{
    if (sh == 1)
        return {sy, sy, static_cast<int>(kOne >> kFactorShift), 0};  // its own neighbour
    const int64_t position = j * ystep;
    const int yi = static_cast<int>(std::min<int64_t>(position >> kFractionBits, sh - 2));
    const int64_t fy = position - (static_cast<int64_t>(yi) << kFractionBits);
    return {yi + sy, yi + sy + 1, static_cast<int>((kOne - fy) >> kFactorShift),
            static_cast<int>(fy >> kFactorShift)};
}

}  // namespace

// Per pixel and colour the result is (p00 w00 + p01 w01 + p10 w10 + p11 w11) >> 18
// with w = (column factor) x (row factor). Grouped by row factor it is the same
// integer computed in two passes: each source row is blended across once, and
// kept while consecutive target rows read it (when enlarging).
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
    // Columns are in source order: those that can be read as a pair come first.
    const int rowEnd = (sx + sw) * 3;
    int pairs = 0;
    while (pairs < dw && columns[pairs].right == columns[pairs].left + 3 &&
           columns[pairs].left + 8 <= rowEnd)
        ++pairs;

    const size_t sourceStride = static_cast<size_t>(source.width) * 3;
    const size_t targetStride = static_cast<size_t>(target.width) * 3;
    const int count = dw * 3;
    std::vector<int32_t> upper(count + 1);
    std::vector<int32_t> lower(count + 1);
    int upperRow = -1;
    int lowerRow = -1;
    for (int j = 0; j < dh; ++j) {
        const SRowPair rows = RowPair(j, ystep, sy, sh);
        const SRowPair next = RowPair(j + 1 < dh ? j + 1 : j, ystep, sy, sh);
        if (rows.upper != upperRow) {
            if (rows.upper == lowerRow) {
                upper.swap(lower);
                lowerRow = -1;
            } else {
                BlendColumns(pairs, source.data + rows.upper * sourceStride,
                             source.data + next.upper * sourceStride, columns.data(), dw, upper.data());
            }
            upperRow = rows.upper;
        }
        if (rows.lower != lowerRow) {
            BlendColumns(pairs, source.data + rows.lower * sourceStride,
                         source.data + next.lower * sourceStride, columns.data(), dw, lower.data());
            lowerRow = rows.lower;
        }
        BlendRows(upper.data(), lower.data(), rows.upperFactor, rows.lowerFactor,
                  target.data + static_cast<size_t>(dy + j) * targetStride + static_cast<size_t>(dx) * 3,
                  count);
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
