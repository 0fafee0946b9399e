/*
 * Adds the navigation items to an existing menu bar, then refills the "Recent books" submenu and
 * the Bookmarks menu whenever their lists change. Menus are looked up by title on every call, so
 * AddNavigationMenus must run first; before that, both list functions find nothing and change
 * nothing. Each list owns a fixed range of command ids: ListPlaces empties the whole range and
 * appends the places in order, dropping any that do not fit.
 */
#include "NavigationMenus.h"

#include <wx/menu.h>

#include "CommandIds.h"

namespace {

// This label is also how ListRecentBooks finds the submenu item, so both uses depend on this one
// text.
constexpr char kRecentLabel[] = "Recent books";

wxMenu* MenuTitled(wxMenuBar* bar, const char* title)
{
    const int index = bar->FindMenu(title);
    return index == wxNOT_FOUND ? nullptr : bar->GetMenu(index);
}

// Replaces the items from firstId to lastId in menu with places, as many as
// the ids allow.
void ListPlaces(wxMenu* menu, int firstId, int lastId, const std::vector<SBookPlace>& places)
{
    // Every id of the range is checked, not just those used last time, so a shorter list leaves no
    // stale item behind.
    for (int id = firstId; id <= lastId; ++id) {
        if (menu->FindItem(id))
            menu->Destroy(id);
    }
    // With a range of ten ids and twelve places, only the first ten places get items.
    for (size_t i = 0; i < places.size() && firstId + static_cast<int>(i) <= lastId; ++i)
        menu->Append(firstId + static_cast<int>(i), PlaceName(places[i]), places[i].path);
}

}  // namespace

void AddNavigationMenus(wxMenuBar* bar)
{
    if (wxMenu* file = MenuTitled(bar, "File")) {
        // Insert positions count from the top, so count-1 puts the three items just before the
        // last one; an empty menu gets them at position 0.
        const size_t beforeLast = file->GetMenuItemCount() > 0 ? file->GetMenuItemCount() - 1 : 0;
        // Enabled once there are books to list.
        file->Insert(beforeLast, wxID_ANY, kRecentLabel, new wxMenu, "Books read lately, at their last page")
            ->Enable(false);
        file->Insert(beforeLast + 1, ID_NEXT_BOOK, "Next book\tCtrl+Shift+Right",
                     "Open the next book of the folder at its first page");
        file->Insert(beforeLast + 2, ID_PREV_BOOK, "Previous book\tCtrl+Shift+Left",
                     "Open the previous book of the folder at its last page");
    }
    if (wxMenu* action = MenuTitled(bar, "Action"))
        action->Append(ID_GO_TO_PAGE, "Go to page...\tG", "Go to a page by its number");
    if (wxMenu* view = MenuTitled(bar, "View")) {
        view->Append(ID_BOOK_INFO, "Book information\tI", "Title, series, writer and summary of the book");
        view->Append(ID_PREFERENCES, "Preferences...\tCtrl+P", "Wheel, clicks, two pages, background, next book");
    }
    auto* bookmarks = new wxMenu;
    bookmarks->Append(ID_ADD_BOOKMARK, "Add bookmark\tCtrl+D", "Bookmark the page on show");
    bookmarks->AppendSeparator();
    const int help = bar->FindMenu("Help");
    // Placed before Help when that menu exists, otherwise appended at the end.
    bar->Insert(help == wxNOT_FOUND ? bar->GetMenuCount() : help, bookmarks, "&Bookmarks");
    if (wxMenu* helpMenu = MenuTitled(bar, "Help"))
        helpMenu->Insert(0, ID_KEYS_HELP, "Keys and mouse\tF1", "The keys and mouse actions of the viewer");
}

void ListRecentBooks(wxMenuBar* bar, const std::vector<SBookPlace>& books)
{
    wxMenu* file = MenuTitled(bar, "File");
    const int id = file ? file->FindItem(kRecentLabel) : wxNOT_FOUND;
    // The label lookup gives an id, and the id lookup gives the item, whose submenu holds the
    // list.
    if (wxMenuItem* item = id == wxNOT_FOUND ? nullptr : file->FindItem(id)) {
        ListPlaces(item->GetSubMenu(), ID_RECENT_FIRST, ID_RECENT_LAST, books);
        // An empty list leaves the submenu disabled.
        item->Enable(!books.empty());
    }
}

void ListBookmarks(wxMenuBar* bar, const std::vector<SBookPlace>& bookmarks)
{
    if (wxMenu* menu = MenuTitled(bar, "Bookmarks"))
        ListPlaces(menu, ID_BOOKMARK_FIRST, ID_BOOKMARK_LAST, bookmarks);
}
