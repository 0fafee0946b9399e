#pragma once

#include <functional>
#include <vector>

#include <wx/image.h>
#include <wx/scrolwin.h>

struct SPreparedPage;

// The side bar of page thumbnails: a cell per page, top down, with the
// page's thumbnail (once made) over its number. The pages on show are
// highlighted and kept in view; a click opens a page. Whenever the cells on
// screen change, the thumbnails still missing are asked for, those on screen
// first. Thumbnails are small (they fit ThumbnailBox), so even a book of
// thousands of pages holds a few tens of megabytes of them.
class CThumbnailBar : public wxScrolledWindow
{
public:
    // want is called with the pages whose thumbnails are still to be made,
    // in the order to make them (empty while the bar is hidden); open with
    // the page of a cell clicked.
    CThumbnailBar(wxWindow* parent, std::function<void(const std::vector<int>&)> want,
                  std::function<void(int)> open);

    // The box every thumbnail is fitted into.
    static wxSize ThumbnailBox();
    // A book of count pages, none of them made yet.
    void SetBook(int count);
    // Shows or hides the bar; hidden, it asks for no thumbnails.
    void SetActive(bool on);
    // Takes in thumbnails made; those of pages outside the book are ignored.
    void AddThumbnails(const std::vector<SPreparedPage>& thumbnails);
    // The pages on show, first and how many (a pair is two): highlighted and
    // scrolled into view.
    void SetCurrent(int first, int count);
    // How many pages have their thumbnail (or know theirs cannot be made).
    int MadeCount() const { return m_madeCount; }
    // Where a page's cell is in the client area, as scrolled now.
    wxRect CellRect(int page) const;

private:
    void OnPaint(wxPaintEvent& event);
    void OnLeftDown(wxMouseEvent& event);
    // Asks for the thumbnails missing when the cells on screen are not the
    // ones last asked for.
    void AskForVisible();
    // The first and last page whose cells are on screen.
    void VisibleRange(int* first, int* last) const;

    std::function<void(const std::vector<int>&)> m_want;
    std::function<void(int)> m_open;
    std::vector<wxImage> m_thumbnails;  // invalid while not made
    std::vector<bool> m_made;
    int m_madeCount = 0;
    int m_current = -1;
    int m_currentCount = 0;
    int m_askedFirst = -1;  // the cells on screen when thumbnails were last asked for
    int m_askedLast = -1;

    wxDECLARE_EVENT_TABLE();
};
