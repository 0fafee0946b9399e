/*
 * Shows the books as a scrolled grid of covers with a caption under each, and opens the
 * highlighted or clicked one through the open callback. SetBooks fills m_books with file names as
 * titles and hands the paths to m_maker, whose callback queues EVT_COVER_READY so that
 * OnCoverReady runs in the window's event loop, matches the answers to books by path and repaints.
 * Columns, Cell and CoverRect derive the whole layout from the client width, and painting, clicks
 * and keys all go through them. Highlight keeps m_highlighted within the books and scrolls its row
 * into view.
 */
#include "ShelfWnd.h"

#include <algorithm>

#include <wx/dcbuffer.h>
#include <wx/settings.h>

#include "CrateDef.h"
#include "Resample.h"

namespace {

// A cover is drawn fitted into this box; its caption's two lines below it.
const wxSize kCoverBox(150, 200);
// Room under the cover for two lines of caption; the gap lies to the right of and below each cell.
constexpr int kCaptionHeight = 40;
constexpr int kGap = 20;
constexpr int kHighlightWidth = 4;

// With the numbers above a cell is 170 by 260 pixels, the caption included.
const wxSize kCell(kCoverBox.x + kGap, kCoverBox.y + kCaptionHeight + kGap);

// The maker's callback only queues this event, so books are read and changed in the window's own
// event handler.
wxDEFINE_EVENT(EVT_COVER_READY, wxThreadEvent);

// The cover fitted into kCoverBox as a bitmap; transparent parts kept.
wxBitmap CoverBitmap(const SThumbnailPng& cover)
{
    // Counted in size_t so width times height cannot overflow int; rgba holds four bytes per
    // pixel.
    const size_t pixels = size_t(cover.width) * cover.height;
    // Not cleared, since every pixel is written below.
    wxImage image(cover.width, cover.height, false);
    image.InitAlpha();
    unsigned char* rgb = image.GetData();
    unsigned char* alpha = image.GetAlpha();
    for (size_t i = 0; i < pixels; ++i) {
        // wxImage keeps colour and alpha in separate planes, so each RGBA pixel is split between
        // them.
        std::copy_n(&cover.rgba[i * 4], 3, &rgb[i * 3]);
        alpha[i] = cover.rgba[i * 4 + 3];
    }
    int width = 0;
    int height = 0;
    // Rescaled only when the fitted size is smaller in some dimension, so a cover already inside
    // the box is never enlarged.
    FitToArea(kCoverBox.x, kCoverBox.y, cover.width, cover.height, &width, &height);
    if (width > 0 && height > 0 && (width < cover.width || height < cover.height))
        image.Rescale(width, height, wxIMAGE_QUALITY_HIGH);
    return wxBitmap(image);
}

}  // namespace

// clang-format off
wxBEGIN_EVENT_TABLE(ShelfWnd, wxScrolledWindow)
    EVT_PAINT(ShelfWnd::OnPaint)
    EVT_KEY_DOWN(ShelfWnd::OnKeyDown)
    EVT_LEFT_DOWN(ShelfWnd::OnLeftDown)
    EVT_SIZE(ShelfWnd::OnSize)
wxEND_EVENT_TABLE()
// clang-format on

ShelfWnd::ShelfWnd(wxWindow* parent, std::function<void(const wxString&)> open)
    : wxScrolledWindow(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxVSCROLL | wxWANTS_CHARS, "shelf"),
      m_open(std::move(open)),
      m_maker([this] { wxQueueEvent(this, new wxThreadEvent(EVT_COVER_READY)); }, kCoverSize)
{
    // The paint handler clears and draws everything itself, through a buffered DC.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    // The vertical scroll unit is a quarter row: 260 / 4 = 65 pixels.
    SetScrollRate(0, kCell.y / 4);
    // The custom event type is bound at run time, not in the event table.
    Bind(EVT_COVER_READY, &ShelfWnd::OnCoverReady, this);
}

void ShelfWnd::SetBooks(const std::vector<std::string>& paths, const std::vector<int>& lastPages)
{
    m_books.clear();
    for (size_t i = 0; i < paths.size(); ++i) {
        SBook book;
        book.path = paths[i];
        // A book without a remembered page gets -1, which Caption shows as a page count instead.
        book.lastPage = i < lastPages.size() ? lastPages[i] : -1;
        // The title is the part after the last '/'; with no '/', rfind gives npos and npos + 1
        // wraps to 0, so the whole path is used.
        book.title = wxString(NarrowToWideString(paths[i].substr(paths[i].rfind('/') + 1)));
        m_books.push_back(book);
    }
    // The answers come back through OnCoverReady, matched by path.
    m_maker.Want(paths);
    m_highlighted = 0;
    UpdateVirtualSize();
    Scroll(0, 0);
    Refresh();
}

int ShelfWnd::Columns() const
{
    // At least one column, even in a narrow window. Example: 540 wide gives (540 - 20) / 170 = 3
    // columns.
    return std::max(1, (GetClientSize().x - kGap) / kCell.x);
}

wxRect ShelfWnd::Cell(int index) const
{
    // Example with 3 columns: book 4 is at x = 20 + 1 * 170 = 190, y = 20 + 1 * 260 = 280, and is
    // 150 by 240, the gap left out.
    return wxRect(kGap + index % Columns() * kCell.x, kGap + index / Columns() * kCell.y, kCoverBox.x,
                  kCoverBox.y + kCaptionHeight);
}

wxRect ShelfWnd::CoverRect(int index) const
{
    const wxRect cell = Cell(index);
    wxRect cover(cell.GetPosition(), kCoverBox);
    const wxBitmap& bitmap = m_books[index].cover;
    // A cover is centred across the box and stands on its bottom edge, so covers of different
    // heights share one baseline; a 100 by 150 cover sits at cell.x + 25, cell.y + 50.
    if (bitmap.IsOk())
        cover = wxRect(cell.x + (kCoverBox.x - bitmap.GetWidth()) / 2, cell.y + kCoverBox.y - bitmap.GetHeight(),
                       bitmap.GetWidth(), bitmap.GetHeight());
    // Returned in client coordinates, as mouse positions are.
    cover.SetPosition(CalcScrolledPosition(cover.GetPosition()));
    return cover;
}

wxString ShelfWnd::Caption(int index) const
{
    const SBook& book = m_books[index];
    // Until the maker answers, only the file name is shown.
    if (!book.known)
        return book.title;
    // The reason is shown only when there is no cover to draw.
    if (!book.reason.empty() && !book.cover.IsOk())
        return book.title + "\n" + book.reason;
    if (book.lastPage >= 0 && book.pages > 0)
        return book.title + "\n" + wxString::Format("page %d of %d", std::min(book.lastPage + 1, book.pages), book.pages);
    return book.title + "\n" + wxString::Format(book.pages == 1 ? "%d page" : "%d pages", book.pages);
}

bool ShelfWnd::IsComplete() const
{
    // An empty shelf counts as complete.
    return std::all_of(m_books.begin(), m_books.end(), [](const SBook& book) { return book.known; });
}

void ShelfWnd::UpdateVirtualSize()
{
    // Rounded up: 7 books in 3 columns make 3 rows and 20 + 3 * 260 = 800 pixels; the client width
    // keeps scrolling vertical only.
    const int rows = (GetCount() + Columns() - 1) / Columns();
    SetVirtualSize(GetClientSize().x, kGap + rows * kCell.y);
}

void ShelfWnd::OnPaint(wxPaintEvent&)
{
    wxAutoBufferedPaintDC dc(this);
    // Shifts the DC origin so the drawing below is in virtual coordinates.
    DoPrepareDC(dc);
    dc.SetBackground(wxBrush(GetBackgroundColour()));
    dc.Clear();
    if (m_books.empty()) {
        dc.DrawLabel("No books read yet: open one with File > Open File... (Ctrl+O).",
                     wxRect(CalcUnscrolledPosition(wxPoint(0, 0)), GetClientSize()), wxALIGN_CENTRE);
        return;
    }
    dc.SetFont(GetFont());
    dc.SetTextForeground(GetForegroundColour());
    for (int i = 0; i < GetCount(); ++i) {
        const SBook& book = m_books[i];
        const wxRect cell = Cell(i);
        // CoverRect is in client coordinates, so it is turned back into virtual ones for the
        // prepared DC.
        const wxRect cover(CalcUnscrolledPosition(CoverRect(i).GetPosition()), CoverRect(i).GetSize());
        if (book.cover.IsOk()) {
            // True draws with the bitmap's transparency.
            dc.DrawBitmap(book.cover, cover.GetPosition(), true);
        } else {
            dc.SetPen(*wxGREY_PEN);
            dc.SetBrush(*wxTRANSPARENT_BRUSH);
            dc.DrawRectangle(cover);
        }
        if (i == m_highlighted) {
            dc.SetPen(wxPen(wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHT), kHighlightWidth));
            dc.SetBrush(*wxTRANSPARENT_BRUSH);
            // Inflated so the outline goes around the cover rather than over it.
            dc.DrawRectangle(wxRect(cover).Inflate(kHighlightWidth));
        }
        const wxRect caption(cell.x, cell.y + kCoverBox.y + 4, cell.width, kCaptionHeight - 4);
        // Clipped so a long title cannot spill into the row below.
        dc.SetClippingRegion(caption);
        dc.DrawLabel(Caption(i), caption, wxALIGN_CENTRE_HORIZONTAL | wxALIGN_TOP);
        dc.DestroyClippingRegion();
    }
}

void ShelfWnd::Highlight(int index)
{
    // There is nothing to highlight, and clamping needs at least one book.
    if (m_books.empty())
        return;
    // Moves past either end stop there: Up from book 1 with 3 columns asks for -2 and gives 0.
    m_highlighted = std::clamp(index, 0, GetCount() - 1);
    // Scrolled so that the highlighted book's row is wholly in view.
    const wxRect cell = Cell(m_highlighted);
    int unitX = 0;
    int unitY = 0;
    GetScrollPixelsPerUnit(&unitX, &unitY);
    const wxPoint top = CalcUnscrolledPosition(wxPoint(0, 0));
    // Scroll positions are in units: going up rounds down so the gap above shows, going down
    // rounds up so the bottom edge and gap fit.
    if (unitY > 0 && cell.y - kGap < top.y)
        Scroll(-1, (cell.y - kGap) / unitY);
    else if (unitY > 0 && cell.GetBottom() + kGap > top.y + GetClientSize().y)
        Scroll(-1, (cell.GetBottom() + kGap - GetClientSize().y + unitY - 1) / unitY);
    Refresh();
}

void ShelfWnd::OnKeyDown(wxKeyEvent& event)
{
    // At least one row, so Page Up and Page Down always move.
    const int rowsInView = std::max(1, GetClientSize().y / kCell.y);
    switch (event.GetKeyCode()) {
    case WXK_LEFT: Highlight(m_highlighted - 1); break;
    case WXK_RIGHT: Highlight(m_highlighted + 1); break;
    case WXK_UP: Highlight(m_highlighted - Columns()); break;
    case WXK_DOWN: Highlight(m_highlighted + Columns()); break;
    case WXK_PAGEUP: Highlight(m_highlighted - Columns() * rowsInView); break;
    case WXK_PAGEDOWN: Highlight(m_highlighted + Columns() * rowsInView); break;
    case WXK_HOME: Highlight(0); break;
    case WXK_END: Highlight(GetCount() - 1); break;
    case WXK_RETURN:
    case WXK_NUMPAD_ENTER:
        // Enter on an empty shelf does nothing.
        if (!m_books.empty())
            m_open(wxString(NarrowToWideString(m_books[m_highlighted].path)));
        break;
    // Unused keys go on to the parent and its accelerators.
    default: event.Skip();
    }
}

void ShelfWnd::OnLeftDown(wxMouseEvent& event)
{
    // Focus is taken so the keys come here after a click.
    SetFocus();
    for (int i = 0; i < GetCount(); ++i) {
        // Only a cover is hit, not its caption; the first book under the pointer is highlighted
        // and opened.
        if (CoverRect(i).Contains(event.GetPosition())) {
            Highlight(i);
            m_open(wxString(NarrowToWideString(m_books[i].path)));
            return;
        }
    }
}

void ShelfWnd::OnSize(wxSizeEvent& event)
{
    // A new width can change Columns and so the number of rows.
    UpdateVirtualSize();
    Refresh();
    event.Skip();
}

void ShelfWnd::OnCoverReady(wxThreadEvent&)
{
    // Answers are matched by path, and a book already known is not changed again; every book with
    // that path takes the answer. The title and pages are taken only when the book opened, the
    // cover only when one was made, the reason always.
    for (SShelfCover& made : m_maker.Collect()) {
        for (SBook& book : m_books) {
            if (book.path != made.path || book.known)
                continue;
            book.known = true;
            book.reason = made.reason;
            if (made.opened) {
                book.title = made.title;
                book.pages = made.pages;
            }
            if (made.ok)
                book.cover = CoverBitmap(made.cover);
        }
    }
    Refresh();
}
