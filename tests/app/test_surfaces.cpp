// Pages turned by keys are read off the screen, drawn from surfaces on the
// display (made before the turn) and from bitmaps, as on displays without
// such surfaces, one page at a time and two side by side: the right pages, at
// the right places, after turns back and forth, a resize, and closing and
// opening the book again; pairs of a tall and a short page in both reading
// orders, the background around the short one.
#include <algorithm>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <wx/frame.h>

#include "FrameFixture.h"
#include "PageSurface.h"

namespace {

using frametest::FrameTest;

// Waits until the workers are done and their pages are taken in (and put on
// the display ahead of the turn).
void Settle(MainFrame* frame)
{
    for (int i = 0; i < 500 && !frame->IsPreparationIdle(); ++i)
        wxtest::ProcessEvents(20);
    ASSERT_TRUE(frame->IsPreparationIdle());
    wxtest::ProcessEvents(50);
}

// Whether surfaces are used, and whether two pages are shown side by side.
using SurfaceCase = std::tuple<bool, bool>;

class SurfaceTest : public FrameTest, public testing::WithParamInterface<SurfaceCase>
{
protected:
    bool UsesSurfaces() const { return std::get<0>(GetParam()); }
    int Step() const { return std::get<1>(GetParam()) ? 2 : 1; }

    void Settle() { ::Settle(m_frame); }

    // The screen shows page index (and the next beside it in two-page mode)
    // fitted: 60 x 90 pages in a wider canvas fill its height and are
    // centred, the background on either side.
    void ExpectShown(int index)
    {
        const wxSize client = m_frame->GetCanvas()->GetClientSize();
        const int width = client.y * 60 * Step() / 90;
        for (int k = 0; k < Step(); ++k)
            ExpectPageAt(index + k, (client.x - width) / 2 + k * width / Step(), width / Step());
    }

    // Page index covers the canvas's middle row from x on, width pixels wide.
    void ExpectPageAt(int index, int x, int width)
    {
        CanvasWnd* canvas = m_frame->GetCanvas();
        wxtest::ProcessEvents(30);
        const wxImage screen = wxtest::CaptureClientArea(canvas);
        ASSERT_TRUE(screen.IsOk());
        const int middle = screen.GetHeight() / 2;
        int first = -1;
        int last = -1;
        for (int x = 0; x < screen.GetWidth(); ++x) {
            const wxColour at(screen.GetRed(x, middle), screen.GetGreen(x, middle), screen.GetBlue(x, middle));
            if (NearColour(at, PageColour(index))) {
                first = first < 0 ? x : first;
                last = x;
            }
        }
        EXPECT_NEAR(last - first + 1, width, 2) << "page " << index + 1;
        EXPECT_NEAR(first, x, 2) << "page " << index + 1;
        const wxColour edge(screen.GetRed(1, middle), screen.GetGreen(1, middle), screen.GetBlue(1, middle));
        EXPECT_TRUE(NearColour(edge, canvas->GetBackgroundColour())) << "page " << index + 1;
    }

    // Whether the page on show is drawn from a surface: always with them,
    // once the page is prepared for the window's size.
    void ExpectFromSurface()
    {
        EXPECT_EQ(m_frame->GetCanvas()->DrawsFromSurface(), UsesSurfaces() && CPageSurface::IsBuiltIn());
    }

    // Turns one page by key; with surfaces, the page turned to was put on
    // the display before the key, so the turn makes no surface.
    void Turn(int key, int expected)
    {
        Settle();
        const int made = m_frame->GetCanvas()->SurfacesMade();
        Key(key);
        EXPECT_EQ(m_frame->GetCurrent(), expected);
        EXPECT_EQ(m_frame->GetCanvas()->SurfacesMade(), made) << "the turn to page " << expected + 1
                                                              << " put the page on the display";
        ExpectShown(expected);
        ExpectFromSurface();
    }
};

TEST_P(SurfaceTest, TurnsResizeAndReopenShowTheRightPage)
{
    const std::string book = Book("book.zip", 8);
    m_frame->SetClientSize(700, 500);
    wxtest::ProcessEvents(100);
    m_frame->GetCanvas()->UseSurfaces(UsesSurfaces());
    // The view is remembered from test to test: two pages, the cover paired
    // too, or one page.
    const bool two = Step() == 2;
    if (m_frame->GetViewSettings().twoPages != two)
        Command(ID_TWO_PAGES);
    if (m_frame->GetViewSettings().pairCover != two)
        Command(ID_PAIR_COVER);
    if (m_frame->GetViewSettings().rightToLeft)
        Command(ID_RIGHT_TO_LEFT);
    ASSERT_TRUE(m_frame->OpenFile(book));
    ASSERT_TRUE(m_frame->GoToPage(0));
    ExpectShown(0);
    ExpectFromSurface();
    for (int page = Step(); page + Step() <= 8; page += Step())
        Turn(WXK_PAGEDOWN, page);
    Turn(WXK_PAGEUP, 8 - 2 * Step());
    Turn(WXK_PAGEUP, 8 - 3 * Step());
    const int here = 8 - 3 * Step();

    // The canvas fits the page itself until the size settles, then shows it
    // prepared for the new size.
    m_frame->SetClientSize(900, 640);
    wxtest::ProcessEvents(100);
    ExpectShown(here);
    Settle();
    ExpectShown(here);
    ExpectFromSurface();
    Turn(WXK_PAGEDOWN, here + Step());

    m_frame->CloseFile();
    wxtest::ProcessEvents(50);
    EXPECT_FALSE(m_frame->GetCanvas()->DrawsFromSurface());
    ASSERT_TRUE(m_frame->OpenFile(book));
    const int reopened = m_frame->GetCurrent();
    ExpectShown(reopened);
    ExpectFromSurface();
    Turn(reopened > 0 ? WXK_PAGEUP : WXK_PAGEDOWN, reopened > 0 ? reopened - Step() : Step());
}

// Whether surfaces are used, and whether the book is read right to left.
using PairCase = std::tuple<bool, bool>;

// Pairs of a 60 x 90 page and a 60 x 60 one after it, fitted into the halves
// of the canvas: the tall page fills its height, the short one is centred
// vertically with the background above and below it.
class PairTest : public FrameTest, public testing::WithParamInterface<PairCase>
{
protected:
    bool UsesSurfaces() const { return std::get<0>(GetParam()); }
    bool RightToLeft() const { return std::get<1>(GetParam()); }

    // The screen shows the pair of tall page first and short page first + 1
    // in reading order: each in its own column at mid-height; above the
    // short page the background, the tall page beside it; the background
    // left of the pair.
    void ExpectPair(int first)
    {
        CanvasWnd* canvas = m_frame->GetCanvas();
        wxtest::ProcessEvents(30);
        const wxImage screen = wxtest::CaptureClientArea(canvas);
        ASSERT_TRUE(screen.IsOk());
        const wxSize client = canvas->GetClientSize();
        const int tall = client.y * 60 / 90;
        const int shortSide = std::min(client.x / 2, client.y);
        const int left = (client.x - tall - shortSide) / 2;
        // The middle of each page's column, in reading order on the screen.
        const int tallX = RightToLeft() ? left + shortSide + tall / 2 : left + tall / 2;
        const int shortX = RightToLeft() ? left + shortSide / 2 : left + tall + shortSide / 2;
        const int aboveShort = (client.y - shortSide) / 4;
        const wxColour background = canvas->GetBackgroundColour();
        const struct
        {
            int x, y;
            wxColour want;
            const char* what;
        } points[] = {
            {tallX, client.y / 2, PageColour(first), "the tall page"},
            {shortX, client.y / 2, PageColour(first + 1), "the short page"},
            {tallX, aboveShort, PageColour(first), "the tall page's top"},
            {shortX, aboveShort, background, "above the short page"},
            {shortX, client.y - 1 - aboveShort, background, "below the short page"},
            {left / 2, client.y / 2, background, "left of the pair"},
        };
        for (const auto& point : points) {
            const wxColour at(screen.GetRed(point.x, point.y), screen.GetGreen(point.x, point.y),
                              screen.GetBlue(point.x, point.y));
            EXPECT_TRUE(NearColour(at, point.want))
                << point.what << " of pages " << first + 1 << "-" << first + 2 << " at (" << point.x << ", "
                << point.y << ") shows " << at.GetAsString(wxC2S_HTML_SYNTAX).utf8_string();
        }
        // From surfaces the pair is drawn page by page, never joined; without
        // them it is drawn from one bitmap of the pair joined.
        const bool surfaces = UsesSurfaces() && CPageSurface::IsBuiltIn();
        EXPECT_EQ(canvas->DrawsFromSurface(), surfaces);
        EXPECT_EQ(canvas->IsPairJoined(), !surfaces);
    }
};

TEST_P(PairTest, TallAndShortPagesInReadingOrderAfterTurnsAndAResize)
{
    std::vector<std::vector<unsigned char>> pages;
    for (int i = 0; i < 6; ++i)
        pages.push_back(SolidPng(60, i % 2 ? 60 : 90, PageColour(i)));
    m_frame->SetClientSize(700, 500);
    wxtest::ProcessEvents(100);
    m_frame->GetCanvas()->UseSurfaces(UsesSurfaces());
    if (!m_frame->GetViewSettings().twoPages)
        Command(ID_TWO_PAGES);
    if (!m_frame->GetViewSettings().pairCover)
        Command(ID_PAIR_COVER);
    ASSERT_TRUE(m_frame->OpenFile(BookOf(pages)));
    ASSERT_TRUE(m_frame->GoToPage(0));
    if (m_frame->GetViewSettings().rightToLeft != RightToLeft())
        Command(ID_RIGHT_TO_LEFT);
    Settle(m_frame);
    ExpectPair(0);
    const int forward = RightToLeft() ? WXK_LEFT : WXK_RIGHT;
    const int back = RightToLeft() ? WXK_RIGHT : WXK_LEFT;
    for (const auto& [key, first] : {std::make_pair(forward, 2), std::make_pair(forward, 4), std::make_pair(back, 2)}) {
        Settle(m_frame);
        Key(key);
        ASSERT_EQ(m_frame->GetCurrent(), first);
        ExpectPair(first);
    }

    // Made anew for the new size once it settles.
    m_frame->SetClientSize(900, 640);
    wxtest::ProcessEvents(200);
    Settle(m_frame);
    ExpectPair(2);
    Key(forward);
    ExpectPair(4);
}

INSTANTIATE_TEST_SUITE_P(FromSurfacesAndBitmaps, PairTest, testing::Combine(testing::Bool(), testing::Bool()),
                         [](const testing::TestParamInfo<PairCase>& info) {
                             return std::string(std::get<0>(info.param) ? "Surfaces" : "Bitmaps") +
                                    (std::get<1>(info.param) ? "RightToLeft" : "LeftToRight");
                         });

INSTANTIATE_TEST_SUITE_P(FromSurfacesAndBitmaps, SurfaceTest, testing::Combine(testing::Bool(), testing::Bool()),
                         [](const testing::TestParamInfo<SurfaceCase>& info) {
                             return std::string(std::get<0>(info.param) ? "Surfaces" : "Bitmaps") +
                                    (std::get<1>(info.param) ? "TwoPages" : "OnePage");
                         });

}  // namespace
