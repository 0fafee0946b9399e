#pragma once

#include <memory>
#include <vector>

#include <wx/dc.h>
#include <wx/image.h>
#include <wx/window.h>

// Pictures kept where the display draws from. Drawing a picture from the
// program's memory sends all its pixels to the display server at every paint;
// a surface made like the window's (a pixmap in the X server under X11) is
// filled once, ahead of time, and a paint is then a copy inside the server.
// Displays that offer no such surface (or a build without the toolkit's
// drawing headers) get none, and the caller draws its bitmap instead.
class CPageSurface
{
public:
    ~CPageSurface();
    CPageSurface(const CPageSurface&) = delete;
    CPageSurface& operator=(const CPageSurface&) = delete;

    // A surface for window holding picture (24-bit RGB); null when the
    // window is not on the display yet or no surface can be made.
    static std::unique_ptr<CPageSurface> Make(wxWindow* window, const wxImage& picture);
    // Paints the surface with its top-left corner at (x, y) of a paint DC
    // (in its logical coordinates); false when the DC draws through no cairo
    // context, and nothing is drawn.
    bool Draw(wxDC& dc, int x, int y) const;
    wxSize GetSize() const { return m_size; }
    // Whether this build makes surfaces at all (with GTK 3 and its headers).
    static bool IsBuiltIn();

private:
    explicit CPageSurface(void* surface, const wxSize& size) : m_surface(surface), m_size(size) {}

    void* m_surface;  // the cairo surface, one reference owned
    wxSize m_size;
};

// Sends what was drawn to the display and waits until the display has drawn
// it. The toolkit sends drawing when it next waits for events, so a page
// painted at a turn would otherwise wait for everything else the turn does
// (the status bar repaints itself at once, the caption changes), and for the
// preparation of the next pages that the turn starts on every core.
void FinishDrawing();

// The surfaces of the pictures around the one on show, each known by the
// pixels it was made from: a picture is the same while the memory holding its
// pixels lives, so a surface whose pixels were let go (the page no longer
// prepared, the window resized, the book closed) goes with them.
class CPageSurfaces
{
public:
    explicit CPageSurfaces(wxWindow* window) : m_window(window) {}

    // Makes the surface of picture, whose memory pixels holds, unless there
    // is one; false when none can be made.
    bool Add(const wxImage& picture, const std::shared_ptr<unsigned char>& pixels);
    // The surface made from pixels; null when there is none.
    std::shared_ptr<const CPageSurface> Find(const std::shared_ptr<unsigned char>& pixels) const;
    // Lets go of the surfaces whose pixels are gone.
    void DropUnused();
    void Clear() { m_entries.clear(); }
    // How many surfaces were made so far: a turn that shows a picture made
    // ahead makes none.
    int GetMade() const { return m_made; }

private:
    struct SEntry
    {
        std::weak_ptr<unsigned char> pixels;
        std::shared_ptr<const CPageSurface> surface;
    };

    wxWindow* m_window;  // not owned
    std::vector<SEntry> m_entries;  // oldest first
    int m_made = 0;
};
