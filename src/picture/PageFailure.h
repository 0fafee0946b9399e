#pragma once

#include <wx/string.h>

#include "PictureHeader.h"

// Why a page cannot be shown, from reading its entry to fitting its picture.
enum class EPageFailure
{
    NotAPicture,      // no picture signature this viewer knows
    DamagedHeader,    // a signature, but no size the header can be read for
    TooLarge,         // over the pixel limit or the decode budget
    TooManyScans,     // a JPEG of more scans than the scan limit
    DamagedData,      // the decoder refused the data
    OutOfMemory,      // no memory for the picture or its fitted copy
    EmptyEntry,       // the entry holds 0 bytes
    UnreadableEntry,  // extraction failed without a reason of the archive's own
    UnreadableBook,   // the book's file cannot be opened again
};

// The failure in words, as the viewer shows it in place of the page; header
// gives the sizes TooLarge and TooManyScans name.
wxString PageFailureText(EPageFailure failure, const SPictureHeader& header = SPictureHeader());
