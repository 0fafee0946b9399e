#pragma once

#include <cstdint>
#include <vector>

#include <wx/gdicmn.h>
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

// The area the pages had in the window (the canvas's client size) and its
// background, kept with the window's size: when the window comes back as it
// was, the first page can be made for it before the window is laid out.
struct SPageArea
{
    wxSize size;              // 0 x 0 when not known
    uint32_t background = 0;  // as wxColour::GetRGB gives it

    bool IsKnown() const { return size.x > 0 && size.y > 0; }
};

// Where the window was when last closed, brought wholly onto the screen it
// was on, and the window manager's frame around it then.
struct SWindowPlace
{
    wxRect rect;  // empty when not remembered or no longer on a screen
    bool maximized = false;
    // The frame's widths at the left, right, top and bottom; all 0 when not
    // known. Known, the toolkit puts the window on the screen at once;
    // otherwise it first asks the window manager and waits for the answer.
    int frame[4] = {0, 0, 0, 0};
};
SWindowPlace RememberedWindow();
// The page area last kept, whatever the screens are now: read before the
// toolkit knows them, to make the first page while it starts (made again
// when the window comes up at another size). Unknown when none was kept.
SPageArea RememberedPageArea();
// Puts the window at its remembered place.
void PlaceWindow(wxTopLevelWindow* window, const SWindowPlace& place);
void SaveWindow(const wxTopLevelWindow* window, const SPageArea& pages);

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
