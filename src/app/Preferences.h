#pragma once

#include <wx/colour.h>

// The reader's preferences, set in the Preferences dialog and kept in the
// toolkit's configuration under /Preferences. Whether pages are shown two at
// a time and the cover paired are the view's own settings (ReadingMemory).
struct SPreferences
{
    // The wheel rolled down (towards the reader) turns forward; by default
    // rolling it away turns forward.
    bool wheelDownTurnsForward = false;
    // A left click on the right half of the page turns forward, on the left
    // half back (the other way round when reading right to left).
    bool clickTurns = false;
    // Around the pages; invalid for the toolkit's own window colour.
    wxColour background;
    // A turn past the last page opens the next book of the folder, one
    // before the first page the previous book.
    bool nextBookAtEnd = true;

    bool operator==(const SPreferences& other) const;

    // The preferences kept; the defaults where none are.
    static SPreferences Load();
    void Save() const;
};
