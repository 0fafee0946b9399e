#include "FilterPasses.h"

#include <algorithm>
#include <atomic>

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
void SumRowsPlain(const unsigned char* first, size_t stride, const int16_t* weights, int taps, int16_t* out,
                  int from, int count)
{
    for (int x = from; x < count; ++x) {
        int32_t sum = 0;
        for (int k = 0; k < taps; ++k)
            sum += weights[k] * first[k * stride + x];
        out[x] = ToCarry(sum);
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

// Adds two rows, a of weight wa and b of wb, to the sums of 32 values: the
// bytes of both interleaved and widened to 16 bits, so that one multiply-add
// weighs a pair. sums hold values 0-3, 4-7, 8-11 and 12-15 of each half.
RAZU_AVX2 inline void AddRowPair(const unsigned char* a, const unsigned char* b, int16_t wa, int16_t wb,
                                 __m256i sums[4])
{
    const __m256i zero = _mm256_setzero_si256();
    const __m256i weights = _mm256_set1_epi32(static_cast<uint16_t>(wa) | static_cast<uint32_t>(static_cast<uint16_t>(wb)) << 16);
    const __m256i rowA = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a));
    const __m256i rowB = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b));
    const __m256i low = _mm256_unpacklo_epi8(rowA, rowB);
    const __m256i high = _mm256_unpackhi_epi8(rowA, rowB);
    sums[0] = _mm256_add_epi32(sums[0], _mm256_madd_epi16(_mm256_unpacklo_epi8(low, zero), weights));
    sums[1] = _mm256_add_epi32(sums[1], _mm256_madd_epi16(_mm256_unpackhi_epi8(low, zero), weights));
    sums[2] = _mm256_add_epi32(sums[2], _mm256_madd_epi16(_mm256_unpacklo_epi8(high, zero), weights));
    sums[3] = _mm256_add_epi32(sums[3], _mm256_madd_epi16(_mm256_unpackhi_epi8(high, zero), weights));
}

// 32 values at a time from value from, their sums kept in registers over
// all the taps, so each is stored once.
RAZU_AVX2 void SumRowsAvx2(const unsigned char* first, size_t stride, const int16_t* weights, int taps,
                           int16_t* out, int from, int count)
{
    const __m256i half = _mm256_set1_epi32(1 << (kRowShift - 1));
    int x = from;
    for (; x + 32 <= count; x += 32) {
        __m256i sums[4] = {_mm256_setzero_si256(), _mm256_setzero_si256(), _mm256_setzero_si256(),
                           _mm256_setzero_si256()};
        const unsigned char* row = first + x;
        int k = 0;
        for (; k + 2 <= taps; k += 2, row += 2 * stride)
            AddRowPair(row, row + stride, weights[k], weights[k + 1], sums);
        if (k < taps)  // an odd last tap, paired with itself at weight 0
            AddRowPair(row, row, weights[k], 0, sums);
        for (__m256i& sum : sums)
            sum = _mm256_srai_epi32(_mm256_add_epi32(sum, half), kRowShift);
        // Packing works within halves: values 0-7 | 16-23 and 8-15 | 24-31.
        const __m256i first16 = _mm256_packs_epi32(sums[0], sums[1]);
        const __m256i second16 = _mm256_packs_epi32(sums[2], sums[3]);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x), _mm256_permute2x128_si256(first16, second16, 0x20));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x + 16),
                            _mm256_permute2x128_si256(first16, second16, 0x31));
    }
    SumRowsPlain(first, stride, weights, taps, out, x, count);
}

#define RAZU_AVX512 __attribute__((target("avx512bw,avx512vnni")))

// The same with AVX-512 and its multiply-add that sums as it goes, 64 values
// at a time; each quarter of a vector is widened and packed on its own, so
// sums hold values 0-3, 4-7, 8-11 and 12-15 of each quarter.
RAZU_AVX512 inline void AddRowPair512(const unsigned char* a, const unsigned char* b, int16_t wa, int16_t wb,
                                      __m512i sums[4])
{
    const __m512i zero = _mm512_setzero_si512();
    const __m512i weights = _mm512_set1_epi32(static_cast<uint16_t>(wa) | static_cast<uint32_t>(static_cast<uint16_t>(wb)) << 16);
    const __m512i rowA = _mm512_loadu_si512(a);
    const __m512i rowB = _mm512_loadu_si512(b);
    const __m512i low = _mm512_unpacklo_epi8(rowA, rowB);
    const __m512i high = _mm512_unpackhi_epi8(rowA, rowB);
    sums[0] = _mm512_dpwssd_epi32(sums[0], _mm512_unpacklo_epi8(low, zero), weights);
    sums[1] = _mm512_dpwssd_epi32(sums[1], _mm512_unpackhi_epi8(low, zero), weights);
    sums[2] = _mm512_dpwssd_epi32(sums[2], _mm512_unpacklo_epi8(high, zero), weights);
    sums[3] = _mm512_dpwssd_epi32(sums[3], _mm512_unpackhi_epi8(high, zero), weights);
}

RAZU_AVX512 void SumRowsAvx512(const unsigned char* first, size_t stride, const int16_t* weights, int taps,
                               int16_t* out, int count)
{
    const __m512i half = _mm512_set1_epi32(1 << (kRowShift - 1));
    // Quarters 0-7 of the first packed vector and 8-15 of the second, in turn.
    const __m512i lowerHalves = _mm512_setr_epi64(0, 1, 8, 9, 2, 3, 10, 11);
    const __m512i upperHalves = _mm512_setr_epi64(4, 5, 12, 13, 6, 7, 14, 15);
    int x = 0;
    for (; x + 64 <= count; x += 64) {
        __m512i sums[4] = {_mm512_setzero_si512(), _mm512_setzero_si512(), _mm512_setzero_si512(),
                           _mm512_setzero_si512()};
        const unsigned char* row = first + x;
        int k = 0;
        for (; k + 2 <= taps; k += 2, row += 2 * stride)
            AddRowPair512(row, row + stride, weights[k], weights[k + 1], sums);
        if (k < taps)
            AddRowPair512(row, row, weights[k], 0, sums);
        // The shift with a full mask: the unmasked one trips GCC 12's
        // warning of a used uninitialised value inside its header.
        for (__m512i& sum : sums)
            sum = _mm512_maskz_srai_epi32(0xFFFF, _mm512_add_epi32(sum, half), kRowShift);
        const __m512i first16 = _mm512_packs_epi32(sums[0], sums[1]);
        const __m512i second16 = _mm512_packs_epi32(sums[2], sums[3]);
        _mm512_storeu_si512(out + x, _mm512_permutex2var_epi64(first16, lowerHalves, second16));
        _mm512_storeu_si512(out + x + 32, _mm512_permutex2var_epi64(first16, upperHalves, second16));
    }
    SumRowsAvx2(first, stride, weights, taps, out, x, count);
}

// Eight pixels at a time, each colour gathered from three vectors of
// interleaved values by byte shuffles and joined.
RAZU_AVX2 void SplitColoursAvx2(const int16_t* rgb, int width, int16_t* planes, size_t planeStride)
{
    // For each colour and each of the three vectors: where in it each of the
    // eight pixels' values lies, or nothing (-1: a zero).
    alignas(16) static const auto masks = [] {
        struct SMasks
        {
            int8_t bytes[3][3][16];
        } masks;
        for (int c = 0; c < 3; ++c) {
            for (int v = 0; v < 3; ++v) {
                for (int pixel = 0; pixel < 8; ++pixel) {
                    const int word = pixel * 3 + c - v * 8;
                    const bool here = word >= 0 && word < 8;
                    masks.bytes[c][v][pixel * 2] = static_cast<int8_t>(here ? word * 2 : -1);
                    masks.bytes[c][v][pixel * 2 + 1] = static_cast<int8_t>(here ? word * 2 + 1 : -1);
                }
            }
        }
        return masks;
    }();
    int x = 0;
    for (; x + 8 <= width; x += 8) {
        __m128i vectors[3];
        for (int v = 0; v < 3; ++v)
            vectors[v] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rgb + x * 3 + v * 8));
        for (int c = 0; c < 3; ++c) {
            __m128i plane = _mm_setzero_si128();
            for (int v = 0; v < 3; ++v)
                plane = _mm_or_si128(plane, _mm_shuffle_epi8(vectors[v], _mm_load_si128(reinterpret_cast<const __m128i*>(masks.bytes[c][v]))));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(planes + c * planeStride + x), plane);
        }
    }
    SplitColoursPlain(rgb, x, width, planes, planeStride);
}

// One pixel's sums of each colour, eight parts each, added up, shifted and
// stored as three bytes.
RAZU_AVX2 inline void StorePixel(const __m256i sums[3], unsigned char* out)
{
    // R R G G | R R G G and B B B B | B B B B, then R G B B | R G B B.
    const __m256i sum = _mm256_hadd_epi32(_mm256_hadd_epi32(sums[0], sums[1]), _mm256_hadd_epi32(sums[2], sums[2]));
    __m128i rgb = _mm_add_epi32(_mm256_castsi256_si128(sum), _mm256_extracti128_si256(sum, 1));
    rgb = _mm_srai_epi32(_mm_add_epi32(rgb, _mm_set1_epi32(1 << (kColumnShift - 1))), kColumnShift);
    // Saturating packs to 16 bits, then to unsigned bytes: clamped to 0-255.
    const int bytes = _mm_cvtsi128_si32(_mm_packus_epi16(_mm_packs_epi32(rgb, rgb), rgb));
    out[0] = static_cast<unsigned char>(bytes);
    out[1] = static_cast<unsigned char>(bytes >> 8);
    out[2] = static_cast<unsigned char>(bytes >> 16);
}

// Sixteen taps of one pixel at a time in each colour, which the pairs of the
// multiply-add and StorePixel reduce to one sum per colour. (Vectors of 32
// taps with AVX-512 measured slower.)
RAZU_AVX2 void SumColumnsAvx2(const int16_t* planes, size_t planeStride, const SFilterTaps& taps,
                              unsigned char* out, int width)
{
    for (int i = 0; i < width; ++i) {
        const int16_t* weights = &taps.weights[static_cast<size_t>(i) * taps.stride];
        const int16_t* values = planes + taps.first[i];
        __m256i sums[3] = {_mm256_setzero_si256(), _mm256_setzero_si256(), _mm256_setzero_si256()};
        for (int k = 0; k < taps.taps; k += kTapGroup) {
            const __m256i w = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(weights + k));
            for (int c = 0; c < 3; ++c) {
                const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(values + c * planeStride + k));
                sums[c] = _mm256_add_epi32(sums[c], _mm256_madd_epi16(v, w));
            }
        }
        StorePixel(sums, out + i * 3);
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

void SumRows(const unsigned char* first, size_t stride, const int16_t* weights, int taps, int16_t* out, int count)
{
    switch (Instructions()) {
#if defined(__GNUC__) && defined(__x86_64__)
    case EFilterInstructions::Avx512: SumRowsAvx512(first, stride, weights, taps, out, count); break;
    case EFilterInstructions::Avx2: SumRowsAvx2(first, stride, weights, taps, out, 0, count); break;
#endif
    default: SumRowsPlain(first, stride, weights, taps, out, 0, count); break;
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
