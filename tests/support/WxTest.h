#pragma once

#include <vector>

#include <wx/colour.h>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/string.h>

class wxWindow;

// Scaffolding for tests of real windows, provided by the wxtest_main library:
// its main starts a real wxApp (all image handlers registered) before running
// the tests, routes every log message to a list instead of message boxes, and
// turns a failed toolkit assertion into a failure of the running test, so no
// test ever waits on a modal window. Run the tests under a display (Xvfb);
// listing them needs none.
namespace wxtest {

struct SLogRecord
{
    wxLogLevel level;
    wxString text;
};

// The messages logged since the start or the last ClearLog, oldest first.
const std::vector<SLogRecord>& LogRecords();
void ClearLog();
// True when a message at level or a more severe one (wxLOG_Error is more severe
// than wxLOG_Warning) was logged, containing text.
bool Logged(wxLogLevel level, const wxString& text = wxString());

// Lets the toolkit handle what is pending (mapping, size and paint events) for
// about ms milliseconds.
void ProcessEvents(int ms = 100);

// What the screen shows in the client area of window, as an RGB image (24-bit
// TrueColor screens, as Xvfb's "-screen 0 WxHx24").
wxImage CaptureClientArea(wxWindow* window);

}  // namespace wxtest

// The colour the X screen shows at (x, y), read from the X server; an invalid
// colour when it cannot be read.
wxColour ScreenColourAt(int x, int y);
