// The colour profile of a TIFF file is read from the profile tag of its first
// directory, in either byte order; a tag of another type, or a directory or
// profile that is cut short or lies past the file's end, gives none.
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ColourProfile.h"

namespace {

constexpr size_t kProfileLength = 300;

struct STiff
{
    bool bigEndian = false;
    uint32_t directory = 8;  // the first directory's offset
    uint16_t type = 7;       // the profile tag's type: 7 undefined bytes
    uint32_t length = kProfileLength;
    uint32_t offset = 38;    // just after the directory
    uint16_t tag = 34675;
};

// A header, a directory of two entries (the width, then the profile's) and
// the next directory's offset (0, none), then the profile's bytes.
std::vector<unsigned char> MakeTiff(const STiff& tiff)
{
    const unsigned char order = tiff.bigEndian ? 'M' : 'I';
    std::vector<unsigned char> bytes = {order, order};
    const auto put = [&](uint32_t value, int size) {
        for (int i = 0; i < size; ++i) {
            const int shift = tiff.bigEndian ? 8 * (size - 1 - i) : 8 * i;
            bytes.push_back(static_cast<unsigned char>(value >> shift));
        }
    };
    put(42, 2);
    put(tiff.directory, 4);
    put(2, 2);  // entries
    // The width: one short of 100, in the first half of the value's 4 bytes.
    put(256, 2);
    put(3, 2);
    put(1, 4);
    put(100, 2);
    put(0, 2);
    put(tiff.tag, 2);
    put(tiff.type, 2);
    put(tiff.length, 4);
    put(tiff.offset, 4);
    put(0, 4);  // no next directory
    for (size_t i = 0; i < kProfileLength; ++i)
        bytes.push_back(static_cast<unsigned char>(i * 7));
    return bytes;
}

TEST(ColourProfile, TiffProfileTagReadWithinTheFile)
{
    STiff bigEndian;
    bigEndian.bigEndian = true;
    STiff shorts;
    shorts.type = 3;
    STiff pastEnd;
    pastEnd.offset = 39;
    STiff huge;
    huge.length = 0xFFFFFFF0;
    STiff farDirectory;
    farDirectory.directory = 0xFFFFFFFE;
    STiff manyEntries;
    manyEntries.directory = 30;  // its count is the profile entry's offset: 38 entries
    STiff otherTag;
    otherTag.tag = 34676;
    const struct
    {
        const char* name;
        STiff tiff;
        size_t cut;  // bytes left off the end
        bool found;
    } cases[] = {
        {"little-endian", STiff(), 0, true},
        {"big-endian", bigEndian, 0, true},
        {"profile cut short", STiff(), 1, false},
        {"directory cut short", STiff(), kProfileLength + 10, false},
        {"file ends inside the first entry", STiff(), kProfileLength + 27, false},
        {"profile of shorts", shorts, 0, false},
        {"profile past the end", pastEnd, 0, false},
        {"profile longer than the file", huge, 0, false},
        {"directory past the end", farDirectory, 0, false},
        {"more entries than the file holds", manyEntries, kProfileLength - 20, false},
        {"no profile tag", otherTag, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<unsigned char> made = MakeTiff(c.tiff);
        const std::vector<unsigned char> whole(made.end() - kProfileLength, made.end());
        // A copy of its own size, so that reading past it is caught.
        const std::vector<unsigned char> bytes(made.begin(), made.end() - c.cut);
        const std::vector<unsigned char> profile = EmbeddedProfile(PICTURE_TIFF, bytes.data(), bytes.size());
        if (c.found)
            EXPECT_EQ(whole, profile);
        else
            EXPECT_TRUE(profile.empty());
    }
}

}  // namespace
