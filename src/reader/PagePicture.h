#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include <wx/gdicmn.h>
#include <wx/image.h>
#include <wx/string.h>

class CPixelPool;
class ICratePageSource;

// How a page is sized: fitted into the canvas's client area, at its real
// size, or fitted to the area's width (scrolled up and down). The first two
// values are the canvas's fit modes.
enum class EViewMode
{
    RealSize = 0,
    Fit = 1,
    FitWidth = 2,
};

// What a page's picture is made for: sized by the mode and the zoom, turned
// by the rotation, transparent parts drawn over the canvas's background.
struct SPageView
{
    EViewMode mode = EViewMode::Fit;
    wxSize area;  // the client area; 0 x 0 at real size
    int zoom = 100;    // percent of the size the mode gives
    int rotation = 0;  // quarter turns clockwise, 0 to 3
    // Two pages side by side: a page taller than wide gets half the area's
    // width; a wider one (a spread) is shown alone and gets all of it.
    bool half = false;
    // The background as wxColour::GetRGB gives it: toolkit colours are not
    // shared between threads.
    uint32_t background = 0;

    bool operator==(const SPageView& other) const
    {
        return mode == other.mode && area == other.area && zoom == other.zoom &&
               rotation == other.rotation && half == other.half && background == other.background;
    }
    bool operator!=(const SPageView& other) const { return !(*this == other); }
};

// A page's picture as the canvas shows it: rows of 24-bit RGB without
// transparency, top to bottom, at the size the view gives (see DrawnSize) and
// turned. Its pixels are plain memory lent by a pool, so pages cross between
// threads without any toolkit object (the toolkit's reference counts are not
// atomic); the window's thread wraps them in a toolkit picture to draw them.
struct SPagePicture
{
    std::shared_ptr<unsigned char> pixels;
    wxSize size;      // as drawn
    wxSize fullSize;  // the picture's real size

    bool IsOk() const { return pixels && size.x > 0 && size.y > 0; }
};

// A toolkit picture over the picture's pixels, without copying them: valid
// while the picture's pixels are held. For the window's thread.
wxImage WrapPicture(const SPagePicture& picture);

// Decodes a page's bytes for view into picture. No more pixels are decoded
// than the drawing shows: JPEG at libjpeg-turbo's reduced scales, JPEG XR at
// the codec's reduced resolutions, PNG row by row and lossy WebP through its
// own scaler, both shrunk by whole blocks as they are decoded, so a picture
// far larger than the screen is never held whole. Then the picture is shrunk
// by the mean of whole blocks while it is still more than twice its drawn
// size (see ShrinkFactor), and brought to that size with a Lanczos filter
// (see FilteredResize), which turns patterns finer than the screen can show,
// such as screentone or hatching, into their mean grey instead of a moiré;
// its colours are converted from the profile the file carries to sRGB (see
// ColourProfile.h); then it is turned. A drawn size with a side of 0 keeps
// the real size. Pixel limit, failures and their reasons as DecodePage;
// picture is changed only on success. Safe from any thread. A JPEG XR decode
// ends, failed, once abandoned is set (see LoadWMPImage).
bool MakePagePicture(const unsigned char* data, int size, const SPageView& view, CPixelPool& pool,
                     SPagePicture* picture, wxString* reason, const std::atomic<bool>* abandoned = nullptr);

// Has the page of a document (entry of source) drawn for view into picture:
// at the size the view draws it, never larger and then scaled, then turned.
// The page's real size is its size at the resolution the document gives.
// False with the reason in words when the page cannot be drawn (damaged, too
// large, abandoned); picture is changed only on success. For the thread that
// owns source.
bool MakeDrawnPagePicture(ICratePageSource& source, int entry, const SPageView& view, CPixelPool& pool,
                          SPagePicture* picture, wxString* reason, const std::atomic<bool>* abandoned = nullptr);

// Draws a picture's transparent parts over background: the alpha channel (a
// mask becomes one) is blended in and dropped, so fitting and drawing work on
// plain RGB and show the same thing at every size.
// background is a colour as wxColour::GetRGB gives it.
void FlattenOnto(wxImage& image, uint32_t background);
