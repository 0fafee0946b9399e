#pragma once

#include <wx/dialog.h>

#include "Preferences.h"
#include "ViewSettings.h"

class wxCheckBox;
class wxColourPickerCtrl;
class wxRadioBox;

// The Preferences window: the wheel's direction, turning by a click, two
// pages and the paired cover, the background colour and going on to the
// next book. Shows the values given and reads back the ones chosen.
class CPreferencesDialog : public wxDialog
{
public:
    CPreferencesDialog(wxWindow* parent, const SPreferences& preferences, const SViewSettings& view);

    // Puts values into the controls.
    void Fill(const SPreferences& preferences, const SViewSettings& view);
    // The values of the controls; view keeps what the dialog does not set.
    SPreferences Chosen(SViewSettings* view) const;

private:
    wxRadioBox* m_wheel;
    wxCheckBox* m_click;
    wxCheckBox* m_twoPages;
    wxCheckBox* m_pairCover;
    wxCheckBox* m_ownBackground;
    wxColourPickerCtrl* m_background;
    wxCheckBox* m_nextBook;
};
