// Pages turned by keys are read off the screen, drawn from surfaces on the
// display (made before the turn) and from bitmaps, as on displays without
// such surfaces: the right page, at the right place, after turns back and
// forth, a resize, and closing and opening the book again.
#include <wx/frame.h>

#include "FrameFixture.h"
#include "PageSurface.h"

namespace {

using frametest::FrameTest;

class SurfaceTest : public FrameTest, public testing::WithParamInterface<bool>
{
protected:
    // Waits until the workers are done and their pages are taken in (and
    // put on the display ahead of the turn).
    void Settle()
    {
        for (int i = 0; i < 500 && !m_frame->IsPreparationIdle(); ++i)
            wxtest::ProcessEvents(20);
        ASSERT_TRUE(m_frame->IsPreparationIdle());
        wxtest::ProcessEvents(50);
    }

    // The screen shows page index fitted: a 60 x 90 page in a wider canvas
    // fills its height and is centred, the background on either side.
    void ExpectShown(int index)
    {
        CanvasWnd* canvas = m_frame->GetCanvas();
        wxtest::ProcessEvents(30);
        const wxImage screen = wxtest::CaptureClientArea(canvas);
        ASSERT_TRUE(screen.IsOk());
        const int middle = screen.GetHeight() / 2;
        int first = -1;
        int last = -1;
        for (int x = 0; x < screen.GetWidth(); ++x) {
            const wxColour at(screen.GetRed(x, middle), screen.GetGreen(x, middle), screen.GetBlue(x, middle));
            if (NearColour(at, PageColour(index))) {
                first = first < 0 ? x : first;
                last = x;
            }
        }
        const wxSize client = canvas->GetClientSize();
        const int width = client.y * 60 / 90;
        EXPECT_NEAR(last - first + 1, width, 2) << "page " << index + 1;
        EXPECT_NEAR(first, (client.x - width) / 2, 2) << "page " << index + 1;
        const wxColour edge(screen.GetRed(1, middle), screen.GetGreen(1, middle), screen.GetBlue(1, middle));
        EXPECT_TRUE(NearColour(edge, canvas->GetBackgroundColour())) << "page " << index + 1;
    }

    // Whether the page on show is drawn from a surface: always with them,
    // once the page is prepared for the window's size.
    void ExpectFromSurface()
    {
        EXPECT_EQ(m_frame->GetCanvas()->DrawsFromSurface(), GetParam() && CPageSurface::IsBuiltIn());
    }

    // Turns one page by key; with surfaces, the page turned to was put on
    // the display before the key, so the turn makes no surface.
    void Turn(int key, int expected)
    {
        Settle();
        const int made = m_frame->GetCanvas()->SurfacesMade();
        Key(key);
        EXPECT_EQ(m_frame->GetCurrent(), expected);
        EXPECT_EQ(m_frame->GetCanvas()->SurfacesMade(), made) << "the turn to page " << expected + 1
                                                              << " put the page on the display";
        ExpectShown(expected);
        ExpectFromSurface();
    }
};

TEST_P(SurfaceTest, TurnsResizeAndReopenShowTheRightPage)
{
    const std::string book = Book("book.zip", 5);
    m_frame->SetClientSize(700, 500);
    wxtest::ProcessEvents(100);
    m_frame->GetCanvas()->UseSurfaces(GetParam());
    ASSERT_TRUE(m_frame->OpenFile(book));
    ExpectShown(0);
    ExpectFromSurface();
    const int forward[] = {1, 2, 3, 4};
    for (int page : forward)
        Turn(WXK_PAGEDOWN, page);
    const int back[] = {3, 2};
    for (int page : back)
        Turn(WXK_PAGEUP, page);

    // The canvas fits the page itself until the size settles, then shows it
    // prepared for the new size.
    m_frame->SetClientSize(900, 640);
    wxtest::ProcessEvents(100);
    ExpectShown(2);
    Settle();
    ExpectShown(2);
    ExpectFromSurface();
    Turn(WXK_PAGEDOWN, 3);

    m_frame->CloseFile();
    wxtest::ProcessEvents(50);
    EXPECT_FALSE(m_frame->GetCanvas()->DrawsFromSurface());
    ASSERT_TRUE(m_frame->OpenFile(book));
    const int reopened = m_frame->GetCurrent();
    ExpectShown(reopened);
    ExpectFromSurface();
    Turn(reopened > 0 ? WXK_PAGEUP : WXK_PAGEDOWN, reopened > 0 ? reopened - 1 : 1);
}

INSTANTIATE_TEST_SUITE_P(FromSurfacesAndBitmaps, SurfaceTest, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                             return info.param ? "Surfaces" : "Bitmaps";
                         });

}  // namespace
