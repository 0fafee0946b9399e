/*
 * Keeps bounded lists of book places under a configuration group, with keys numbered from 1.
 * PutFirst reads the list, drops entries matching the new place, puts the place first, trims the
 * list to most and rewrites the whole group.
 */
#include "PlaceStore.h"

#include <algorithm>
#include <climits>

#include <wx/config.h>

#include "SettingsFile.h"

namespace PlaceStore {

std::vector<SBookPlace> Read(wxConfigBase* config, const wxString& group, size_t most)
{
    std::vector<SBookPlace> places;
    for (size_t i = 1; i <= most; ++i) {
        const wxString line = config->Read(wxString::Format("%s/%zu", group, i), wxString());
        long number = 0;
        // The path is all the text after the first tab, tabs included: "3\ta\tb" gives page 3 and
        // path "a\tb".
        if (line.Contains("\t") && line.BeforeFirst('\t').ToLong(&number) && number >= 0 && number <= INT_MAX)
            places.push_back({line.AfterFirst('\t'), static_cast<int>(number)});
    }
    return places;
}

void Write(wxConfigBase* config, const wxString& group, const std::vector<SBookPlace>& places)
{
    // This clears keys past the new list's end that a longer earlier list left behind.
    config->DeleteGroup(group);
    for (size_t i = 0; i < places.size(); ++i)
        config->Write(wxString::Format("%s/%zu", group, i + 1), wxString::Format("%d\t%s", places[i].page, places[i].path));
    SettingsFile::FlushSoon();
}

void PutFirst(wxConfigBase* config, const wxString& group, const SBookPlace& place, size_t most, bool unique)
{
    std::vector<SBookPlace> places = Read(config, group, most);
    places.erase(std::remove_if(places.begin(), places.end(),
                                [&](const SBookPlace& other) {
                                    // When unique, every entry for the path is dropped; otherwise
                                    // only an entry with the same number as well.
                                    return other.path == place.path && (unique || other.page == place.page);
                                }),
                 places.end());
    places.insert(places.begin(), place);
    if (places.size() > most)
        places.resize(most);
    Write(config, group, places);
}

}  // namespace PlaceStore
