/*
 * Stores bookmarks and each book's reading direction as page-and-path places in the toolkit's
 * configuration through PlaceStore, doing nothing when no configuration exists; a direction is
 * kept as page 1 for right to left, 0 otherwise.
 */
#include "Bookmarks.h"

#include <wx/config.h>

#include "PlaceStore.h"

namespace {

const char kBookmarkGroup[] = "/Bookmarks";
const char kDirectionGroup[] = "/Direction";
constexpr size_t kDirectionsKept = 200;

}  // namespace

namespace Bookmarks {

std::vector<SBookPlace> All()
{
    wxConfigBase* config = wxConfigBase::Get(false);
    return config ? PlaceStore::Read(config, kBookmarkGroup, kMost) : std::vector<SBookPlace>();
}

void Add(const SBookPlace& place)
{
    if (wxConfigBase* config = wxConfigBase::Get(false))
        PlaceStore::PutFirst(config, kBookmarkGroup, place, kMost, false);
}

}  // namespace Bookmarks

namespace BookDirection {

bool Recall(const wxString& path, bool* rightToLeft)
{
    wxConfigBase* config = wxConfigBase::Get(false);
    // Without a configuration the direction counts as never chosen.
    if (!config)
        return false;
    // Takes the first place whose path matches exactly; *rightToLeft is written only then, so it
    // keeps its value on a false answer.
    for (const SBookPlace& book : PlaceStore::Read(config, kDirectionGroup, kDirectionsKept)) {
        if (book.path == path) {
            *rightToLeft = book.page != 0;
            return true;
        }
    }
    return false;
}

void Remember(const wxString& path, bool rightToLeft)
{
    if (wxConfigBase* config = wxConfigBase::Get(false))
        PlaceStore::PutFirst(config, kDirectionGroup, {path, rightToLeft ? 1 : 0}, kDirectionsKept, true);
}

}  // namespace BookDirection
