#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// The two passes of FilteredResize in fixed point. Weights are 16-bit with
// kWeightBits fraction bits, so one multiply-add instruction of AVX2 does two
// taps of sixteen values; the vertical pass hands its sums to the horizontal
// one as 16-bit values with kCarryBits fraction bits, enough to keep the
// filter's overshoot below 0 and above 255 and to round only once, at the end.

constexpr int kWeightBits = 14;
constexpr int kCarryBits = 6;

// For each target position along one direction: the first source position it
// reads and the weights of the source positions from there, taps of them
// each, summing to exactly 1 << kWeightBits. Each position's weights are
// padded with zeros to a multiple of kTapGroup: the horizontal pass weighs
// two groups at once, and a last one alone; the first taps source positions
// may all be read.
constexpr int kTapGroup = 8;
struct SFilterTaps
{
    std::vector<int> first;
    std::vector<int16_t> weights;
    int taps = 0;
    int stride = 0;  // weights per position: taps rounded up to whole groups
};

// The vertical pass for two target rows at once: span source rows from
// first, stride bytes apart, weighted by weights[0] and summed into count
// values of out[0], and by weights[1] into out[1]. Neighbouring target rows
// read mostly the same source rows, which are so loaded and widened once for
// both. Each row's weights cover all span source rows (zero where it reads
// none) and are padded with a zero to an even count: the pass weighs source
// rows in pairs.
void SumRows(const unsigned char* first, size_t stride, const int16_t* const weights[2], int span,
             int16_t* const out[2], int count);

// The horizontal pass weighs each colour apart, so the vertical pass's RGB
// values are split into planes of one colour each, planeStride values apart,
// each plane padded with kTapGroup zeros after its width values: the last
// group of taps may read past the row (at weight 0).
void SplitColours(const int16_t* rgb, int width, int16_t* planes, size_t planeStride);

// The horizontal pass for one target row: the planes in, width RGB pixels of
// bytes out.
void SumColumns(const int16_t* planes, size_t planeStride, const SFilterTaps& taps, unsigned char* out,
                int width);

// The instructions the passes use, in order of width: the widest the
// processor has unless narrower ones are asked for (by tests, which check
// each against the same reference). All give the same values. Answers the
// ones used: never wider than the processor has.
enum class EFilterInstructions
{
    Plain,
    Avx2,
    Avx512,  // AVX-512 with its summing multiply-add (VNNI)
};
EFilterInstructions UseFilterInstructions(EFilterInstructions instructions);
