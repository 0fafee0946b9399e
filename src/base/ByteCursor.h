#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "ByteOrder.h"

// A bounds-checked reader of a byte buffer it does not own: on-disk records,
// extra fields, signatures and picture headers are read through it rather
// than by pointer arithmetic. It reads in two ways:
//  - at an offset (Has, Equals, Byte, Le16, Be16, Le32, Be32), for formats
//    laid out by offsets: bytes past the end read as 0 (Has and Equals answer
//    false), and no offset, however large, wraps around to the start;
//  - from its position (Skip, Take, ReadLe16, ReadLe32, ReadLe64), for fields
//    that follow each other: a read that does not fit consumes nothing,
//    answers 0 (Take: none) and sets the failure flag, which stays set, so a
//    run of reads can be checked once at its end.
class CByteCursor
{
public:
    CByteCursor(const unsigned char* data, size_t size) : m_data(data), m_size(data ? size : 0) {}

    // ---- at an offset

    bool Has(size_t offset, size_t length) const { return offset <= m_size && length <= m_size - offset; }
    bool Equals(size_t offset, const void* bytes, size_t length) const
    {
        return Has(offset, length) && std::memcmp(m_data + offset, bytes, length) == 0;
    }
    bool Equals(size_t offset, const char* text) const { return Equals(offset, text, std::strlen(text)); }
    unsigned Byte(size_t offset) const { return Has(offset, 1) ? m_data[offset] : 0; }
    // An offset inside the buffer is below its size, so the offsets of the
    // following bytes cannot wrap.
    uint32_t Le16(size_t offset) const { return Has(offset, 1) ? Byte(offset) | Byte(offset + 1) << 8 : 0; }
    uint32_t Be16(size_t offset) const { return Has(offset, 1) ? Byte(offset) << 8 | Byte(offset + 1) : 0; }
    uint32_t Le32(size_t offset) const { return Has(offset, 1) ? Le16(offset) | Le16(offset + 2) << 16 : 0; }
    uint32_t Be32(size_t offset) const { return Has(offset, 1) ? Be16(offset) << 16 | Be16(offset + 2) : 0; }
    size_t Size() const { return m_size; }
    const unsigned char* Data() const { return m_data; }

    // ---- from the position

    size_t Position() const { return m_position; }
    size_t Left() const { return m_size - m_position; }
    bool Failed() const { return m_failed; }

    bool Skip(size_t length)
    {
        if (!Has(m_position, length)) {
            m_failed = true;
            return false;
        }
        m_position += length;
        return true;
    }
    // The next length bytes, consumed; none when fewer are left.
    const unsigned char* Take(size_t length)
    {
        const unsigned char* bytes = m_data + m_position;
        return Skip(length) ? bytes : nullptr;
    }
    uint16_t ReadLe16()
    {
        const unsigned char* p = Take(2);
        return p ? LoadLe16(p) : 0;
    }
    uint32_t ReadLe32()
    {
        const unsigned char* p = Take(4);
        return p ? LoadLe32(p) : 0;
    }
    uint64_t ReadLe64()
    {
        const unsigned char* p = Take(8);
        return p ? LoadLe64(p) : 0;
    }

private:
    const unsigned char* m_data;
    size_t m_size;
    size_t m_position = 0;
    bool m_failed = false;
};
