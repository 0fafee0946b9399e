/*
 * Shows the book's pages as a vertical column of thumbnails, one fixed-size cell per page with its
 * number. SetBook resets the per-page state; after each paint AskForVisible works out the visible
 * range and, when it changed, passes ThumbnailOrder's list to the want callback. AddThumbnails
 * stores copies of the pictures made and redraws their cells, SetCurrent highlights the pages on
 * show and scrolls to them, and a click passes its page to the open callback.
 */
#include "ThumbnailBar.h"

#include <algorithm>

#include <wx/dcclient.h>
#include <wx/settings.h>

#include "PagePreparer.h"
#include "ThumbnailOrder.h"

namespace {

// A cell: the thumbnail's box with a margin around it, the page number under it.
constexpr int kBoxWidth = 80;
constexpr int kBoxHeight = 120;
constexpr int kMargin = 6;
constexpr int kLabelHeight = 16;
constexpr int kCellWidth = kBoxWidth + 2 * kMargin;
// A cell is 92 by 148 pixels.
constexpr int kCellHeight = kBoxHeight + kLabelHeight + 2 * kMargin;
// One scroll unit is 20 pixels.
constexpr int kScrollUnit = 20;

}  // namespace

wxBEGIN_EVENT_TABLE(CThumbnailBar, wxScrolledWindow)
    EVT_PAINT(CThumbnailBar::OnPaint)
    EVT_LEFT_DOWN(CThumbnailBar::OnLeftDown)
wxEND_EVENT_TABLE()

CThumbnailBar::CThumbnailBar(wxWindow* parent, std::function<void(const std::vector<int>&)> want,
                             std::function<void(int)> open)
    : wxScrolledWindow(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxVSCROLL | wxBORDER_NONE, "thumbnails"),
      m_want(std::move(want)),
      m_open(std::move(open))
{
    // Wide enough for a cell and the scroll bar, which is always shown so the width never changes.
    const int width = kCellWidth + wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, this);
    SetMinSize(wxSize(width, -1));
    SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_LISTBOX));
    SetScrollRate(0, kScrollUnit);
    ShowScrollbars(wxSHOW_SB_NEVER, wxSHOW_SB_ALWAYS);
}

wxSize CThumbnailBar::ThumbnailBox()
{
    return wxSize(kBoxWidth, kBoxHeight);
}

void CThumbnailBar::SetBook(int count)
{
    // A negative count gives an empty bar.
    m_thumbnails.assign(std::max(count, 0), wxImage());
    m_made.assign(m_thumbnails.size(), false);
    m_madeCount = 0;
    m_current = -1;
    m_currentCount = 0;
    // -1 makes the next AskForVisible ask even if the range is the same.
    m_askedFirst = m_askedLast = -1;
    SetVirtualSize(kCellWidth, static_cast<int>(m_thumbnails.size()) * kCellHeight);
    Scroll(0, 0);
    Refresh();
}

void CThumbnailBar::SetActive(bool on)
{
    Show(on);
    // Forgotten so that showing the bar again asks afresh.
    m_askedFirst = m_askedLast = -1;
    if (!on)
        m_want({});
}

void CThumbnailBar::AddThumbnails(const std::vector<SPreparedPage>& thumbnails)
{
    for (const SPreparedPage& thumbnail : thumbnails) {
        // Pages out of range and pages already made are ignored. A failed page is marked made too,
        // so it is not asked for again and shows only its number.
        if (thumbnail.page < 0 || thumbnail.page >= static_cast<int>(m_thumbnails.size()) || m_made[thumbnail.page])
            continue;
        // A copy of the pixels: the worker's buffer goes back to its pool.
        if (thumbnail.ok)
            m_thumbnails[thumbnail.page] = WrapPicture(thumbnail.picture).Copy();
        m_made[thumbnail.page] = true;
        ++m_madeCount;
        if (IsShown())
            RefreshRect(CellRect(thumbnail.page));
    }
}

void CThumbnailBar::SetCurrent(int first, int count)
{
    m_current = first;
    m_currentCount = count;
    if (!IsShown() || first < 0)
        return;
    // Scrolled so the cells on show are in view, centred when they were not.
    const wxRect cell = CellRect(first);
    const int client = GetClientSize().y;
    // Example: 600 pixels high, 2 pages from page 10: the cells start at 1480, top = 1480 - (600 -
    // 296) / 2 = 1328, which is unit 66, or 1320 pixels.
    if (cell.GetTop() < 0 || cell.GetTop() + count * kCellHeight > client) {
        const int top = first * kCellHeight - (client - count * kCellHeight) / 2;
        // Held at 0 for the first pages.
        Scroll(0, std::max(top, 0) / kScrollUnit);
    }
    Refresh();
}

wxRect CThumbnailBar::CellRect(int page) const
{
    return wxRect(CalcScrolledPosition(wxPoint(0, page * kCellHeight)), wxSize(kCellWidth, kCellHeight));
}

void CThumbnailBar::VisibleRange(int* first, int* last) const
{
    // Example: scrolled 300 pixels in a 600-pixel window gives first 2 and last 899 / 148 = 6.
    const int top = CalcUnscrolledPosition(wxPoint(0, 0)).y;
    *first = top / kCellHeight;
    *last = (top + GetClientSize().y - 1) / kCellHeight;
}

void CThumbnailBar::AskForVisible()
{
    if (!IsShown())
        return;
    int first = 0;
    int last = 0;
    VisibleRange(&first, &last);
    // An unchanged range is not asked for again.
    if (first == m_askedFirst && last == m_askedLast)
        return;
    m_askedFirst = first;
    m_askedLast = last;
    m_want(ThumbnailOrder(static_cast<int>(m_thumbnails.size()), first, last, m_made));
}

void CThumbnailBar::OnPaint(wxPaintEvent&)
{
    wxPaintDC dc(this);
    // Cells are drawn in virtual coordinates from here.
    PrepareDC(dc);
    int first = 0;
    int last = 0;
    VisibleRange(&first, &last);
    const int count = static_cast<int>(m_thumbnails.size());
    dc.SetFont(GetFont());
    // last can pass the last page in a short book.
    for (int page = std::max(first, 0); page <= last && page < count; ++page) {
        const wxRect cell(0, page * kCellHeight, kCellWidth, kCellHeight);
        // With m_current -1 and a count of 0 nothing is highlighted.
        if (page >= m_current && page < m_current + m_currentCount) {
            dc.SetPen(*wxTRANSPARENT_PEN);
            dc.SetBrush(wxBrush(wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHT)));
            dc.DrawRectangle(cell);
        }
        const wxImage& thumbnail = m_thumbnails[page];
        if (thumbnail.IsOk()) {
            // Centred in its box.
            const wxPoint at(cell.x + kMargin + (kBoxWidth - thumbnail.GetWidth()) / 2,
                             cell.y + kMargin + (kBoxHeight - thumbnail.GetHeight()) / 2);
            dc.DrawBitmap(wxBitmap(thumbnail), at, false);
        }
        dc.DrawLabel(wxString::Format("%d", page + 1),
                     wxRect(cell.x, cell.y + kMargin + kBoxHeight, kCellWidth, kLabelHeight), wxALIGN_CENTER);
    }
    // Asked after the drawing, outside the paint's own event.
    CallAfter(&CThumbnailBar::AskForVisible);
}

void CThumbnailBar::OnLeftDown(wxMouseEvent& event)
{
    // The click's y in the scrolled area gives the page; a click below the last cell is ignored.
    const int page = CalcUnscrolledPosition(event.GetPosition()).y / kCellHeight;
    if (page >= 0 && page < static_cast<int>(m_thumbnails.size()))
        m_open(page);
}
