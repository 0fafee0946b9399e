#pragma once

#include <vector>

#include "BookPlaces.h"

class wxMenuBar;

// The menu items for finding the page and the book, added to the main menus:
// File gets "Recent books", "Next book" and "Previous book" before its last
// item, Action "Go to page...", View "Book information" and "Preferences...",
// a "Bookmarks" menu comes before Help, and Help gets "Keys and mouse".
void AddNavigationMenus(wxMenuBar* bar);

// The items of the "Recent books" submenu and the bookmarks of the
// "Bookmarks" menu, each named by book and page; ids count from
// ID_RECENT_FIRST and ID_BOOKMARK_FIRST in the order given.
void ListRecentBooks(wxMenuBar* bar, const std::vector<SBookPlace>& books);
void ListBookmarks(wxMenuBar* bar, const std::vector<SBookPlace>& bookmarks);
