#pragma once

#include <string>

#include <wx/string.h>

#include "CrateMan.h"
#include "PageList.h"
#include "ThumbnailPng.h"

// A book opened for what a shelf or a file manager shows of it: its cover
// (the first page) made small, its title and its number of pages. Window-free
// and safe on any thread, each object on one.
class CBookCover
{
public:
    // Opens the book at path (a book's own bytes path, see NarrowName) and
    // lists its pages; false with the reason in words otherwise.
    bool Open(const std::string& path, wxString* reason);

    int GetPageCount() const { return m_pages.GetCount(); }
    // The book's title as it names itself (a ZTK book's title), else its file
    // name.
    wxString GetTitle();

    // The cover decoded at a reduced size (JPEG at libjpeg-turbo's scales,
    // JPEG XR at the codec's reductions) and fitted so that its longer side
    // is size pixels; a smaller cover keeps its own size. Transparent parts
    // are drawn on white. False with the reason when the book has no page or
    // its first page cannot be extracted or decoded.
    bool Make(int size, SThumbnailPng* cover, wxString* reason);

private:
    std::string m_path;
    CCrateMan m_crateMan;
    CPageList m_pages;
};
