// Thumbnails and the continuous strip without a window: the order thumbnails
// are made in, thumbnails made by the workers behind the page the reader
// turns to, and the strip's layout as it is scrolled.

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "BookReader.h"
#include "ModernImageHandlers.h"
#include "PageStrip.h"
#include "TestBooks.h"
#include "TestFiles.h"
#include "ThumbnailOrder.h"
#include "ZtkWriter.h"

namespace {

TEST(ThumbnailOrder, OnScreenFirstThenOutwardsSkippingTheMadeOnes)
{
    struct SCase
    {
        int count, first, last;
        std::vector<bool> made;
        std::vector<int> order;
    };
    const SCase cases[] = {
        {0, 0, 0, {}, {}},
        {1, 0, 0, {}, {0}},
        {6, 0, 1, {}, {0, 1, 2, 3, 4, 5}},
        {7, 2, 3, {}, {2, 3, 4, 1, 5, 0, 6}},
        {7, 2, 3, {false, true, false, true, true}, {2, 5, 0, 6}},
        {5, 4, 9, {}, {4, 3, 2, 1, 0}},       // the screen past the end is brought in
        {5, -3, -1, {}, {0, 1, 2, 3, 4}},     // and before the start
        {4, 0, 3, {true, true, true, true}, {}},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.count << " pages, " << c.first << " to " << c.last);
        EXPECT_EQ(ThumbnailOrder(c.count, c.first, c.last, c.made), c.order);
    }
}

// Pages 100 wide and, by the table, 150 or 50 high, in a window 100 wide and
// 200 high: each step scrolls, and where the window's top then lies is the
// page at the top and how far down it.
TEST(PageStrip, ScrollsAcrossPagesAndStopsAtBothEnds)
{
    CPageStrip strip;
    strip.SetCount(5);
    SPageView view;
    view.mode = EViewMode::FitWidth;
    view.area = wxSize(100, 200);
    strip.SetView(view, 200);
    // Until a size is known a page is half as high again as wide.
    EXPECT_EQ(strip.PageHeight(3), 150);
    const int heights[] = {150, 50, 150, 150, 50};
    for (int page = 0; page < 5; ++page)
        strip.SetPageSize(page, wxSize(600, 6 * heights[page]));
    struct SStep
    {
        int dy;
        bool moved;
        int top, offset;
    };
    const SStep steps[] = {
        {-10, false, 0, 0},   // at the start already
        {100, true, 0, 100},
        {60, true, 1, 10},    // past the first page's bottom
        {40, true, 2, 0},
        {1000, true, 3, 0},  // the last page's bottom at the window's bottom
        {5, false, 3, 0},
        {-51, true, 2, 99},
        {-10000, true, 0, 0},
    };
    for (const SStep& step : steps) {
        SCOPED_TRACE(step.dy);
        EXPECT_EQ(strip.ScrollBy(step.dy), step.moved);
        EXPECT_EQ(strip.Top(), step.top);
        EXPECT_EQ(strip.Offset(), step.offset);
    }
    strip.ScrollBy(160);  // page 1's top 10 pixels above the window's top
    const std::vector<SStripPlace> visible = strip.Visible();
    ASSERT_EQ(visible.size(), 3u);
    EXPECT_EQ(visible[0].page, 1);
    EXPECT_EQ(visible[0].y, -10);
    EXPECT_EQ(visible[1].y, 40);
    EXPECT_EQ(visible[2].y, 190);
    EXPECT_EQ(strip.Wanted(1, 1), (std::vector<int>{1, 2, 3, 4, 0}));
    // Going to a page near the end keeps the end in the window.
    strip.GoTo(4);
    EXPECT_EQ(strip.Top(), 3);
    EXPECT_EQ(strip.Offset(), 0);

    // A quarter turn makes the pages' widths their heights on screen.
    view.rotation = 1;
    strip.SetView(view, 200);
    EXPECT_EQ(strip.PageHeight(1), 100 * 600 / 300);
}

class ThumbnailsTest : public testing::Test
{
protected:
    void SetUp() override { RegisterPictureHandlers(); }

    // A ZTK book of JPEG pages 1200 x 1800 in PageColour(i % 10), as books of
    // comics are; the workers decode them without the toolkit.
    std::string Book(int pages)
    {
        std::vector<std::vector<unsigned char>> pictures;
        // Large enough that each thumbnail takes a while, so many are still
        // queued when the page turned to is made.
        for (int i = 0; i < 10; ++i) {
            wxImage page(1200, 1800, false);
            page.SetRGB(wxRect(0, 0, 1200, 1800), PageColour(i).Red(), PageColour(i).Green(), PageColour(i).Blue());
            pictures.push_back(SavedImage(page, wxBITMAP_TYPE_JPEG));
        }
        SZtkBook book;
        for (int i = 0; i < pages; ++i)
            book.entries.push_back({L"p" + std::to_wstring(i) + L".jpg", pictures[i % 10]});
        const std::string path = m_dir.File("book.ztk");
        EXPECT_EQ(ZtkWriteBook(book, path.c_str()), 1);
        return path;
    }

    CTempDir m_dir;
};

// Every page of the book gets its thumbnail, small and in the page's colour,
// while the page the reader jumps to meanwhile is made ahead of the
// thumbnails still queued.
TEST_F(ThumbnailsTest, EveryPageGetsItsThumbnailBehindThePagesTurnedTo)
{
    constexpr int kPages = 240;
    CBookReader reader([] {}, nullptr);
    reader.SetArea(wxSize(600, 450), 0x808080);
    wxString failure;
    ASSERT_TRUE(reader.Open(Book(kPages), 0, &failure)) << failure;
    std::vector<bool> made(kPages, false);
    reader.WantThumbnails(ThumbnailOrder(kPages, 0, 9, made), wxSize(30, 60));

    int count = 0;
    const auto collect = [&] {
        for (const SPreparedPage& thumbnail : reader.TakeThumbnails()) {
            ASSERT_TRUE(thumbnail.ok) << thumbnail.reason;
            ASSERT_FALSE(made[thumbnail.page]) << "page " << thumbnail.page << " made twice";
            made[thumbnail.page] = true;
            ++count;
            EXPECT_EQ(thumbnail.picture.size, wxSize(30, 45));
            EXPECT_EQ(thumbnail.picture.fullSize, wxSize(1200, 1800));
            const unsigned char* centre = thumbnail.picture.pixels.get() + (22 * 30 + 15) * 3;
            EXPECT_TRUE(NearColour(wxColour(centre[0], centre[1], centre[2]), PageColour(thumbnail.page % 10)));
        }
    };
    reader.SetPatience(30000);
    ASSERT_TRUE(reader.GoTo(200));
    ASSERT_TRUE(reader.TakeCurrentPages());
    collect();
    EXPECT_LT(count, kPages) << "the page turned to waited for every thumbnail";
    const unsigned char* shown = reader.Shown().picture.pixels.get();
    EXPECT_TRUE(NearColour(wxColour(shown[0], shown[1], shown[2]), PageColour(200 % 10)));

    // The rest come in the background; bounded so a lost thumbnail fails
    // instead of hanging.
    for (int wait = 0; count < kPages && wait < 3000; ++wait) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        collect();
    }
    EXPECT_EQ(count, kPages);
    EXPECT_TRUE(reader.TakeThumbnails().empty());

    // Closing the book drops the thumbnails still queued.
    reader.WantThumbnails({0, 1, 2}, wxSize(30, 60));
    reader.Close();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(reader.TakeThumbnails().empty());
}

}  // namespace
