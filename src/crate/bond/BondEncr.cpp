// Entry descrambling. The XOR runs sixteen bytes at a time: it sits on the
// path of every extracted byte.
#include "BondEncr.h"

#include <cstring>

#include "Diag.h"

namespace {

const char* const kSource = "crate/bond/BondEncr";

// Sixteen bytes XORed at once (one SSE2 or NEON register).
typedef unsigned char Block16 __attribute__((vector_size(16)));

// XORs length bytes of buffer with the bytes of pattern starting at pattern[0],
// which must hold at least length bytes.
void XorBytes(unsigned char* buffer, const unsigned char* pattern, int length)
{
    int i = 0;
    for (; i + 16 <= length; i += 16) {
        Block16 a, b;
        std::memcpy(&a, buffer + i, 16);
        std::memcpy(&b, pattern + i, 16);
        a ^= b;
        std::memcpy(buffer + i, &a, 16);
    }
    for (; i < length; ++i)
        buffer[i] ^= pattern[i];
}

// The running counter's low byte for every position: entry i of the table is
// i mod 256, and a window of up to 256 bytes may start anywhere in 0..255.
struct SCounterTable
{
    unsigned char bytes[512];
    SCounterTable()
    {
        for (int i = 0; i < 512; ++i)
            bytes[i] = static_cast<unsigned char>(i);
    }
};

const SCounterTable kCounterTable;

}  // namespace

void CBondEncr::Reset()
{
    m_mode = kNone;
    m_counter = 0;
    std::memset(m_key, 0, sizeof m_key);
}

void CBondEncr::SetKey(const uint32_t key[4])
{
    std::memcpy(m_key, key, sizeof m_key);
}

bool CBondEncr::Decode(unsigned char* buffer, int length)
{
    if (!buffer || length < 0)
        length = 0;
    switch (m_mode) {
    case kNone:
        return true;
    case kFixedByte: {
        unsigned char key = reinterpret_cast<const unsigned char*>(m_key)[8];
        if (key == 0)
            key = 0xFF;
        unsigned char pattern[256];
        std::memset(pattern, key, sizeof pattern);
        for (int done = 0; done < length; done += 256)
            XorBytes(buffer + done, pattern, length - done < 256 ? length - done : 256);
        return true;
    }
    case kCounter:
        for (int done = 0; done < length; done += 256) {
            const int start = static_cast<int>(m_counter & 0xFF);
            const int step = length - done < 256 ? length - done : 256;
            XorBytes(buffer + done, kCounterTable.bytes + start, step);
            m_counter += step;
        }
        return true;
    case kKeyTable:
        if (!buffer)
            return true;  // the mode itself is valid
        AssertAt(kSource, 162);
        return false;
    default:
        AssertAt(kSource, 175);
        return false;
    }
}
