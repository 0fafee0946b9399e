/*
 * Works out page geometry and moves pixels for drawn pages. DrawnSize computes the size a page is
 * drawn at for a view, RotatePicture turns a decoded picture, and PairPlaces with JoinPages lay
 * two pages side by side. Every buffer is packed 3-byte RGB rows taken from a CPixelPool through
 * Allocate, so memory running out shows up as false. DrawnSize does its sums in the turned
 * orientation and turns the result back, so its answer matches the picture before RotatePicture is
 * applied.
 */
#include "PageLayout.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "PixelPool.h"

namespace {

// Rotation swaps the sides the area sees.
wxSize Turned(const wxSize& size, int quarterTurns)
{
    // An odd number of quarter turns swaps the sides: 800x1200 with 1 or 3 turns becomes 1200x800,
    // while 2 turns keeps it.
    return quarterTurns % 2 ? wxSize(size.y, size.x) : size;
}

// A picture of width x height in pixels lent by pool.
bool Allocate(int width, int height, CPixelPool& pool, SPagePicture* picture)
{
    // The product is taken in size_t, so a large width times height does not overflow int.
    std::shared_ptr<unsigned char> pixels = pool.Take(static_cast<size_t>(width) * height * 3);
    if (!pixels)
        return false;
    picture->pixels = std::move(pixels);
    picture->size = wxSize(width, height);
    return true;
}

}  // namespace

wxSize DrawnSize(const SPageView& view, const wxSize& full)
{
    // Sizes are worked out as drawn (turned), then turned back.
    const wxSize shown = Turned(full, view.rotation);
    wxSize area = view.area;
    // A page of a pair gets half the width; a spread is shown alone.
    if (view.half && shown.x <= shown.y)
        area.x /= 2;
    double scale = 1.0;
    if (view.mode == EViewMode::Fit && area.x > 0 && area.y > 0) {
        wxSize fitted;
        FitToArea(area.x, area.y, shown.x, shown.y, &fitted.x, &fitted.y);
        if (fitted.x <= 0 || fitted.y <= 0)
            return wxSize();
        // At zoom 100 the fitted size is returned as it is, skipping the floating-point scale and
        // its truncation.
        if (view.zoom == 100)
            return Turned(fitted, view.rotation);
        // The scale comes from the widths alone, so the zoom below multiplies the fitted size, not
        // the real one.
        scale = static_cast<double>(fitted.x) / shown.x;
    } else if (view.mode == EViewMode::FitWidth && area.x > 0) {
        scale = static_cast<double>(area.x) / shown.x;
    }
    scale *= view.zoom / 100.0;
    // Enlarged no further than the limit (a page is never made smaller than
    // its real size for it).
    const double real = static_cast<double>(shown.x) * shown.y;
    const double pixels = scale * scale * real;
    // Example: a 2000x3000 page at scale 4 would need 96,000,000 pixels, over the 67,108,864
    // limit, so scale becomes 4 × sqrt(0.699), about 3.34. The max keeps the limit from taking
    // scale below 1.
    if (scale > 1 && pixels > kMaxDrawnPixels)
        scale = std::max(1.0, scale * std::sqrt(kMaxDrawnPixels / pixels));
    // The cast truncates, so a very small scale can give a side of 0, which is reported as an
    // empty size.
    const wxSize drawn(static_cast<int>(shown.x * scale), static_cast<int>(shown.y * scale));
    if (drawn.x <= 0 || drawn.y <= 0)
        return wxSize();
    return Turned(drawn, view.rotation);
}

bool RotatePicture(int quarterTurns, CPixelPool& pool, SPagePicture* picture)
{
    // Masking with 3 maps 4 to 0 and 5 to 1, so only the four real orientations reach the loop.
    quarterTurns &= 3;
    if (quarterTurns == 0 || !picture->IsOk())
        return true;
    const int width = picture->size.x;
    const int height = picture->size.y;
    const unsigned char* from = picture->pixels.get();
    SPagePicture turned;
    const wxSize size = Turned(wxSize(width, height), quarterTurns);
    // When allocation fails the picture is left untouched.
    if (!Allocate(size.x, size.y, pool, &turned))
        return false;
    unsigned char* to = turned.pixels.get();
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Where source pixel (x, y) lands.
            int tx = x, ty = y;
            if (quarterTurns == 1) {
                // A clockwise quarter turn: in a 4x2 source, pixel (0,0) lands at (1,0) of the 2x4
                // result, so the top-left corner goes to the top-right.
                tx = height - 1 - y;
                ty = x;
            } else if (quarterTurns == 2) {
                tx = width - 1 - x;
                ty = height - 1 - y;
            } else {
                tx = y;
                ty = width - 1 - x;
            }
            std::memcpy(to + (static_cast<size_t>(ty) * size.x + tx) * 3,
                        from + (static_cast<size_t>(y) * width + x) * 3, 3);
        }
    }
    // The real size is carried over as it is, not turned.
    turned.fullSize = picture->fullSize;
    *picture = std::move(turned);
    return true;
}

void PairPlaces(const wxSize& first, const wxSize& second, bool rightToLeft, wxPoint* firstAt, wxPoint* secondAt)
{
    // Example: first 600x900, second 700x1000. Left to right, first is at (0,50) and second at
    // (600,0). Right to left, first is at (700,50) and second at (0,0).
    const int height = std::max(first.y, second.y);
    // Both centred vertically; the one on the left starts at 0.
    *firstAt = wxPoint(rightToLeft ? second.x : 0, (height - first.y) / 2);
    *secondAt = wxPoint(rightToLeft ? 0 : first.x, (height - second.y) / 2);
}

bool JoinPages(const SPagePicture& first, const SPagePicture& second, bool rightToLeft,
               uint32_t background, CPixelPool& pool, SPagePicture* joined)
{
    wxPoint firstAt;
    wxPoint secondAt;
    PairPlaces(first.size, second.size, rightToLeft, &firstAt, &secondAt);
    const int width = first.size.x + second.size.x;
    const int height = std::max(first.size.y, second.size.y);
    SPagePicture both;
    if (!Allocate(width, height, pool, &both))
        return false;
    unsigned char* to = both.pixels.get();
    // The colour's low byte goes to the first channel of each pixel, the next byte to the second,
    // and the third byte to the third.
    const unsigned char back[3] = {static_cast<unsigned char>(background & 0xFF),
                                   static_cast<unsigned char>(background >> 8 & 0xFF),
                                   static_cast<unsigned char>(background >> 16 & 0xFF)};
    // Each page fills its own column band of width w over the full height, with background above
    // and below it. Together the two bands cover every pixel, so no separate clearing pass is
    // needed.
    for (const auto& [page, at] : {std::make_pair(&first, firstAt), std::make_pair(&second, secondAt)}) {
        const int w = page->size.x;
        const int h = page->size.y;
        for (int y = 0; y < height; ++y) {
            unsigned char* row = to + (static_cast<size_t>(y) * width + at.x) * 3;
            if (y >= at.y && y < at.y + h) {
                std::memcpy(row, page->pixels.get() + static_cast<size_t>(y - at.y) * w * 3,
                            static_cast<size_t>(w) * 3);
            } else {  // above or below the shorter page
                for (int i = 0; i < w; ++i)
                    std::memcpy(row + i * 3, back, 3);
            }
        }
    }
    // A joined picture's real size is its own size, since it has no single source page.
    both.fullSize = wxSize(width, height);
    *joined = std::move(both);
    return true;
}
