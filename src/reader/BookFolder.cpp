/*
 * Finds a book's neighbours in its folder for reading a series. IsBookName matches a lower-cased
 * name's suffix against the BookExtensions list, and NeighbourBook lists the folder's files, keeps
 * those with a book extension plus the given book itself, sorts them in natural order and steps
 * direction places from the book.
 */
#include "BookFolder.h"

#include <algorithm>
#include <vector>

#include <wx/dir.h>
#include <wx/filename.h>

#include "NaturalOrder.h"

const std::vector<const char*>& BookExtensions()
{
    // Compound extensions such as "tar.gz" match through the suffix test; a bare "gz" file is not
    // a book.
    static const std::vector<const char*> extensions = {
        "ztk", "zip", "cbz", "cbr", "cb7", "cbt", "rar", "7z", "tar",
        "tar.gz", "tgz", "tar.bz2", "tbz2", "tar.xz", "txz", "tar.zst", "pdf",
    };
    return extensions;
}

bool IsBookName(const wxString& name)
{
    const wxString lower = name.Lower();
    return std::any_of(BookExtensions().begin(), BookExtensions().end(),
                       [&](const char* known) { return lower.EndsWith(wxString(".") + known); });
}

wxString NeighbourBook(const wxString& path, int direction)
{
    const wxFileName book(path);
    // A path with no folder gives an empty string here; "." is then read and the answer is a bare
    // file name.
    const wxString folder = book.GetPath(wxPATH_GET_VOLUME, wxPATH_UNIX);
    wxDir dir;
    if (!wxDir::Exists(folder.empty() ? "." : folder) || !dir.Open(folder.empty() ? "." : folder))
        return wxString();
    std::vector<wxString> names;
    wxString name;
    for (bool more = dir.GetFirst(&name, wxEmptyString, wxDIR_FILES | wxDIR_HIDDEN); more; more = dir.GetNext(&name)) {
        // The book itself is kept even without a listed extension, so find below always locates it
        // when it is present.
        if (IsBookName(name) || name == book.GetFullName())
            names.push_back(name);
    }
    std::sort(names.begin(), names.end(),
              [](const wxString& a, const wxString& b) { return NaturalLess(a.wc_str(), b.wc_str()); });
    const auto at = std::find(names.begin(), names.end(), book.GetFullName());
    if (at == names.end())
        return wxString();
    // At position 3, direction -1 gives 2; stepping past either end gives an empty answer.
    const long index = (at - names.begin()) + direction;
    if (index < 0 || index >= static_cast<long>(names.size()))
        return wxString();
    return folder.empty() ? names[index] : folder + "/" + names[index];
}
