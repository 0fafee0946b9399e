#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

struct inflate_state;

// Decodes raw deflate data (the data of a ZIP entry of method 8, with no zlib
// or gzip wrapper) block by block: the caller hands in compressed bytes as it
// reads them and takes plain bytes out into a buffer of its own. The decoder
// is ISA-L's, about twice as fast as zlib's; it keeps its own copy of the last
// 32 KiB of output, so the caller may reuse its buffer after every call.
class CCrateInflater
{
public:
    enum EResult
    {
        kMore,     // call again, with more input when NeedsInput
        kEnd,      // the stream's final block is complete
        kDamaged,  // not valid deflate data, or it ended before its final block
    };

    CCrateInflater();
    ~CCrateInflater();
    CCrateInflater(const CCrateInflater&) = delete;
    CCrateInflater& operator=(const CCrateInflater&) = delete;

    // 0 when the decoder's state (about 90 KB) could not be allocated.
    int IsReady() const { return m_state != nullptr; }
    // 1 when every byte handed in has been taken.
    int NeedsInput() const;
    // The next compressed bytes; they must stay in place until NeedsInput.
    void SetInput(const unsigned char* data, int length);
    // Decodes into plain, at most room (at least 1) bytes, and sets *produced
    // to the count. A call made while NeedsInput means the compressed data has
    // all been handed in: a stream that cannot go on then is cut short.
    EResult Inflate(unsigned char* plain, int room, int* produced);

private:
    struct SFree
    {
        void operator()(inflate_state* state) const;
    };
    std::unique_ptr<inflate_state, SFree> m_state;
};

// The CRC-32 of ZIP entries (the reflected IEEE polynomial, continued from
// crc as zlib's crc32 continues it), by ISA-L's carry-less multiplication:
// several times faster than zlib's table code, with the same result.
uint32_t CrateCrc32(uint32_t crc, const unsigned char* data, size_t length);
