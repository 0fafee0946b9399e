#pragma once

#include <cstdint>

#include <wx/gdicmn.h>

#include "PagePicture.h"
#include "Resample.h"

class CPixelPool;

// The drawn size of a page of full x full pixels for view, before the view's
// rotation is applied (so in the picture's own orientation): fitted into the
// area (into half its width for a page of a pair, see SPageView::half), fitted
// to the area's width, or at real size, then zoomed. A side of 0 when the area
// leaves no room. A page is enlarged to no more than kMaxDrawnPixels.
wxSize DrawnSize(const SPageView& view, const wxSize& full);

// The most pixels an enlarged page may have (a large page zoomed to 400%
// would need gigabytes).
constexpr int64_t kMaxDrawnPixels = int64_t(64) << 20;

// The picture turned by quarter turns clockwise (0 to 3), into pixels taken
// from pool; false when memory runs out.
bool RotatePicture(int quarterTurns, CPixelPool& pool, SPagePicture* picture);

// Where two pages of the sizes given lie side by side in the picture
// JoinPages makes of them: the top-left corners of the first and the second.
void PairPlaces(const wxSize& first, const wxSize& second, bool rightToLeft, wxPoint* firstAt, wxPoint* secondAt);

// Two pages side by side on background, the first on the left (or on the
// right when rightToLeft), both centred vertically; false when memory runs
// out. background is a colour as wxColour::GetRGB gives it.
bool JoinPages(const SPagePicture& first, const SPagePicture& second, bool rightToLeft,
               uint32_t background, CPixelPool& pool, SPagePicture* joined);
