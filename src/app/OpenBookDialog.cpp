#include "OpenBookDialog.h"

#include <wx/filedlg.h>
#include <wx/filename.h>

#include "BookFolder.h"

wxString OpenBookWildcard()
{
    // Each extension in lower and upper case: the dialog compares patterns
    // with case on this platform.
    wxString every;
    for (const char* extension : BookExtensions()) {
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
