#pragma once

#include <wx/dialog.h>

class wxTextCtrl;

// A window of read-only text with a Close button: the keys and mouse
// actions, the book's information.
class CTextWindow : public wxDialog
{
public:
    CTextWindow(wxWindow* parent, const wxString& title, const wxString& text);

    wxString GetText() const;

private:
    wxTextCtrl* m_text;
};

// The keys and mouse actions of the viewer, as the help window lists them.
wxString KeysAndMouseText();
