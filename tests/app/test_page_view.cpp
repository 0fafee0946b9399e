// Finding and following pages on a real window: the thumbnails side bar of
// a 1,000-page book, scrolling pages taller than the window before turning,
// and the continuous strip. Pixels are read off the screen at known places.

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/menu.h>
#include <wx/settings.h>

#include "FrameFixture.h"

namespace {

using namespace frametest;

// A portrait page of width x height whose top half is top and bottom half bottom.
std::vector<unsigned char> TwoTonePng(int width, int height, const wxColour& top, const wxColour& bottom)
{
    wxImage image(width, height, false);
    image.SetRGB(wxRect(0, 0, width, height / 2), top.Red(), top.Green(), top.Blue());
    image.SetRGB(wxRect(0, height / 2, width, height - height / 2), bottom.Red(), bottom.Green(), bottom.Blue());
    return SavedImage(image, wxBITMAP_TYPE_PNG);
}

class PageViewTest : public FrameTest
{
protected:
    // The colour the screen shows at a point of window's client area.
    wxColour At(wxWindow* window, const wxPoint& point)
    {
        wxtest::ProcessEvents(30);
        const wxPoint screen = window->ClientToScreen(point);
        return ScreenColourAt(screen.x, screen.y);
    }

    // The same at a fraction of the client area.
    wxColour At(wxWindow* window, double x, double y)
    {
        const wxSize client = window->GetClientSize();
        return At(window, wxPoint(int(client.x * x), int(client.y * y)));
    }

    void ExpectNear(const wxColour& shown, const wxColour& want, const char* where)
    {
        EXPECT_TRUE(NearColour(shown, want)) << where << ": want " << want.GetAsString(wxC2S_HTML_SYNTAX)
                                             << ", screen shows " << shown.GetAsString(wxC2S_HTML_SYNTAX);
    }

    // Lets events run until done says so; false when it never did.
    bool WaitFor(const std::function<bool()>& done, int ms = 60000)
    {
        for (int waited = 0; waited < ms && !done(); waited += 20)
            wxtest::ProcessEvents(20);
        return done();
    }

    void Wheel(wxWindow* window, int rotation)
    {
        wxMouseEvent wheel(wxEVT_MOUSEWHEEL);
        wheel.m_wheelRotation = rotation;
        wheel.m_wheelDelta = 120;
        wheel.m_linesPerAction = 3;
        wheel.SetEventObject(window);
        window->GetEventHandler()->ProcessEvent(wheel);
    }

    // The key typed gives the command through the frame's shortcut table.
    void ExpectShortcut(int key, int id)
    {
        wxKeyEvent typed(wxEVT_KEY_DOWN);
        typed.m_keyCode = key;
        EXPECT_EQ(m_frame->GetAcceleratorTable()->GetCommand(typed), id);
    }

    // A key pressed with the focus on window.
    void KeyOn(wxWindow* window, int code)
    {
        wxKeyEvent event(wxEVT_KEY_DOWN);
        event.m_keyCode = code;
        event.SetEventObject(window);
        window->ProcessWindowEvent(event);
    }

    void Mouse(wxWindow* window, wxEventType type, const wxPoint& at)
    {
        wxMouseEvent event(type);
        event.SetPosition(at);
        event.m_leftDown = type != wxEVT_LEFT_UP;
        event.SetEventObject(window);
        window->GetEventHandler()->ProcessEvent(event);
    }
};

// T shows the side bar at once; the workers fill in all 1,000 thumbnails
// behind it. The page on show is highlighted and kept in view, a click opens
// a page, and T hides the bar again.
TEST_F(PageViewTest, ThumbnailsOfAThousandPagesOpenThePageClicked)
{
    constexpr int kPages = 1000;
    ASSERT_TRUE(m_frame->OpenFile(Book("long.ztk", kPages)));
    CThumbnailBar* bar = m_frame->GetThumbnailBar();
    const int canvasWidth = m_frame->GetCanvas()->GetClientSize().x;
    EXPECT_FALSE(bar->IsShown());
    ExpectShortcut('T', ID_THUMBNAILS);
    Command(ID_THUMBNAILS);
    EXPECT_TRUE(bar->IsShown());
    EXPECT_TRUE(m_frame->GetMenuBar()->IsChecked(ID_THUMBNAILS));
    EXPECT_LT(m_frame->GetCanvas()->GetClientSize().x, canvasWidth) << "the bar takes its width from the canvas";
    EXPECT_TRUE(WaitFor([&] { return bar->MadeCount() == kPages; })) << bar->MadeCount() << " made";

    // A cell's thumbnail in its middle, the highlight (when on show) in its corner.
    const wxColour highlight = wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHT);
    const auto thumbnail = [&](int page) {
        const wxRect cell = bar->CellRect(page);
        return At(bar, cell.GetPosition() + wxPoint(cell.width / 2, cell.height * 4 / 10));
    };
    const auto highlighted = [&](int page) {
        return NearColour(At(bar, bar->CellRect(page).GetPosition() + wxPoint(1, 1)), highlight);
    };
    ExpectNear(thumbnail(0), PageColour(0), "thumbnail 1");
    EXPECT_TRUE(highlighted(0));
    ExpectNear(thumbnail(2), PageColour(2), "thumbnail 3");
    EXPECT_FALSE(highlighted(2));

    // A click on the third cell opens page 3.
    const wxRect third = bar->CellRect(2);
    Mouse(bar, wxEVT_LEFT_DOWN, third.GetPosition() + wxPoint(third.width / 2, third.height / 2));
    ExpectTitle("long.ztk (3/1000) - ZTK Viewer");
    ExpectPageShown(2);
    EXPECT_TRUE(highlighted(2));
    EXPECT_FALSE(highlighted(0));

    // The last page's cell is brought into view when it is shown.
    Command(ID_LAST_IMAGE);
    ExpectTitle("long.ztk (1000/1000) - ZTK Viewer");
    const wxRect last = bar->CellRect(kPages - 1);
    EXPECT_GE(last.GetTop(), 0);
    EXPECT_LE(last.GetBottom(), bar->GetClientSize().y);
    ExpectNear(thumbnail(kPages - 1), PageColour(kPages - 1), "thumbnail 1000");
    EXPECT_TRUE(highlighted(kPages - 1));

    Command(ID_THUMBNAILS);
    EXPECT_FALSE(bar->IsShown());
    EXPECT_FALSE(m_frame->GetMenuBar()->IsChecked(ID_THUMBNAILS));
    wxtest::ProcessEvents(50);
    EXPECT_EQ(m_frame->GetCanvas()->GetClientSize().x, canvasWidth);
}

// Pages far taller than the window (fit to its width): Space, Down and the
// wheel scroll to the page's bottom before they turn to the next page's top;
// BackSpace, Up and the wheel turned back scroll to its top before they turn
// to the previous page's bottom.
TEST_F(PageViewTest, PagesTallerThanTheWindowScrollBeforeTheyTurn)
{
    const wxColour tops[] = {PageColour(0), PageColour(2)};
    const wxColour bottoms[] = {PageColour(1), PageColour(3)};
    ASSERT_TRUE(m_frame->OpenFile(
        BookOf({TwoTonePng(60, 600, tops[0], bottoms[0]), TwoTonePng(60, 600, tops[1], bottoms[1])})));
    Command(ID_FIT_WIDTH);
    CanvasWnd* canvas = m_frame->GetCanvas();
    ASSERT_TRUE(canvas->IsTallerThanWindow());

    enum EPlace { TOP, BOTTOM };
    // The page and the place each step ends at.
    const auto expectAt = [&](int page, EPlace place) {
        ExpectTitle(wxString::Format("book.ztk (%d/2) - ZTK Viewer", page + 1));
        if (place == TOP) {
            EXPECT_EQ(canvas->GetViewStart().y, 0);
            ExpectNear(At(canvas, 0.5, 0.9), tops[page], "top half at the window's bottom");
        } else {
            ExpectNear(At(canvas, 0.5, 0.1), bottoms[page], "bottom half at the window's top");
            EXPECT_FALSE(canvas->ScrollWithin(1)) << "not at the bottom";
        }
    };
    expectAt(0, TOP);
    // Space scrolls a screenful at a time down to the bottom; the next one turns.
    int spaces = 0;
    while (m_frame->GetCurrent() == 0 && spaces < 100) {
        Key(WXK_SPACE);
        ++spaces;
    }
    EXPECT_GT(spaces, 3);
    expectAt(1, TOP);

    struct SStep
    {
        int key;       // 0 for the wheel
        int rotation;  // the wheel's, away from the reader positive
        int page;
        EPlace place;
    };
    const SStep steps[] = {
        {WXK_BACK, 0, 0, BOTTOM},  // at the top: the previous page's bottom
        {WXK_DOWN, 0, 1, TOP},     // at the bottom
        {WXK_UP, 0, 0, BOTTOM},
        {0, 120, 1, TOP},
        {0, -120, 0, BOTTOM},
    };
    for (const SStep& step : steps) {
        SCOPED_TRACE(testing::Message() << "key " << step.key << ", wheel " << step.rotation);
        if (step.key)
            Key(step.key);
        else
            Wheel(canvas, step.rotation);
        expectAt(step.page, step.place);
    }
    // In the page's middle the wheel scrolls and does not turn.
    Wheel(canvas, -120);
    ExpectTitle("book.ztk (1/2) - ZTK Viewer");
    EXPECT_TRUE(canvas->ScrollWithin(1));
}

// C shows the pages one under another at the window's width; the wheel, the
// keys and dragging move through them by pixels, the title tells the page at
// the window's top, the next pages are made ahead, and C goes back to that
// page alone.
TEST_F(PageViewTest, ContinuousStripScrollsThroughThePages)
{
    constexpr int kPages = 8;
    std::vector<std::vector<unsigned char>> pages;
    for (int i = 0; i < kPages; ++i)
        pages.push_back(SolidPng(80, 20, PageColour(i)));  // wider than tall: several on screen
    ASSERT_TRUE(m_frame->OpenFile(BookOf(pages)));
    CStripWnd* strip = m_frame->GetStrip();
    ExpectShortcut('C', ID_CONTINUOUS);
    Command(ID_CONTINUOUS);
    ASSERT_TRUE(m_frame->IsContinuous());
    EXPECT_TRUE(m_frame->GetMenuBar()->IsChecked(ID_CONTINUOUS));
    EXPECT_FALSE(m_frame->GetCanvas()->IsShown());
    const wxSize client = strip->GetClientSize();
    const int pageHeight = client.x / 4;  // at the window's width
    ASSERT_LT(pageHeight * 2, client.y) << "two pages and part of a third on screen";

    // The pages on screen and the next three are made.
    ASSERT_TRUE(WaitFor([&] { return strip->HoldsPage(0) && strip->HoldsPage(5); }));
    ExpectTitle("book.ztk (1/8) - ZTK Viewer");
    ExpectNear(At(strip, wxPoint(client.x / 2, pageHeight / 2)), PageColour(0), "page 1 at the top");
    ExpectNear(At(strip, wxPoint(client.x / 2, pageHeight * 3 / 2)), PageColour(1), "page 2 under it");

    // A notch of the wheel towards the next page moves by pixels, less than
    // a page: page 2 comes up to where page 1 ended.
    Wheel(strip, 120);
    EXPECT_EQ(strip->Top(), 0);
    ExpectNear(At(strip, wxPoint(client.x / 2, pageHeight - 10)), PageColour(1), "page 2 moved up");
    // Down and dragging up move on; the title follows the page at the top.
    struct SMove
    {
        std::function<void()> move;
        const char* what;
    };
    const SMove moves[] = {
        {[&] { KeyOn(strip, WXK_DOWN); }, "Down"},
        {[&] {
             Mouse(strip, wxEVT_LEFT_DOWN, wxPoint(client.x / 2, client.y - 10));
             Mouse(strip, wxEVT_MOTION, wxPoint(client.x / 2, client.y - 10 - pageHeight));
             Mouse(strip, wxEVT_LEFT_UP, wxPoint(client.x / 2, client.y - 10 - pageHeight));
         },
         "a drag up by a page"},
        {[&] { KeyOn(strip, WXK_SPACE); }, "Space"},
    };
    int top = strip->Top();
    for (const SMove& move : moves) {
        SCOPED_TRACE(move.what);
        move.move();
        EXPECT_GE(strip->Top(), top);
        top = strip->Top();
        ExpectTitle(wxString::Format("book.ztk (%d/8) - ZTK Viewer", top + 1));
        EXPECT_TRUE(WaitFor([&] { return strip->HoldsPage(top) && strip->HoldsPage(std::min(top + 3, kPages - 1)); }));
        ExpectNear(At(strip, wxPoint(client.x / 2, 1)), PageColour(top), "the page at the top");
    }
    EXPECT_GT(top, 0);

    // End: the last page's bottom at the window's bottom.
    KeyOn(strip, WXK_END);
    ASSERT_TRUE(WaitFor([&] { return strip->HoldsPage(kPages - 1); }));
    ExpectNear(At(strip, 0.5, 0.98), PageColour(kPages - 1), "the last page at the bottom");
    top = strip->Top();
    EXPECT_LT(top, kPages - 1);
    ExpectTitle(wxString::Format("book.ztk (%d/8) - ZTK Viewer", top + 1));

    // Back to one page at a time, on the page that was at the top.
    Command(ID_CONTINUOUS);
    EXPECT_FALSE(m_frame->IsContinuous());
    EXPECT_TRUE(m_frame->GetCanvas()->IsShown());
    ExpectTitle(wxString::Format("book.ztk (%d/8) - ZTK Viewer", top + 1));
    ExpectPageShown(top);
}

}  // namespace
