#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/uiaction.h>

#include "CanvasOwner.h"
#include "CanvasWnd.h"
#include "TestBooks.h"
#include "TestPictures.h"
#include "WxTest.h"

namespace {

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

// Stands in for the main frame: records what the canvas hands over.
class CRecordingOwner : public ICanvasOwner
{
public:
    void OnKeyDown(wxKeyEvent& event) override { keys.push_back(event.GetKeyCode()); }
    void OnMouseWheel(wxMouseEvent& event) override { wheels.push_back(event.GetWheelRotation()); }
    std::vector<int> keys;
    std::vector<int> wheels;
};

// A picture whose left half is red and right half blue, transparent where
// alpha is asked for (the colours stay in the pixels).
wxImage RedBlue(int width, int height, bool alpha = false)
{
    wxImage image(width, height, false);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.SetRGB(x, y, x < width / 2 ? 255 : 0, 0, x < width / 2 ? 0 : 255);
    if (alpha) {
        image.InitAlpha();
        std::memset(image.GetAlpha(), 0, size_t(width) * height);
    }
    return image;
}

std::vector<unsigned char> EncodeJxrOf(const wxImage& image)
{
    CTempDir dir;
    SPicture picture;
    picture.width = image.GetWidth();
    picture.height = image.GetHeight();
    picture.pixels.assign(image.GetData(), image.GetData() + size_t(picture.width) * picture.height * 3);
    return ReadFileBytes(EncodeJxr(dir, "page", picture));
}

// Red-blue pictures of a size in every format the tests show.
struct SEncoded
{
    const char* name;
    std::vector<unsigned char> bytes;
    int tolerance;     // JPEG is lossy
    bool transparent;  // fully, with the colours still in its pixels
};

std::vector<SEncoded> EveryFormat(int width, int height)
{
    const wxImage image = RedBlue(width, height);
    return {{"PNG", SavedImage(image, wxBITMAP_TYPE_PNG), 0, false},
            {"PNG with alpha", SavedImage(RedBlue(width, height, true), wxBITMAP_TYPE_PNG), 0, true},
            {"JPEG", SavedImage(image, wxBITMAP_TYPE_JPEG), 40, false},
            {"JPEG XR", EncodeJxrOf(image), 0, false}};
}

class CanvasTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_frame = new wxFrame(nullptr, wxID_ANY, "canvas", wxPoint(0, 0), wxSize(900, 700));
        m_canvas = new CanvasWnd(m_frame, wxID_ANY, wxPoint(0, 0), wxSize(10, 10));
        m_canvas->SetOwner(&m_owner);
        m_frame->Show();
        wxtest::ProcessEvents();
        SetClientArea(400, 300);
        const wxImage empty = wxtest::CaptureClientArea(m_canvas);
        m_background = wxColour(empty.GetRed(5, 5), empty.GetGreen(5, 5), empty.GetBlue(5, 5));
        wxtest::ClearLog();
    }
    void TearDown() override
    {
        m_frame->Destroy();
        wxtest::ProcessEvents(20);
        EXPECT_FALSE(wxtest::Logged(wxLOG_Warning)) << "unexpected message";
        wxtest::ClearLog();
    }
    void SetClientArea(int width, int height)
    {
        m_canvas->SetClientSize(width, height);
        wxtest::ProcessEvents();
        ASSERT_EQ(wxSize(width, height), m_canvas->GetClientSize());
    }
    bool Show(const std::vector<unsigned char>& bytes)
    {
        const bool shown = m_canvas->LoadFromMemory(bytes.data(), static_cast<int>(bytes.size()));
        wxtest::ProcessEvents();
        return shown;
    }
    // Colour on screen at client point (x, y) against an expected one.
    void ExpectColour(const wxImage& screen, int x, int y, const wxColour& colour, int tolerance)
    {
        const int difference = std::abs(screen.GetRed(x, y) - colour.Red()) +
                               std::abs(screen.GetGreen(x, y) - colour.Green()) +
                               std::abs(screen.GetBlue(x, y) - colour.Blue());
        EXPECT_LE(difference, tolerance) << "at " << x << "," << y << ": "
                                         << wxColour(screen.GetRed(x, y), screen.GetGreen(x, y),
                                                     screen.GetBlue(x, y)).GetAsString(wxC2S_HTML_SYNTAX);
    }
    // The toolkit's default window background, which shows where nothing is drawn.
    wxColour Background() { return m_background; }
    wxSize ScrollUnit()
    {
        wxSize unit;
        m_canvas->GetScrollPixelsPerUnit(&unit.x, &unit.y);
        return unit;
    }

    wxFrame* m_frame = nullptr;
    CanvasWnd* m_canvas = nullptr;
    CRecordingOwner m_owner;
    wxColour m_background;
};

TEST_F(CanvasTest, FitSizeOnAnEmptyCanvasPrintsDiagnostic122)
{
    CaptureStderr();
    m_canvas->SetFitMode(1);
    EXPECT_EQ("assert at:CanvasWnd 122\n", GetCapturedStderr());
}

// A 200 x 100 picture in a 400 x 300 client area is fitted to 400 x 200 and
// centred vertically; at real size it starts at the top-left corner. Fitted
// or not, transparent parts show the window's background.
TEST_F(CanvasTest, ShowsEveryFormatFittedAndAtRealSize)
{
    for (const SEncoded& page : EveryFormat(200, 100)) {
        SCOPED_TRACE(page.name);
        m_canvas->SetFitMode(1);
        ASSERT_TRUE(Show(page.bytes));
        wxImage screen = wxtest::CaptureClientArea(m_canvas);
        const int top = (m_canvas->GetSize().y - 200) / 2;
        // The resampler's truncated weights make 255 come out as 254.
        const int tolerance = page.tolerance + (page.transparent ? 3 : 1);
        ExpectColour(screen, 100, top + 100, page.transparent ? Background() : *wxRED, tolerance);
        ExpectColour(screen, 300, top + 100, page.transparent ? Background() : *wxBLUE, tolerance);
        ExpectColour(screen, 100, top - 4, Background(), 0);
        ExpectColour(screen, 300, top + 204, Background(), 0);
        EXPECT_EQ(wxSize(1, 1), ScrollUnit());

        m_canvas->SetFitMode(0);
        wxtest::ProcessEvents();
        screen = wxtest::CaptureClientArea(m_canvas);
        ExpectColour(screen, 50, 50, page.transparent ? Background() : *wxRED, page.tolerance);
        ExpectColour(screen, 150, 50, page.transparent ? Background() : *wxBLUE, page.tolerance);
        ExpectColour(screen, 250, 50, Background(), 0);
        ExpectColour(screen, 50, 150, Background(), 0);
        EXPECT_EQ(wxSize(30, 30), ScrollUnit());
    }
}

// The scrolled area is the picture rounded up to whole units of 30 pixels, and
// a new page or a new window size brings the view back to the top-left.
TEST_F(CanvasTest, RealSizeScrollsInUnitsOf30Pixels)
{
    m_canvas->SetFitMode(0);
    ASSERT_TRUE(Show(SavedImage(RedBlue(61, 31), wxBITMAP_TYPE_PNG)));
    SetClientArea(85, 55);
    EXPECT_EQ(wxSize(90, 60), m_canvas->GetVirtualSize());

    SetClientArea(400, 300);
    const std::vector<unsigned char> large = SavedImage(RedBlue(1000, 700), wxBITMAP_TYPE_PNG);
    ASSERT_TRUE(Show(large));
    EXPECT_EQ(wxSize(34 * 30, 24 * 30), m_canvas->GetVirtualSize());
    m_canvas->Scroll(3, 2);
    EXPECT_EQ(wxPoint(3, 2), m_canvas->GetViewStart());
    ASSERT_TRUE(Show(large));
    EXPECT_EQ(wxPoint(0, 0), m_canvas->GetViewStart());
    m_canvas->Scroll(3, 2);
    SetClientArea(380, 290);
    EXPECT_EQ(wxPoint(0, 0), m_canvas->GetViewStart());
}

// A picture far wider than the window fits to a height of 0: there is no
// fitted picture, and the real-size one is drawn at the top-left.
TEST_F(CanvasTest, FittedSideOfZeroDrawsTheRealSizePicture)
{
    ASSERT_TRUE(Show(SavedImage(RedBlue(2000, 1), wxBITMAP_TYPE_PNG)));
    const wxImage screen = wxtest::CaptureClientArea(m_canvas);
    ExpectColour(screen, 10, 0, *wxRED, 0);
    ExpectColour(screen, 10, 1, Background(), 0);
}

// A failed decode changes nothing on the canvas, fitted or at real size, and
// logs nothing (the log would show a message box). A JPEG XR header without
// a picture size never reaches the codec.
TEST_F(CanvasTest, FailedDecodeKeepsThePreviousPicture)
{
    std::vector<unsigned char> cutPng = SavedImage(RedBlue(200, 100), wxBITMAP_TYPE_PNG);
    cutPng.resize(cutPng.size() / 2);
    const std::vector<unsigned char> signatureOnly = {0x49, 0x49, 0xBC, 0x01, 0, 0, 0, 0};

    struct SCase
    {
        const char* name;
        std::vector<unsigned char> bytes;
    };
    const SCase cases[] = {{"three bytes", {1, 2, 3}},
                           {"cut PNG", cutPng},
                           {"JPEG XR signature only", signatureOnly}};
    for (int fit : {1, 0}) {
        m_canvas->SetFitMode(fit);
        ASSERT_TRUE(Show(SavedImage(RedBlue(200, 100), wxBITMAP_TYPE_PNG)));
        const wxImage before = wxtest::CaptureClientArea(m_canvas);
        for (const SCase& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (fit ? " fitted" : " at real size"));
            CaptureStderr();
            EXPECT_FALSE(Show(c.bytes));
            const std::string diagnostics = GetCapturedStderr();
            EXPECT_FALSE(wxtest::Logged(wxLOG_Warning));
            EXPECT_EQ(diagnostics, "") << "refused before the codec runs";
            wxtest::ClearLog();
            m_canvas->Refresh();
            wxtest::ProcessEvents();
            const wxImage after = wxtest::CaptureClientArea(m_canvas);
            EXPECT_TRUE(std::equal(before.GetData(), before.GetData() + 400 * 300 * 3, after.GetData()));
        }
        // The previous picture can still be shown in the other mode.
        m_canvas->SetFitMode(1 - fit);
        wxtest::ProcessEvents();
        ExpectColour(wxtest::CaptureClientArea(m_canvas), fit ? 150 : 300, fit ? 50 : 150, *wxBLUE, 1);
    }
}

// Real keys typed on the canvas: Up and Down turn pages (go to the owner) in fit
// mode and scroll the view at real size; other keys always go to the owner.
TEST_F(CanvasTest, UpAndDownScrollOnlyAtRealSize)
{
    ASSERT_TRUE(Show(SavedImage(RedBlue(1000, 1000), wxBITMAP_TYPE_PNG)));
    wxUIActionSimulator keyboard;
    m_canvas->SetFocus();
    keyboard.MouseMove(m_canvas->ClientToScreen(wxPoint(200, 150)));
    wxtest::ProcessEvents();

    for (int key : {WXK_DOWN, WXK_UP, WXK_PAGEDOWN, WXK_F9})
        keyboard.Char(key);
    wxtest::ProcessEvents();
    EXPECT_EQ((std::vector<int>{WXK_DOWN, WXK_UP, WXK_PAGEDOWN, WXK_F9}), m_owner.keys);

    m_owner.keys.clear();
    m_canvas->SetFitMode(0);
    wxtest::ProcessEvents();
    keyboard.Char(WXK_DOWN);
    keyboard.Char(WXK_DOWN);
    keyboard.Char(WXK_PAGEUP);
    wxtest::ProcessEvents();
    EXPECT_EQ(std::vector<int>{WXK_PAGEUP}, m_owner.keys);
    EXPECT_GT(m_canvas->GetViewStart().y, 0);
}

// The wheel turns pages through the owner, in both modes, and never scrolls.
TEST_F(CanvasTest, WheelGoesToTheOwner)
{
    m_canvas->SetFitMode(0);
    ASSERT_TRUE(Show(SavedImage(RedBlue(1000, 1000), wxBITMAP_TYPE_PNG)));
    wxMouseEvent wheel(wxEVT_MOUSEWHEEL);
    wheel.m_wheelRotation = -120;
    wheel.m_wheelDelta = 120;
    wheel.m_linesPerAction = 3;
    wheel.SetEventObject(m_canvas);
    m_canvas->GetEventHandler()->ProcessEvent(wheel);
    wxtest::ProcessEvents();
    EXPECT_EQ(std::vector<int>{-120}, m_owner.wheels);
    EXPECT_EQ(wxPoint(0, 0), m_canvas->GetViewStart());
}

}  // namespace
