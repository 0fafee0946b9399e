#pragma once

#include <cstddef>
#include <vector>

#include <wx/string.h>

#include "BookPlaces.h"

class wxConfigBase;

// Lists of books with a number each (a page, or a flag), kept in a group of
// the toolkit's configuration as lines /Group/1 .. /Group/N reading
// "<number>\t<path>", the first line first. The file is outside input: lines
// that are damaged or hold a negative number are skipped.
namespace PlaceStore {

std::vector<SBookPlace> Read(wxConfigBase* config, const wxString& group, size_t most);
// Replaces the group with places, the file written once the reader is idle.
void Write(wxConfigBase* config, const wxString& group, const std::vector<SBookPlace>& places);
// Puts place first in the group, dropping any other line of the same book
// when unique, and the lines past most.
void PutFirst(wxConfigBase* config, const wxString& group, const SBookPlace& place, size_t most, bool unique);

}  // namespace PlaceStore
