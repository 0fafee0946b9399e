/*
 * Lists the pages that still lack thumbnails: the visible range first, then outwards from it, the
 * page after before the page before.
 */
#include "ThumbnailOrder.h"

#include <algorithm>

std::vector<int> ThumbnailOrder(int count, int first, int last, const std::vector<bool>& made)
{
    std::vector<int> order;
    if (count <= 0)
        return order;
    first = std::clamp(first, 0, count - 1);
    last = std::clamp(last, first, count - 1);
    const auto add = [&](int page) {
        if (page >= 0 && page < count && !(page < static_cast<int>(made.size()) && made[page]))
            order.push_back(page);
    };
    for (int page = first; page <= last; ++page)
        add(page);
    // The loop runs while either side has pages left, and add drops the side past the book; e.g.
    // count 5, first = last = 3 gives 3, 4, 2, 1, 0.
    for (int distance = 1; last + distance < count || first - distance >= 0; ++distance) {
        add(last + distance);
        add(first - distance);
    }
    return order;
}
