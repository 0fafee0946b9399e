#include "CanvasWnd.h"

#include <algorithm>

#include <wx/dcclient.h>
#include <wx/mstream.h>

#include "CanvasOwner.h"
#include "Diag.h"
#include "PageDecoder.h"
#include "PageLayout.h"
#include "PagePicture.h"
#include "PixelPool.h"
#include "Resample.h"

namespace {

constexpr const char* kSource = "CanvasWnd";
// Pixels per scroll unit at real size.
constexpr int kScrollUnit = 30;

// A prepared page's picture over the pixels its piece holds.
SPagePicture PictureOf(const SPicturePiece& piece)
{
    SPagePicture picture;
    picture.pixels = piece.pixels;
    picture.size = picture.fullSize = piece.picture.GetSize();
    return picture;
}

}  // namespace

wxBEGIN_EVENT_TABLE(CanvasWnd, wxScrolledWindow)
    EVT_PAINT(CanvasWnd::OnPaint)
    EVT_KEY_DOWN(CanvasWnd::OnKeyDown)
    EVT_SIZE(CanvasWnd::OnSize)
    EVT_MOUSEWHEEL(CanvasWnd::OnMouseWheel)
    EVT_LEFT_DOWN(CanvasWnd::OnLeftDown)
    EVT_LEFT_UP(CanvasWnd::OnLeftUp)
    EVT_MOTION(CanvasWnd::OnMotion)
    EVT_MOUSE_CAPTURE_LOST(CanvasWnd::OnCaptureLost)
wxEND_EVENT_TABLE()

CanvasWnd::CanvasWnd(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size)
    : wxScrolledWindow(parent, id, pos, size, wxSUNKEN_BORDER, "panel"),
      m_joinPool(std::make_shared<CPixelPool>()),
      m_owner(nullptr),
      m_fitMode(1),
      m_size(0, 0)
{
    // Set explicitly, so the colour transparent parts are blended with is
    // the one painted around the picture.
    SetBackgroundColour(GetBackgroundColour());
}

void CanvasWnd::SetOwner(ICanvasOwner* owner)
{
    m_owner = owner;
}

bool CanvasWnd::LoadFromMemory(const unsigned char* data, int size)
{
    ReleaseRealSizeBitmap();
    wxImage picture;
    wxString reason;
    if (!DecodePage(data, size, &picture, &reason)) {
        MakeRealSizeBitmap();
        return false;
    }
    return ShowPicture(picture);
}

bool CanvasWnd::ShowPicture(const wxImage& picture, std::shared_ptr<unsigned char> pixels)
{
    wxImage flat = picture;
    if (flat.IsOk())
        FlattenOnto(flat, GetBackgroundColour().GetRGB());
    const wxSize size = flat.IsOk() ? flat.GetSize() : wxSize();
    return ShowPieces({{flat, std::move(pixels), wxPoint(0, 0)}}, size);
}

bool CanvasWnd::ShowPair(const SPagePicture& first, const SPagePicture& second, bool rightToLeft)
{
    wxPoint firstAt;
    wxPoint secondAt;
    PairPlaces(first.size, second.size, rightToLeft, &firstAt, &secondAt);
    m_rightToLeft = rightToLeft;
    return ShowPieces({{WrapPicture(first), first.pixels, firstAt}, {WrapPicture(second), second.pixels, secondAt}},
                      wxSize(first.size.x + second.size.x, std::max(first.size.y, second.size.y)));
}

bool CanvasWnd::ShowPieces(std::vector<SPicturePiece> pieces, const wxSize& whole)
{
    // The real-size bitmap is made again from m_image when drawing needs it.
    ReleaseRealSizeBitmap();
    m_placeholder.clear();
    // The fitted picture may share the pixels let go below.
    m_scaledImage = wxImage();
    m_pieces = std::move(pieces);
    m_pictureSize = whole;
    // A page alone is the whole picture; a pair is joined when needed.
    const bool alone = m_pieces.size() == 1;
    m_image = alone ? m_pieces.front().picture : wxImage();
    m_pixels = alone ? m_pieces.front().pixels : nullptr;
    const bool result = UpdateScaledBitmap();
    Refresh();
    Update();
    FinishDrawing();
    return result;
}

void CanvasWnd::Preload(const wxImage& picture, const std::shared_ptr<unsigned char>& pixels)
{
    const wxSize client = GetClientSize();
    if (m_useSurfaces && picture.GetWidth() <= client.x && picture.GetHeight() <= client.y)
        m_surfaces.Add(picture, pixels);
}

void CanvasWnd::UseSurfaces(bool use)
{
    m_useSurfaces = use;
    m_surfaces.Clear();
    m_placed.clear();
    if (HasPicture()) {
        UpdateScaledBitmap();
        Refresh();
    }
}

void CanvasWnd::ShowPlaceholder(const wxString& text)
{
    m_image = wxImage();
    m_pictureSize = wxSize();
    m_bitmap = wxBitmap();
    m_scaledImage = wxImage();
    m_pixels.reset();
    m_scaledBitmap = wxBitmap();
    m_pieces.clear();
    m_placed.clear();
    m_surfaces.DropUnused();
    m_placeholder = text;
    SetScrollbars(1, 1, 0, 0, 0, 0, true);
    Refresh();
    Update();
}

bool CanvasWnd::IsWiderThanWindow() const
{
    return m_fitMode == 0 && HasPicture() && m_pictureSize.x > GetClientSize().x;
}

bool CanvasWnd::IsTallerThanWindow() const
{
    return m_fitMode == 0 && HasPicture() && m_pictureSize.y > GetClientSize().y;
}

bool CanvasWnd::ScrollWithin(int dy)
{
    int unitX = 1;
    int unitY = 1;
    GetScrollPixelsPerUnit(&unitX, &unitY);
    unitY = std::max(unitY, 1);
    const int start = GetViewStart().y;
    // Rounded away from the view's place, so a step never comes to nothing.
    const int to = start * unitY + dy + (dy > 0 ? unitY - 1 : 0);
    Scroll(-1, std::max(to / unitY, 0));
    return GetViewStart().y != start;
}

bool CanvasWnd::CanScrollFurther(int direction) const
{
    int unitX = 1;
    int unitY = 1;
    GetScrollPixelsPerUnit(&unitX, &unitY);
    const int start = GetViewStart().y;
    return direction < 0 ? start > 0 : start * unitY + GetClientSize().y < GetVirtualSize().y;
}

void CanvasWnd::ScrollToEnd()
{
    int unitX = 1;
    int unitY = 1;
    GetScrollPixelsPerUnit(&unitX, &unitY);
    // The scrolled window stops the view at the picture's bottom.
    Scroll(-1, GetVirtualSize().y / std::max(unitY, 1));
}

void CanvasWnd::SetCentred(bool centred)
{
    m_centred = centred;
    Refresh();
}

bool CanvasWnd::CanScroll() const
{
    const wxSize client = GetClientSize();
    return m_fitMode == 0 && HasPicture() && (m_pictureSize.x > client.x || m_pictureSize.y > client.y);
}

void CanvasWnd::SetFitMode(int fit)
{
    m_fitMode = fit;
    UpdateScaledBitmap();
    Refresh();
}

bool CanvasWnd::UpdateScaledBitmap()
{
    // Until its first paint the canvas passes through the sizes of a window
    // being put on screen (some a few pixels small, where a page would be
    // made into a bitmap to scroll): the picture is fitted when first
    // painted, for the size the canvas then has. Pages that fit the canvas
    // already have their surfaces made now, while the window manager is
    // still putting the window on the screen.
    if (!m_painted) {
        m_fitAtFirstPaint = true;
        for (const SPicturePiece& piece : m_pieces)
            Preload(piece.picture, piece.pixels);
        return HasPicture();
    }
    // An invalid picture counts as -1 x -1.
    const int width = HasPicture() ? m_pictureSize.x : -1;
    const int height = HasPicture() ? m_pictureSize.y : -1;
    m_placed.clear();
    if (m_fitMode == 0) {
        // A picture the window holds whole (a pair, a page zoomed out) is
        // drawn from surfaces as a fitted one is; one to scroll from its bitmap.
        if (!CanScroll())
            PlaceSurfaces();
        MakeRealSizeBitmap();
        // A centred picture (made for the window by the owner, often exactly
        // as wide or as high) scrolls by pixels along a side it fits, so
        // rounding to whole units brings up no scroll bar there.
        const wxSize client = GetClientSize();
        const int unitX = m_centred && width <= client.x ? 1 : kScrollUnit;
        const int unitY = m_centred && height <= client.y ? 1 : kScrollUnit;
        SetScrollbars(unitX, unitY, (width + unitX - 1) / unitX, (height + unitY - 1) / unitY, 0, 0, true);
        SetCursor(CanScroll() ? wxCursor(wxCURSOR_HAND) : wxNullCursor);
        return true;
    }
    int clientWidth = 0;
    int clientHeight = 0;
    GetClientSize(&clientWidth, &clientHeight);
    if (width <= 0 || height <= 0 || clientHeight <= 0) {
        AssertAt(kSource, 122);
        return false;
    }
    int fitWidth = 0;
    int fitHeight = 0;
    FitToArea(clientWidth, clientHeight, width, height, &fitWidth, &fitHeight);
    m_scaledBitmap = wxBitmap();
    if (fitWidth == width && fitHeight == height) {
        m_scaledImage = WholeImage();  // prepared for this window already
        PlaceSurfaces();
    } else {
        ResizeImage(WholeImage(), m_scaledImage, fitWidth, fitHeight);
    }
    if (m_scaledImage.IsOk() && m_placed.empty())
        m_scaledBitmap = wxBitmap(m_scaledImage, -1);
    MakeRealSizeBitmap();  // drawn when the fitted picture has a side of 0
    // One-pixel units over exactly the fitted picture: nothing to scroll.
    SetScrollbars(1, 1, fitWidth, fitHeight, 0, 0, true);
    SetCursor(wxNullCursor);
    return true;
}

bool CanvasWnd::ResizeImage(const wxImage& source, wxImage& target, int width, int height)
{
    if (width <= 0 || height <= 0) {
        target = wxImage();
        return true;
    }
    target.Create(width, height, true);
    StretchImageRect(source, target, 0, 0, width, height, 0, 0, source.GetWidth(),
                     source.GetHeight());
    return true;
}

void CanvasWnd::StretchImageRect(const wxImage& source, wxImage& target, int dx, int dy, int dw,
                                 int dh, int sx, int sy, int sw, int sh)
{
    if (!source.IsOk() || !target.IsOk())
        return;
    const SRgbImage from = {source.GetData(), source.GetWidth(), source.GetHeight()};
    const SRgbImage to = {target.GetData(), target.GetWidth(), target.GetHeight()};
    StretchRgbRect(from, to, dx, dy, dw, dh, sx, sy, sw, sh);
}

bool CanvasWnd::DrawsRealSize() const
{
    return m_fitMode != 1 || !m_scaledImage.IsOk();
}

void CanvasWnd::MakeRealSizeBitmap()
{
    if (!m_bitmap.IsOk() && HasPicture() && DrawsRealSize() && m_placed.empty() && WholeImage().IsOk())
        m_bitmap = wxBitmap(m_image, -1);
}

const wxImage& CanvasWnd::WholeImage()
{
    if (m_image.IsOk() || m_pieces.size() != 2)
        return m_image;
    SPagePicture joined;
    if (JoinPages(PictureOf(m_pieces[0]), PictureOf(m_pieces[1]), m_rightToLeft, GetBackgroundColour().GetRGB(),
                  *m_joinPool, &joined)) {
        m_image = WrapPicture(joined);
        m_pixels = joined.pixels;
    }
    return m_image;
}

void CanvasWnd::OnPaint(wxPaintEvent&)
{
    if (!m_painted) {
        m_painted = true;
        if (m_fitAtFirstPaint)
            UpdateScaledBitmap();
    }
    {
        wxPaintDC dc(this);
        PrepareDC(dc);
        Paint(dc);
    }
    if (m_owner)
        m_owner->OnCanvasPainted();
}

void CanvasWnd::Paint(wxDC& dc)
{
    if (!HasPicture()) {
        if (!m_placeholder.empty())
            dc.DrawLabel(m_placeholder, wxRect(GetClientSize()), wxALIGN_CENTER);
        return;
    }
    if (!DrawsRealSize()) {
        // Centred along the side the fitted picture does not fill.
        const int imageWidth = m_scaledImage.GetWidth();
        const int imageHeight = m_scaledImage.GetHeight();
        if (m_size.y == 0 || imageHeight == 0)
            return;
        if (static_cast<double>(m_size.x) / m_size.y >
            static_cast<double>(imageWidth) / imageHeight)
            DrawFitted(dc, (m_size.x - imageWidth) / 2, 0);
        else
            DrawFitted(dc, 0, (m_size.y - imageHeight) / 2);
        return;
    }
    wxPoint at(0, 0);
    if (m_centred) {
        const wxSize client = GetClientSize();
        at.x = std::max(0, (client.x - m_pictureSize.x) / 2);
        at.y = std::max(0, (client.y - m_pictureSize.y) / 2);
    }
    if (DrawSurfaces(dc, at.x, at.y))
        return;
    MakeRealSizeBitmap();
    if (m_bitmap.IsOk())
        dc.DrawBitmap(m_bitmap, at, false);
}

void CanvasWnd::PlaceSurfaces()
{
    m_placed.clear();
    if (!m_useSurfaces)
        return;
    // Drawn from the surfaces made before the turn; made now for a page that
    // has none (one jumped to), so its repaints are copies on the display too.
    for (const SPicturePiece& piece : m_pieces) {
        if (!m_surfaces.Add(piece.picture, piece.pixels)) {
            m_placed.clear();
            return;
        }
        m_placed.push_back({m_surfaces.Find(piece.pixels), piece.at});
    }
}

bool CanvasWnd::DrawSurfaces(wxDC& dc, int x, int y)
{
    if (m_placed.empty())
        return false;
    for (const SPlacedSurface& placed : m_placed) {
        if (!placed.surface->Draw(dc, x + placed.at.x, y + placed.at.y)) {
            // A DC that draws through no cairo context draws no surface:
            // pictures are drawn from bitmaps from now on.
            m_useSurfaces = false;
            m_placed.clear();
            m_surfaces.Clear();
            return false;
        }
    }
    return true;
}

void CanvasWnd::DrawFitted(wxDC& dc, int x, int y)
{
    if (DrawSurfaces(dc, x, y))
        return;
    if (!m_scaledBitmap.IsOk())
        m_scaledBitmap = wxBitmap(m_scaledImage, -1);
    dc.DrawBitmap(m_scaledBitmap, x, y, false);
}

void CanvasWnd::OnSize(wxSizeEvent& event)
{
    m_size = event.GetSize();
    if (HasPicture()) {
        UpdateScaledBitmap();
        Refresh();
    } else if (!m_placeholder.empty()) {
        Refresh();  // centred again
    }
    if (m_owner)
        m_owner->OnCanvasResized();
}

void CanvasWnd::OnKeyDown(wxKeyEvent& event)
{
    const int code = event.GetKeyCode();
    // At real size Up and Down scroll the view (a centred picture only when
    // taller than the window); with no owner every key does what the scrolled
    // window makes of it.
    const bool scrolls = m_fitMode == 0 && (!m_centred || m_pictureSize.y > GetClientSize().y);
    // A picture taller than the window at its top or bottom already: the
    // owner turns the page.
    const int direction = code == WXK_DOWN ? 1 : -1;
    const bool atEnd = IsTallerThanWindow() && !CanScrollFurther(direction);
    if (((code == WXK_UP || code == WXK_DOWN) && scrolls && !atEnd) || !m_owner) {
        event.Skip();
        return;
    }
    m_owner->OnKeyDown(event);
}

void CanvasWnd::OnMouseWheel(wxMouseEvent& event)
{
    // The canvas never scrolls by the wheel: the owner turns pages with it.
    if (m_owner)
        m_owner->OnMouseWheel(event);
}

void CanvasWnd::OnLeftDown(wxMouseEvent& event)
{
    SetFocus();
    if (!CanScroll()) {
        if (m_owner)
            m_owner->OnCanvasClick(event.GetX() * 2 >= GetClientSize().x);
        event.Skip();
        return;
    }
    m_dragging = true;
    m_dragFrom = ClientToScreen(event.GetPosition());
    m_dragStart = CalcUnscrolledPosition(wxPoint(0, 0));
    CaptureMouse();
}

void CanvasWnd::OnMotion(wxMouseEvent& event)
{
    if (!m_dragging || !event.LeftIsDown()) {
        event.Skip();
        return;
    }
    // The picture follows the pointer: dragging down shows what lies above.
    const wxPoint moved = ClientToScreen(event.GetPosition()) - m_dragFrom;
    int unitX = 1;
    int unitY = 1;
    GetScrollPixelsPerUnit(&unitX, &unitY);
    const wxPoint to = m_dragStart - moved;
    Scroll(std::max(0, to.x / std::max(unitX, 1)), std::max(0, to.y / std::max(unitY, 1)));
}

void CanvasWnd::OnLeftUp(wxMouseEvent& event)
{
    if (m_dragging) {
        m_dragging = false;
        if (HasCapture())
            ReleaseMouse();
    }
    event.Skip();
}

void CanvasWnd::OnCaptureLost(wxMouseCaptureLostEvent&)
{
    m_dragging = false;
}
