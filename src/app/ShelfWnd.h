#pragma once

#include <functional>
#include <string>
#include <vector>

#include <wx/bitmap.h>
#include <wx/scrolwin.h>

#include "CoverMaker.h"

// The shelf: the covers of books in a grid, each with its title and how far
// it is read ("page 3 of 40"). The books' covers, titles and page counts come
// from workers (see CCoverMaker) while the shelf is already usable; a book
// shows its file name and a blank cover until then. The arrow keys, Page Up
// and Page Down, Home and End move the highlight; Enter or a click opens the
// highlighted book.
class ShelfWnd : public wxScrolledWindow
{
public:
    // open is called with a book's path (wide text, as the viewer opens files).
    ShelfWnd(wxWindow* parent, std::function<void(const wxString&)> open);

    // Fills the shelf with these books (the file system's bytes) and their
    // remembered last pages (-1 when never read), the first highlighted.
    void SetBooks(const std::vector<std::string>& paths, const std::vector<int>& lastPages);

    int GetCount() const { return static_cast<int>(m_books.size()); }
    int GetHighlighted() const { return m_highlighted; }
    // Where the cover of book index is drawn in the window's client area
    // (scrolled as now).
    wxRect CoverRect(int index) const;
    // The text under a book's cover: its title, then "page N of M".
    wxString Caption(int index) const;
    // True when every book's cover, title and pages are known (or why not).
    bool IsComplete() const;

    // The size of the covers the shelf asks for (the desktop's "large").
    static constexpr int kCoverSize = 256;

private:
    struct SBook
    {
        std::string path;
        wxString title;
        int lastPage = -1;
        int pages = 0;
        bool known = false;  // the worker's answer is in
        wxBitmap cover;
        wxString reason;  // why the book or its cover cannot be shown
    };

    void OnPaint(wxPaintEvent& event);
    void OnKeyDown(wxKeyEvent& event);
    void OnLeftDown(wxMouseEvent& event);
    void OnSize(wxSizeEvent& event);
    void OnCoverReady(wxThreadEvent& event);
    // The number of covers in a row at the present width.
    int Columns() const;
    // The cell of book index in the virtual (unscrolled) area.
    wxRect Cell(int index) const;
    // Highlights book index (brought into range) and scrolls it into view.
    void Highlight(int index);
    void UpdateVirtualSize();

    std::function<void(const wxString&)> m_open;
    std::vector<SBook> m_books;
    int m_highlighted = 0;
    // Last, so its workers stop before the books go.
    CCoverMaker m_maker;

    wxDECLARE_EVENT_TABLE();
};
