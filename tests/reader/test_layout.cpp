// The size a page is drawn at in each view, and pictures turned by quarters.

#include <algorithm>
#include <memory>

#include <gtest/gtest.h>

#include "PageLayout.h"
#include "PixelPool.h"

namespace {

// Each case is worked by hand: fitting 600 x 900 into 800 x 600 takes the smaller scale,
// min(800/600, 600/900) = 2/3, giving 400 x 600. One turn makes the page 900 x 600 on screen,
// fitted by 8/9 to 800 x 533, which is 533 x 800 in the picture's orientation. With half set, an
// upright page is fitted to half the width, while a page wider than tall, even one made so by
// turning, keeps the whole area.
TEST(DrawnSize, EachModeZoomAndRotation)
{
    struct SCase
    {
        const char* name;
        EViewMode mode;
        wxSize area;
        int zoom;
        int rotation;
        bool half;
        wxSize full;
        wxSize drawn;  // in the picture's own orientation
    };
    // The area the Fit and FitWidth cases draw in; the RealSize cases pass an empty size, since
    // their result comes from the zoom alone.
    const wxSize window(800, 600);
    // At real size, 8000 at 400% would be 32000, but the expected 8192 caps enlargement, while a
    // 10000 page at 100% stays at 10000. An area one pixel high leaves nothing to draw.
    const SCase cases[] = {
        {"fit", EViewMode::Fit, window, 100, 0, false, {600, 900}, {400, 600}},
        {"fit, half zoomed", EViewMode::Fit, window, 50, 0, false, {600, 900}, {200, 300}},
        {"fit, a page of a pair", EViewMode::Fit, window, 100, 0, true, {600, 900}, {400, 600}},
        {"fit, a narrow page of a pair", EViewMode::Fit, window, 100, 0, true, {300, 900}, {200, 600}},
        {"fit, a spread keeps the whole area", EViewMode::Fit, window, 100, 0, true, {1200, 900}, {800, 600}},
        {"fit, turned", EViewMode::Fit, window, 100, 1, false, {600, 900}, {533, 800}},
        {"fit, turned makes a spread", EViewMode::Fit, window, 100, 1, true, {600, 900}, {533, 800}},
        {"fit width", EViewMode::FitWidth, window, 100, 0, false, {600, 900}, {800, 1200}},
        {"fit width, a page of a pair", EViewMode::FitWidth, window, 100, 0, true, {600, 900}, {400, 600}},
        {"real size", EViewMode::RealSize, wxSize(), 100, 0, false, {600, 900}, {600, 900}},
        {"real size at 400%", EViewMode::RealSize, wxSize(), 400, 0, false, {600, 900}, {2400, 3600}},
        {"real size at 25%", EViewMode::RealSize, wxSize(), 25, 0, false, {600, 900}, {150, 225}},
        {"enlarged no further than the limit", EViewMode::RealSize, wxSize(), 400, 0, false, {8000, 8000},
         {8192, 8192}},
        {"never below the real size for the limit", EViewMode::RealSize, wxSize(), 100, 0, false,
         {10000, 10000}, {10000, 10000}},
        {"no room", EViewMode::Fit, wxSize(800, 1), 100, 0, false, {600, 900}, {0, 0}},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        SPageView view;
        view.mode = c.mode;
        view.area = c.area;
        view.zoom = c.zoom;
        view.rotation = c.rotation;
        view.half = c.half;
        // Only the drawn size is compared, so the order of mode, area, zoom, rotation and half set
        // above does not matter.
        EXPECT_EQ(DrawnSize(view, c.full), c.drawn);
    }
}

// A 2 x 3 picture whose pixels are numbered, turned each way.
TEST(RotatePicture, QuarterTurns)
{
    // The 2 x 3 picture holds rows 0 1, 2 3, 4 5; one turn gives rows 4 2 0 and 5 3 1, a clockwise
    // quarter turn, and sizes swap only on odd turns.
    const struct
    {
        int turns;
        wxSize size;
        int pixels[6];  // the numbers row by row after turning
    } cases[] = {
        {0, {2, 3}, {0, 1, 2, 3, 4, 5}},
        {1, {3, 2}, {4, 2, 0, 5, 3, 1}},
        {2, {2, 3}, {5, 4, 3, 2, 1, 0}},
        {3, {3, 2}, {1, 3, 5, 0, 2, 4}},
    };
    auto pool = std::make_shared<CPixelPool>();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.turns);
        SPagePicture picture;
        // Three bytes a pixel for six pixels; the red byte carries each pixel's number, so it can
        // be followed through the turn.
        picture.pixels = pool->Take(2 * 3 * 3);
        picture.size = wxSize(2, 3);
        for (int i = 0; i < 6; ++i) {
            picture.pixels.get()[i * 3] = static_cast<unsigned char>(i);
            picture.pixels.get()[i * 3 + 1] = picture.pixels.get()[i * 3 + 2] = 0;
        }
        ASSERT_TRUE(RotatePicture(c.turns, *pool, &picture));
        ASSERT_EQ(picture.size, c.size);
        // Pixel (x, y) of the turned picture, red channel, row by row.
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(picture.pixels.get()[i * 3], c.pixels[i]) << i;
    }
}

// Two pages joined: each lies where PairPlaces says, both centred vertically,
// the background above and below the shorter one.
TEST(JoinPages, PairPlacesInReadingOrder)
{
    const struct
    {
        const char* name;
        wxSize first;
        wxSize second;
        bool rightToLeft;
        wxPoint firstAt;
        wxPoint secondAt;
    } cases[] = {
        {"left to right, same height", {2, 4}, {3, 4}, false, {0, 0}, {2, 0}},
        {"right to left, same height", {2, 4}, {3, 4}, true, {3, 0}, {0, 0}},
        {"left to right, shorter second", {2, 5}, {3, 2}, false, {0, 0}, {2, 1}},
        {"right to left, shorter first", {2, 2}, {3, 5}, true, {3, 1}, {0, 0}},
    };
    // Its red is therefore 0x40, the value expected wherever neither page lies.
    const uint32_t background = 0x203040;  // as wxColour::GetRGB: red in the low byte
    auto pool = std::make_shared<CPixelPool>();
    const auto solid = [&](const wxSize& size, unsigned char red) {
        SPagePicture page;
        page.pixels = pool->Take(size_t(size.x) * size.y * 3);
        page.size = size;
        for (int i = 0; i < size.x * size.y; ++i) {
            page.pixels.get()[i * 3] = red;
            page.pixels.get()[i * 3 + 1] = page.pixels.get()[i * 3 + 2] = 0;
        }
        return page;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        wxPoint firstAt;
        wxPoint secondAt;
        // Right to left puts the first page after the second, at the second's width (3). A shorter
        // page is centred: height 2 in 5 gives (5 - 2) / 2 = 1.
        PairPlaces(c.first, c.second, c.rightToLeft, &firstAt, &secondAt);
        EXPECT_EQ(firstAt, c.firstAt);
        EXPECT_EQ(secondAt, c.secondAt);
        SPagePicture joined;
        ASSERT_TRUE(JoinPages(solid(c.first, 1), solid(c.second, 2), c.rightToLeft, background, *pool, &joined));
        // The joined picture is as wide as both pages together and as tall as the taller one.
        const wxSize size(c.first.x + c.second.x, std::max(c.first.y, c.second.y));
        ASSERT_EQ(joined.size, size);
        const wxRect first(c.firstAt, c.first);
        const wxRect second(c.secondAt, c.second);
        for (int y = 0; y < size.y; ++y) {
            for (int x = 0; x < size.x; ++x) {
                const int red = joined.pixels.get()[(size_t(y) * size.x + x) * 3];
                // Red 1 marks the first page, 2 the second, and 0x40 the background above and
                // below the shorter page.
                const int expected = first.Contains(x, y) ? 1 : second.Contains(x, y) ? 2 : 0x40;
                EXPECT_EQ(red, expected) << x << ", " << y;
            }
        }
    }
}

}  // namespace
