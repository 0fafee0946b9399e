// The main window's commands for finding the page and the book: go to page,
// the next and previous book of the folder, the recent books and bookmarks,
// the book's information, the keys and mouse window and the preferences.
#include <climits>

#include <wx/config.h>
#include <wx/menu.h>
#include <wx/settings.h>
#include <wx/statusbr.h>

#include "BookFolder.h"
#include "Bookmarks.h"
#include "GoToPageDialog.h"
#include "MainFrame.h"
#include "NavigationMenus.h"
#include "PreferencesDialog.h"
#include "ReadingMemory.h"
#include "TextWindow.h"

namespace {

// The recent books the menu lists.
constexpr size_t kRecentListed = ID_RECENT_LAST - ID_RECENT_FIRST + 1;

}  // namespace

// One handler takes every command from ID_GO_TO_PAGE to ID_BOOKMARK_LAST, so the recent-book and
// bookmark ids must lie inside that range to reach OnNavigationCommand.
void MainFrame::BindNavigation()
{
    Bind(wxEVT_MENU, &MainFrame::OnNavigationCommand, this, ID_GO_TO_PAGE, ID_BOOKMARK_LAST);
    // The lists are read again whenever a menu opens: pages turned since
    // change the recent books' pages.
    Bind(wxEVT_MENU_OPEN, [this](wxMenuEvent& event) {
        ListPlaces();
        // Skip lets any other handler of the menu-open event run too.
        event.Skip();
    });
}

void MainFrame::OnNavigationCommand(wxCommandEvent& event)
{
    const int id = event.GetId();
    if (id >= ID_RECENT_FIRST && id <= ID_RECENT_LAST) {
        // The offset into the recent range picks the listed book: ID_RECENT_FIRST + 2 opens the
        // third. The menu can list fewer books than it has ids for, and the size check ignores the
        // ids past the end.
        const size_t at = id - ID_RECENT_FIRST;
        if (at < m_recentListed.size()) {
            // The path is copied, so it does not depend on m_recentListed staying unchanged while
            // OpenFile runs.
            const wxString path = m_recentListed[at].path;  // the list is read anew on opening
            OpenFile(path);
        }
        return;
    }
    if (id >= ID_BOOKMARK_FIRST && id <= ID_BOOKMARK_LAST) {
        const size_t at = id - ID_BOOKMARK_FIRST;
        if (at >= m_bookmarksListed.size())
            return;
        const SBookPlace place = m_bookmarksListed[at];
        // A bookmark in the open book only moves to its page; a bookmark in another book opens
        // that book at the page.
        if (place.path == m_reader.GetPath())
            GoToPage(place.page);
        else
            OpenBook(place.path, place.page);
        return;
    }
    switch (id) {
    case ID_GO_TO_PAGE:
        ShowGoToPage();
        break;
    case ID_NEXT_BOOK:
    case ID_PREV_BOOK:
        OpenNeighbour(id == ID_NEXT_BOOK ? 1 : -1);
        break;
    case ID_BOOK_INFO:
        ShowBookInformation();
        break;
    case ID_KEYS_HELP: {
        CTextWindow help(this, "Keys and mouse", KeysAndMouseText());
        help.ShowModal();
        break;
    }
    case ID_PREFERENCES:
        ShowPreferences();
        break;
    case ID_ADD_BOOKMARK:
        // With no pages there is no place to mark. The bookmark holds the path and the 0-based
        // current page, and the lists are rebuilt at once so the new entry appears without waiting
        // for a menu to open.
        if (m_reader.GetCount() > 0) {
            Bookmarks::Add({m_reader.GetPath(), m_reader.GetCurrent()});
            ListPlaces();
            SetStatusText("Bookmarked: " + PlaceName({m_reader.GetPath(), m_reader.GetCurrent()}), 1);
        }
        break;
    }
}

bool MainFrame::NavigationKey(const wxKeyEvent& event)
{
    const int code = event.GetKeyCode();
    // Both codes are taken, since some keyboards report the question mark as Shift with slash. The
    // help goes through OnNavigationCommand as a made-up menu event.
    if (code == '?' || (code == '/' && event.ShiftDown())) {
        wxCommandEvent help(wxEVT_MENU, ID_KEYS_HELP);
        OnNavigationCommand(help);
        return true;
    }
    // G alone is the menu's shortcut; Ctrl+G does the same.
    if ((code == 'G' || code == 'g') && event.ControlDown() && !event.ShiftDown()) {
        ShowGoToPage();
        return true;
    }
    return false;
}

void MainFrame::ShowGoToPage()
{
    if (m_reader.GetCount() <= 0)
        return;
    // The dialog works in 1-based pages and GoToPage in 0-based ones: typing 5 calls GoToPage(4).
    CGoToPageDialog dialog(this, m_reader.GetCurrent() + 1, m_reader.GetCount());
    if (dialog.ShowModal() == wxID_OK)
        GoToPage(dialog.GetPage() - 1);
}

bool MainFrame::OpenNeighbour(int direction)
{
    // The result is false when no book is open or the folder has no book in that direction.
    if (m_reader.GetPath().empty())
        return false;
    const wxString path = NeighbourBook(m_reader.GetPath(), direction);
    if (path.empty())
        return false;
    // Forward from the end the next book starts at its first page; back from
    // the start the previous one at its last.
    if (!OpenBook(path, direction > 0 ? 0 : INT_MAX))
        return true;
    // m_arrival names the new book and how it was reached, for UpdateTitle to show.
    m_arrival = BookDisplayName(path) + (direction > 0 ? " (next book)" : " (previous book)");
    UpdateTitle();
    return true;
}

void MainFrame::TakeBookDirection()
{
    // The saved default direction is replaced by the one remembered for this book. Only when none
    // is remembered does the book's own right-to-left flag turn it on. When nothing changes, the
    // view is not shown again.
    SViewSettings view = m_reader.GetSettings();
    bool rightToLeft = ReadingMemory::LoadView().rightToLeft;
    if (!BookDirection::Recall(m_reader.GetPath(), &rightToLeft) && m_reader.ComicInfo().rightToLeft)
        rightToLeft = true;
    if (rightToLeft == view.rightToLeft)
        return;
    view.rightToLeft = rightToLeft;
    m_reader.SetSettings(view);
    ShowSettings(false);
}

void MainFrame::ShowBookInformation()
{
    const SComicInfo& info = m_reader.ComicInfo();
    wxString text;
    // Empty values add no line, so missing fields leave no gaps.
    const auto line = [&](const char* name, const wxString& value) {
        if (!value.empty())
            text += wxString::Format("%s: %s\n", name, value);
    };
    line("Book", m_reader.GetFileName());
    line("Title", info.title);
    line("Series", info.series);
    line("Number", info.number);
    line("Writer", info.writer);
    if (m_reader.GetCount() > 0)
        line("Pages", wxString::Format("%d", m_reader.GetCount()));
    line("Notes", m_reader.BookNotes());
    if (info.rightToLeft)
        line("Reading", "right to left (manga)");
    if (!info.summary.empty())
        text += "\n" + info.summary + "\n";
    // The text is empty only when there is no file name and no other field, that is, when nothing
    // is open.
    if (text.empty())
        text = "No book is open.";
    CTextWindow window(this, "Book information", text);
    window.ShowModal();
}

void MainFrame::ShowPreferences()
{
    CPreferencesDialog dialog(this, m_preferences, m_reader.GetSettings());
    if (dialog.ShowModal() != wxID_OK)
        return;
    // Chosen writes the dialog's view choices into this copy of the current settings.
    SViewSettings view = m_reader.GetSettings();
    const SPreferences chosen = dialog.Chosen(&view);
    SetPreferences(chosen, view);
}

void MainFrame::SetPreferences(const SPreferences& preferences, const SViewSettings& view)
{
    // Get(false) does not create a config object, so preferences are saved only when one already
    // exists.
    const bool saved = wxConfigBase::Get(false) != nullptr;
    const SViewSettings& now = m_reader.GetSettings();
    // Only the settings that differ are toggled, each through ViewCommand, so they get the same
    // re-layout as the menu items.
    if (view.twoPages != now.twoPages)
        ViewCommand(ID_TWO_PAGES);
    if (view.pairCover != now.pairCover)
        ViewCommand(ID_PAIR_COVER);
    const bool backgroundChanged = preferences.background != m_preferences.background;
    const bool changed = !(preferences == m_preferences);
    m_preferences = preferences;
    if (saved && changed)
        m_preferences.Save();
    if (!backgroundChanged)
        return;
    // Pages are made on the background; those on show are made anew.
    m_canvas->SetBackgroundColour(preferences.background.IsOk() ? preferences.background
                                                                : m_canvas->GetDefaultAttributes().colBg);
    m_canvas->Refresh();
    TakeCanvasArea();
    // The page on show was made on the old background, so it is let go and made again.
    if (m_reader.GetCount() > 0 && m_reader.IsCurrentShown()) {
        m_reader.LetShownGo();
        ShowCurrentPage();
    }
}

void MainFrame::OnCanvasClick(bool rightHalf)
{
    if (m_preferences.clickTurns && m_reader.GetCount() > 0)
        Turn(m_reader.StepTowards(rightHalf));
}

void MainFrame::ListPlaces()
{
    wxMenuBar* bar = GetMenuBar();
    if (!bar)
        return;
    // The menus are made anew only when their lists changed.
    std::vector<SBookPlace> recent = ExistingPlaces(ReadingMemory::RecentBooks(), kRecentListed);
    if (recent != m_recentListed) {
        m_recentListed = std::move(recent);
        ListRecentBooks(bar, m_recentListed);
    }
    std::vector<SBookPlace> bookmarks = ExistingPlaces(Bookmarks::All(), Bookmarks::kMost);
    if (bookmarks != m_bookmarksListed) {
        m_bookmarksListed = std::move(bookmarks);
        ListBookmarks(bar, m_bookmarksListed);
    }
}
