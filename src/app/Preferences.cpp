// Kept as /Preferences/WheelDownTurnsForward, ClickTurns, NextBookAtEnd
// (0 or 1) and Background ("#RRGGBB", absent for the window's own colour).
#include "Preferences.h"

#include <wx/config.h>

#include "SettingsFile.h"

bool SPreferences::operator==(const SPreferences& other) const
{
    return wheelDownTurnsForward == other.wheelDownTurnsForward && clickTurns == other.clickTurns &&
           background == other.background && nextBookAtEnd == other.nextBookAtEnd;
}

SPreferences SPreferences::Load()
{
    SPreferences preferences;
    wxConfigBase* config = wxConfigBase::Get(false);
    if (!config)
        return preferences;
    preferences.wheelDownTurnsForward = config->ReadBool("/Preferences/WheelDownTurnsForward", false);
    preferences.clickTurns = config->ReadBool("/Preferences/ClickTurns", false);
    preferences.nextBookAtEnd = config->ReadBool("/Preferences/NextBookAtEnd", true);
    // Only a colour written as "#RRGGBB" is taken: the toolkit would also
    // accept names, which differ between its versions.
    const wxString background = config->Read("/Preferences/Background", wxString());
    if (background.length() == 7 && background[0] == '#')
        preferences.background.Set(background);
    return preferences;
}

void SPreferences::Save() const
{
    wxConfigBase* config = wxConfigBase::Get(false);
    if (!config)
        return;
    config->Write("/Preferences/WheelDownTurnsForward", wheelDownTurnsForward);
    config->Write("/Preferences/ClickTurns", clickTurns);
    config->Write("/Preferences/NextBookAtEnd", nextBookAtEnd);
    if (background.IsOk())
        config->Write("/Preferences/Background", background.GetAsString(wxC2S_HTML_SYNTAX));
    else
        config->DeleteEntry("/Preferences/Background");
    SettingsFile::FlushSoon();
}
