#pragma once

#include <vector>

#include <wx/string.h>

// The books of a folder read as a series: the files of the types the viewer
// opens, in natural order of their names (vol2 before vol10).

// The extensions of every kind of book the viewer opens, in lower case and
// without the dot ("tar.gz" among them).
const std::vector<const char*>& BookExtensions();

// True when the file name has the extension of a book the viewer opens.
bool IsBookName(const wxString& name);

// The book after (direction 1) or before (-1) the one at path in its folder;
// empty when it is the last (or first), or the folder cannot be read.
wxString NeighbourBook(const wxString& path, int direction);
