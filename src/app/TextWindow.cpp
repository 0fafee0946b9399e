/*
 * A resizable dialog showing read-only text above a Close button, with Escape acting as Close;
 * GetText returns the text shown. KeysAndMouseText builds the help text as a column of keys and a
 * column of what they do.
 */
#include "TextWindow.h"

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>

CTextWindow::CTextWindow(wxWindow* parent, const wxString& title, const wxString& text)
    : wxDialog(parent, wxID_ANY, title, wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER)
{
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    // Lines are not wrapped, so the two columns of the help text stay aligned; 520 by 420 is the
    // starting size.
    m_text = new wxTextCtrl(this, wxID_ANY, text, wxDefaultPosition, wxSize(520, 420),
                            wxTE_MULTILINE | wxTE_READONLY | wxTE_DONTWRAP);
    // Proportion 1 lets the text grow with the dialog.
    sizer->Add(m_text, 1, wxEXPAND | wxALL, 12);
    auto* buttons = new wxStdDialogButtonSizer;
    buttons->AddButton(new wxButton(this, wxID_CLOSE));
    buttons->Realize();
    // Escape ends the dialog as the Close button does.
    SetEscapeId(wxID_CLOSE);
    sizer->Add(buttons, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 12);
    // The dialog is sized to fit its contents.
    SetSizerAndFit(sizer);
    CentreOnParent();
}

wxString CTextWindow::GetText() const
{
    return m_text->GetValue();
}

wxString KeysAndMouseText()
{
    static const char* const kLines[][2] = {
        {"Page Down, Down, Space, F10", "next page (pair in two-page mode)"},
        {"Page Up, Up, BackSpace, F9", "previous page"},
        {"Ctrl + those keys", "ten pages forward or back"},
        {"Right, Left", "a page towards that side of the book"},
        {"Home, End", "first and last page"},
        {"G, Ctrl+G", "go to a page by its number"},
        {"Ctrl+Shift+Right, Ctrl+Shift+Left", "next and previous book of the folder"},
        {"0, 1, W", "fit to the window, real size, fit width"},
        {"+, -", "zoom in and out"},
        {"R, Shift+R", "rotate right and left"},
        {"D, M", "two pages; right to left"},
        {"F11, Escape", "full screen on and off"},
        {"I", "book information"},
        {"Ctrl+D", "bookmark this page"},
        {"Ctrl+O, Ctrl+P, Ctrl+Q", "open a book, preferences, quit"},
        {"F1, ?", "this list"},
        {"Mouse wheel", "next page rolled away from you, previous towards you (see Preferences)"},
        {"Drag", "move a page larger than the window"},
        {"Click", "with the preference set: right half forward, left half back"},
        {"Drop a file", "open it"},
    };
    wxString text;
    for (const auto& line : kLines)
        text += wxString::Format("%-36s %s\n", line[0], line[1]);
    text += "\nAt the last page a further turn forward opens the next book of the folder,\n"
            "at the first page a turn back the previous one (see Preferences).\n";
    return text;
}
