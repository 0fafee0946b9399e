/*
 * Lays out a book's pages as one vertical strip and tracks which part a window shows. The position
 * is a page (m_top) plus how far down it the window's top lies (m_offset). SetCount, SetView,
 * ScrollBy and GoTo change that position; SetView, ScrollBy and GoTo then call KeepEndInWindow, so
 * the last page's bottom never rises above the window's bottom. PageHeight measures each page from
 * its known size, else the last size given, else a guess from the width. Visible and Wanted walk
 * down from m_top to list what is on screen and what to prepare.
 */
#include "PageStrip.h"

#include <algorithm>

#include "PageLayout.h"

void CPageStrip::SetCount(int count)
{
    // A negative count gives an empty book; the sizes of the book before are dropped.
    m_count = std::max(count, 0);
    m_sizes.clear();
    m_lastSize = wxSize();
    m_top = 0;
    m_offset = 0;
}

void CPageStrip::SetView(const SPageView& view, int windowHeight)
{
    m_view = view;
    m_windowHeight = std::max(windowHeight, 0);
    KeepEndInWindow();
}

void CPageStrip::SetPageSize(int page, const wxSize& fullSize)
{
    // Pages outside the book and empty sizes are ignored, so the fallback height stays in use for
    // that page.
    if (page < 0 || page >= m_count || fullSize.x <= 0 || fullSize.y <= 0)
        return;
    m_sizes[page] = fullSize;
    m_lastSize = fullSize;
}

int CPageStrip::PageHeight(int page) const
{
    const auto known = m_sizes.find(page);
    const wxSize full = known != m_sizes.end() ? known->second : m_lastSize;
    const int width = std::max(m_view.area.x, 1);
    if (full.x <= 0 || full.y <= 0)
        return std::max(width * 3 / 2, 1);
    // The drawn size is in the picture's own orientation; a quarter turn
    // makes its width the height on screen.
    const wxSize drawn = DrawnSize(m_view, full);
    // At least 1, so the page-walking loops in ScrollBy and KeepEndInWindow always advance.
    return std::max(m_view.rotation % 2 ? drawn.x : drawn.y, 1);
}

bool CPageStrip::ScrollBy(int dy)
{
    if (m_count <= 0)
        return false;
    const int top = m_top;
    const int offset = m_offset;
    m_offset += dy;
    // Steps back a page at a time: top 3, offset 100, dy -300 gives -200, then top 2 and offset
    // -200 plus page 2's height.
    while (m_offset < 0 && m_top > 0)
        m_offset += PageHeight(--m_top);
    // Already at the first page's top, any remaining upward move is dropped.
    m_offset = std::max(m_offset, 0);
    // The last page is never passed as top; an offset past it is pulled back by KeepEndInWindow.
    while (m_top < m_count - 1 && m_offset >= PageHeight(m_top))
        m_offset -= PageHeight(m_top++);
    KeepEndInWindow();
    // Compared with the position before, so a scroll undone by the clamps reports false.
    return m_top != top || m_offset != offset;
}

void CPageStrip::GoTo(int page)
{
    if (m_count <= 0)
        return;
    m_top = std::clamp(page, 0, m_count - 1);
    m_offset = 0;
    KeepEndInWindow();
}

void CPageStrip::KeepEndInWindow()
{
    if (m_count <= 0)
        return;
    // What lies below the window's top, down to the book's end, as far as
    // the window's height.
    int below = -m_offset;
    // Stops once the window is filled, so only pages down to the window's bottom are measured.
    for (int page = m_top; page < m_count && below < m_windowHeight; ++page)
        below += PageHeight(page);
    int lack = m_windowHeight - below;
    // Moved up by the lack, no further than the first page's top.
    while (lack > 0 && (m_top > 0 || m_offset > 0)) {
        if (m_offset == 0)
            m_offset = PageHeight(--m_top);
        const int step = std::min(lack, m_offset);
        m_offset -= step;
        lack -= step;
    }
}

std::vector<SStripPlace> CPageStrip::Visible() const
{
    std::vector<SStripPlace> places;
    int y = -m_offset;
    // places.empty() keeps the top page listed even when the window has no height.
    for (int page = m_top; page < m_count && (y < m_windowHeight || places.empty()); ++page) {
        const int height = PageHeight(page);
        places.push_back({page, y, height});
        y += height;
    }
    return places;
}

std::vector<int> CPageStrip::Wanted(int ahead, int behind) const
{
    std::vector<int> pages;
    for (const SStripPlace& place : Visible())
        pages.push_back(place.page);
    if (pages.empty())
        return pages;
    const int last = pages.back();
    for (int page = last + 1; page <= last + ahead && page < m_count; ++page)
        pages.push_back(page);
    for (int page = m_top - 1; page >= m_top - behind && page >= 0; --page)
        pages.push_back(page);
    return pages;
}
