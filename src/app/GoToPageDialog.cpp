/*
 * Builds a modal page-number dialog: a spin field limited to 1..count that starts at the given
 * page, a "of count" label, and OK and Cancel buttons; Enter in the field closes it as OK.
 */
#include "GoToPageDialog.h"

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

CGoToPageDialog::CGoToPageDialog(wxWindow* parent, int page, int count)
    : wxDialog(parent, wxID_ANY, "Go to page")
{
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(new wxStaticText(this, wxID_ANY, "Page:"), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 8);
    // wxTE_PROCESS_ENTER makes Enter raise the wxEVT_TEXT_ENTER event bound below, instead of
    // leaving it to the dialog.
    m_page = new wxSpinCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                            wxSP_ARROW_KEYS | wxTE_PROCESS_ENTER, 1, count, page, "page");
    row->Add(m_page, 1, wxALIGN_CENTER_VERTICAL);
    row->Add(new wxStaticText(this, wxID_ANY, wxString::Format("of %d", count)), 0,
             wxALIGN_CENTER_VERTICAL | wxLEFT, 8);
    sizer->Add(row, 0, wxEXPAND | wxALL, 12);
    sizer->Add(CreateStdDialogButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 12);
    SetSizerAndFit(sizer);
    m_page->Bind(wxEVT_TEXT_ENTER, [this](wxCommandEvent&) { EndModal(wxID_OK); });
    // Selecting all the text lets a typed number replace the current page.
    m_page->SetSelection(-1, -1);
    m_page->SetFocus();
    CentreOnParent();
}

int CGoToPageDialog::GetPage() const
{
    return m_page->GetValue();
}

void CGoToPageDialog::SetPage(int page)
{
    m_page->SetValue(page);
}
