#pragma once

#include <vector>

class ICrateExtractor;

// The pages of an open archive: the entries that hold pictures, in reading
// order. Folder entries, hidden files (a name or folder beginning with a dot,
// the __MACOSX folder) and entries with other extensions (ComicInfo.xml,
// .txt, .nfo, Thumbs.db) are not pages; an entry whose name has no extension
// is a page when its bytes begin with a picture signature.
class CPageList
{
public:
    // Lists the pages of the extractor's archive. ZIP archives (and every
    // other kind but ZTK) are read in natural order of their paths; ZTK books
    // in the order the book stores.
    void Build(ICrateExtractor* extractor, bool naturalOrder);
    void Clear() { m_entries.clear(); }
    int GetCount() const { return static_cast<int>(m_entries.size()); }
    // The archive entry index of a page.
    int GetEntry(int page) const { return m_entries[page]; }
    // The page of an entry; -1 when the entry is no page.
    int FindEntry(int entry) const;

private:
    std::vector<int> m_entries;
};

// Whether a file name (not hidden) ends in the extension of a picture
// format the viewer decodes.
bool IsPictureName(const wchar_t* name);
