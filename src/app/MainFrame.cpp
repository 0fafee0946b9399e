#include "MainFrame.h"

#include <wx/filedlg.h>
#include <wx/intl.h>
#include <wx/msgdlg.h>

#include "CrateIO.h"
#include "Diag.h"
#include "MyFileDropTraget.h"

namespace {

const char kSource[] = "MainFrame";
const char kProgramTitle[] = "ZTK Viewer";

}  // namespace

// clang-format off
wxBEGIN_EVENT_TABLE(MainFrame, wxFrame)
    EVT_MENU(wxID_OPEN, MainFrame::OnOpen)
    EVT_MENU(ID_TEST, MainFrame::OnTest)
    EVT_MENU(wxID_EXIT, MainFrame::OnExit)
    EVT_MENU(wxID_ABOUT, MainFrame::OnAbout)
    EVT_MENU(ID_NEXT_IMAGE, MainFrame::OnNextImage)
    EVT_MENU(ID_PREV_IMAGE, MainFrame::OnPrevImage)
    EVT_MENU(ID_NEXT_10_IMAGES, MainFrame::OnNext10Images)
    EVT_MENU(ID_PREV_10_IMAGES, MainFrame::OnPrev10Images)
    EVT_MENU(ID_FIRST_IMAGE, MainFrame::OnFirstImage)
    EVT_MENU(ID_LAST_IMAGE, MainFrame::OnLastImage)
    EVT_MENU(ID_FIT_SIZE, MainFrame::OnFitSize)
    EVT_MENU(ID_ORIGINAL_SIZE, MainFrame::OnOriginalSize)
    EVT_KEY_DOWN(MainFrame::OnKeyDown)
wxEND_EVENT_TABLE()
// clang-format on

bool MyFileDropTraget::OnDropFiles(wxCoord x, wxCoord y, const wxArrayString& files)
{
    return m_frame->OnDropFiles(x, y, files);
}

MainFrame::MainFrame(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& pos,
                     const wxSize& size, long style)
    : wxFrame(parent, id, title, pos, size, style, "frame"), m_count(0), m_current(-1)
{
    // The canvas is the frame's only content window, so the frame's default
    // layout makes it fill the client area; the size here is a placeholder.
    m_canvas = new CanvasWnd(this, wxID_ANY, wxPoint(0, 0), wxSize(10, 10));
    m_canvas->SetOwner(this);
    SetDropTarget(new MyFileDropTraget(this));
    m_canvas->SetDropTarget(new MyFileDropTraget(this));
}

bool MainFrame::OpenFile(const wxString& path)
{
    CloseFile();
    if (!m_crateMan.Open(path.wc_str(), nullptr)) {
        wxMessageBox(wxString::Format("Can't open file:%s\nErr:%d", path, m_crateMan.GetLastError()),
                     "Message", wxOK | wxCENTRE);
        return false;
    }
    m_count = m_crateMan.GetFileList()->GetCount();
    m_current = 0;
    // The display name is the last component; a path with a slash is cut only
    // there, one without at its last backslash.
    m_fileName = path.Contains("/") ? path.AfterLast('/') : path.AfterLast('\\');
    ShowCurrentPage();
    return true;
}

void MainFrame::CloseFile()
{
    m_crateMan.Close();
    m_count = 0;
    m_current = -1;
    m_fileName.clear();
    UpdateTitle();
}

void MainFrame::ShowCurrentPage()
{
    if (m_current < 0)
        return;
    ICrateExtractor* extractor = m_crateMan.GetExtractor();
    extractor->SetCurrentItem(m_current);
    // The entry's bytes live only while the canvas decodes them.
    CCrateMemIO entry;
    if (extractor->ExtractCurrentItemToStream(&entry))
        m_canvas->LoadFromMemory(entry.GetBuffer(), static_cast<int>(entry.GetSize()));
    UpdateTitle();
}

bool MainFrame::GoToPage(int index)
{
    if (m_count == 0) {
        AssertAt(kSource, 401);
        return false;
    }
    if (index < 0)
        index = 0;
    if (index > m_count - 1)
        index = m_count - 1;
    if (index != m_current) {
        m_current = index;
        ShowCurrentPage();
    }
    return true;
}

void MainFrame::UpdateTitle()
{
    wxString text = kProgramTitle;
    if (!m_fileName.empty())
        text = m_fileName + wxString::Format(wxGetTranslation(" (%d/%d) - %s"), m_current + 1,
                                             m_count, kProgramTitle);
    // The caption shows the same text as the status bar, so task bars and
    // window lists tell which book and page are open.
    SetLabel(text);
    SetTitle(text);
    SetStatusText(text, 0);
}

void MainFrame::OnKeyDown(wxKeyEvent& event)
{
    const int step = event.ControlDown() ? 10 : 1;
    switch (event.GetKeyCode()) {
    case WXK_UP:
    case WXK_F9:
    case WXK_PAGEUP:
        GoToPage(m_current - step);
        break;
    case WXK_DOWN:
    case WXK_F10:
    case WXK_PAGEDOWN:
        GoToPage(m_current + step);
        break;
    default:
        event.Skip();
        break;
    }
}

void MainFrame::OnMouseWheel(wxMouseEvent& event)
{
    // The toolkit reports the wheel rolled away from the user as positive.
    const int rotation = event.GetWheelRotation();
    if (rotation > 0)
        GoToPage(m_current + 1);
    else if (rotation < 0)
        GoToPage(m_current - 1);
}

bool MainFrame::OnDropFiles(wxCoord, wxCoord, const wxArrayString& files)
{
    if (files.IsEmpty()) {
        AssertAt(kSource, 479);
        return false;
    }
    OpenFile(files[0]);
    return true;
}

void MainFrame::OnOpen(wxCommandEvent&)
{
    wxFileDialog dialog(this, "Please choose a ztk file", wxEmptyString, wxEmptyString,
                        "*.ztk;*.ZTK;*.zip;*.ZIP;", wxFD_OPEN, wxDefaultPosition, wxDefaultSize,
                        "filedlg");
    if (dialog.ShowModal() == wxID_OK)
        OpenFile(dialog.GetPath());
}

void MainFrame::OnTest(wxCommandEvent&)
{
    wxMessageBox("Just test", "Message", wxOK | wxCENTRE);
}

void MainFrame::OnExit(wxCommandEvent&)
{
    Close(true);
}

wxAboutDialogInfo MainFrame::AboutInfo()
{
    wxAboutDialogInfo info;
    info.SetName(wxGetTranslation("razu - ZTK file viewer for multi platforms"));
    info.SetCopyright("razu is written and maintained by the razu developers.");
    info.SetDescription("For the keys and commands, see the razu manual page (man razu).");
    return info;
}

void MainFrame::OnAbout(wxCommandEvent&)
{
    wxAboutBox(AboutInfo());
}

void MainFrame::OnNextImage(wxCommandEvent&)
{
    GoToPage(m_current + 1);
}

void MainFrame::OnPrevImage(wxCommandEvent&)
{
    GoToPage(m_current - 1);
}

void MainFrame::OnNext10Images(wxCommandEvent&)
{
    GoToPage(m_current + 10);
}

void MainFrame::OnPrev10Images(wxCommandEvent&)
{
    GoToPage(m_current - 10);
}

// First and last are the ends of the archive whatever its size.
void MainFrame::OnFirstImage(wxCommandEvent&)
{
    GoToPage(0);
}

void MainFrame::OnLastImage(wxCommandEvent&)
{
    GoToPage(m_count - 1);
}

void MainFrame::OnFitSize(wxCommandEvent&)
{
    m_canvas->SetFitMode(1);
}

void MainFrame::OnOriginalSize(wxCommandEvent&)
{
    m_canvas->SetFitMode(0);
}
