#pragma once

#include <cstddef>
#include <vector>

#include <wx/string.h>

// A page of a book, as the recent books and the bookmarks remember it.
struct SBookPlace
{
    wxString path;
    int page = 0;  // 0-based

    bool operator==(const SBookPlace& other) const { return path == other.path && page == other.page; }
};

// The name a reader knows a book by: the path's last component (a path with
// a slash is cut only there, one without at its last backslash).
wxString BookDisplayName(const wxString& path);

// "vol1.cbz, page 5": the book and its 1-based page.
wxString PlaceName(const SBookPlace& place);

// The places whose book still exists, in their order, at most limit of them.
std::vector<SBookPlace> ExistingPlaces(const std::vector<SBookPlace>& places, size_t limit);
