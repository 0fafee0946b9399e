// Pages decoded at reduced resolution against the full decode reduced the
// same way.

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "FilteredResize.h"
#include "ModernImageHandlers.h"
#include "PageDecoder.h"
#include "PageLayout.h"
#include "PagePicture.h"
#include "PixelPool.h"
#include "Resample.h"
#include "TestBooks.h"
#include "TestPictures.h"

namespace {

wxImage FromPicture(const SPicture& picture)
{
    const std::vector<unsigned char> rgb = ToRgb(picture);
    wxImage image(picture.width, picture.height, false);
    std::copy(rgb.begin(), rgb.end(), image.GetData());
    return image;
}

// The mean and largest difference of two RGB pictures of the same size.
void Compare(const wxImage& a, const wxImage& b, double* mean, int* largest)
{
    ASSERT_EQ(a.GetSize(), b.GetSize());
    const size_t bytes = size_t(a.GetWidth()) * a.GetHeight() * 3;
    long total = 0;
    *largest = 0;
    for (size_t i = 0; i < bytes; ++i) {
        const int difference = std::abs(int(a.GetData()[i]) - int(b.GetData()[i]));
        total += difference;
        *largest = std::max(*largest, difference);
    }
    *mean = double(total) / bytes;
}

// Reduced decoding (JPEG at libjpeg-turbo's scales, JPEG XR at the codec's
// reduced resolutions, other formats halved) against the full decode halved
// while at least twice the fitted size and resampled the same way. The reduced
// decodes filter differently (frequency bands dropped rather than pixels
// averaged), so they are close, not equal: a mean difference of at most 2 and
// no pixel off by more than 40 of 255 on these smooth, noisy pictures; halving
// alone (PNG) gives the same pixels. The sides divide by 16, so every
// reduction lands on the same grid of pixels.
TEST(ReducedDecoding, CloseToTheFullDecodeReducedTheSameWay)
{
    RegisterPictureHandlers();
    CTempDir dir;
    const SPicture source = MakePicture(1200, 1808, 3, 7);
    const wxImage picture = FromPicture(source);
    const struct
    {
        const char* name;
        std::vector<unsigned char> bytes;
        double meanLimit;
        int largestLimit;
    } cases[] = {
        {"JPEG", SavedImage(picture, wxBITMAP_TYPE_JPEG), 2.0, 40},
        // At 1/16 the codec gives only its 16 x 16 block means, softer than the
        // whole picture through the Lanczos filter.
        {"JPEG XR", ReadFileBytes(EncodeJxr(dir, "page", source, "-q 0.95")), 2.5, 40},
        {"PNG", SavedImage(picture, wxBITMAP_TYPE_PNG), 0.0, 0},
    };
    auto pool = std::make_shared<CPixelPool>();
    for (const auto& c : cases) {
        for (const wxSize area : {wxSize(700, 500), wxSize(300, 200), wxSize(120, 90), wxSize(1000, 1600)}) {
            SCOPED_TRACE(std::string(c.name) + " in " + std::to_string(area.x) + "x" + std::to_string(area.y));
            SPageView view;
            view.area = area;
            SPagePicture reduced;
            wxString reason;
            ASSERT_TRUE(MakePagePicture(c.bytes.data(), int(c.bytes.size()), view, *pool, &reduced, &reason));
            EXPECT_EQ(reduced.fullSize, wxSize(1200, 1808));
            wxImage full;
            ASSERT_TRUE(DecodePage(c.bytes.data(), int(c.bytes.size()), &full, &reason));
            wxSize fitted;
            FitToArea(area.x, area.y, 1200, 1808, &fitted.x, &fitted.y);
            const SRgbImage rgb = ShrinkForFilter({full.GetData(), full.GetWidth(), full.GetHeight()}, fitted.x, fitted.y);
            wxImage expected(fitted.x, fitted.y, false);
            FilteredResize(rgb, {expected.GetData(), fitted.x, fitted.y});
            double mean = 0;
            int largest = 0;
            Compare(WrapPicture(reduced), expected, &mean, &largest);
            EXPECT_LE(mean, c.meanLimit);
            EXPECT_LE(largest, c.largestLimit);
        }
    }
}

}  // namespace
