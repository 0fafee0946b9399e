#include "PixelPool.h"

#include <cstdlib>

#include "LargeBuffer.h"

namespace {

// Free buffers kept at most, and their bytes: in fit mode the reduced decode
// of one page and a few fitted pages turn over; a page decoded at real size
// may be larger than all of them together and is not worth holding unused.
constexpr size_t kKeptBuffers = 4;
constexpr size_t kKeptBytes = size_t(64) << 20;

}  // namespace

std::shared_ptr<unsigned char> CPixelPool::Take(size_t size)
{
    SBuffer buffer = {nullptr, 0};
    {
        const std::lock_guard<std::mutex> hold(m_lock);
        // The smallest free buffer that is large enough.
        size_t best = m_free.size();
        for (size_t i = 0; i < m_free.size(); ++i)
            if (m_free[i].size >= size && (best == m_free.size() || m_free[i].size < m_free[best].size))
                best = i;
        if (best < m_free.size()) {
            buffer = m_free[best];
            m_free.erase(m_free.begin() + static_cast<std::ptrdiff_t>(best));
        }
    }
    if (!buffer.data) {
        buffer.data = static_cast<unsigned char*>(AllocateBuffer(size));
        buffer.size = size;
        if (!buffer.data)
            return nullptr;
    }
    std::weak_ptr<CPixelPool> pool = weak_from_this();
    return std::shared_ptr<unsigned char>(buffer.data, [pool, buffer](unsigned char*) {
        if (const std::shared_ptr<CPixelPool> owner = pool.lock())
            owner->Give(buffer);
        else
            std::free(buffer.data);
    });
}

void CPixelPool::Give(SBuffer buffer)
{
    const std::lock_guard<std::mutex> hold(m_lock);
    m_free.push_back(buffer);
    size_t kept = 0;
    for (const SBuffer& free : m_free)
        kept += free.size;
    while (!m_free.empty() && (m_free.size() > kKeptBuffers || kept > kKeptBytes)) {
        kept -= m_free.front().size;
        std::free(m_free.front().data);
        m_free.erase(m_free.begin());
    }
}

CPixelPool::~CPixelPool()
{
    for (const SBuffer& buffer : m_free)
        std::free(buffer.data);
}
