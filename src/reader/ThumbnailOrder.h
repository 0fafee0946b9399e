#pragma once

#include <vector>

// The pages whose thumbnails are still to be made, in the order to make
// them: the ones on screen (first to last, top down), then outwards from
// them, the page after before the page before at each distance, so the
// thumbnails a small scroll brings into view come next. made[i] tells that
// page i has its thumbnail already; first and last are brought into the book.
std::vector<int> ThumbnailOrder(int count, int first, int last, const std::vector<bool>& made);
