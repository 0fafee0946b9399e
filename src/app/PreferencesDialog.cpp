/*
 * Builds the preferences dialog: a wheel radio box, four check boxes and a background row with a
 * colour picker, stacked vertically with 12-pixel margins. The constructor fills the controls from
 * the given preferences and view settings through Fill. Chosen later reads them back, returning
 * new preferences and writing the two view flags into the caller's settings. The picker is enabled
 * only while its check box is ticked.
 */
#include "PreferencesDialog.h"

#include <wx/checkbox.h>
#include <wx/clrpicker.h>
#include <wx/radiobox.h>
#include <wx/settings.h>
#include <wx/sizer.h>

CPreferencesDialog::CPreferencesDialog(wxWindow* parent, const SPreferences& preferences, const SViewSettings& view)
    : wxDialog(parent, wxID_ANY, "Preferences")
{
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    const wxString wheel[] = {"Rolled away from you: next page", "Rolled down (towards you): next page"};
    // Index 0 is the first label (rolled away turns forward) and 1 the second, and Fill and Chosen
    // both rely on this order.
    m_wheel = new wxRadioBox(this, wxID_ANY, "Mouse wheel", wxDefaultPosition, wxDefaultSize, 2, wheel, 1);
    sizer->Add(m_wheel, 0, wxEXPAND | wxALL, 12);
    const auto check = [&](const char* label) {
        auto* box = new wxCheckBox(this, wxID_ANY, label);
        sizer->Add(box, 0, wxLEFT | wxRIGHT | wxBOTTOM, 12);
        return box;
    };
    m_click = check("A click on the right half of the page turns forward, on the left half back");
    m_twoPages = check("Two pages side by side");
    m_pairCover = check("Pair the cover with the second page");
    m_nextBook = check("At the end of a book, go on to the next book of the folder");
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    m_ownBackground = new wxCheckBox(this, wxID_ANY, "Background colour:");
    // Black is only the starting colour, since Fill replaces it before the dialog is shown.
    m_background = new wxColourPickerCtrl(this, wxID_ANY, *wxBLACK);
    row->Add(m_ownBackground, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 8);
    row->Add(m_background, 0, wxALIGN_CENTER_VERTICAL);
    sizer->Add(row, 0, wxLEFT | wxRIGHT | wxBOTTOM, 12);
    sizer->Add(CreateStdDialogButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 12);
    m_ownBackground->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { m_background->Enable(m_ownBackground->GetValue()); });
    Fill(preferences, view);
    SetSizerAndFit(sizer);
    CentreOnParent();
}

void CPreferencesDialog::Fill(const SPreferences& preferences, const SViewSettings& view)
{
    m_wheel->SetSelection(preferences.wheelDownTurnsForward ? 1 : 0);
    m_click->SetValue(preferences.clickTurns);
    m_twoPages->SetValue(view.twoPages);
    m_pairCover->SetValue(view.pairCover);
    m_nextBook->SetValue(preferences.nextBookAtEnd);
    m_ownBackground->SetValue(preferences.background.IsOk());
    // With no own colour, the picker starts at the system window colour, so ticking the box offers
    // that colour; until then the picker stays disabled.
    m_background->SetColour(preferences.background.IsOk() ? preferences.background
                                                           : wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW));
    m_background->Enable(preferences.background.IsOk());
}

SPreferences CPreferencesDialog::Chosen(SViewSettings* view) const
{
    SPreferences preferences;
    preferences.wheelDownTurnsForward = m_wheel->GetSelection() == 1;
    preferences.clickTurns = m_click->GetValue();
    preferences.nextBookAtEnd = m_nextBook->GetValue();
    // When the box is unticked, background stays default-constructed, and Save then deletes the
    // stored colour.
    if (m_ownBackground->GetValue())
        preferences.background = m_background->GetColour();
    view->twoPages = m_twoPages->GetValue();
    view->pairCover = m_pairCover->GetValue();
    return preferences;
}
