// The main window as start-up makes it: the book named on the command line
// is opened (or the shelf shown) before the window is first on screen, so
// the first page is made while the window comes up. Once the window is on
// screen it shows the page fitted to the size it came up with, and the pages
// around it are made ready for the next turn.

#include <chrono>
#include <string>

#include <gtest/gtest.h>

#include "FrameFixture.h"
#include "Resample.h"
#include "ShelfWnd.h"

namespace {

using namespace frametest;

constexpr int kPages = 3;

// Only the frame: what it shows is up to each test, before any event.
class StartTest : public FrameTest
{
protected:
    void SetUp() override
    {
        RegisterPictureHandlers();
        m_frame = new MainFrame();
        m_frame->Build();
    }

    // Lets the window come up and its page be made; false when the page is
    // still not shown after a generous bound.
    bool SettleOnScreen()
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        do {
            wxtest::ProcessEvents(20);
            if (m_frame->IsCurrentShown() && m_frame->IsPreparationIdle() && m_frame->GetCanvas()->IsShownOnScreen())
                return true;
        } while (std::chrono::steady_clock::now() < end);
        return false;
    }

    // A book of kPages pages of 60 x 90 in the colours of PageColour.
    std::string ColourBook()
    {
        std::vector<wxColour> pages;
        for (int i = 0; i < kPages; ++i)
            pages.push_back(PageColour(i));
        const std::string book = m_dir.File("book.cbz");
        EXPECT_TRUE(WriteColourBook(book, pages, 60, 90));
        return book;
    }

    // The book's first page fills the window's height, centred across it,
    // and the next page is ready for the turn.
    void ExpectFirstPageFitted()
    {
        ExpectTitle("book.cbz (1/3) - ZTK Viewer");
        const wxSize client = m_frame->GetCanvas()->GetClientSize();
        int width = 0;
        int height = 0;
        FitToArea(client.x, client.y, 60, 90, &width, &height);
        ASSERT_LT(width + 8, client.x) << "the window is expected wider than the fitted page";
        const int left = (client.x - width) / 2;
        EXPECT_TRUE(NearColour(CanvasColourAt(client.x / 2), PageColour(0)));
        EXPECT_TRUE(NearColour(CanvasColourAt(left + 3), PageColour(0)));
        EXPECT_TRUE(NearColour(CanvasColourAt(left - 3), m_frame->GetCanvas()->GetBackgroundColour()));
        EXPECT_TRUE(m_frame->IsPageReady(1));
    }

    // The screen colour at x pixels from the canvas's left edge, halfway down.
    wxColour CanvasColourAt(int x)
    {
        wxtest::ProcessEvents(30);
        CanvasWnd* canvas = m_frame->GetCanvas();
        const wxPoint at = canvas->ClientToScreen(wxPoint(x, canvas->GetClientSize().y / 2));
        return ScreenColourAt(at.x, at.y);
    }
};

TEST_F(StartTest, BookNamedAtStartShowsItsFirstPageFittedToTheWindow)
{
    EXPECT_TRUE(m_frame->OpenFile(ColourBook()));
    ASSERT_TRUE(SettleOnScreen());
    ExpectFirstPageFitted();
    EXPECT_TRUE(m_dialogs.shown.empty());
}

// The canvas is first on screen when a book is opened from the shelf.
TEST_F(StartTest, NoBookAtStartShowsTheShelfThenTheBookOpenedFromIt)
{
    const std::string book = ColourBook();
    m_frame->ShowShelf();
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!m_frame->GetShelf()->IsShownOnScreen() && std::chrono::steady_clock::now() < end)
        wxtest::ProcessEvents(20);
    EXPECT_TRUE(m_frame->GetShelf()->IsShownOnScreen());
    EXPECT_FALSE(m_frame->GetCanvas()->IsShown());
    EXPECT_EQ(m_frame->GetTitle(), kEmptyTitle);

    EXPECT_TRUE(m_frame->OpenFile(book));
    ASSERT_TRUE(SettleOnScreen());
    ExpectFirstPageFitted();
    EXPECT_TRUE(m_dialogs.shown.empty());
}

TEST_F(StartTest, MissingBookAtStartIsReportedOverTheEmptyWindow)
{
    const std::string missing = m_dir.File("missing.cbz");
    EXPECT_FALSE(m_frame->OpenFile(missing));
    ASSERT_EQ(m_dialogs.shown.size(), 1u);
    EXPECT_EQ(m_dialogs.shown[0].parent, m_frame);
    EXPECT_NE(m_dialogs.shown[0].message.find("Can't open file:" + missing), wxString::npos);
    ASSERT_TRUE(SettleOnScreen());
    ExpectTitle(kEmptyTitle);
    EXPECT_EQ(m_frame->GetCanvas()->GetPlaceholder(), "");
}

TEST_F(StartTest, BookWithoutPagesAtStartSaysSo)
{
    EXPECT_TRUE(m_frame->OpenFile(Book("empty.ztk", 0)));
    ASSERT_TRUE(SettleOnScreen());
    ExpectTitle("empty.ztk (1/0) - ZTK Viewer");
    EXPECT_EQ(m_frame->GetCanvas()->GetPlaceholder(), "This archive holds no pictures.");
    EXPECT_TRUE(m_dialogs.shown.empty());
}

}  // namespace
