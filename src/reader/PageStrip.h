#pragma once

#include <map>
#include <vector>

#include <wx/gdicmn.h>

#include "PagePicture.h"

// A page of the strip and where its top lies, from the window's top.
struct SStripPlace
{
    int page;
    int y;
    int height;
};

// The pages of a book one under another, each at the view's width (a long
// strip, as read on a phone), and the part of it a window of some height
// shows. Where the reader is is kept as the page at the window's top and how
// far down that page the window's top lies, so a page whose height becomes
// known (a page not made yet has the height of the last page whose shape is
// known, or half as much again as the width) never moves what is on screen.
// No window: the strip window draws what this lays out.
class CPageStrip
{
public:
    // A book of count pages; the window's top at the first page's top.
    void SetCount(int count);
    // The view pages are made for (its area's width is the strip's width) and
    // the window's height.
    void SetView(const SPageView& view, int windowHeight);
    const SPageView& View() const { return m_view; }
    // The real size of a page, as its picture gives it.
    void SetPageSize(int page, const wxSize& fullSize);
    bool KnowsPageSize(int page) const { return m_sizes.count(page) > 0; }
    // The height a page is drawn at.
    int PageHeight(int page) const;

    // Moves the window by dy pixels (down when positive), no further than
    // the first page's top and the last page's bottom at the window's
    // bottom; false when it did not move.
    bool ScrollBy(int dy);
    // The window's top at the top of page (brought into the book).
    void GoTo(int page);
    int Top() const { return m_top; }
    int Offset() const { return m_offset; }
    // The pages the window shows, top down.
    std::vector<SStripPlace> Visible() const;
    // The pages to have made: those on screen, then ahead pages after them
    // and behind pages before.
    std::vector<int> Wanted(int ahead, int behind) const;

private:
    // Keeps the last page's bottom from rising above the window's bottom.
    void KeepEndInWindow();

    int m_count = 0;
    SPageView m_view;
    int m_windowHeight = 0;
    std::map<int, wxSize> m_sizes;
    wxSize m_lastSize;  // the last real size given, for pages not known yet
    int m_top = 0;
    int m_offset = 0;  // pixels of page m_top above the window's top
};
