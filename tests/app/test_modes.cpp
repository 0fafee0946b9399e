// The reading modes on a real window: two pages side by side (the cover and
// spreads alone), right to left, rotation, zoom and fit width, dragging, the
// keys of each mode, and the modes remembered between runs. Pixels are read
// off the screen at known places of the canvas.

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/accel.h>
#include <wx/fileconf.h>
#include <wx/menu.h>

#include "FrameFixture.h"
#include "ZtkWriter.h"

namespace {

using namespace frametest;

// A portrait page whose top half is top and bottom half bottom.
std::vector<unsigned char> TwoTonePng(const wxColour& top, const wxColour& bottom)
{
    wxImage image(60, 90, false);
    image.SetRGB(wxRect(0, 0, 60, 45), top.Red(), top.Green(), top.Blue());
    image.SetRGB(wxRect(0, 45, 60, 45), bottom.Red(), bottom.Green(), bottom.Blue());
    return SavedImage(image, wxBITMAP_TYPE_PNG);
}

class ModesTest : public FrameTest
{
protected:
    // The colour the screen shows at a fraction of the canvas's client area.
    wxColour At(double x, double y)
    {
        wxtest::ProcessEvents(30);
        CanvasWnd* canvas = m_frame->GetCanvas();
        const wxSize client = canvas->GetClientSize();
        const wxPoint point = canvas->ClientToScreen(wxPoint(int(client.x * x), int(client.y * y)));
        return ScreenColourAt(point.x, point.y);
    }

    void ExpectAt(double x, double y, const wxColour& want)
    {
        const wxColour shown = At(x, y);
        EXPECT_TRUE(NearColour(shown, want)) << "at (" << x << ", " << y << ") want "
                                             << want.GetAsString(wxC2S_HTML_SYNTAX) << ", screen shows "
                                             << shown.GetAsString(wxC2S_HTML_SYNTAX);
    }

    // A pair on show: the first page on the left, or on the right when
    // reading right to left.
    void ExpectPair(int first, bool rightToLeft = false)
    {
        ExpectAt(0.3, 0.5, PageColour(rightToLeft ? first + 1 : first));
        ExpectAt(0.7, 0.5, PageColour(rightToLeft ? first : first + 1));
    }

    // A page alone, centred: the canvas's centre shows it, its sides the page
    // only when it is a spread.
    void ExpectAlone(int page)
    {
        ExpectAt(0.5, 0.5, PageColour(page));
        ExpectAt(0.2, 0.5, m_frame->GetCanvas()->GetBackgroundColour());
    }
};

// Pages 1 to 6 of which the fourth is a spread, as the screen shows them:
// the cover alone, a pair side by side, the spread across the width, the
// cover paired once the setting says so. Turning through the whole book is
// the reader's step table (tests/reader).
TEST_F(ModesTest, TwoPagesSideBySideWithTheCoverAndSpreadsAlone)
{
    std::vector<std::vector<unsigned char>> pages;
    for (int i = 0; i < 6; ++i)
        pages.push_back(SolidPng(i == 3 ? 180 : 60, 90, PageColour(i)));
    ASSERT_TRUE(m_frame->OpenFile(BookOf(pages)));
    Command(ID_TWO_PAGES);
    EXPECT_TRUE(m_frame->GetMenuBar()->IsChecked(ID_TWO_PAGES));
    ExpectTitle("book.ztk (1/6) - ZTK Viewer");
    ExpectAlone(0);
    Command(ID_NEXT_IMAGE);
    ExpectTitle("book.ztk (2-3/6) - ZTK Viewer");
    ExpectPair(1);
    Command(ID_NEXT_IMAGE);
    ExpectTitle("book.ztk (4/6) - ZTK Viewer");
    ExpectAt(0.2, 0.5, PageColour(3));  // a spread fills the width
    Command(ID_PREV_IMAGE);
    ExpectTitle("book.ztk (2-3/6) - ZTK Viewer");
    Command(ID_FIRST_IMAGE);
    ExpectTitle("book.ztk (1/6) - ZTK Viewer");

    // The setting pairs the cover too.
    Command(ID_PAIR_COVER);
    ExpectTitle("book.ztk (1-2/6) - ZTK Viewer");
    ExpectPair(0);
    Command(ID_TWO_PAGES);
    ExpectTitle("book.ztk (1/6) - ZTK Viewer");
    ExpectAlone(0);
}

// Right to left: the earlier page on the right, Left turns forward and Right
// back.
TEST_F(ModesTest, RightToLeftSwapsThePairAndTheArrowKeys)
{
    std::vector<std::vector<unsigned char>> pages;
    for (int i = 0; i < 5; ++i)
        pages.push_back(SolidPng(60, 90, PageColour(i)));
    ASSERT_TRUE(m_frame->OpenFile(BookOf(pages)));
    Command(ID_TWO_PAGES);
    Command(ID_RIGHT_TO_LEFT);
    EXPECT_TRUE(m_frame->GetMenuBar()->IsChecked(ID_RIGHT_TO_LEFT));
    Key(WXK_LEFT);
    ExpectTitle("book.ztk (2-3/5) - ZTK Viewer");
    ExpectPair(1, true);
    Key(WXK_LEFT);
    ExpectTitle("book.ztk (4-5/5) - ZTK Viewer");
    Key(WXK_RIGHT);
    ExpectTitle("book.ztk (2-3/5) - ZTK Viewer");

    // One page at a time the arrows keep the reading direction.
    Command(ID_TWO_PAGES);
    Key(WXK_LEFT);
    ExpectTitle("book.ztk (3/5) - ZTK Viewer");
    Command(ID_RIGHT_TO_LEFT);
    Key(WXK_LEFT);
    ExpectTitle("book.ztk (2/5) - ZTK Viewer");
}

// A page whose top and bottom differ, turned a quarter at a time; every page
// of the book is turned alike.
TEST_F(ModesTest, RotationTurnsEveryPage)
{
    const wxColour top = PageColour(10);
    const wxColour bottom = PageColour(20);
    ASSERT_TRUE(m_frame->OpenFile(BookOf({TwoTonePng(top, bottom), TwoTonePng(top, bottom)})));
    ExpectAt(0.5, 0.1, top);
    ExpectAt(0.5, 0.9, bottom);

    struct STurn
    {
        int id;
        bool shift;  // the key: R, with Shift anticlockwise
        double topX, topY, bottomX, bottomY;  // where the page's top and bottom are seen
    };
    const STurn turns[] = {
        {ID_ROTATE_RIGHT, false, 0.6, 0.5, 0.4, 0.5},  // the top on the right
        {ID_ROTATE_RIGHT, false, 0.5, 0.9, 0.5, 0.1},  // upside down
        {ID_ROTATE_LEFT, true, 0.6, 0.5, 0.4, 0.5},
        {ID_ROTATE_LEFT, true, 0.5, 0.1, 0.5, 0.9},
        {ID_ROTATE_LEFT, true, 0.4, 0.5, 0.6, 0.5},  // the top on the left
    };
    for (const STurn& turn : turns) {
        SCOPED_TRACE(turn.id);
        Command(turn.id);
        ExpectAt(turn.topX, turn.topY, top);
        ExpectAt(turn.bottomX, turn.bottomY, bottom);
    }
    Command(ID_NEXT_IMAGE);
    ExpectTitle("book.ztk (2/2) - ZTK Viewer");
    ExpectAt(0.4, 0.5, top);
    EXPECT_EQ(m_frame->GetViewSettings().rotation, 3);
}

// Zoom steps change the drawn size around fit mode; fit width fills the
// width and scrolls up and down; 0 and 1 go back to fit and real size.
TEST_F(ModesTest, ZoomAndFitWidthChangeTheDrawnSize)
{
    ASSERT_TRUE(m_frame->OpenFile(BookOf({SolidPng(60, 90, PageColour(0)), SolidPng(60, 90, PageColour(1))})));
    CanvasWnd* canvas = m_frame->GetCanvas();
    const wxSize client = canvas->GetClientSize();
    const wxColour back = canvas->GetBackgroundColour();
    ExpectAt(0.5, 0.05, PageColour(0));  // fitted, the page fills the height

    for (int i = 0; i < 3; ++i)
        Command(ID_ZOOM_OUT);
    ExpectAt(0.5, 0.05, back);  // about half the size, centred
    ExpectAt(0.5, 0.5, PageColour(0));
    for (int i = 0; i < 20; ++i)
        Command(ID_ZOOM_OUT);
    EXPECT_EQ(m_frame->GetViewSettings().zoomStep, kMinZoomStep);
    EXPECT_EQ(ZoomPercent(kMinZoomStep), 25);

    Command(ID_FIT_SIZE);
    Key('+');
    Key('=', false, true);
    // Larger than the window: scrolled with a hand pointer.
    EXPECT_GT(canvas->GetVirtualSize().y, client.y);
    EXPECT_EQ(canvas->GetCursor().IsOk(), true);
    for (int i = 0; i < 20; ++i)
        Command(ID_ZOOM_IN);
    EXPECT_EQ(ZoomPercent(m_frame->GetViewSettings().zoomStep), 400);

    Command(ID_FIT_WIDTH);
    EXPECT_EQ(m_frame->GetViewSettings().zoomStep, 0);
    const wxSize fitWidth = canvas->GetVirtualSize();
    EXPECT_NEAR(fitWidth.x, canvas->GetClientSize().x, 30);
    EXPECT_GT(fitWidth.y, canvas->GetClientSize().y);
    ExpectAt(0.05, 0.5, PageColour(0));
    wxKeyEvent down(wxEVT_KEY_DOWN);
    down.m_keyCode = WXK_DOWN;
    canvas->ProcessWindowEvent(down);
    EXPECT_TRUE(down.GetSkipped()) << "Down scrolls a page taller than the window";
    EXPECT_EQ(m_frame->GetCurrent(), 0);

    // Dragging with the left button moves the view the other way.
    wxMouseEvent press(wxEVT_LEFT_DOWN);
    press.SetPosition(wxPoint(100, 300));
    press.m_leftDown = true;
    canvas->ProcessWindowEvent(press);
    wxMouseEvent drag(wxEVT_MOTION);
    drag.SetPosition(wxPoint(100, 100));
    drag.m_leftDown = true;
    canvas->ProcessWindowEvent(drag);
    wxMouseEvent release(wxEVT_LEFT_UP);
    release.SetPosition(wxPoint(100, 100));
    canvas->ProcessWindowEvent(release);
    EXPECT_GT(canvas->GetViewStart().y, 0);

    Command(ID_ORIGINAL_SIZE);  // the 60 x 90 page in the top-left corner
    ExpectAt(0.02, 0.05, PageColour(0));
    ExpectAt(0.5, 0.5, back);
    Command(ID_FIT_SIZE);
    EXPECT_EQ(canvas->GetFitMode(), 1);
    ExpectAt(0.5, 0.05, PageColour(0));
}

// Each mode's key, through the frame's shortcut table as a key press goes.
TEST_F(ModesTest, EveryModeHasItsKey)
{
    struct SKey
    {
        int flags;
        int key;
        int id;
    };
    const SKey keys[] = {
        {0, 'D', ID_TWO_PAGES},   {0, 'M', ID_RIGHT_TO_LEFT},        {0, 'W', ID_FIT_WIDTH},
        {0, 'R', ID_ROTATE_RIGHT}, {wxACCEL_SHIFT, 'R', ID_ROTATE_LEFT}, {0, '+', ID_ZOOM_IN},
        {0, '-', ID_ZOOM_OUT},
    };
    const wxAcceleratorTable* table = m_frame->GetAcceleratorTable();
    for (const SKey& want : keys) {
        SCOPED_TRACE(want.key);
        wxKeyEvent key(wxEVT_KEY_DOWN);
        key.m_keyCode = want.key;
        key.m_shiftDown = (want.flags & wxACCEL_SHIFT) != 0;
        EXPECT_EQ(table->GetCommand(key), want.id);
        // The menu item shows the key.
        std::unique_ptr<wxAcceleratorEntry> accel(m_frame->GetMenuBar()->FindItem(want.id)->GetAccel());
        ASSERT_NE(accel, nullptr);
        EXPECT_EQ(accel->GetKeyCode(), want.key);
    }
    // The new items follow the two of the View menu that were there first.
    wxMenu* view = m_frame->GetMenuBar()->GetMenu(2);
    EXPECT_EQ(view->FindItemByPosition(0)->GetId(), ID_FIT_SIZE);
    EXPECT_EQ(view->FindItemByPosition(1)->GetId(), ID_ORIGINAL_SIZE);
    EXPECT_EQ(view->FindItemByPosition(7)->GetItemLabelText(), "Two pages");
    EXPECT_EQ(view->FindItemByPosition(7)->GetKind(), wxITEM_CHECK);
}

// The modes, zoom and rotation survive a restart.
TEST_F(ModesTest, ModesAreRememberedBetweenRuns)
{
    const std::string file = m_dir.File("razu.conf");
    wxConfigBase::Set(new wxFileConfig("razu", wxEmptyString, file, wxEmptyString, wxCONFIG_USE_LOCAL_FILE));
    std::vector<std::vector<unsigned char>> pages;
    for (int i = 0; i < 4; ++i)
        pages.push_back(SolidPng(60, 90, PageColour(i)));
    const std::string path = BookOf(pages);
    for (int id : {ID_TWO_PAGES, ID_RIGHT_TO_LEFT, ID_PAIR_COVER, ID_FIT_WIDTH, ID_ZOOM_OUT, ID_ROTATE_RIGHT,
                   ID_ROTATE_RIGHT})
        Command(id);
    m_frame->Close(true);
    wxTheApp->ProcessIdle();

    m_frame = new MainFrame();
    m_frame->Build();
    m_frame->SetPatience(kPatienceMs);
    wxtest::ProcessEvents(100);
    const SViewSettings& view = m_frame->GetViewSettings();
    EXPECT_TRUE(view.twoPages && view.rightToLeft && view.pairCover);
    EXPECT_EQ(view.mode, EViewMode::FitWidth);
    EXPECT_EQ(view.zoomStep, -1);
    EXPECT_EQ(view.rotation, 2);
    for (int id : {ID_TWO_PAGES, ID_RIGHT_TO_LEFT, ID_PAIR_COVER})
        EXPECT_TRUE(m_frame->GetMenuBar()->IsChecked(id));
    ASSERT_TRUE(m_frame->OpenFile(path));
    ExpectTitle("book.ztk (1-2/4) - ZTK Viewer");
    delete wxConfigBase::Set(nullptr);
}

}  // namespace
