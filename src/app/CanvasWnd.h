#pragma once

#include <memory>
#include <vector>

#include <wx/bitmap.h>
#include <wx/image.h>
#include <wx/scrolwin.h>

#include "PageSurface.h"

class CPixelPool;
class ICanvasOwner;
struct SPagePicture;

// A page within the picture on show (a pair has two): its own picture, the
// memory holding its pixels, and where it lies in the whole.
struct SPicturePiece
{
    wxImage picture;
    std::shared_ptr<unsigned char> pixels;
    wxPoint at;
};

// The image view: shows one page's picture fitted to the window (the initial
// mode) or as it is (at its real size, or already sized by the owner) with
// scroll bars, or a text in its place when the page cannot be shown.
// Transparent parts are drawn over the window's background. A picture larger
// than the window is scrolled with the arrow keys and by dragging with the
// left button. Paging keys and the mouse wheel go to the owner.
class CanvasWnd : public wxScrolledWindow
{
public:
    CanvasWnd(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size);

    void SetOwner(ICanvasOwner* owner);
    // Decodes and shows one entry; the bytes are only read during the call. False
    // when decoding failed (the canvas then keeps the previous picture),
    // otherwise the result of UpdateScaledBitmap.
    bool LoadFromMemory(const unsigned char* data, int size);
    // Lets go of the real-size bitmap (with the surface drawing it, larger than
    // the picture) before the next page is decoded, so it is not held beside
    // two pictures; the next ShowPicture or ShowPlaceholder follows.
    void ReleaseRealSizeBitmap() { m_bitmap = wxBitmap(); }
    // Shows a decoded picture; the result of UpdateScaledBitmap. pixels holds
    // the picture's memory when the picture does not own it; it is kept while
    // the picture is shown. A picture that already has the fitted size is
    // shown as it is.
    bool ShowPicture(const wxImage& picture, std::shared_ptr<unsigned char> pixels = nullptr);
    // Shows two prepared pages side by side as JoinPages lays them out, each
    // drawn from its own surface; the result of UpdateScaledBitmap. They are
    // joined into one picture only when drawing or fitting needs one (without
    // surfaces, scrolled, fitted by the canvas), not at every turn.
    bool ShowPair(const SPagePicture& first, const SPagePicture& second, bool rightToLeft);
    // True when the pages on show were joined into one picture.
    bool IsPairJoined() const { return m_pieces.size() > 1 && m_image.IsOk(); }
    // Puts a picture to be shown soon (its memory held by pixels) where the
    // display draws from, so showing it later is a copy on the display
    // rather than an upload of its pixels at the turn. Only a picture the
    // window holds whole is drawn that way, so only such a one is put there.
    void Preload(const wxImage& picture, const std::shared_ptr<unsigned char>& pixels);
    // Whether pictures the window holds whole are drawn from surfaces on the
    // display (when it offers them) or always from bitmaps, as on displays
    // that do not.
    void UseSurfaces(bool use);
    // True when the picture on show is drawn from surfaces.
    bool DrawsFromSurface() const { return !m_placed.empty(); }
    // How many pictures were put on the display so far.
    int SurfacesMade() const { return m_surfaces.GetMade(); }
    // Shows text (lines apart by '\n') centred in place of a picture; an
    // empty text leaves the canvas blank.
    void ShowPlaceholder(const wxString& text);
    // True at real size when the picture is wider than the window, so the
    // view has something to scroll sideways.
    bool IsWiderThanWindow() const;
    // True when the picture is shown as it is and is taller than the window,
    // so Up and Down scroll it before they turn the page.
    bool IsTallerThanWindow() const;
    // Moves the view down (dy > 0) or up by about dy pixels, at least a
    // scroll unit; false when it is at that end already.
    bool ScrollWithin(int dy);
    // Moves the view to the picture's bottom.
    void ScrollToEnd();
    const wxString& GetPlaceholder() const { return m_placeholder; }
    // 1 fits the picture to the window, 0 shows it at its real size.
    void SetFitMode(int fit);
    int GetFitMode() const { return m_fitMode; }
    // Whether a picture shown as it is and smaller than the window is centred
    // in it (otherwise it lies in the top-left corner); Up and Down then turn
    // pages unless the picture is taller than the window.
    void SetCentred(bool centred);
    // Fits the picture to the client area, or sets the real-size scroll range.
    bool UpdateScaledBitmap();
    // Makes target a black 24-bit RGB image of width x height and resamples the
    // whole source onto it; a side of 0 leaves target empty. Always true.
    bool ResizeImage(const wxImage& source, wxImage& target, int width, int height);
    // Bilinear resampling of the source rectangle (sx, sy, sw x sh) onto the
    // target rectangle (dx, dy, dw x dh) of two 24-bit RGB images.
    void StretchImageRect(const wxImage& source, wxImage& target, int dx, int dy, int dw, int dh,
                          int sx, int sy, int sw, int sh);

private:
    void OnPaint(wxPaintEvent& event);
    // Paints the picture, or the placeholder when there is none.
    void Paint(wxDC& dc);
    void OnKeyDown(wxKeyEvent& event);
    void OnSize(wxSizeEvent& event);
    void OnMouseWheel(wxMouseEvent& event);
    void OnLeftDown(wxMouseEvent& event);
    void OnLeftUp(wxMouseEvent& event);
    void OnMotion(wxMouseEvent& event);
    void OnCaptureLost(wxMouseCaptureLostEvent& event);
    // Shows the pieces of a picture of size whole; the result of UpdateScaledBitmap.
    bool ShowPieces(std::vector<SPicturePiece> pieces, const wxSize& whole);
    // True while a picture (not a placeholder) is on show.
    bool HasPicture() const { return m_pictureSize.x > 0 && m_pictureSize.y > 0; }
    // The picture on show as one image: the page itself, or the pair joined
    // the first time it is asked for; invalid when memory runs out.
    const wxImage& WholeImage();
    // True when the picture is shown as it is and is larger than the window.
    bool CanScroll() const;
    // Whether the view can move down (direction 1) or up (-1).
    bool CanScrollFurther(int direction) const;
    // True when the paint handler draws the real-size bitmap: at real size, or
    // when there is no fitted picture.
    bool DrawsRealSize() const;
    // Makes m_bitmap from m_image when drawing needs it (surfaces do not
    // draw the picture) and it is not there.
    void MakeRealSizeBitmap();
    // Finds or makes the surfaces of the pieces of the picture on show, all
    // of them or none.
    void PlaceSurfaces();
    // Draws the picture on show with its top-left corner at (x, y) from its
    // surfaces; false when it has none or the DC cannot draw them (then
    // surfaces are no longer used).
    bool DrawSurfaces(wxDC& dc, int x, int y);
    // Draws the fitted picture from its surfaces, or from m_scaledBitmap
    // (made when missing) without them.
    void DrawFitted(wxDC& dc, int x, int y);

    // The shown entry at its real size. Making it takes about as long as decoding
    // a large page and fit mode never draws it, so it is made only when drawing
    // at real size needs it, and let go before the next decode; its size is
    // m_pictureSize, the size of the same picture.
    wxBitmap m_bitmap;
    // The decoded entry, the source of every fitting: at its real size, or
    // already fitted when it was prepared for the window. Pages side by side
    // are joined into it only when needed (see WholeImage).
    wxImage m_image;
    std::shared_ptr<unsigned char> m_pixels;  // holds m_image's pixels when it does not
    wxSize m_pictureSize;  // the size of the whole picture on show; 0 x 0 when none
    bool m_rightToLeft = false;  // the order of the pages side by side
    // Lends the memory of joined pairs: turning pages drawn from bitmaps
    // joins a pair at every turn, into memory touched already.
    std::shared_ptr<CPixelPool> m_joinPool;
    // Made when the fitted picture is drawn without a surface.
    wxBitmap m_scaledBitmap;
    wxImage m_scaledImage;  // 24-bit RGB, the entry fitted to the window
    // The pages the picture on show is made of (m_image alone unless a pair).
    std::vector<SPicturePiece> m_pieces;
    // Pictures kept on the display, and those drawing m_scaledImage (when it
    // is the picture as prepared) with their places in it; none while it is
    // drawn from m_scaledBitmap.
    struct SPlacedSurface
    {
        std::shared_ptr<const CPageSurface> surface;
        wxPoint at;
    };
    CPageSurfaces m_surfaces{this};
    std::vector<SPlacedSurface> m_placed;
    bool m_useSurfaces = true;
    ICanvasOwner* m_owner;  // not owned
    int m_fitMode;          // 1 fit to window, 0 real size
    wxSize m_size;          // the window size of the last size event
    bool m_painted = false;  // painted once: on screen
    bool m_fitAtFirstPaint = false;
    wxString m_placeholder;  // shown while there is no picture
    bool m_centred = false;
    // While the left button drags the view: where it went down (screen) and
    // the view's start then, in pixels.
    bool m_dragging = false;
    wxPoint m_dragFrom;
    wxPoint m_dragStart;

    wxDECLARE_EVENT_TABLE();
};
