#pragma once

#include <string>

#include "CrateEntryBytes.h"
#include "CrateMan.h"
#include "PageList.h"

// A book opened for what a shelf or a file manager shows of it: its title,
// its number of pages and the bytes of its cover: the page its ComicInfo.xml
// marks as the front cover, else the first page. It needs no GUI toolkit, so a
// program that decodes JPEG covers itself can use it without loading one.
// Safe on any thread, each object on one.
class CBookCover
{
public:
    // Opens the book at path (a book's own bytes path, see NarrowName) and
    // lists its pages; false with the reason in words otherwise.
    bool Open(const std::string& path, std::string* reason);

    int GetPageCount() const { return m_pages.GetCount(); }
    // The book's title as it names itself (ComicInfo.xml's Title, else a ZTK
    // book's title), else its file name.
    std::wstring GetTitle();

    // The cover's bytes, read in place where they lie unchanged in the file;
    // false with the reason when the book has no page or its cover cannot be
    // extracted.
    bool Extract(CCrateEntryBytes* bytes, std::string* reason);

private:
    std::string m_path;
    CCrateMan m_crateMan;
    CPageList m_pages;
    int m_coverPage = 0;
    std::wstring m_comicTitle;
};
