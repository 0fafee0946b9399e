#pragma once

#include <cstdint>

// Sizes declared by an archive are untrusted: a few bytes can claim entries
// of 2^62 bytes each, so their sums are never left to wrap.

// Adds size to total. When the true sum would pass UINT64_MAX, total stays
// at UINT64_MAX, which then reads "that many bytes or more", and the answer
// is false.
inline bool AddSize(uint64_t& total, uint64_t size)
{
    if (size > UINT64_MAX - total) {
        total = UINT64_MAX;
        return false;
    }
    total += size;
    return true;
}

// An entry's size as the unsigned number it declares; a negative value, which
// no reader produces, counts as nothing.
inline uint64_t EntrySize(int64_t size)
{
    return size > 0 ? static_cast<uint64_t>(size) : 0;
}
