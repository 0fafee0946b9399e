// The bounds-checked byte cursor: reads at an offset and from the position,
// at and past the end of the buffer.

#include <cstdint>
#include <limits>

#include <gtest/gtest.h>

#include "ByteCursor.h"

namespace {

const unsigned char kBytes[] = {0x01, 0x02, 0x03, 0x04, 0x05};
const size_t kFar = std::numeric_limits<size_t>::max();

TEST(ByteCursor, ReadsAtAnOffsetOnlyWhatFits)
{
    const CByteCursor bytes(kBytes, sizeof kBytes);
    const struct
    {
        size_t offset;
        unsigned byte;
        uint32_t le16, be16, le32, be32;
    } cases[] = {
        {0, 0x01, 0x0201, 0x0102, 0x04030201, 0x01020304},
        {1, 0x02, 0x0302, 0x0203, 0x05040302, 0x02030405},
        {2, 0x03, 0x0403, 0x0304, 0x00050403, 0x03040500},  // bytes past the end read as 0
        {4, 0x05, 0x0005, 0x0500, 0x00000005, 0x05000000},
        {5, 0, 0, 0, 0, 0},
        {kFar, 0, 0, 0, 0, 0},  // no offset arithmetic wraps
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.offset);
        EXPECT_EQ(bytes.Byte(c.offset), c.byte);
        EXPECT_EQ(bytes.Le16(c.offset), c.le16);
        EXPECT_EQ(bytes.Be16(c.offset), c.be16);
        EXPECT_EQ(bytes.Le32(c.offset), c.le32);
        EXPECT_EQ(bytes.Be32(c.offset), c.be32);
    }
    EXPECT_TRUE(bytes.Has(0, 5));
    EXPECT_TRUE(bytes.Has(5, 0));
    EXPECT_FALSE(bytes.Has(1, 5));
    EXPECT_FALSE(bytes.Has(2, kFar));
    EXPECT_TRUE(bytes.Equals(3, "\x04\x05"));
    EXPECT_FALSE(bytes.Equals(4, "\x05\x06"));  // runs past the end
    EXPECT_FALSE(bytes.Equals(kFar, "\x01"));
}

// A read that does not fit consumes nothing and trips the failure flag for
// good; reads that fit go on from where the cursor stands.
TEST(ByteCursor, ReadsFromThePositionAndRemembersAFailure)
{
    CByteCursor bytes(kBytes, sizeof kBytes);
    EXPECT_EQ(bytes.ReadLe16(), 0x0201u);
    EXPECT_FALSE(bytes.Failed());
    EXPECT_EQ(bytes.ReadLe32(), 0u);  // 3 bytes left
    EXPECT_TRUE(bytes.Failed());
    EXPECT_EQ(bytes.Position(), 2u);
    EXPECT_EQ(bytes.ReadLe16(), 0x0403u);
    EXPECT_TRUE(bytes.Failed());
    EXPECT_EQ(bytes.Left(), 1u);
    EXPECT_FALSE(bytes.Skip(kFar));
    EXPECT_EQ(bytes.Take(2), nullptr);
    EXPECT_EQ(bytes.ReadLe64(), 0u);
    const unsigned char* last = bytes.Take(1);
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(*last, 0x05);
    EXPECT_EQ(bytes.Left(), 0u);

    CByteCursor eight(kBytes, 0);
    EXPECT_EQ(eight.ReadLe64(), 0u);
    EXPECT_TRUE(eight.Failed());
    const unsigned char le64[] = {1, 2, 3, 4, 5, 6, 7, 8};
    CByteCursor whole(le64, sizeof le64);
    EXPECT_EQ(whole.ReadLe64(), 0x0807060504030201ull);
}

TEST(ByteCursor, NoBufferHoldsNothing)
{
    CByteCursor none(nullptr, 100);
    EXPECT_EQ(none.Size(), 0u);
    EXPECT_EQ(none.Byte(0), 0u);
    EXPECT_TRUE(none.Skip(0));
    EXPECT_FALSE(none.Skip(1));
    EXPECT_TRUE(none.Failed());
}

}  // namespace
