#include "PageSurface.h"

#include <algorithm>

#include "LargeBuffer.h"

// Surfaces are made through GDK, so only when the toolkit draws with GTK 3.
#if defined(RAZU_PAGE_SURFACES) && defined(__WXGTK3__)
#define MAKES_SURFACES 1
#include <cstdint>
#include <cstdlib>

#include <gdk/gdk.h>
#include <wx/graphics.h>
#endif

namespace {

// The pages on show and around them, two of each in two-page mode, with
// room for one turn's worth of pages not yet let go.
constexpr size_t kMostSurfaces = 8;

#ifdef MAKES_SURFACES
// picture's pixels as a cairo image: 32 bits a pixel, 0x00RRGGBB in the
// machine's byte order, in memory from AllocateBuffer (the image is a page's
// size, and made on the way to the window's first paint), freed with the image.
cairo_surface_t* ImageOf(const wxImage& picture)
{
    const int width = picture.GetWidth();
    const int height = picture.GetHeight();
    const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_RGB24, width);
    unsigned char* rows =
        stride > 0 ? static_cast<unsigned char*>(AllocateBuffer(static_cast<size_t>(stride) * height)) : nullptr;
    if (!rows)
        return nullptr;
    cairo_surface_t* image = cairo_image_surface_create_for_data(rows, CAIRO_FORMAT_RGB24, width, height, stride);
    static const cairo_user_data_key_t kRows = {};
    if (cairo_surface_status(image) != CAIRO_STATUS_SUCCESS ||
        cairo_surface_set_user_data(image, &kRows, rows, std::free) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(image);
        std::free(rows);
        return nullptr;
    }
    const unsigned char* from = picture.GetData();
    for (int y = 0; y < height; ++y) {
        auto* to = reinterpret_cast<uint32_t*>(rows + static_cast<size_t>(y) * stride);
        for (int x = 0; x < width; ++x, from += 3)
            to[x] = uint32_t(from[0]) << 16 | uint32_t(from[1]) << 8 | from[2];
    }
    cairo_surface_mark_dirty(image);
    return image;
}
#endif

}  // namespace

CPageSurface::~CPageSurface()
{
#ifdef MAKES_SURFACES
    cairo_surface_destroy(static_cast<cairo_surface_t*>(m_surface));
#endif
}

bool CPageSurface::IsBuiltIn()
{
#ifdef MAKES_SURFACES
    return true;
#else
    return false;
#endif
}

std::unique_ptr<CPageSurface> CPageSurface::Make(wxWindow* window, const wxImage& picture)
{
#ifdef MAKES_SURFACES
    GdkWindow* drawn = window->GTKGetDrawingWindow();
    if (!drawn || !picture.IsOk())
        return nullptr;
    const wxSize size = picture.GetSize();
    cairo_surface_t* surface = gdk_window_create_similar_surface(drawn, CAIRO_CONTENT_COLOR, size.x, size.y);
    cairo_surface_t* image = ImageOf(picture);
    bool filled = false;
    if (image && cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS) {
        cairo_t* cr = cairo_create(surface);
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        cairo_set_source_surface(cr, image, 0, 0);
        cairo_paint(cr);
        filled = cairo_status(cr) == CAIRO_STATUS_SUCCESS;
        cairo_destroy(cr);
        cairo_surface_flush(surface);
    }
    if (image)
        cairo_surface_destroy(image);
    if (!filled) {
        cairo_surface_destroy(surface);
        return nullptr;
    }
    return std::unique_ptr<CPageSurface>(new CPageSurface(surface, size));
#else
    (void)window;
    (void)picture;
    return nullptr;
#endif
}

bool CPageSurface::Draw(wxDC& dc, int x, int y) const
{
#ifdef MAKES_SURFACES
    wxGraphicsContext* context = dc.GetGraphicsContext();
    cairo_t* cr = context ? static_cast<cairo_t*>(context->GetNativeContext()) : nullptr;
    if (!cr)
        return false;
    // The context's transformation already maps the DC's logical
    // coordinates, so the surface lands where DrawBitmap would put a bitmap.
    cairo_save(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(cr, static_cast<cairo_surface_t*>(m_surface), x, y);
    cairo_rectangle(cr, x, y, m_size.x, m_size.y);
    cairo_fill(cr);
    cairo_restore(cr);
    return true;
#else
    (void)dc;
    (void)x;
    (void)y;
    return false;
#endif
}

void FinishDrawing()
{
#ifdef MAKES_SURFACES
    gdk_display_sync(gdk_display_get_default());
#endif
}

bool CPageSurfaces::Add(const wxImage& picture, const std::shared_ptr<unsigned char>& pixels)
{
    if (!pixels)
        return false;
    if (Find(pixels))
        return true;
    DropUnused();
    std::unique_ptr<CPageSurface> surface = CPageSurface::Make(m_window, picture);
    if (!surface)
        return false;
    if (m_entries.size() >= kMostSurfaces)
        m_entries.erase(m_entries.begin());
    m_entries.push_back({pixels, std::move(surface)});
    ++m_made;
    return true;
}

std::shared_ptr<const CPageSurface> CPageSurfaces::Find(const std::shared_ptr<unsigned char>& pixels) const
{
    if (!pixels)
        return nullptr;
    // Compared by owner: memory handed out again by the pixel pool comes
    // with a new owner, so it never passes for the picture it held before.
    for (const SEntry& entry : m_entries) {
        if (!entry.pixels.owner_before(pixels) && !pixels.owner_before(entry.pixels))
            return entry.surface;
    }
    return nullptr;
}

void CPageSurfaces::DropUnused()
{
    m_entries.erase(std::remove_if(m_entries.begin(), m_entries.end(),
                                   [](const SEntry& entry) { return entry.pixels.expired(); }),
                    m_entries.end());
}
