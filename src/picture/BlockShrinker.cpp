#include "BlockShrinker.h"

#include <algorithm>
#include <cstddef>

CBlockShrinker::CBlockShrinker(int sourceWidth, int sourceHeight, int factor, unsigned char* target)
    : m_sourceWidth(sourceWidth), m_sourceHeight(sourceHeight), m_factor(factor), m_target(target),
      m_columnSums(static_cast<size_t>(sourceWidth) * 3, 0)
{
}

// Each row is added to the sums of its columns, a loop the compiler
// vectorises; the columns are summed into blocks once per block row.
void CBlockShrinker::Add(const unsigned char* row)
{
    if (m_rows >= m_sourceHeight)
        return;
    uint32_t* sums = m_columnSums.data();
    const size_t count = m_columnSums.size();
    for (size_t x = 0; x < count; ++x)
        sums[x] += row[x];
    ++m_rows;
    if (m_rows % m_factor == 0 || m_rows == m_sourceHeight)
        WriteRow();
}

namespace {

// Division by a fixed divisor as a multiplication (Lemire's method): exact for
// every 32-bit dividend and divisors from 2, and far quicker than a division
// per byte. A divisor of 1 (whose factor would need 65 bits) keeps the value.
struct SDivisor
{
    explicit SDivisor(uint32_t divisor) : magic(divisor > 1 ? UINT64_C(0xFFFFFFFFFFFFFFFF) / divisor + 1 : 0) {}
    uint32_t Divide(uint32_t value) const
    {
        return magic ? static_cast<uint32_t>((static_cast<unsigned __int128>(magic) * value) >> 64) : value;
    }
    uint64_t magic;
};

}  // namespace

void CBlockShrinker::WriteRow()
{
    const int width = ShrunkSide(m_sourceWidth, m_factor);
    const int targetRow = (m_rows - 1) / m_factor;
    const uint32_t blockRows = static_cast<uint32_t>(m_rows - targetRow * m_factor);
    unsigned char* out = m_target + static_cast<size_t>(targetRow) * width * 3;
    const uint32_t wholeCount = static_cast<uint32_t>(m_factor) * blockRows;
    const SDivisor whole(wholeCount);
    for (int i = 0; i < width; ++i) {
        const int from = i * m_factor;
        const int to = std::min(from + m_factor, m_sourceWidth);
        const uint32_t count = static_cast<uint32_t>(to - from) * blockRows;
        const SDivisor divisor = count == wholeCount ? whole : SDivisor(count);
        uint32_t sum[3] = {count / 2, count / 2, count / 2};
        for (const uint32_t* column = &m_columnSums[static_cast<size_t>(from) * 3];
             column < &m_columnSums[static_cast<size_t>(to) * 3]; column += 3) {
            sum[0] += column[0];
            sum[1] += column[1];
            sum[2] += column[2];
        }
        for (int c = 0; c < 3; ++c)
            out[i * 3 + c] = static_cast<unsigned char>(divisor.Divide(sum[c]));
    }
    std::fill(m_columnSums.begin(), m_columnSums.end(), 0);
}

void ShrinkRgb(const SRgbImage& source, int factor, unsigned char* target)
{
    CBlockShrinker shrinker(source.width, source.height, factor, target);
    const size_t stride = static_cast<size_t>(source.width) * 3;
    for (int y = 0; y < source.height; ++y)
        shrinker.Add(source.data + y * stride);
}
