// Picture signatures and declared sizes, read from files the usual tools
// write: ImageMagick, cwebp, avifenc, cjxl and JxrEncApp.

#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "BombPictures.h"
#include "ModernImageHandlers.h"
#include "PageDecoder.h"
#include "PictureHeader.h"
#include "TestPictures.h"

namespace {

struct SFormat
{
    const char* command;  // IN: a 37 x 23 PNG, OUT: the file to write
    const char* extension;
    EPictureFormat format;
};

const SFormat kFormats[] = {
    {"convert IN OUT", "png", PICTURE_PNG},
    {"convert IN OUT", "jpg", PICTURE_JPEG},
    {"convert IN -interlace JPEG OUT", "jpg", PICTURE_JPEG},  // progressive
    {"convert IN OUT", "gif", PICTURE_GIF},
    {"convert IN OUT", "bmp", PICTURE_BMP},
    {"convert IN BMP2:OUT", "bmp", PICTURE_BMP},
    {"convert IN OUT", "tif", PICTURE_TIFF},
    {"convert IN -endian MSB OUT", "tif", PICTURE_TIFF},
    {"convert IN OUT", "ppm", PICTURE_PNM},
    {"convert IN -colorspace gray OUT", "pgm", PICTURE_PNM},
    {"convert IN OUT", "pcx", PICTURE_PCX},
    {"convert IN OUT", "tga", PICTURE_TGA},
    {"convert IN OUT", "ico", PICTURE_ICO},
    {"convert IN OUT", "xpm", PICTURE_XPM},
    {"cwebp -quiet IN -o OUT", "webp", PICTURE_WEBP},
    {"avifenc -s 10 IN OUT", "avif", PICTURE_AVIF},
    {"cjxl IN OUT", "jxl", PICTURE_JPEG_XL},
};

std::vector<unsigned char> Made(const CTempDir& dir, const SFormat& format)
{
    const std::string in = dir.File("in.png");
    const std::string out = dir.File(std::string("out.") + format.extension);
    std::string command = format.command;
    command.replace(command.find("IN"), 2, "'" + in + "'");
    command.replace(command.find("OUT"), 3, "'" + out + "'");
    if (std::system(("convert -size 37x23 gradient:red-blue '" + in + "'").c_str()) != 0 ||
        std::system((command + " >/dev/null 2>&1").c_str()) != 0)
        return {};
    return ReadFileBytes(out);
}

// Every format is recognised with its size, and decoded at that size by the
// decoder its row of the decoder table names; every cut of its first bytes is
// read without going past the end, and never claims a larger picture.
TEST(PictureHeader, FormatsAndSizesOfRealFiles)
{
    RegisterPictureHandlers();
    CTempDir dir;
    for (const SFormat& format : kFormats) {
        SCOPED_TRACE(std::string(format.command) + " ." + format.extension);
        const std::vector<unsigned char> bytes = Made(dir, format);
        ASSERT_FALSE(bytes.empty());
        SPictureHeader header;
        ASSERT_TRUE(ReadPictureHeader(bytes.data(), bytes.size(), &header));
        EXPECT_EQ(header.format, format.format);
        EXPECT_EQ(header.width, 37);
        EXPECT_EQ(header.height, 23);
        wxImage image;
        wxString reason;
        EXPECT_TRUE(DecodePage(header, bytes.data(), int(bytes.size()), &image, &reason)) << reason;
        EXPECT_EQ(image.GetSize(), wxSize(37, 23));
        for (size_t length = 0; length < std::min<size_t>(bytes.size(), 600); ++length) {
            std::vector<unsigned char> cut(bytes.begin(), bytes.begin() + length);
            ReadPictureHeader(cut.data(), cut.size(), &header);
            EXPECT_LE(header.width, 37) << length;
            EXPECT_LE(header.height, 23) << length;
        }
    }
}

TEST(PictureHeader, JpegXrSizeFromItsDirectory)
{
    CTempDir dir;
    const std::string path = EncodeJxr(dir, "page", MakePicture(37, 23, 3, 1));
    ASSERT_FALSE(path.empty());
    const std::vector<unsigned char> bytes = ReadFileBytes(path);
    SPictureHeader header;
    ASSERT_TRUE(ReadPictureHeader(bytes.data(), bytes.size(), &header));
    EXPECT_EQ(header.format, PICTURE_JPEG_XR);
    EXPECT_EQ(header.width, 37);
    EXPECT_EQ(header.height, 23);
}

// Hostile files: the size read is the one their decoders allocate for,
// whatever the file says elsewhere, and every header is read to its end.
TEST(PictureHeader, HostileFilesReadAsTheirDecodersReadThem)
{
    const std::vector<unsigned char> tenScans = JpegWithRepeatedScan(64, 64, 0);
    SPictureHeader plain;
    ASSERT_TRUE(ReadPictureHeader(tenScans.data(), tenScans.size(), &plain));
    ASSERT_GT(plain.scans, 1);
    struct SCase
    {
        const char* name;
        std::vector<unsigned char> bytes;
        EPictureFormat format;
        int64_t width;
        int64_t height;
        int64_t scans;
    };
    const SCase cases[] = {
        // The directory says 16 x 16, the bitmap 26000 x 26000.
        {"icon", IcoBomb(26000, 105000), PICTURE_ICO, 26000, 26000, 0},
        // libtiff keeps the first of repeated tags.
        {"two widths, large first", TiffWithTwoWidths(26000, 16, 26000), PICTURE_TIFF, 26000, 26000, 0},
        {"two widths, small first", TiffWithTwoWidths(16, 26000, 16), PICTURE_TIFF, 16, 16, 0},
        {"repeated scan", JpegWithRepeatedScan(64, 64, 20000), PICTURE_JPEG, 64, 64, plain.scans + 20000},
        {"progressive, cut short", ProgressiveJpegDeclaring(16000, 16000), PICTURE_JPEG, 16000, 16000, plain.scans},
        {"lossless WebP", LosslessWebPBomb(16000, 16000), PICTURE_WEBP, 16000, 16000, 0},
        {"PNG", PngBomb(16000, 16000), PICTURE_PNG, 16000, 16000, 0},
        // A chunk length of 2^32 - 8: the walk ends at the end of the bytes.
        {"IFF chunk of 4 GiB", IffWithWrappingChunk(), PICTURE_IFF, 0, 0, 0},
        // The toolkit takes the last bitmap header; the largest is kept.
        {"IFF of two bitmap headers", IffWithTwoBitmapHeaders(16, 26000), PICTURE_IFF, 26000, 26000, 0},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        SPictureHeader header;
        ASSERT_TRUE(ReadPictureHeader(c.bytes.data(), c.bytes.size(), &header));
        EXPECT_EQ(header.format, c.format);
        EXPECT_EQ(header.width, c.width);
        EXPECT_EQ(header.height, c.height);
        EXPECT_EQ(header.scans, c.scans);
    }
    EXPECT_EQ(IcoBomb(26000, 105000).size(), 105000u);
    EXPECT_EQ(LosslessWebPBomb(16000, 16000).size(), 28u);
    EXPECT_EQ(IffWithWrappingChunk().size(), 28u);
}

// The blocks of coefficients a decoder of several scans holds: each
// component rounded up to whole blocks, then to whole units of its sampling.
TEST(PictureHeader, JpegCoefficientBlocks)
{
    const std::vector<unsigned char> jpeg = ProgressiveJpegDeclaring(1001, 17);
    SPictureHeader header;
    ASSERT_TRUE(ReadPictureHeader(jpeg.data(), jpeg.size(), &header));
    // Three components sampled alike: 126 x 3 blocks each.
    EXPECT_EQ(header.coefficientBlocks, 3 * 126 * 3);
}

TEST(PictureHeader, OtherBytesAreNoPicture)
{
    const std::string texts[] = {"", "<ComicInfo/>", "PK\x03\x04", "Rar!", "plain text notes"};
    for (const std::string& text : texts) {
        SPictureHeader header;
        EXPECT_FALSE(ReadPictureHeader(reinterpret_cast<const unsigned char*>(text.data()), text.size(), &header))
            << text;
        EXPECT_EQ(header.format, PICTURE_NONE);
    }
}

}  // namespace
