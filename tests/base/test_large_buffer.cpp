#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "LargeBuffer.h"

namespace {

// Every size gets memory it can fill end to end; large ones start on a 2 MiB
// boundary, where the kernel can back them with huge pages. A size whose
// rounding would overflow is refused, not wrapped into a small buffer.
TEST(LargeBuffer, SizesAreServedAndLargeOnesAligned)
{
    constexpr uintptr_t kHugePage = uintptr_t(2) << 20;
    const size_t sizes[] = {0, 1, 4096, kLargeBufferSize - 1, kLargeBufferSize, (size_t(6) << 20) + 12345};
    for (const size_t size : sizes) {
        SCOPED_TRACE(size);
        auto* buffer = static_cast<unsigned char*>(AllocateBuffer(size));
        ASSERT_NE(buffer, nullptr);
        if (size >= kLargeBufferSize) {
            EXPECT_EQ(reinterpret_cast<uintptr_t>(buffer) % kHugePage, 0u);
        }
        std::memset(buffer, 0xA5, size);
        if (size > 0) {
            EXPECT_EQ(buffer[size - 1], 0xA5);
        }
        std::free(buffer);
    }
    EXPECT_EQ(AllocateBuffer(SIZE_MAX), nullptr);
    EXPECT_EQ(AllocateBuffer(SIZE_MAX - kHugePage / 2), nullptr);
}

}  // namespace
