// Finding the page and the book in the main window: go to page, a folder of volumes read on from one to the next,
// bookmarks and recent books kept in the settings file, a comic book's
// ComicInfo.xml, the keys window and the preferences, each checked by the
// title and what the screen shows.

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <wx/config.h>
#include <wx/menu.h>

#include "Bookmarks.h"
#include "FrameFixture.h"
#include "GoToPageDialog.h"
#include "PreferencesDialog.h"
#include "SettingsFile.h"
#include "TestFiles.h"
#include "TextWindow.h"

namespace frametest {
namespace {

class NavigationTest : public FrameTest
{
protected:
    void TearDown() override
    {
        FrameTest::TearDown();
        SettingsFile::Close();  // when a test kept settings
    }

    // Settings kept in the test's folder, as start-up installs them.
    void KeepSettings() { SettingsFile::Install(m_dir.File("config")); }

    // The labels of a menu's items from firstId to lastId.
    std::vector<wxString> Listed(int firstId, int lastId)
    {
        m_frame->ListPlaces();
        std::vector<wxString> labels;
        for (int id = firstId; id <= lastId; ++id) {
            if (wxMenuItem* item = m_frame->GetMenuBar()->FindItem(id))
                labels.push_back(item->GetItemLabelText());
        }
        return labels;
    }

    // The colour the screen shows a few pixels inside the canvas's left edge:
    // the background beside a fitted page.
    wxColour EdgeColour()
    {
        wxtest::ProcessEvents(30);
        CanvasWnd* canvas = m_frame->GetCanvas();
        const wxPoint at = canvas->ClientToScreen(wxPoint(5, canvas->GetClientSize().y / 2));
        return ScreenColourAt(at.x, at.y);
    }
};

// F1 (the menu's key, in the shortcut test) and ? show the keys and mouse
// actions in a window of the frame.
TEST_F(NavigationTest, KeysWindowListsTheKeysAndMouse)
{
    wxString keysText;
    m_dialogs.onEnter = [&](wxDialog* dialog) {
        if (auto* window = dynamic_cast<CTextWindow*>(dialog))
            keysText = window->GetText();
    };
    Command(ID_KEYS_HELP);
    Key('?');
    ASSERT_EQ(m_dialogs.shown.size(), 2u);
    for (const auto& shown : m_dialogs.shown) {
        EXPECT_EQ(shown.caption, "Keys and mouse");
        EXPECT_EQ(shown.parent, m_frame);
    }
    for (const char* line : {"go to a page by its number", "Ctrl+Shift+Right", "Mouse wheel", "bookmark this page"})
        EXPECT_NE(keysText.Find(line), wxNOT_FOUND) << line;
}

// G and Ctrl+G ask for the page showing the count; the number chosen is the
// page shown. Out of the book the dialog brings it to the last page.
TEST_F(NavigationTest, GoToPageShowsTheChosenPage)
{
    ASSERT_TRUE(m_frame->OpenFile(Book("book.ztk", 25)));
    const struct
    {
        bool byKey;
        int typed;
        int shown;
    } cases[] = {{false, 17, 17}, {true, 3, 3}, {false, 99, 25}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        m_dialogs.onEnter = [&](wxDialog* dialog) {
            auto* ask = dynamic_cast<CGoToPageDialog*>(dialog);
            ASSERT_NE(ask, nullptr);
            EXPECT_EQ(ask->GetPage(), m_frame->GetCurrent() + 1);
            EXPECT_NE(ask->FindWindow("page"), nullptr);
            ask->SetPage(c.typed);
        };
        if (c.byKey)
            Key('G', true);
        else
            Command(ID_GO_TO_PAGE);
        ExpectTitle(wxString::Format("book.ztk (%d/25) - ZTK Viewer", c.shown));
        ExpectPageShown(c.shown - 1);
    }
    EXPECT_EQ(m_dialogs.shown.back().caption, "Go to page");
}

// vol1, vol2 and vol10 of a folder: a turn past the last page opens the next
// volume at its first page, one before the first page the previous volume
// at its last; the menu items do it from any page; at the ends of the series
// and with the preference off nothing moves.
TEST_F(NavigationTest, TurningPastTheEndOpensTheNeighbouringBook)
{
    const std::string vol1 = Book("vol1.cbz", 3);
    Book("vol2.cbz", 2);
    Book("vol10.zip", 4);
    ASSERT_TRUE(WriteFile(m_dir.File("notes.txt"), "not a book"));
    ASSERT_TRUE(m_frame->OpenFile(vol1));
    const struct
    {
        const char* what;
        int key;  // 0: the command instead
        int command;
        const char* title;
        const char* arrival;  // how the second field begins
        int page;
    } steps[] = {
        {"last page", 0, ID_LAST_IMAGE, "vol1.cbz (3/3) - ZTK Viewer", "", 2},
        {"past the end", WXK_PAGEDOWN, 0, "vol2.cbz (1/2) - ZTK Viewer", "vol2.cbz (next book) - ", 0},
        {"back before the start", WXK_PAGEUP, 0, "vol1.cbz (3/3) - ZTK Viewer", "vol1.cbz (previous book) - ", 2},
        {"first page", 0, ID_FIRST_IMAGE, "vol1.cbz (1/3) - ZTK Viewer", "", 0},
        {"nothing before the first volume", WXK_UP, 0, "vol1.cbz (1/3) - ZTK Viewer", "", 0},
        {"next book from page 1", 0, ID_NEXT_BOOK, "vol2.cbz (1/2) - ZTK Viewer", "vol2.cbz (next book)", 0},
        {"next book again", 0, ID_NEXT_BOOK, "vol10.zip (1/4) - ZTK Viewer", "vol10.zip (next book)", 0},
        {"nothing after the last volume", 0, ID_NEXT_BOOK, "vol10.zip (1/4) - ZTK Viewer", "vol10.zip (next book)", 0},
        {"previous book", 0, ID_PREV_BOOK, "vol2.cbz (2/2) - ZTK Viewer", "vol2.cbz (previous book)", 1},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        if (step.key)
            Key(step.key);
        else
            Command(step.command);
        ExpectTitle(step.title);
        EXPECT_TRUE(Notes().StartsWith(step.arrival)) << Notes();
        ExpectPageShown(step.page);
    }
    SPreferences off = m_frame->GetPreferences();
    off.nextBookAtEnd = false;
    m_frame->SetPreferences(off, m_frame->GetViewSettings());
    Key(WXK_PAGEDOWN);
    ExpectTitle("vol2.cbz (2/2) - ZTK Viewer");
    EXPECT_TRUE(m_dialogs.shown.empty());
}

// Ctrl+D bookmarks pages of two books; the Bookmarks menu lists them newest
// first and opens the book at its page; the recent books list the books
// read with their pages and drop a book that is gone. Both are in the
// settings file when it is read again.
TEST_F(NavigationTest, BookmarksAndRecentBooksOpenTheirPages)
{
    KeepSettings();
    const std::string first = Book("first.ztk", 20);
    const std::string second = Book("second.zip", 5);
    ASSERT_TRUE(m_frame->OpenFile(first));
    m_frame->GoToPage(16);
    Command(ID_ADD_BOOKMARK);
    EXPECT_EQ(Notes(), "Bookmarked: first.ztk, page 17");
    ASSERT_TRUE(m_frame->OpenFile(second));
    m_frame->GoToPage(3);
    Command(ID_ADD_BOOKMARK);
    const std::vector<wxString> both = {"second.zip, page 4", "first.ztk, page 17"};
    EXPECT_EQ(Listed(ID_BOOKMARK_FIRST, ID_BOOKMARK_LAST), both);
    EXPECT_EQ(Listed(ID_RECENT_FIRST, ID_RECENT_LAST), both);

    Command(ID_BOOKMARK_FIRST + 1);
    ExpectTitle("first.ztk (17/20) - ZTK Viewer");
    ExpectPageShown(16);
    m_frame->GoToPage(0);
    Command(ID_RECENT_FIRST + 1);
    ExpectTitle("second.zip (4/5) - ZTK Viewer");
    ExpectPageShown(3);

    ASSERT_EQ(std::remove(first.c_str()), 0);
    EXPECT_EQ(Listed(ID_RECENT_FIRST, ID_RECENT_LAST), std::vector<wxString>{"second.zip, page 4"});
    EXPECT_EQ(Listed(ID_BOOKMARK_FIRST, ID_BOOKMARK_LAST), std::vector<wxString>{"second.zip, page 4"});
    SettingsFile::Close();
    KeepSettings();
    ASSERT_EQ(Bookmarks::All().size(), 2u);
    EXPECT_EQ(Bookmarks::All()[1].path, first);
    EXPECT_EQ(Bookmarks::All()[1].page, 16);
}

// A CBZ whose ComicInfo.xml names it and reads it right to left: the second
// field tells series, number, title and writer, the information window the
// summary, two pages show the first on the right. M turns the direction for
// this book only, remembered when it is opened again; another book keeps the
// left-to-right reading.
TEST_F(NavigationTest, ComicInfoNamesTheBookAndSetsItsDirection)
{
    KeepSettings();
    const std::string folder = m_dir.File("manga");
    ASSERT_EQ(std::system(("mkdir '" + folder + "'").c_str()), 0);
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(WriteFileBytes(folder + "/p" + std::to_string(i) + ".png", SolidPng(60, 90, PageColour(i))));
    ASSERT_TRUE(WriteFile(folder + "/ComicInfo.xml",
                          "<?xml version=\"1.0\"?><ComicInfo><Series>Tides</Series><Number>3</Number>"
                          "<Title>Low Water</Title><Writer>Mo</Writer><Summary>The sea goes out.</Summary>"
                          "<Manga>YesAndRightToLeft</Manga></ComicInfo>"));
    const std::string manga = m_dir.File("tides3.cbz");
    ASSERT_EQ(std::system(("cd '" + folder + "' && zip -q '" + manga + "' *").c_str()), 0);
    const std::string plain = Book("plain.zip", 3);

    Command(ID_TWO_PAGES);
    Command(ID_PAIR_COVER);
    ASSERT_TRUE(m_frame->OpenFile(manga));
    EXPECT_TRUE(Notes().StartsWith("Tides #3: Low Water by Mo")) << Notes();
    EXPECT_TRUE(m_frame->GetViewSettings().rightToLeft);
    ExpectTitle("tides3.cbz (1-2/4) - ZTK Viewer");
    CanvasWnd* canvas = m_frame->GetCanvas();
    const wxPoint centre = canvas->ClientToScreen(wxPoint(0, 0)) + canvas->GetClientSize() / 2;
    EXPECT_TRUE(NearColour(ScreenColourAt(centre.x + 20, centre.y), PageColour(0))) << "the first page on the right";
    EXPECT_TRUE(NearColour(ScreenColourAt(centre.x - 20, centre.y), PageColour(1)));

    wxString information;
    m_dialogs.onEnter = [&](wxDialog* dialog) {
        if (auto* window = dynamic_cast<CTextWindow*>(dialog))
            information = window->GetText();
    };
    Command(ID_BOOK_INFO);
    EXPECT_EQ(m_dialogs.shown.back().caption, "Book information");
    for (const char* line : {"Title: Low Water", "Series: Tides", "Number: 3", "Writer: Mo", "The sea goes out."})
        EXPECT_NE(information.Find(line), wxNOT_FOUND) << information;

    ASSERT_TRUE(m_frame->OpenFile(plain));
    EXPECT_FALSE(m_frame->GetViewSettings().rightToLeft);
    ASSERT_TRUE(m_frame->OpenFile(manga));
    Command(ID_RIGHT_TO_LEFT);
    EXPECT_FALSE(m_frame->GetViewSettings().rightToLeft);
    ASSERT_TRUE(m_frame->OpenFile(plain));
    Command(ID_RIGHT_TO_LEFT);
    ASSERT_TRUE(m_frame->OpenFile(manga));
    EXPECT_FALSE(m_frame->GetViewSettings().rightToLeft) << "chosen for this book";
    ASSERT_TRUE(m_frame->OpenFile(plain));
    EXPECT_TRUE(m_frame->GetViewSettings().rightToLeft) << "chosen for that book";
}

// The preferences chosen in the window take effect at once (the wheel, the
// click on a half of the page, two pages, the background around the page)
// and come back from the settings file in the window's controls.
TEST_F(NavigationTest, PreferencesTakeEffectAndComeBackFromTheFile)
{
    KeepSettings();
    ASSERT_TRUE(m_frame->OpenFile(Book("book.zip", 6)));
    m_frame->GoToPage(2);
    const wxColour before = EdgeColour();
    SPreferences chosen;
    chosen.wheelDownTurnsForward = true;
    chosen.clickTurns = true;
    chosen.background = wxColour(0x20, 0x40, 0x60);
    chosen.nextBookAtEnd = false;
    SViewSettings view = m_frame->GetViewSettings();
    view.twoPages = false;
    m_dialogs.onEnter = [&](wxDialog* dialog) {
        auto* preferences = dynamic_cast<CPreferencesDialog*>(dialog);
        ASSERT_NE(preferences, nullptr);
        preferences->Fill(chosen, view);
    };
    Command(ID_PREFERENCES);
    EXPECT_EQ(m_dialogs.shown.back().caption, "Preferences");
    EXPECT_TRUE(m_frame->GetPreferences() == chosen);
    EXPECT_FALSE(NearColour(before, chosen.background));
    EXPECT_TRUE(NearColour(EdgeColour(), chosen.background)) << EdgeColour().GetAsString(wxC2S_HTML_SYNTAX);
    ExpectPageShown(2);

    const struct
    {
        bool wheel;
        int rotationOrX;  // wheel rotation, or the click's x as a share of the width in percent
        int page;
    } turns[] = {{true, -120, 3}, {true, 120, 2}, {false, 80, 3}, {false, 20, 2}};
    for (const auto& turn : turns) {
        SCOPED_TRACE(turn.rotationOrX);
        CanvasWnd* canvas = m_frame->GetCanvas();
        wxMouseEvent mouse(turn.wheel ? wxEVT_MOUSEWHEEL : wxEVT_LEFT_DOWN);
        mouse.m_wheelRotation = turn.wheel ? turn.rotationOrX : 0;
        mouse.m_wheelDelta = 120;
        mouse.m_x = turn.wheel ? 0 : canvas->GetClientSize().x * turn.rotationOrX / 100;
        mouse.m_y = canvas->GetClientSize().y / 2;
        mouse.SetEventObject(canvas);
        canvas->ProcessWindowEvent(mouse);
        EXPECT_EQ(m_frame->GetCurrent(), turn.page);
    }
    ExpectPageShown(2);

    // A new start reads them back.
    m_frame->Destroy();
    wxTheApp->ProcessIdle();
    SettingsFile::Close();
    KeepSettings();
    m_frame = new MainFrame();
    m_frame->Build();
    wxtest::ProcessEvents(50);
    EXPECT_TRUE(m_frame->GetPreferences() == chosen);
    EXPECT_TRUE(NearColour(EdgeColour(), chosen.background));
    m_dialogs.onEnter = [&](wxDialog* dialog) {
        SViewSettings shownView;
        EXPECT_TRUE(dynamic_cast<CPreferencesDialog*>(dialog)->Chosen(&shownView) == chosen);
    };
    m_dialogs.answer = wxID_CANCEL;
    Command(ID_PREFERENCES);
    EXPECT_EQ(m_dialogs.shown.size(), 2u);
}

}  // namespace
}  // namespace frametest
