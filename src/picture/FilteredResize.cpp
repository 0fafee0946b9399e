#include "FilteredResize.h"

#include "BlockShrinker.h"

#include <algorithm>
#include <cmath>
#include <vector>

#if defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

// Lanczos-3: the sinc windowed by a sinc three times as wide.
constexpr double kLobes = 3.0;

double Sinc(double x)
{
    if (x == 0.0)
        return 1.0;
    const double px = M_PI * x;
    return std::sin(px) / px;
}

double Lanczos(double x)
{
    return std::fabs(x) < kLobes ? Sinc(x) * Sinc(x / kLobes) : 0.0;
}

// For each target position along one direction: the first source position it
// reads and the weights of the source positions from there, taps of them each
// (padded with zeros), summing to 1.
struct SFilterTaps
{
    std::vector<int> first;
    std::vector<float> weights;
    int taps = 0;
};

// The filter's centre for target position i lies at (i + 0.5) x scale in the
// source, both pictures' edges at 0. Shrinking widens the filter by the
// reduction. Near an edge the taps that would fall outside are left out and
// the rest weighted up, so an edge is neither darkened nor mirrored.
SFilterTaps MakeTaps(int sourceSide, int targetSide)
{
    const double scale = static_cast<double>(sourceSide) / targetSide;
    const double stretch = std::max(scale, 1.0);
    const double support = kLobes * stretch;
    SFilterTaps taps;
    taps.taps = std::min(static_cast<int>(std::ceil(support)) * 2 + 1, sourceSide);
    taps.first.resize(targetSide);
    taps.weights.assign(static_cast<size_t>(targetSide) * taps.taps, 0.0f);
    std::vector<double> weights(taps.taps);
    for (int i = 0; i < targetSide; ++i) {
        const double centre = (i + 0.5) * scale;
        int from = std::max(static_cast<int>(std::floor(centre - support + 0.5)), 0);
        const int to = std::min(static_cast<int>(std::floor(centre + support + 0.5)), sourceSide);
        from = std::max(std::min(from, to - taps.taps), 0);
        double sum = 0.0;
        for (int k = 0; k < taps.taps && from + k < to; ++k) {
            weights[k] = Lanczos((from + k + 0.5 - centre) / stretch);
            sum += weights[k];
        }
        taps.first[i] = from;
        float* out = &taps.weights[static_cast<size_t>(i) * taps.taps];
        for (int k = 0; k < taps.taps && from + k < to; ++k)
            out[k] = static_cast<float>(weights[k] / sum);
    }
    return taps;
}

// One row of the vertical pass: the source rows from first, weighted and
// summed, as floats of count values. Plain code, which the compiler
// vectorises over the row.
void SumRowsPlain(const unsigned char* first, size_t stride, const float* weights, int taps, float* out,
                  int from, int count)
{
    for (int x = from; x < count; ++x)
        out[x] = 0.0f;
    for (int k = 0; k < taps; ++k) {
        const float w = weights[k];
        const unsigned char* row = first + k * stride;
        for (int x = from; x < count; ++x)
            out[x] += w * row[x];
    }
}

#if defined(__GNUC__) && defined(__x86_64__)
// Eight bytes as eight floats.
__attribute__((target("avx2"))) inline __m256 LoadBytes(const unsigned char* bytes)
{
    return _mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(bytes))));
}

// The same with AVX2 and FMA, 32 values at a time kept in four registers over
// all the taps: each sum is stored once instead of once per tap, and the four
// chains of additions overlap instead of waiting for each other.
__attribute__((target("avx2,fma"))) void SumRowsAvx2(const unsigned char* first, size_t stride,
                                                     const float* weights, int taps, float* out, int count)
{
    int x = 0;
    for (; x + 32 <= count; x += 32) {
        __m256 sum[4] = {_mm256_setzero_ps(), _mm256_setzero_ps(), _mm256_setzero_ps(), _mm256_setzero_ps()};
        const unsigned char* row = first + x;
        for (int k = 0; k < taps; ++k, row += stride) {
            const __m256 w = _mm256_set1_ps(weights[k]);
            for (int part = 0; part < 4; ++part)
                sum[part] = _mm256_fmadd_ps(w, LoadBytes(row + part * 8), sum[part]);
        }
        for (int part = 0; part < 4; ++part)
            _mm256_storeu_ps(out + x + part * 8, sum[part]);
    }
    SumRowsPlain(first, stride, weights, taps, out, x, count);
}
#endif

void SumRows(const unsigned char* first, size_t stride, const float* weights, int taps, float* out, int count)
{
#if defined(__GNUC__) && defined(__x86_64__)
    static const bool avx2 = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    if (avx2) {
        SumRowsAvx2(first, stride, weights, taps, out, count);
        return;
    }
#endif
    SumRowsPlain(first, stride, weights, taps, out, 0, count);
}

unsigned char ToByte(float value)
{
    return static_cast<unsigned char>(std::min(std::max(value + 0.5f, 0.0f), 255.0f));
}

// One row of the horizontal pass: RGB floats in, bytes out. A pixel is summed
// as four floats (the fourth a neighbour's red, unused), one vector register.
void SumColumns(const float* row, const SFilterTaps& taps, unsigned char* out, int width)
{
    for (int i = 0; i < width; ++i) {
        const float* weights = &taps.weights[static_cast<size_t>(i) * taps.taps];
        const float* pixel = row + static_cast<size_t>(taps.first[i]) * 3;
#if defined(__SSE2__)
        // Four sums, of every fourth tap, so their additions overlap instead
        // of each waiting for the one before.
        __m128 sums[4] = {_mm_setzero_ps(), _mm_setzero_ps(), _mm_setzero_ps(), _mm_setzero_ps()};
        for (int k = 0; k < taps.taps; ++k, pixel += 3)
            sums[k & 3] = _mm_add_ps(sums[k & 3], _mm_mul_ps(_mm_set1_ps(weights[k]), _mm_loadu_ps(pixel)));
        alignas(16) float values[4];
        _mm_store_ps(values, _mm_add_ps(_mm_add_ps(sums[0], sums[1]), _mm_add_ps(sums[2], sums[3])));
#else
        float values[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        for (int k = 0; k < taps.taps; ++k, pixel += 3) {
            for (int c = 0; c < 3; ++c)
                values[c] += weights[k] * pixel[c];
        }
#endif
        for (int c = 0; c < 3; ++c)
            out[i * 3 + c] = ToByte(values[c]);
    }
}

}  // namespace

// The vertical pass runs first, over whole source rows, which vectorises well
// and leaves the horizontal pass, which does not, only the target's rows.
void FilteredResize(const SRgbImage& source, const SRgbImage& target)
{
    const SFilterTaps rows = MakeTaps(source.height, target.height);
    const SFilterTaps columns = MakeTaps(source.width, target.width);
    const size_t stride = static_cast<size_t>(source.width) * 3;
    // One float more than the row: the last pixel's fourth value.
    std::vector<float> summed(stride + 1, 0.0f);
    for (int j = 0; j < target.height; ++j) {
        SumRows(source.data + static_cast<size_t>(rows.first[j]) * stride, stride,
                &rows.weights[static_cast<size_t>(j) * rows.taps], rows.taps, summed.data(),
                static_cast<int>(stride));
        SumColumns(summed.data(), columns, target.data + static_cast<size_t>(j) * target.width * 3,
                   target.width);
    }
}

int ShrinkFactor(int sourceWidth, int sourceHeight, int targetWidth, int targetHeight)
{
    const int factor = std::min(sourceWidth / (2 * targetWidth), sourceHeight / (2 * targetHeight));
    return std::min(std::max(factor, 1), CBlockShrinker::kMaxFactor);
}

SRgbImage ShrinkForFilter(const SRgbImage& source, int width, int height)
{
    const int factor = ShrinkFactor(source.width, source.height, width, height);
    if (factor == 1)
        return source;
    ShrinkRgb(source, factor, source.data);
    return {source.data, CBlockShrinker::ShrunkSide(source.width, factor),
            CBlockShrinker::ShrunkSide(source.height, factor)};
}
