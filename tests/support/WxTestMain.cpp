#include <cstdio>

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/init.h>
#include <wx/stopwatch.h>
#include <wx/utils.h>
#include <wx/window.h>

#include "HeadlessToolkit.h"
#include "WxTest.h"

// After every other header: Xlib defines short macros (Status, None, Bool).
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

std::vector<wxtest::SLogRecord> g_records;

// Keeps every message: in the viewer the toolkit shows errors and warnings in a
// message box, which would block a test.
class CCapturingLog : public wxLog
{
protected:
    void DoLogRecord(wxLogLevel level, const wxString& msg, const wxLogRecordInfo&) override
    {
        g_records.push_back({level, msg});
    }
};

class CTestApp : public wxApp
{
public:
    bool OnInit() override
    {
        wxInitAllImageHandlers();
        return true;
    }
};

}  // namespace

wxIMPLEMENT_APP_NO_MAIN(CTestApp);

// The desktop libraries under the toolkit keep caches and connections until the
// process ends; LeakSanitizer builds report them as leaks.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n"
           "leak:libglib-2.0.so\n"
           "leak:libdbus-1.so\n";
}

namespace wxtest {

const std::vector<SLogRecord>& LogRecords()
{
    return g_records;
}

void ClearLog()
{
    g_records.clear();
}

bool Logged(wxLogLevel level, const wxString& text)
{
    for (const SLogRecord& record : g_records) {
        if (record.level <= level && record.text.Contains(text))
            return true;
    }
    return false;
}

void ProcessEvents(int ms)
{
    wxStopWatch watch;
    do {
        wxYield();
        wxMilliSleep(5);
    } while (watch.Time() < ms);
}

// Read from the X server itself: the toolkit's own screen device context can
// answer with contents older than the last paint. An invisible image when the
// display cannot be read.
static wxImage CaptureScreen(const wxPoint& origin, const wxSize& size)
{
    wxImage capture;
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return capture;
    XImage* image = XGetImage(display, DefaultRootWindow(display), origin.x, origin.y, size.x,
                              size.y, AllPlanes, ZPixmap);
    if (image) {
        capture.Create(size.x, size.y, true);
        for (int y = 0; y < size.y; ++y) {
            for (int x = 0; x < size.x; ++x) {
                const unsigned long pixel = XGetPixel(image, x, y);
                capture.SetRGB(x, y, (pixel & image->red_mask) >> 16,
                               (pixel & image->green_mask) >> 8, pixel & image->blue_mask);
            }
        }
        XDestroyImage(image);
    }
    XCloseDisplay(display);
    return capture;
}

wxImage CaptureClientArea(wxWindow* window)
{
    const wxSize size = window->GetClientSize();
    const wxImage capture = CaptureScreen(window->ClientToScreen(wxPoint(0, 0)), size);
    return capture.IsOk() ? capture : wxImage(size.x, size.y, true);
}

}  // namespace wxtest

wxColour ScreenColourAt(int x, int y)
{
    const wxImage pixel = wxtest::CaptureScreen(wxPoint(x, y), wxSize(1, 1));
    return pixel.IsOk() ? wxColour(pixel.GetRed(0, 0), pixel.GetGreen(0, 0), pixel.GetBlue(0, 0)) : wxColour();
}

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    if (testing::GTEST_FLAG(list_tests))
        return RUN_ALL_TESTS();  // listing needs no display
    if (!wxEntryStart(argc, argv) || !wxTheApp || !wxTheApp->CallOnInit()) {
        std::fprintf(stderr, "The toolkit could not start: these tests need a display.\n");
        return 1;
    }
    delete wxLog::SetActiveTarget(new CCapturingLog);
    wxSetAssertHandler(wxtest::FailOnToolkitAssertion);
    const int result = RUN_ALL_TESTS();
    wxTheApp->OnExit();
    wxEntryCleanup();
    return result;
}
