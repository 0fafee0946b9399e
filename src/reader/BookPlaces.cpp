/*
 * Turns remembered book places into what a menu shows: the display name cut from the path, a label
 * with a 1-based page, and the list limited to files that still exist.
 */
#include "BookPlaces.h"

#include <wx/filefn.h>

wxString BookDisplayName(const wxString& path)
{
    return path.Contains("/") ? path.AfterLast('/') : path.AfterLast('\\');
}

wxString PlaceName(const SBookPlace& place)
{
    // Stored page 4 shows as "page 5".
    return wxString::Format("%s, page %d", BookDisplayName(place.path), place.page + 1);
}

std::vector<SBookPlace> ExistingPlaces(const std::vector<SBookPlace>& places, size_t limit)
{
    std::vector<SBookPlace> existing;
    for (const SBookPlace& place : places) {
        // A limit of 0 gives an empty list, and no further files are checked once it is reached.
        if (existing.size() >= limit)
            break;
        if (wxFileExists(place.path))
            existing.push_back(place);
    }
    return existing;
}
