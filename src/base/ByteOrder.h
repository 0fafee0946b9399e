#pragma once

#include <cstdint>

// Little-endian loads of unsigned fields from on-disk records. Both archive
// formats store every integer this way.

inline uint16_t LoadLe16(const unsigned char* p)
{
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

inline uint32_t LoadLe32(const unsigned char* p)
{
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

inline uint64_t LoadLe64(const unsigned char* p)
{
    return LoadLe32(p) | static_cast<uint64_t>(LoadLe32(p + 4)) << 32;
}
