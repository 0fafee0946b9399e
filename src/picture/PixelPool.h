#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

// Picture buffers kept from page to page. A buffer the system hands out anew
// costs a page fault for every 4 KiB on its first touch (tens of milliseconds
// for one large page), and the toolkit's own pictures are also cleared byte
// by byte when made; a buffer taken back here was touched already. Safe from
// any thread.
class CPixelPool : public std::enable_shared_from_this<CPixelPool>
{
public:
    // Pixels of at least size bytes, uninitialised; they go back to the pool
    // when the last holder lets go (from any thread, also after the pool's
    // other holders let go of it). Empty when memory runs out.
    std::shared_ptr<unsigned char> Take(size_t size);
    ~CPixelPool();

private:
    struct SBuffer
    {
        unsigned char* data;
        size_t size;
    };
    void Give(SBuffer buffer);

    std::mutex m_lock;
    std::vector<SBuffer> m_free;  // oldest first
};
