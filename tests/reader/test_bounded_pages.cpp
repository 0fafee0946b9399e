// PNG pages are decoded row by row and shrunk as the rows arrive, lossy WebP
// through libwebp's scaler: the same picture as a whole decode made smaller
// the same way, in every kind of PNG, cut data refused, and a page far larger
// than the screen shown fitted without ever holding it whole.

#include <sys/resource.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "BlockShrinker.h"
#include "BombPictures.h"
#include "FilteredResize.h"
#include "ModernImageHandlers.h"
#include "PageDecoder.h"
#include "PageLayout.h"
#include "PagePicture.h"
#include "PixelPool.h"
#include "TestPictures.h"

namespace {

int64_t PeakMemory()
{
    rusage usage = {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss * int64_t(1024);
}

// Makes the page for view and compares it with the page as the toolkit
// decodes it whole, made for view the way fitted pages are made: transparent
// parts over the background, shrunk by blocks, filtered. The mean and the
// largest difference of a byte.
void CompareWithWholeDecode(const std::vector<unsigned char>& bytes, const SPageView& view, CPixelPool& pool,
                            double* mean, int* largest)
{
    SPagePicture page;
    wxString reason;
    ASSERT_TRUE(MakePagePicture(bytes.data(), int(bytes.size()), view, pool, &page, &reason)) << reason;
    wxImage full;
    ASSERT_TRUE(DecodePage(bytes.data(), int(bytes.size()), &full, &reason)) << reason;
    EXPECT_EQ(page.fullSize, full.GetSize());
    FlattenOnto(full, view.background);
    const wxSize fitted = DrawnSize(view, full.GetSize());
    const wxSize size = fitted.x > 0 ? fitted : full.GetSize();
    ASSERT_EQ(page.size, size);
    SRgbImage rgb = {full.GetData(), full.GetWidth(), full.GetHeight()};
    const int factor = ShrinkFactor(rgb.width, rgb.height, size.x, size.y);
    ShrinkRgb(rgb, factor, rgb.data);
    rgb.width = CBlockShrinker::ShrunkSide(rgb.width, factor);
    rgb.height = CBlockShrinker::ShrunkSide(rgb.height, factor);
    std::vector<unsigned char> expected(size_t(size.x) * size.y * 3);
    FilteredResize(rgb, {expected.data(), size.x, size.y});
    *mean = 0;
    *largest = 0;
    for (size_t i = 0; i < expected.size(); ++i) {
        const int difference = std::abs(int(page.pixels.get()[i]) - int(expected[i]));
        *mean += difference;
        *largest = std::max(*largest, difference);
    }
    *mean /= expected.size();
}

TEST(BoundedPages, PngRowsMatchTheWholeDecode)
{
    CTempDir dir;
    ASSERT_TRUE(WritePnm(dir / "page.ppm", MakePicture(640, 480, 3, 5)));
    const struct
    {
        const char* name;
        const char* options;  // ImageMagick's, from the page
        const char* kind;     // the kind of PNG it writes
    } kinds[] = {
        {"RGB", "", "PNG24"},
        {"RGB of 16 bits", "-depth 16", "PNG48"},
        {"grey", "-colorspace Gray", "PNG8"},
        {"palette", "-colors 50", "PNG8"},
        {"transparent", "-alpha set -channel A -fx i/w +channel", "PNG32"},
        {"grey and transparent", "-colorspace Gray -alpha set -channel A -fx j/h +channel -define png:color-type=4",
         "PNG"},
        {"interlaced (decoded whole)", "-interlace PNG", "PNG24"},
    };
    const SPageView views[] = {
        {EViewMode::Fit, wxSize(150, 100), 100, 0, false, 0x336699},  // shrunk by blocks, then filtered
        {EViewMode::Fit, wxSize(500, 400)},                           // filtered only
        {EViewMode::RealSize, wxSize()},
    };
    RegisterPictureHandlers();
    const auto pool = std::make_shared<CPixelPool>();
    for (const auto& kind : kinds) {
        const std::string file = dir / "page.png";
        ASSERT_EQ(std::system(("convert '" + dir / "page.ppm" + "' " + kind.options + " " + kind.kind + ":'" + file +
                               "' >/dev/null 2>&1")
                                  .c_str()),
                  0)
            << kind.name;
        const std::vector<unsigned char> bytes = ReadFileBytes(file);
        for (const SPageView& view : views) {
            SCOPED_TRACE(std::string(kind.name) + " in " + std::to_string(view.area.x) + "x" +
                         std::to_string(view.area.y));
            double mean = 0;
            int largest = 0;
            CompareWithWholeDecode(bytes, view, *pool, &mean, &largest);
            EXPECT_LE(largest, 1);
        }
    }
}

// Lossy WebP shrunk by libwebp's scaler while it decodes: close to the whole
// decode shrunk by blocks (both average the same blocks, in their own
// arithmetic), with and without transparency.
TEST(BoundedPages, WebPScaledMatchesTheWholeDecode)
{
    CTempDir dir;
    ASSERT_TRUE(WritePnm(dir / "page.ppm", MakePicture(640, 480, 3, 6)));
    const char* const kinds[] = {"", "-alpha set -channel A -fx i/w +channel"};
    const SPageView view = {EViewMode::Fit, wxSize(150, 100), 100, 0, false, 0x336699};
    RegisterPictureHandlers();
    const auto pool = std::make_shared<CPixelPool>();
    for (const char* options : kinds) {
        SCOPED_TRACE(options);
        const std::string file = dir / "page.webp";
        ASSERT_EQ(std::system(("convert '" + dir / "page.ppm" + "' " + options + " -quality 90 '" + file + "'").c_str()),
                  0);
        const std::vector<unsigned char> bytes = ReadFileBytes(file);
        double mean = 0;
        int largest = 0;
        CompareWithWholeDecode(bytes, view, *pool, &mean, &largest);
        EXPECT_LE(mean, 1.5);
    }
}

// Cut anywhere before its last rows, a page is refused with a reason; nothing
// of it is shown half. (A PNG cut only in its closing checksum and end chunk
// still holds every row, and is shown.)
TEST(BoundedPages, CutPagesAreRefused)
{
    CTempDir dir;
    ASSERT_TRUE(WritePnm(dir / "page.ppm", MakePicture(300, 200, 3, 9)));
    RegisterPictureHandlers();
    const auto pool = std::make_shared<CPixelPool>();
    for (const char* name : {"page.png", "page.webp"}) {
        ASSERT_EQ(std::system(("convert '" + dir / "page.ppm" + "' '" + dir / name + "'").c_str()), 0);
        const std::vector<unsigned char> whole = ReadFileBytes(dir / name);
        for (const size_t length : {size_t(40), size_t(100), whole.size() / 3, whole.size() / 2, whole.size() * 9 / 10}) {
            SCOPED_TRACE(std::string(name) + " cut to " + std::to_string(length));
            const std::vector<unsigned char> cut(whole.begin(), whole.begin() + length);
            for (const SPageView& view :
                 {SPageView{EViewMode::Fit, wxSize(100, 70)}, SPageView{EViewMode::RealSize, wxSize()}}) {
                SPagePicture page;
                wxString reason;
                EXPECT_FALSE(MakePagePicture(cut.data(), int(cut.size()), view, *pool, &page, &reason));
                EXPECT_FALSE(reason.empty());
                EXPECT_FALSE(page.IsOk());
            }
        }
    }
}

// The largest pages fitted to a screen: what decoding holds is the shrunk
// picture and some rows, not the picture (12000 x 12000 with transparency is
// 1.1 GB as the toolkit decodes it, 16000 x 16000 of grey 1 GB).
TEST(BoundedPages, LargePngsFittedInBoundedMemory)
{
    const struct
    {
        uint32_t side;
        bool alpha;
    } cases[] = {{12000, true}, {16000, false}};
    const auto pool = std::make_shared<CPixelPool>();
    const int64_t before = PeakMemory();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.side);
        const std::vector<unsigned char> bytes = PngBomb(c.side, c.side, c.alpha);
        SPageView view;
        view.area = wxSize(1280, 1024);
        SPagePicture page;
        wxString reason;
        ASSERT_TRUE(MakePagePicture(bytes.data(), int(bytes.size()), view, *pool, &page, &reason)) << reason;
        EXPECT_EQ(page.fullSize, wxSize(int(c.side), int(c.side)));
        EXPECT_EQ(page.size, wxSize(1024, 1024));
    }
    EXPECT_LT(PeakMemory() - before, int64_t(96) << 20);
}

}  // namespace
