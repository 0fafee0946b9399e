#pragma once

#include <vector>

#include "BookPlaces.h"

// The reader's bookmarks, of every book, in the toolkit's configuration
// (/Bookmarks/1 .. N, "<page>\t<path>"), the newest first. Nothing is kept
// when no configuration is set up.
namespace Bookmarks {

constexpr int kMost = 100;

std::vector<SBookPlace> All();
// Adds a bookmark for the page; one already there moves to the top.
void Add(const SBookPlace& place);

}  // namespace Bookmarks

// Which way each book is read when the reader chose it for that book with
// the right-to-left command (/Direction/1 .. N, "<1 or 0>\t<path>").
namespace BookDirection {

// False when the book's direction was never chosen.
bool Recall(const wxString& path, bool* rightToLeft);
void Remember(const wxString& path, bool rightToLeft);

}  // namespace BookDirection
