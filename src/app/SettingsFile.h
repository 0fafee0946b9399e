#pragma once

#include <wx/string.h>

class wxConfigBase;

// razu.conf, the file behind the toolkit's configuration. It is read like any
// outside input: a file that is too large, unreadable or damaged is set aside
// under another name (never deleted) with a warning on standard error, and
// the viewer goes on with its defaults. Writing it never brings up a message:
// the first failure is reported on standard error, later ones are not.
namespace SettingsFile {

// Settings of a reader fit in a few kilobytes; anything past this is not ours.
constexpr long long kMaxBytes = 1 << 20;

// The folder of razu's settings under the user's XDG config folder
// ($XDG_CONFIG_HOME/razu, by default ~/.config/razu).
wxString DefaultFolder();

// Opens razu.conf in folder (both made when first needed) as the toolkit's
// configuration.
void Install(const wxString& folder);

// Writes the configuration out now, if there is one.
void Flush(wxConfigBase* config);

// Notes a change to be written once the reader has been idle for a second, so
// turning pages does not rewrite the file at every turn.
void FlushSoon();

// Writes the configuration out a last time and closes it; called at exit
// (also on SIGTERM), before the toolkit tears down its message windows.
void Close();

}  // namespace SettingsFile
