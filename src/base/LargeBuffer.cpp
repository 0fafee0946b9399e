#include "LargeBuffer.h"

#include <cstdint>
#include <cstdlib>

#include <sys/mman.h>

namespace {

constexpr size_t kHugePage = size_t(2) << 20;

}  // namespace

void* AllocateBuffer(size_t size)
{
    if (size < kLargeBufferSize)
        return std::malloc(size ? size : 1);
    if (size > SIZE_MAX - kHugePage)
        return nullptr;
    const size_t rounded = (size + kHugePage - 1) / kHugePage * kHugePage;
    void* buffer = std::aligned_alloc(kHugePage, rounded);
#ifdef MADV_HUGEPAGE
    // Only advice: a kernel without huge pages leaves the memory as it is.
    if (buffer)
        madvise(buffer, rounded, MADV_HUGEPAGE);
#endif
    return buffer;
}
