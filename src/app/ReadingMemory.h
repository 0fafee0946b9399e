#pragma once

#include <vector>

#include <wx/string.h>

#include "BookPlaces.h"

#include "ViewSettings.h"

class wxTopLevelWindow;

// What the viewer remembers between runs, in the toolkit's configuration
// (razu's file under the XDG config folder, set up at start): the main
// window's size and position, how pages are shown, and the last page of each recently read book.
// With no configuration set up (as in tests that install none) nothing is
// remembered.
namespace ReadingMemory {

// Books remembered, the most recently read first.
constexpr int kRecentBooks = 50;

// Puts the window where it was when last closed, if that still lies on the
// screen.
void RestoreWindow(wxTopLevelWindow* window);
void SaveWindow(const wxTopLevelWindow* window);

// How pages were shown when last changed; the defaults when not remembered.
// Values out of range are brought into it.
SViewSettings LoadView();
void SaveView(const SViewSettings& view);

// The 0-based page the book at path was last left on; 0 when not remembered.
int LastPage(const wxString& path);
// Remembers page for the book, as the most recently read; the file is
// written once the reader is idle.
void SetLastPage(const wxString& path, int page);
// The books remembered with their last pages, the most recently read first.
std::vector<SBookPlace> RecentBooks();

}  // namespace ReadingMemory
