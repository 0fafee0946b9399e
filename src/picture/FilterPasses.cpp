#include "FilterPasses.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#if defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

constexpr int kRowShift = kWeightBits - kCarryBits;
constexpr int kColumnShift = kWeightBits + kCarryBits;

int16_t ToCarry(int32_t sum)
{
    return static_cast<int16_t>(std::min(std::max((sum + (1 << (kRowShift - 1))) >> kRowShift, -32768), 32767));
}

unsigned char ToByte(int32_t sum)
{
    return static_cast<unsigned char>(std::min(std::max((sum + (1 << (kColumnShift - 1))) >> kColumnShift, 0), 255));
}

// Plain code for what the vector code leaves (and for other processors); the
// same arithmetic, so both give the same values.
void SumRowsPlain(const unsigned char* first, size_t stride, const int16_t* const weights[2], int span,
                  int16_t* const out[2], int from, int count)
{
    for (int t = 0; t < 2; ++t) {
        // Only the source rows this target row reads: its weights are zero
        // around them.
        int begin = 0;
        int end = span;
        while (begin < end && weights[t][begin] == 0)
            ++begin;
        while (end > begin && weights[t][end - 1] == 0)
            --end;
        for (int x = from; x < count; ++x) {
            int32_t sum = 0;
            for (int k = begin; k < end; ++k)
                sum += weights[t][k] * first[k * stride + x];
            out[t][x] = ToCarry(sum);
        }
    }
}

void SplitColoursPlain(const int16_t* rgb, int from, int width, int16_t* planes, size_t planeStride)
{
    for (int x = from; x < width; ++x) {
        for (int c = 0; c < 3; ++c)
            planes[c * planeStride + x] = rgb[x * 3 + c];
    }
}

void SumColumnsPlain(const int16_t* planes, size_t planeStride, const SFilterTaps& taps, unsigned char* out,
                     int width)
{
    for (int i = 0; i < width; ++i) {
        const int16_t* weights = &taps.weights[static_cast<size_t>(i) * taps.stride];
        for (int c = 0; c < 3; ++c) {
            const int16_t* values = planes + c * planeStride + taps.first[i];
            int32_t sum = 0;
            for (int k = 0; k < taps.taps; ++k)
                sum += weights[k] * values[k];
            out[i * 3 + c] = ToByte(sum);
        }
    }
}

#if defined(__GNUC__) && defined(__x86_64__)
#define RAZU_AVX2 __attribute__((target("avx2")))

// The weights of source rows k and k + 1 from weights + k as one value, the
// first in its lower half, as the multiply-add pairs them.
int32_t WeightPair(const int16_t* weights)
{
    int32_t pair = 0;
    std::memcpy(&pair, weights, sizeof pair);
    return pair;
}

// Adds the four vectors of pairs of source values weighted by the pair of
// weights to sums. Written out: GCC keeps the sums in registers only so.
RAZU_AVX2 inline void AddWeighted(const __m256i values[4], int32_t pair, __m256i sums[4])
{
    const __m256i weights = _mm256_set1_epi32(pair);
    sums[0] = _mm256_add_epi32(sums[0], _mm256_madd_epi16(values[0], weights));
    sums[1] = _mm256_add_epi32(sums[1], _mm256_madd_epi16(values[1], weights));
    sums[2] = _mm256_add_epi32(sums[2], _mm256_madd_epi16(values[2], weights));
    sums[3] = _mm256_add_epi32(sums[3], _mm256_madd_epi16(values[3], weights));
}

// Adds source rows a and b, the pair of weights k of each target row, to
// both target rows' sums of 32 values: the bytes of a and b interleaved and
// widened to 16 bits once, so that one multiply-add weighs a pair for one
// target row. sums hold values 0-3, 4-7, 8-11 and 12-15 of each half.
RAZU_AVX2 inline void AddRowPair(const unsigned char* a, const unsigned char* b, const int16_t* const weights[2],
                                 int k, __m256i sums[2][4])
{
    const __m256i zero = _mm256_setzero_si256();
    const __m256i rowA = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a));
    const __m256i rowB = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b));
    const __m256i low = _mm256_unpacklo_epi8(rowA, rowB);
    const __m256i high = _mm256_unpackhi_epi8(rowA, rowB);
    const __m256i values[4] = {_mm256_unpacklo_epi8(low, zero), _mm256_unpackhi_epi8(low, zero),
                               _mm256_unpacklo_epi8(high, zero), _mm256_unpackhi_epi8(high, zero)};
    AddWeighted(values, WeightPair(weights[0] + k), sums[0]);
    AddWeighted(values, WeightPair(weights[1] + k), sums[1]);
}

RAZU_AVX2 inline __m256i RowShifted(__m256i sum)
{
    return _mm256_srai_epi32(_mm256_add_epi32(sum, _mm256_set1_epi32(1 << (kRowShift - 1))), kRowShift);
}

// Rounds the sums of 32 values to carried values and stores them in order.
RAZU_AVX2 inline void StoreRowSums(const __m256i sums[4], int16_t* out)
{
    // Packing works within halves: values 0-7 | 16-23 and 8-15 | 24-31.
    const __m256i first16 = _mm256_packs_epi32(RowShifted(sums[0]), RowShifted(sums[1]));
    const __m256i second16 = _mm256_packs_epi32(RowShifted(sums[2]), RowShifted(sums[3]));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm256_permute2x128_si256(first16, second16, 0x20));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 16), _mm256_permute2x128_si256(first16, second16, 0x31));
}

// The vertical passes read a few bytes at a time from each of some dozens
// of rows, more streams than the processor follows by itself, so the bytes a
// few lines further along each row are asked for as it is read (where the
// row goes on that far: fetch).
constexpr int kFetchAhead = 256;
inline void FetchAhead(const unsigned char* row)
{
    _mm_prefetch(reinterpret_cast<const char*>(row + kFetchAhead), _MM_HINT_T0);
}

// The row paired with source row k at row, of the span ones stride bytes
// apart: the next, or row itself for an odd last one.
inline const unsigned char* PairedRow(const unsigned char* row, size_t stride, int k, int span, bool fetch)
{
    const unsigned char* second = k + 1 < span ? row + stride : row;
    if (fetch) {
        FetchAhead(row);
        FetchAhead(second);
    }
    return second;
}

// 32 values at a time from value from, their sums kept in registers over
// all the source rows, so each is stored once. An odd last source row is
// paired with itself, at the padding's weight 0 (see PairedRow).
RAZU_AVX2 void SumRowsAvx2(const unsigned char* first, size_t stride, const int16_t* const weights[2], int span,
                           int16_t* const out[2], int from, int count)
{
    int x = from;
    for (; x + 32 <= count; x += 32) {
        __m256i sums[2][4] = {};
        const unsigned char* row = first + x;
        const bool fetch = x + kFetchAhead < count;
        for (int k = 0; k < span; k += 2, row += 2 * stride)
            AddRowPair(row, PairedRow(row, stride, k, span, fetch), weights, k, sums);
        StoreRowSums(sums[0], out[0] + x);
        StoreRowSums(sums[1], out[1] + x);
    }
    SumRowsPlain(first, stride, weights, span, out, x, count);
}

#define RAZU_AVX512 __attribute__((target("avx512bw,avx512vnni")))

// The same with AVX-512 and its multiply-add that sums as it goes, 64 values
// at a time; each quarter of a vector is widened and packed on its own, so
// sums hold values 0-3, 4-7, 8-11 and 12-15 of each quarter.
RAZU_AVX512 inline void AddWeighted512(const __m512i values[4], int32_t pair, __m512i sums[4])
{
    const __m512i weights = _mm512_set1_epi32(pair);
    sums[0] = _mm512_dpwssd_epi32(sums[0], values[0], weights);
    sums[1] = _mm512_dpwssd_epi32(sums[1], values[1], weights);
    sums[2] = _mm512_dpwssd_epi32(sums[2], values[2], weights);
    sums[3] = _mm512_dpwssd_epi32(sums[3], values[3], weights);
}

RAZU_AVX512 inline void AddRowPair512(const unsigned char* a, const unsigned char* b,
                                      const int16_t* const weights[2], int k, __m512i sums[2][4])
{
    const __m512i zero = _mm512_setzero_si512();
    const __m512i rowA = _mm512_loadu_si512(a);
    const __m512i rowB = _mm512_loadu_si512(b);
    const __m512i low = _mm512_unpacklo_epi8(rowA, rowB);
    const __m512i high = _mm512_unpackhi_epi8(rowA, rowB);
    const __m512i values[4] = {_mm512_unpacklo_epi8(low, zero), _mm512_unpackhi_epi8(low, zero),
                               _mm512_unpacklo_epi8(high, zero), _mm512_unpackhi_epi8(high, zero)};
    AddWeighted512(values, WeightPair(weights[0] + k), sums[0]);
    AddWeighted512(values, WeightPair(weights[1] + k), sums[1]);
}

// The shift with a full mask: the unmasked one trips GCC 12's warning of a
// used uninitialised value inside its header.
RAZU_AVX512 inline __m512i RowShifted512(__m512i sum)
{
    return _mm512_maskz_srai_epi32(0xFFFF, _mm512_add_epi32(sum, _mm512_set1_epi32(1 << (kRowShift - 1))),
                                   kRowShift);
}

RAZU_AVX512 inline void StoreRowSums512(const __m512i sums[4], int16_t* out)
{
    // Quarters 0-7 of the first packed vector and 8-15 of the second, in turn.
    const __m512i lowerHalves = _mm512_setr_epi64(0, 1, 8, 9, 2, 3, 10, 11);
    const __m512i upperHalves = _mm512_setr_epi64(4, 5, 12, 13, 6, 7, 14, 15);
    const __m512i first16 = _mm512_packs_epi32(RowShifted512(sums[0]), RowShifted512(sums[1]));
    const __m512i second16 = _mm512_packs_epi32(RowShifted512(sums[2]), RowShifted512(sums[3]));
    _mm512_storeu_si512(out, _mm512_permutex2var_epi64(first16, lowerHalves, second16));
    _mm512_storeu_si512(out + 32, _mm512_permutex2var_epi64(first16, upperHalves, second16));
}

RAZU_AVX512 void SumRowsAvx512(const unsigned char* first, size_t stride, const int16_t* const weights[2], int span,
                               int16_t* const out[2], int count)
{
    int x = 0;
    for (; x + 64 <= count; x += 64) {
        __m512i sums[2][4] = {};
        const unsigned char* row = first + x;
        const bool fetch = x + kFetchAhead < count;
        for (int k = 0; k < span; k += 2, row += 2 * stride)
            AddRowPair512(row, PairedRow(row, stride, k, span, fetch), weights, k, sums);
        StoreRowSums512(sums[0], out[0] + x);
        StoreRowSums512(sums[1], out[1] + x);
    }
    SumRowsAvx2(first, stride, weights, span, out, x, count);
}

// Eight pixels' values from values on and the next eight's, 24 values
// further, in the two halves of a vector.
RAZU_AVX2 inline __m256i LoadHalves(const int16_t* values)
{
    const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(values));
    const __m128i second = _mm_loadu_si128(reinterpret_cast<const __m128i*>(values + 24));
    return _mm256_inserti128_si256(_mm256_castsi128_si256(first), second, 1);
}

RAZU_AVX2 inline __m256i Shuffled(__m256i values, const int8_t mask[32])
{
    return _mm256_shuffle_epi8(values, _mm256_load_si256(reinterpret_cast<const __m256i*>(mask)));
}

// The values of one colour gathered from three vectors.
RAZU_AVX2 inline __m256i Gathered(__m256i v0, __m256i v1, __m256i v2, const int8_t masks[3][32])
{
    return _mm256_or_si256(_mm256_or_si256(Shuffled(v0, masks[0]), Shuffled(v1, masks[1])), Shuffled(v2, masks[2]));
}

// Sixteen pixels at a time, eight in each half of the vectors (the shuffles
// work within halves), each colour gathered from three vectors of
// interleaved values.
RAZU_AVX2 void SplitColoursAvx2(const int16_t* rgb, int width, int16_t* planes, size_t planeStride)
{
    // For each colour and each of the three vectors: where in its half each
    // of the eight pixels' values lies, or nothing (-1: a zero); the same in
    // both halves.
    alignas(32) static const auto masks = [] {
        struct SMasks
        {
            int8_t bytes[3][3][32];
        } masks;
        for (int c = 0; c < 3; ++c) {
            for (int v = 0; v < 3; ++v) {
                for (int pixel = 0; pixel < 8; ++pixel) {
                    const int word = pixel * 3 + c - v * 8;
                    const bool here = word >= 0 && word < 8;
                    for (int half = 0; half < 32; half += 16) {
                        masks.bytes[c][v][half + pixel * 2] = static_cast<int8_t>(here ? word * 2 : -1);
                        masks.bytes[c][v][half + pixel * 2 + 1] = static_cast<int8_t>(here ? word * 2 + 1 : -1);
                    }
                }
            }
        }
        return masks;
    }();
    int x = 0;
    for (; x + 16 <= width; x += 16) {
        const int16_t* values = rgb + x * 3;
        const __m256i v0 = LoadHalves(values);
        const __m256i v1 = LoadHalves(values + 8);
        const __m256i v2 = LoadHalves(values + 16);
        for (int c = 0; c < 3; ++c)
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(planes + c * planeStride + x),
                                Gathered(v0, v1, v2, masks.bytes[c]));
    }
    SplitColoursPlain(rgb, x, width, planes, planeStride);
}

// One pixel's sums of each colour, eight parts each, added up, shifted and
// stored as three bytes, in one store of four where room is left behind
// them: the fourth is the next pixel's, written over with it.
RAZU_AVX2 inline void StorePixel(const __m256i sums[3], unsigned char* out, bool room)
{
    // R R G G | R R G G and B B B B | B B B B, then R G B B | R G B B.
    const __m256i sum = _mm256_hadd_epi32(_mm256_hadd_epi32(sums[0], sums[1]), _mm256_hadd_epi32(sums[2], sums[2]));
    __m128i rgb = _mm_add_epi32(_mm256_castsi256_si128(sum), _mm256_extracti128_si256(sum, 1));
    rgb = _mm_srai_epi32(_mm_add_epi32(rgb, _mm_set1_epi32(1 << (kColumnShift - 1))), kColumnShift);
    // Saturating packs to 16 bits, then to unsigned bytes: clamped to 0-255.
    const int32_t bytes = _mm_cvtsi128_si32(_mm_packus_epi16(_mm_packs_epi32(rgb, rgb), rgb));
    std::memcpy(out, &bytes, room ? 4 : 3);
}

RAZU_AVX2 inline __m256i LoadSixteen(const int16_t* values)
{
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(values));
}

// Eight values, then eight zeros.
RAZU_AVX2 inline __m256i LoadEight(const int16_t* values)
{
    return _mm256_zextsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(values)));
}

// Adds the values of each colour weighted by w to that colour's sums.
RAZU_AVX2 inline void AddColours(__m256i red, __m256i green, __m256i blue, __m256i w, __m256i sums[3])
{
    sums[0] = _mm256_add_epi32(sums[0], _mm256_madd_epi16(red, w));
    sums[1] = _mm256_add_epi32(sums[1], _mm256_madd_epi16(green, w));
    sums[2] = _mm256_add_epi32(sums[2], _mm256_madd_epi16(blue, w));
}

// Sixteen taps of one pixel at a time in each colour, then the last eight
// if left, which the pairs of the multiply-add and StorePixel reduce to one
// sum per colour. (Vectors of 32 taps with AVX-512 measured slower.)
RAZU_AVX2 void SumColumnsAvx2(const int16_t* planes, size_t planeStride, const SFilterTaps& taps,
                              unsigned char* out, int width)
{
    for (int i = 0; i < width; ++i) {
        const int16_t* weights = &taps.weights[static_cast<size_t>(i) * taps.stride];
        const int16_t* red = planes + taps.first[i];
        const int16_t* green = red + planeStride;
        const int16_t* blue = green + planeStride;
        __m256i sums[3] = {};
        int k = 0;
        for (; k + 2 * kTapGroup <= taps.stride; k += 2 * kTapGroup)
            AddColours(LoadSixteen(red + k), LoadSixteen(green + k), LoadSixteen(blue + k), LoadSixteen(weights + k),
                       sums);
        if (k < taps.stride)
            AddColours(LoadEight(red + k), LoadEight(green + k), LoadEight(blue + k), LoadEight(weights + k), sums);
        StorePixel(sums, out + i * 3, i + 1 < width);
    }
}

#endif

EFilterInstructions WidestInstructions()
{
#if defined(__GNUC__) && defined(__x86_64__)
    if (__builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vnni"))
        return EFilterInstructions::Avx512;
    if (__builtin_cpu_supports("avx2"))
        return EFilterInstructions::Avx2;
#endif
    return EFilterInstructions::Plain;
}

// Read by every pass of every preparing thread, set by tests alone.
std::atomic<EFilterInstructions> g_instructions{WidestInstructions()};

EFilterInstructions Instructions()
{
    return g_instructions.load(std::memory_order_relaxed);
}

}  // namespace

EFilterInstructions UseFilterInstructions(EFilterInstructions instructions)
{
    const EFilterInstructions used = std::min(instructions, WidestInstructions());
    g_instructions.store(used, std::memory_order_relaxed);
    return used;
}

void SumRows(const unsigned char* first, size_t stride, const int16_t* const weights[2], int span,
             int16_t* const out[2], int count)
{
    switch (Instructions()) {
#if defined(__GNUC__) && defined(__x86_64__)
    case EFilterInstructions::Avx512: SumRowsAvx512(first, stride, weights, span, out, count); break;
    case EFilterInstructions::Avx2: SumRowsAvx2(first, stride, weights, span, out, 0, count); break;
#endif
    default: SumRowsPlain(first, stride, weights, span, out, 0, count); break;
    }
}

// The AVX-512 processors' planes and columns take the AVX2 code.
void SplitColours(const int16_t* rgb, int width, int16_t* planes, size_t planeStride)
{
#if defined(__GNUC__) && defined(__x86_64__)
    if (Instructions() != EFilterInstructions::Plain) {
        SplitColoursAvx2(rgb, width, planes, planeStride);
        return;
    }
#endif
    SplitColoursPlain(rgb, 0, width, planes, planeStride);
}

void SumColumns(const int16_t* planes, size_t planeStride, const SFilterTaps& taps, unsigned char* out,
                int width)
{
#if defined(__GNUC__) && defined(__x86_64__)
    if (Instructions() != EFilterInstructions::Plain) {
        SumColumnsAvx2(planes, planeStride, taps, out, width);
        return;
    }
#endif
    SumColumnsPlain(planes, planeStride, taps, out, width);
}
