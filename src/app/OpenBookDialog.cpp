#include "OpenBookDialog.h"

#include <wx/filedlg.h>
#include <wx/filename.h>

namespace {

// Extensions of every kind of book, each matched in lower and upper case
// (the dialog compares patterns with case on this platform).
const char* const kBookExtensions[] = {
    "ztk", "zip", "cbz", "cbr", "cb7", "cbt", "rar", "7z", "tar",
    "tar.gz", "tgz", "tar.bz2", "tbz2", "tar.xz", "txz", "tar.zst", "pdf",
};

}  // namespace

wxString OpenBookWildcard()
{
    wxString every;
    for (const char* extension : kBookExtensions) {
        const wxString lower(extension);
        every += "*." + lower + ";*." + lower.Upper() + ";";
    }
    every.RemoveLast();
    return "Every book razu reads (ZTK, ZIP, CBZ, CBR, CB7, CBT, RAR, 7Z, TAR, PDF)|" + every +
           "|ZTK books and ZIP archives|*.ztk;*.ZTK;*.zip;*.ZIP;"
           "|Comic book archives (*.cbz)|*.cbz;*.CBZ"
           "|All files|*";
}

bool AskBookToOpen(wxWindow* parent, const wxString& currentBook, wxString* path)
{
    // A book may be a folder: it starts in the folder that holds it as well.
    const wxString folder = currentBook.empty() ? wxString() : wxFileName(currentBook).GetPath();
    wxFileDialog dialog(parent, "Open a book", folder, wxEmptyString, OpenBookWildcard(), wxFD_OPEN,
                        wxDefaultPosition, wxDefaultSize, "filedlg");
    if (dialog.ShowModal() != wxID_OK)
        return false;
    *path = dialog.GetPath();
    return true;
}
