/*
 * Draws the open book's pages one under another at the window's width, the layout (page heights,
 * the page at the top, the places on screen) kept by m_strip. Arrange is run after every move or
 * new size: it updates the view, takes in the page sizes the reader knows, lets go of held pages
 * outside the wanted range, asks the reader for the missing ones and takes those ready, repeating
 * until no page is taken, and then reports a new top page. Painting draws only from m_held.
 * ShowPage must run first; until then m_count is -1 and Arrange is skipped.
 */
#include "StripWnd.h"

#include <algorithm>

#include <wx/dcbuffer.h>

#include "BookReader.h"
#include "CanvasOwner.h"

namespace {

// Pages made beyond the window: the next few for the reader going on, one
// for going back.
constexpr int kAhead = 3;
// The counts passed to m_strip.Wanted for each Arrange.
constexpr int kBehind = 1;

}  // namespace

wxBEGIN_EVENT_TABLE(CStripWnd, wxWindow)
    EVT_PAINT(CStripWnd::OnPaint)
    EVT_SIZE(CStripWnd::OnSize)
    EVT_KEY_DOWN(CStripWnd::OnKeyDown)
    EVT_MOUSEWHEEL(CStripWnd::OnMouseWheel)
    EVT_LEFT_DOWN(CStripWnd::OnLeftDown)
    EVT_LEFT_UP(CStripWnd::OnLeftUp)
    EVT_MOTION(CStripWnd::OnMotion)
    EVT_MOUSE_CAPTURE_LOST(CStripWnd::OnCaptureLost)
wxEND_EVENT_TABLE()

CStripWnd::CStripWnd(wxWindow* parent, CBookReader* reader, ICanvasOwner* owner,
                     std::function<void(int)> topChanged)
    : wxWindow(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxWANTS_CHARS | wxBORDER_NONE, "strip"),
      m_reader(reader),
      m_owner(owner),
      m_topChanged(std::move(topChanged))
{
    SetBackgroundStyle(wxBG_STYLE_PAINT);
}

void CStripWnd::ShowPage(int page)
{
    // A different page count means a different book, so every held page is let go first.
    if (m_count != m_reader->GetCount()) {
        Clear();
        m_count = m_reader->GetCount();
        m_strip.SetCount(m_count);
    }
    // The view is set before GoTo so the position is worked out for the window's current size.
    m_strip.SetView(m_reader->StripView(GetClientSize()), GetClientSize().y);
    m_strip.GoTo(page);
    Arrange();
    Refresh();
}

void CStripWnd::Clear()
{
    // -1 makes Relayout, TakePages and OnSize skip Arrange until ShowPage runs.
    m_count = -1;
    m_strip.SetCount(0);
    m_held.clear();
    m_wanted.clear();
    m_toldTop = -1;
    Refresh();
}

void CStripWnd::Relayout()
{
    if (m_count >= 0)
        Arrange();
    Refresh();
}

void CStripWnd::TakePages()
{
    // Redrawn only when a page was taken in.
    if (m_count >= 0 && Arrange())
        Refresh();
}

bool CStripWnd::ScrollBy(int dy)
{
    // At an end nothing moves, so nothing is arranged or drawn.
    if (!m_strip.ScrollBy(dy))
        return false;
    Arrange();
    Refresh();
    return true;
}

bool CStripWnd::HoldsPage(int page) const
{
    const auto held = m_held.find(page);
    // A page made for an earlier view (before a rotation) stays drawn but counts as missing, so it
    // is asked for again.
    return held != m_held.end() && held->second.page.view == m_strip.View();
}

bool CStripWnd::Arrange()
{
    bool tookAny = false;
    const SPageView view = m_reader->StripView(GetClientSize());
    m_strip.SetView(view, GetClientSize().y);
    // Repeated until a pass takes nothing, since every page taken can change the heights and so
    // the wanted range.
    for (;;) {
        // Pages whose shape the workers found (for a thumbnail, or another
        // view) are laid out at their height before they are made here.
        for (const int page : m_strip.Wanted(kAhead, kBehind)) {
            wxSize size;
            // Sizes already in the strip are not overwritten.
            if (!m_strip.KnowsPageSize(page) && m_reader->PageSize(page, &size))
                m_strip.SetPageSize(page, size);
        }
        const std::vector<int> wanted = m_strip.Wanted(kAhead, kBehind);
        for (auto held = m_held.begin(); held != m_held.end();) {
            if (std::find(wanted.begin(), wanted.end(), held->first) == wanted.end())
                held = m_held.erase(held);
            else
                ++held;
        }
        std::vector<int> missing;
        for (const int page : wanted) {
            if (!HoldsPage(page))
                missing.push_back(page);
        }
        // The reader is asked only when the missing list changed, so repeated calls do not resend
        // the same request.
        if (missing != m_wanted) {
            m_wanted = missing;
            m_reader->WantPages(missing, view);
        }
        // Pages taken change the heights, and so what is wanted.
        bool took = false;
        for (const int page : missing) {
            SPreparedPage made;
            if (!m_reader->TakeReadyPage(page, view, &made))
                continue;
            // A page that failed keeps its present height but is still held, so painting shows
            // why.
            if (made.ok)
                m_strip.SetPageSize(page, made.picture.fullSize);
            // The bitmap stays empty until the page is first painted.
            m_held[page] = {std::move(made), wxBitmap()};
            took = true;
        }
        if (!took)
            break;
        tookAny = true;
    }
    // Told only when the top page changed and the book has pages.
    if (m_strip.Top() != m_toldTop && m_count > 0) {
        m_toldTop = m_strip.Top();
        m_topChanged(m_toldTop);
    }
    return tookAny;
}

void CStripWnd::OnPaint(wxPaintEvent&)
{
    wxAutoBufferedPaintDC dc(this);
    dc.SetBackground(wxBrush(GetBackgroundColour()));
    dc.Clear();
    const int width = GetClientSize().x;
    for (const SStripPlace& place : m_strip.Visible()) {
        const wxRect area(0, place.y, width, place.height);
        const auto held = m_held.find(place.page);
        if (held == m_held.end()) {
            // Pages are numbered from one on screen.
            dc.DrawLabel(wxString::Format("Page %d is being prepared...", place.page + 1), area, wxALIGN_CENTER);
        } else if (!held->second.page.ok) {
            dc.DrawLabel(wxString::Format("Page %d cannot be shown:\n%s", place.page + 1, held->second.page.reason),
                         area, wxALIGN_CENTER);
        } else {
            SHeld& page = held->second;
            if (!page.bitmap.IsOk())
                page.bitmap = wxBitmap(WrapPicture(page.page.picture));
            // Centred across the window.
            dc.DrawBitmap(page.bitmap, (width - page.bitmap.GetWidth()) / 2, place.y, false);
        }
    }
}

void CStripWnd::OnSize(wxSizeEvent& event)
{
    if (m_count >= 0)
        Arrange();
    Refresh();
    event.Skip();
}

void CStripWnd::OnKeyDown(wxKeyEvent& event)
{
    const int height = GetClientSize().y;
    // A screenful moves nine tenths of the height so a tenth stays in view; at 600 pixels that is
    // 540, and a line is 60.
    const int screenful = std::max(height * 9 / 10, 1);
    const int line = std::max(height / 10, 1);
    int dy = 0;
    switch (event.GetKeyCode()) {
    case WXK_DOWN:
        dy = line;
        break;
    case WXK_UP:
        dy = -line;
        break;
    case WXK_SPACE:
        dy = event.ShiftDown() ? -screenful : screenful;
        break;
    case WXK_PAGEDOWN:
        dy = screenful;
        break;
    case WXK_PAGEUP:
    case WXK_BACK:
        dy = -screenful;
        break;
    case WXK_HOME:
    case WXK_END:
        ShowPage(event.GetKeyCode() == WXK_HOME ? 0 : m_count - 1);
        return;
    default:
        // Ctrl with the paging keys and the rest: the owner's.
        if (m_owner)
            m_owner->OnKeyDown(event);
        else
            event.Skip();
        return;
    }
    // Ctrl with a paging key moves ten pages, as the owner does it.
    if (event.ControlDown() && m_owner) {
        m_owner->OnKeyDown(event);
        return;
    }
    ScrollBy(dy);
}

void CStripWnd::OnMouseWheel(wxMouseEvent& event)
{
    // The owner tells which way the wheel goes (see ScrollByWheel).
    if (m_owner)
        m_owner->OnMouseWheel(event);
}

void CStripWnd::ScrollByWheel(int notches)
{
    // A notch at 600 pixels of height is 100 pixels.
    ScrollBy(notches * std::max(GetClientSize().y / 6, 1));
}

void CStripWnd::OnLeftDown(wxMouseEvent& event)
{
    SetFocus();
    m_dragging = true;
    m_dragY = event.GetPosition().y;
    // Captured so a drag goes on when the pointer leaves the window.
    CaptureMouse();
}

void CStripWnd::OnMotion(wxMouseEvent& event)
{
    if (!m_dragging || !event.LeftIsDown()) {
        event.Skip();
        return;
    }
    // The strip follows the pointer: dragging up shows what lies below.
    const int y = event.GetPosition().y;
    // Moving the pointer up 30 pixels scrolls 30 pixels down the strip.
    ScrollBy(m_dragY - y);
    m_dragY = y;
}

void CStripWnd::OnLeftUp(wxMouseEvent& event)
{
    if (m_dragging) {
        m_dragging = false;
        // The capture may already have been lost, and releasing it then is not allowed.
        if (HasCapture())
            ReleaseMouse();
    }
    event.Skip();
}

void CStripWnd::OnCaptureLost(wxMouseCaptureLostEvent&)
{
    // The capture is already gone, so there is nothing to release.
    m_dragging = false;
}
