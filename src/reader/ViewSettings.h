#pragma once

#include <algorithm>
#include <cmath>

#include "PagePicture.h"

// How pages are shown, chosen by the reader and remembered between runs.
struct SViewSettings
{
    EViewMode mode = EViewMode::Fit;
    int zoomStep = 0;  // the zoom is 1.25 to this power (see ZoomPercent)
    int rotation = 0;  // quarter turns clockwise, 0 to 3
    bool twoPages = false;
    bool rightToLeft = false;
    // In two-page mode the first page (a book's cover) is shown alone unless
    // this is set.
    bool pairCover = false;
};

// Zoom steps: 1.25 to the power of the step, from 25% to 400%.
constexpr int kMinZoomStep = -7;
constexpr int kMaxZoomStep = 7;

// The zoom of a step in percent.
inline int ZoomPercent(int step)
{
    return std::clamp(static_cast<int>(std::lround(100 * std::pow(1.25, step))), 25, 400);
}
