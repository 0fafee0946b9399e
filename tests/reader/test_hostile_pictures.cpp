// Pages made to cost a decoder far more than their size: each is refused
// with its reason before any decoder runs, in fit mode and at real size,
// while pages of the same kinds within the limits are shown.

#include <sys/resource.h>

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/debug.h>

#include "BombPictures.h"
#include "ModernImageHandlers.h"
#include "PageDecoder.h"
#include "PagePicture.h"
#include "PixelPool.h"

namespace {

int64_t PeakMemory()
{
    rusage usage = {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss * int64_t(1024);
}

const SPageView kViews[] = {
    {EViewMode::Fit, wxSize(1600, 1200)},
    {EViewMode::RealSize, wxSize()},
};

TEST(HostilePictures, RefusedWithTheirReasonInBoundedMemory)
{
    struct SCase
    {
        const char* name;
        std::vector<unsigned char> bytes;
        const char* reason;
    };
    const SCase cases[] = {
        {"icon whose bitmap is larger than its directory says", IcoBomb(26000, 105000),
         "picture too large (26000 x 26000 pixels)"},
        {"TIFF of two widths", TiffWithTwoWidths(26000, 16, 26000), "picture too large (26000 x 26000 pixels)"},
        {"JPEG of a repeated scan", JpegWithRepeatedScan(1000, 1000, 20000), "too many scans (20010, at most 500)"},
        // Its coefficients alone take 1.5 GB, whatever size it is shown at.
        {"progressive JPEG", ProgressiveJpegDeclaring(16000, 16000), "picture too large (16000 x 16000 pixels)"},
        {"lossless WebP", LosslessWebPBomb(16000, 16000), "picture too large (16000 x 16000 pixels)"},
        {"transparent PNG", PngBomb(20000, 20000, true), "picture too large (20000 x 20000 pixels)"},
        {"IFF chunk of 4 GiB", IffWithWrappingChunk(), "damaged picture header"},
        {"IFF of two bitmap headers", IffWithTwoBitmapHeaders(16, 26000), "picture too large (26000 x 26000 pixels)"},
    };
    const auto pool = std::make_shared<CPixelPool>();
    const int64_t before = PeakMemory();
    for (const SCase& c : cases) {
        for (const SPageView& view : kViews) {
            SCOPED_TRACE(std::string(c.name) + (view.mode == EViewMode::Fit ? ", fit" : ", real size"));
            SPagePicture picture;
            wxString reason;
            EXPECT_FALSE(MakePagePicture(c.bytes.data(), int(c.bytes.size()), view, *pool, &picture, &reason));
            EXPECT_EQ(reason, c.reason);
        }
    }
    EXPECT_LT(PeakMemory() - before, int64_t(64) << 20);
}

// The same kinds of file within the limits: the fixtures are pictures their
// decoders accept, and the limits leave ordinary pages alone.
TEST(HostilePictures, SmallerOnesAreShown)
{
    struct SCase
    {
        const char* name;
        std::vector<unsigned char> bytes;
        wxSize size;
    };
    RegisterPictureHandlers();
    const SCase cases[] = {
        {"TIFF of two widths", TiffWithTwoWidths(16, 26000, 16), wxSize(16, 16)},
        {"JPEG of a few repeated scans", JpegWithRepeatedScan(64, 64, 100), wxSize(64, 64)},
        {"lossless WebP", LosslessWebPBomb(300, 200), wxSize(300, 200)},
        {"transparent PNG", PngBomb(300, 200, true), wxSize(300, 200)},
        {"IFF of two bitmap headers", IffWithTwoBitmapHeaders(16, 24), wxSize(24, 24)},
    };
    const auto pool = std::make_shared<CPixelPool>();
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        SPagePicture picture;
        wxString reason;
        EXPECT_TRUE(MakePagePicture(c.bytes.data(), int(c.bytes.size()), kViews[1], *pool, &picture, &reason))
            << reason;
        EXPECT_EQ(picture.fullSize, c.size);
    }
}

// What one decode may hold: the largest pages there are still fit, at real
// size too; what the decoders of the hostile files above would hold does not.
TEST(HostilePictures, DecodeBudget)
{
    struct SCase
    {
        const char* name;
        SPictureHeader header;
        wxSize decoded;
        bool within;
    };
    const int64_t blocks444 = 3 * int64_t(2000) * 2000;  // 16000 x 16000, 3 components
    const SCase cases[] = {
        {"largest scan, PNG", {PICTURE_PNG, 12000, 18000}, wxSize(12000, 18000), true},
        {"largest page, JPEG", {PICTURE_JPEG, 16384, 16384, 1}, wxSize(16384, 16384), true},
        {"progressive, 4:2:0, fitted", {PICTURE_JPEG, 16000, 16000, 10, blocks444 / 2}, wxSize(2000, 2000), true},
        {"progressive, 4:4:4, fitted", {PICTURE_JPEG, 16000, 16000, 10, blocks444}, wxSize(2000, 2000), false},
        {"one scan, 4:4:4, fitted", {PICTURE_JPEG, 16000, 16000, 1, blocks444}, wxSize(2000, 2000), true},
        {"transparent PNG", {PICTURE_PNG, 12000, 12000, 0, 0, true}, wxSize(12000, 12000), false},
        {"JPEG XR at 1/4", {PICTURE_JPEG_XR, 16000, 16000}, wxSize(4000, 4000), true},
        {"JPEG XR at real size", {PICTURE_JPEG_XR, 16000, 16000}, wxSize(16000, 16000), false},
        {"lossless WebP", {PICTURE_WEBP, 8200, 8200}, wxSize(8200, 8200), false},
        {"WebP", {PICTURE_WEBP, 8000, 8000}, wxSize(8000, 8000), true},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        wxString reason;
        EXPECT_EQ(CheckDecodeBudget(c.header, c.decoded, &reason), c.within);
        EXPECT_EQ(DecodeBytes(c.header, c.decoded) <= kPageDecodeBudget, c.within);
        if (!c.within) {
            EXPECT_TRUE(reason.StartsWith("picture too large ("));
        }
    }
}

// A failed toolkit assertion is a line on standard error, never a dialog.
TEST(HostilePictures, ToolkitAssertionsAreWrittenOut)
{
    const wxAssertHandler_t before = wxSetAssertHandler(nullptr);
    RouteToolkitAssertions();
    testing::internal::CaptureStderr();
    wxFAIL_MSG("an assertion of the test");
    const std::string written = testing::internal::GetCapturedStderr();
    wxSetAssertHandler(before);
    EXPECT_NE(written.find("toolkit assertion failed at "), std::string::npos) << written;
    EXPECT_NE(written.find("an assertion of the test"), std::string::npos) << written;
}

}  // namespace
