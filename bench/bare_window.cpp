// The floor of a page turn: a bare toolkit window that answers Page Down and
// Page Up by painting the next or previous colour of the window benchmark's
// pages, so the benchmark can time the toolkit and the display alone, in the
// same run and the same way as the viewers.
//
//   bare_window PAGES             paints a solid colour
//   bare_window PAGES --bitmap    draws a prepared bitmap of the fitted page's
//                                 size (683x1024 in a 1280x1024 window), as a
//                                 viewer that keeps its pages in memory does
//   bare_window PAGES --bars      paints a solid colour in a window with a menu
//                                 bar and a status bar like the viewer's (five
//                                 menus of six items with shortcuts, two
//                                 fields), given its outer size as the viewer
//                                 restores its window: the floor of starting
//                                 a window such as the viewer's
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <wx/dcbuffer.h>
#include <wx/wx.h>

namespace {

// The colours of the benchmark's pages, page i showing kColours[i % 10].
const unsigned char kColours[][3] = {{230, 40, 40},  {40, 200, 60},  {50, 70, 230},  {230, 210, 40},
                                     {200, 50, 210}, {40, 210, 210}, {250, 140, 30}, {130, 40, 160},
                                     {120, 200, 40}, {240, 120, 170}};
constexpr int kColourCount = sizeof kColours / sizeof kColours[0];
const wxSize kPageSize(683, 1024);

wxColour PageColour(int page)
{
    const unsigned char* c = kColours[page % kColourCount];
    return wxColour(c[0], c[1], c[2]);
}

// The page: a panel that takes the keyboard focus, as a viewer's canvas does.
class CBarePage : public wxPanel
{
public:
    CBarePage(wxWindow* parent, int pages, bool bitmaps)
        : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxWANTS_CHARS), m_pages(pages)
    {
        SetBackgroundStyle(wxBG_STYLE_PAINT);
        if (bitmaps) {
            for (int i = 0; i < kColourCount; ++i) {
                wxImage page(kPageSize);
                page.SetRGB(wxRect(kPageSize), PageColour(i).Red(), PageColour(i).Green(), PageColour(i).Blue());
                m_bitmaps.emplace_back(page);
            }
        }
        Bind(wxEVT_PAINT, &CBarePage::OnPaint, this);
        Bind(wxEVT_KEY_DOWN, &CBarePage::OnKey, this);
    }

private:
    void OnPaint(wxPaintEvent&)
    {
        wxPaintDC dc(this);
        const wxSize client = GetClientSize();
        if (m_bitmaps.empty()) {
            dc.SetBackground(wxBrush(PageColour(m_page)));
            dc.Clear();
            return;
        }
        dc.SetBackground(*wxBLACK_BRUSH);
        dc.Clear();
        dc.DrawBitmap(m_bitmaps[m_page % kColourCount], (client.x - kPageSize.x) / 2,
                      (client.y - kPageSize.y) / 2);
    }

    void OnKey(wxKeyEvent& event)
    {
        const int step = event.GetKeyCode() == WXK_PAGEDOWN ? 1 : event.GetKeyCode() == WXK_PAGEUP ? -1 : 0;
        if (step == 0) {
            event.Skip();
            return;
        }
        m_page = std::clamp(m_page + step, 0, m_pages - 1);
        Refresh(false);
    }

    int m_pages;
    int m_page = 0;
    std::vector<wxBitmap> m_bitmaps;
};

void AddBars(wxFrame* frame)
{
    wxMenuBar* bar = new wxMenuBar;
    for (int m = 0; m < 5; ++m) {
        wxMenu* menu = new wxMenu;
        for (int i = 0; i < 6; ++i)
            menu->Append(wxID_HIGHEST + 10 * m + i, wxString::Format("Item %d\tCtrl+%c", i, 'A' + 6 * m + i));
        bar->Append(menu, wxString::Format("Menu %d", m + 1));
    }
    frame->SetMenuBar(bar);
    frame->CreateStatusBar(2);
}

class CBareApp : public wxApp
{
public:
    bool OnInit() override
    {
        const int pages = argc > 1 ? std::max(1, std::atoi(argv[1].c_str())) : 6;
        const bool bitmaps = argc > 2 && argv[2] == "--bitmap";
        const bool bars = argc > 2 && argv[2] == "--bars";
        wxFrame* frame = new wxFrame(nullptr, wxID_ANY, "bare window");
        wxPanel* page = new CBarePage(frame, pages, bitmaps);
        if (bars) {
            AddBars(frame);
            frame->SetSize(wxRect(0, 0, 1280, 1024));
        } else {
            frame->SetClientSize(1280, 1024);
        }
        frame->Show();
        page->SetFocus();
        return true;
    }
};

}  // namespace

wxIMPLEMENT_APP_NO_MAIN(CBareApp);

// Started as razu starts: GTK told that no OpenGL is drawn, so it loads no
// OpenGL driver to choose its visuals (razu's start does the same).
int main(int argc, char** argv)
{
    setenv("GDK_GL", "disable", 0);
    return wxEntry(argc, argv);
}
