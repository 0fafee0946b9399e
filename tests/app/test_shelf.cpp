// The shelf of covers in the main window, read off the screen: each book's
// cover in the grid, its caption, and books opened from it at their
// remembered page by the keys and by a click.

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "FrameFixture.h"
#include "ReadingMemory.h"
#include "SettingsFile.h"
#include "ShelfWnd.h"
#include "ThumbnailCache.h"

namespace {

using namespace frametest;

// Five pages a book, each book's pages in colours of its own.
constexpr int kPages = 5;

wxColour BookPage(int book, int page)
{
    return PageColour(book * kPages + page);
}

class ShelfTest : public FrameTest
{
protected:
    void SetUp() override
    {
        m_oldCache = std::getenv("XDG_CACHE_HOME") ? std::getenv("XDG_CACHE_HOME") : "";
        setenv("XDG_CACHE_HOME", m_dir.File("cache").c_str(), 1);
        SettingsFile::Install(m_dir.File("config"));
        FrameTest::SetUp();
        // Books a, b and c read to pages 3, 5 and 1 (c last), and d in their
        // folder never read: the shelf shows c, b, a, d.
        for (int book = 0; book < 4; ++book) {
            std::vector<wxColour> pages;
            for (int page = 0; page < kPages; ++page)
                pages.push_back(BookPage(book, page));
            ASSERT_TRUE(WriteColourBook(m_dir.File(Name(book)), pages));
        }
        ReadingMemory::SetLastPage(m_dir.File("a.cbz"), 2);
        ReadingMemory::SetLastPage(m_dir.File("b.cbz"), 4);
        ReadingMemory::SetLastPage(m_dir.File("c.cbz"), 0);
    }

    void TearDown() override
    {
        FrameTest::TearDown();
        SettingsFile::Close();
        if (m_oldCache.empty())
            unsetenv("XDG_CACHE_HOME");
        else
            setenv("XDG_CACHE_HOME", m_oldCache.c_str(), 1);
    }

    static std::string Name(int book) { return std::string(1, static_cast<char>('a' + book)) + ".cbz"; }

    // Shows the shelf and waits (at most 30 s) for every book's cover.
    ShelfWnd* ShowCompleteShelf()
    {
        Command(ID_SHELF);
        ShelfWnd* shelf = m_frame->GetShelf();
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (shelf && !shelf->IsComplete() && std::chrono::steady_clock::now() < end)
            wxtest::ProcessEvents(20);
        EXPECT_TRUE(shelf && shelf->IsComplete());
        wxtest::ProcessEvents(50);
        return shelf;
    }

    wxPoint CoverCentre(ShelfWnd* shelf, int index)
    {
        const wxRect cover = shelf->CoverRect(index);
        return shelf->ClientToScreen(cover.GetPosition() + cover.GetSize() / 2);
    }

    void ShelfKey(ShelfWnd* shelf, int code)
    {
        wxKeyEvent event(wxEVT_KEY_DOWN);
        event.m_keyCode = code;
        event.SetEventObject(shelf);
        shelf->ProcessWindowEvent(event);
    }

    std::string m_oldCache;
};

}  // namespace

// The grid shows each book's cover in its place, most recent first, with its
// progress; Right then Enter opens the second book at its last page, and the
// covers made are in the desktop's cache for the file manager.
TEST_F(ShelfTest, CoversInTheGridAndEnterOpensAtTheLastPage)
{
    ShelfWnd* shelf = ShowCompleteShelf();
    ASSERT_TRUE(shelf);
    ASSERT_TRUE(shelf->IsShown());
    EXPECT_FALSE(m_frame->GetCanvas()->IsShown());
    const int order[] = {2, 1, 0, 3};
    const char* const captions[] = {"c.cbz\npage 1 of 5", "b.cbz\npage 5 of 5", "a.cbz\npage 3 of 5",
                                    "d.cbz\n5 pages"};
    ASSERT_EQ(shelf->GetCount(), 4);
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(captions[i]);
        EXPECT_EQ(shelf->Caption(i), captions[i]);
        const wxPoint centre = CoverCentre(shelf, i);
        const wxColour shown = ScreenColourAt(centre.x, centre.y);
        EXPECT_TRUE(NearColour(shown, BookPage(order[i], 0))) << shown.GetAsString(wxC2S_HTML_SYNTAX);
        EXPECT_FALSE(ThumbnailCache::PathFor(m_dir.File(Name(order[i])), ShelfWnd::kCoverSize).empty());
        SThumbnailPng cached;
        EXPECT_TRUE(ThumbnailCache::Load(m_dir.File(Name(order[i])), ShelfWnd::kCoverSize, &cached));
    }

    ShelfKey(shelf, WXK_RIGHT);
    EXPECT_EQ(shelf->GetHighlighted(), 1);
    ShelfKey(shelf, WXK_RETURN);
    EXPECT_FALSE(shelf->IsShown());
    EXPECT_TRUE(m_frame->GetCanvas()->IsShown());
    EXPECT_EQ(m_frame->GetFileName(), "b.cbz");
    EXPECT_EQ(m_frame->GetCurrent(), 4);
    const wxColour shown = CentreColour();
    EXPECT_TRUE(NearColour(shown, BookPage(1, 4))) << shown.GetAsString(wxC2S_HTML_SYNTAX);
}

// A click on a cover opens that book; File > Shelf (Ctrl+L) comes back to the
// shelf with the book just read first.
TEST_F(ShelfTest, ClickOpensABookAndTheShelfComesBack)
{
    ShelfWnd* shelf = ShowCompleteShelf();
    ASSERT_TRUE(shelf);
    wxMouseEvent click(wxEVT_LEFT_DOWN);
    const wxRect cover = shelf->CoverRect(2);
    click.SetPosition(cover.GetPosition() + cover.GetSize() / 2);
    click.SetEventObject(shelf);
    shelf->ProcessWindowEvent(click);
    EXPECT_EQ(m_frame->GetFileName(), "a.cbz");
    EXPECT_EQ(m_frame->GetCurrent(), 2);
    EXPECT_TRUE(NearColour(CentreColour(), BookPage(0, 2)));

    shelf = ShowCompleteShelf();
    EXPECT_EQ(shelf->Caption(0), "a.cbz\npage 3 of 5");
    const wxPoint centre = CoverCentre(shelf, 0);
    EXPECT_TRUE(NearColour(ScreenColourAt(centre.x, centre.y), BookPage(0, 0)));
}
