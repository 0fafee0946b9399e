#pragma once

#include <wx/string.h>

class wxWindow;

// The open dialog's filters: first one of every kind of book the viewer
// reads, then the narrower ones and all files.
wxString OpenBookWildcard();

// Asks for a book to open with the open dialog, which starts in the folder of
// the book open now (currentBook; empty: the dialog's own choice). false when
// the person cancels.
bool AskBookToOpen(wxWindow* parent, const wxString& currentBook, wxString* path);
