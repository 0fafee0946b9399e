#pragma once

#include <cstdint>
#include <vector>

#include "Resample.h"

// Shrinks a 24-bit RGB picture by a whole factor in both directions as its
// rows arrive, top to bottom: each target pixel is the rounded mean of a
// factor x factor block of the source. A last block cut by the picture's
// right or bottom edge is the mean of the pixels it has, so nothing of the
// picture is left out. Only one row of sums is kept, so a decoder that hands
// over its rows one by one never holds more than the shrunk picture.
class CBlockShrinker
{
public:
    // Rows of sourceWidth pixels into target, which holds
    // ShrunkSide(sourceWidth, factor) x ShrunkSide(sourceHeight, factor)
    // pixels; factor is at most kMaxFactor. target may be the source's own memory: a target row is written
    // only after the source rows it covers were read.
    CBlockShrinker(int sourceWidth, int sourceHeight, int factor, unsigned char* target);

    // The next source row, 3 x sourceWidth bytes; rows past the last are ignored.
    void Add(const unsigned char* row);
    // Rows added so far.
    int Rows() const { return m_rows; }

    // Block sums of 255 x kMaxFactor^2 still fit in 32 bits.
    static constexpr int kMaxFactor = 4096;
    static int ShrunkSide(int side, int factor) { return (side + factor - 1) / factor; }

private:
    void WriteRow();

    int m_sourceWidth;
    int m_sourceHeight;
    int m_factor;
    unsigned char* m_target;
    int m_rows = 0;
    std::vector<uint32_t> m_columnSums;  // per source column and colour, of the rows of the current block row
};

// The whole picture shrunk by factor into target (see CBlockShrinker).
void ShrinkRgb(const SRgbImage& source, int factor, unsigned char* target);
