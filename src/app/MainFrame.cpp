#include "MainFrame.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <wx/accel.h>
#include <wx/filedlg.h>
#include <wx/intl.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/statusbr.h>
#include <wx/textdlg.h>

#include "AppIcon.h"
#include "CrateOpenText.h"
#include "CrateUnBond.h"
#include "Diag.h"
#include "MyFileDropTraget.h"
#include "PageLayout.h"
#include "PagePicture.h"
#include "ReadingMemory.h"

namespace {

const char kSource[] = "MainFrame";
const char kProgramTitle[] = "ZTK Viewer";

struct SMenuItemDesc
{
    int id;
    const char* label;  // empty for stock items: the toolkit supplies label and shortcut
    const char* help;
    wxItemKind kind = wxITEM_NORMAL;
};

struct SMenuDesc
{
    const char* title;
    std::vector<SMenuItemDesc> items;
};

// "PAGEDN" is no key name of the toolkit's accelerator syntax, so the two
// "Next" items carry no shortcut; Page Down reaches them through the key handler.
const SMenuDesc kMenus[] = {
    {"&File",
     {{wxID_OPEN, "&Open File...\tCtrl+O", "Loads a ztk file"},
      {ID_TEST, "&Test...\tCtrl+T", "Test"},
      {wxID_EXIT, "", ""}}},
    {"&Action",
     {{ID_NEXT_IMAGE, "Next image\tPAGEDN", "Move to next image"},
      {ID_PREV_IMAGE, "Previous image\tPAGEUP", "Move to previous image"},
      {ID_NEXT_10_IMAGES, "Next 10 image\tCtrl+PAGEDN", "Move to next 10 image"},
      {ID_PREV_10_IMAGES, "Previous 10 image\tCtrl+PAGEUP", "Move to previous 10 image"},
      {ID_FIRST_IMAGE, "First image\tHome", "Move to first image"},
      {ID_LAST_IMAGE, "Last image\tEnd", "Move to last image"}}},
    {"&View",
     {{ID_FIT_SIZE, "Fit size\t0", "Stretch or shirink image to fit size"},
      {ID_ORIGINAL_SIZE, "Original size\t1", "1:1 Real size"},
      {ID_FIT_WIDTH, "Fit width\tW", "Fit the page to the window's width and scroll it up and down"},
      {ID_ZOOM_IN, "Zoom in\t+", "Enlarge the page by a step, up to 400%"},
      {ID_ZOOM_OUT, "Zoom out\t-", "Shrink the page by a step, down to 25%"},
      {ID_ROTATE_RIGHT, "Rotate right\tR", "Turn every page 90 degrees clockwise"},
      {ID_ROTATE_LEFT, "Rotate left\tShift+R", "Turn every page 90 degrees anticlockwise"},
      {ID_TWO_PAGES, "Two pages\tD", "Show two pages side by side", wxITEM_CHECK},
      {ID_RIGHT_TO_LEFT, "Right to left\tM", "Read from right to left: the earlier page on the right",
       wxITEM_CHECK},
      {ID_PAIR_COVER, "Pair the cover", "Show the first page beside the second in two-page mode",
       wxITEM_CHECK}}},
    {"&Help", {{wxID_ABOUT, "", ""}}},
};

// Where a navigation command goes: a step from the current page, or an end
// of the book whatever its size.
enum ENavigationBase
{
    FROM_CURRENT,
    FROM_FIRST,
    FROM_LAST,
};

struct SNavigation
{
    int id;
    ENavigationBase base;
    int step;
};

const SNavigation kNavigation[] = {
    {ID_NEXT_IMAGE, FROM_CURRENT, 1},      {ID_PREV_IMAGE, FROM_CURRENT, -1},
    {ID_NEXT_10_IMAGES, FROM_CURRENT, 10}, {ID_PREV_10_IMAGES, FROM_CURRENT, -10},
    {ID_FIRST_IMAGE, FROM_FIRST, 0},       {ID_LAST_IMAGE, FROM_LAST, 0},
};

wxMenuBar* CreateMenuBar()
{
    wxMenuBar* bar = new wxMenuBar;
    for (const SMenuDesc& desc : kMenus) {
        wxMenu* menu = new wxMenu(wxEmptyString, 0);
        for (const SMenuItemDesc& item : desc.items)
            menu->Append(item.id, item.label, item.help, item.kind);
        bar->Append(menu, desc.title);
    }
    return bar;
}

// The same shortcuts as the menus, held by the frame. GTK hands keys to the
// focused canvas first, where a scrolled window consumes Home, End, Page Up,
// digits and the like before the menu accelerators see them; the toolkit
// looks a frame's own table up before the focused window's key handlers.
wxAcceleratorTable AcceleratorsOf(wxMenuBar* bar)
{
    std::vector<wxAcceleratorEntry> entries;
    for (size_t m = 0; m < bar->GetMenuCount(); ++m) {
        for (wxMenuItem* item : bar->GetMenu(m)->GetMenuItems()) {
            std::unique_ptr<wxAcceleratorEntry> accel(item->GetAccel());
            if (accel)
                entries.emplace_back(accel->GetFlags(), accel->GetKeyCode(), item->GetId());
        }
    }
    return wxAcceleratorTable(static_cast<int>(entries.size()), entries.data());
}

// An entry name as a reader knows paths, with slashes.
wxString EntryName(const SCrateFileItem* item)
{
    wxString name(item->fileNameW);
    name.Replace("\\", "/");
    return name;
}

}  // namespace

wxDEFINE_EVENT(EVT_PAGE_PREPARED, wxThreadEvent);

// clang-format off
wxBEGIN_EVENT_TABLE(MainFrame, wxFrame)
    EVT_MENU(wxID_OPEN, MainFrame::OnOpen)
    EVT_MENU(ID_TEST, MainFrame::OnTest)
    EVT_MENU(wxID_EXIT, MainFrame::OnExit)
    EVT_MENU(wxID_ABOUT, MainFrame::OnAbout)
    EVT_MENU_RANGE(ID_NEXT_IMAGE, ID_LAST_IMAGE, MainFrame::OnNavigate)
    EVT_MENU_RANGE(ID_FIT_WIDTH, ID_PAIR_COVER, MainFrame::OnViewCommand)
    EVT_MENU(ID_FIT_SIZE, MainFrame::OnFitSize)
    EVT_MENU(ID_ORIGINAL_SIZE, MainFrame::OnOriginalSize)
    EVT_KEY_DOWN(MainFrame::OnKeyDown)
    EVT_CLOSE(MainFrame::OnClose)
wxEND_EVENT_TABLE()
// clang-format on

bool MyFileDropTraget::OnDropFiles(wxCoord x, wxCoord y, const wxArrayString& files)
{
    return m_frame->OnDropFiles(x, y, files);
}

MainFrame::MainFrame()
    : wxFrame(nullptr, wxID_ANY, kProgramTitle, wxDefaultPosition, wxSize(800, 600),
              wxDEFAULT_FRAME_STYLE, "frame"),
      m_count(0),
      m_current(-1),
      m_preparer([this] { wxQueueEvent(this, new wxThreadEvent(EVT_PAGE_PREPARED)); })
{
    Bind(EVT_PAGE_PREPARED, &MainFrame::OnPagePrepared, this);
    // The canvas is the frame's only content window, so the frame's default
    // layout makes it fill the client area; the size here is a placeholder.
    m_canvas = new CanvasWnd(this, wxID_ANY, wxPoint(0, 0), wxSize(10, 10));
    m_canvas->SetOwner(this);
    SetDropTarget(new MyFileDropTraget(this));
    m_canvas->SetDropTarget(new MyFileDropTraget(this));
    SetIcon(AppIcon());
    CentreOnScreen(wxBOTH);
    ReadingMemory::RestoreWindow(this);
    CreateBars();
    m_settings = ReadingMemory::LoadView();
    ShowSettings(false);
    Show(true);
}

void MainFrame::CreateBars()
{
    wxMenuBar* bar = CreateMenuBar();
    SetMenuBar(bar);
    SetAcceleratorTable(AcceleratorsOf(bar));
    // Field 0: book and position; field 1: the page and the book's title.
    CreateStatusBar(2, wxST_SIZEGRIP | wxFULL_REPAINT_ON_RESIZE, 0, "status_line");
}

bool MainFrame::OpenFile(const wxString& path)
{
    CloseFile();
    if (!m_crateMan.Open(path.wc_str(), nullptr)) {
        wxMessageBox(wxString::Format("Can't open file:%s\nErr:%d", path, m_crateMan.GetLastError()) +
                         "\n" + CrateOpenFailureText(m_crateMan, path.wc_str()),
                     "Message", wxOK | wxCENTRE);
        return false;
    }
    m_pages.Build(m_crateMan.GetExtractor(), m_crateMan.GetFormat() == CRATE_FORMAT_ZIP);
    m_count = m_pages.GetCount();
    m_path = path;
    m_preparer.Open(path);
    m_current = m_count > 0 ? std::min(ReadingMemory::LastPage(path), m_count - 1) : 0;
    // The display name is the last component; a path with a slash is cut only
    // there, one without at its last backslash.
    m_fileName = path.Contains("/") ? path.AfterLast('/') : path.AfterLast('\\');
    ShowCurrentPage();
    return true;
}

void MainFrame::CloseFile()
{
    m_preparer.Close();
    m_shown = SPreparedPage();
    m_shownPair = SPreparedPage();
    m_crateMan.Close();
    m_pages.Clear();
    m_count = 0;
    m_current = -1;
    m_fileName.clear();
    m_path.clear();
    m_pageNotes.clear();
    m_passwordDeclined = false;
    m_canvas->ShowPlaceholder(wxString());
    UpdateTitle();
}

void MainFrame::ShowCurrentPage()
{
    if (m_current < 0)
        return;
    if (m_count == 0) {
        m_canvas->ShowPlaceholder("This archive holds no pictures.");
        UpdateTitle();
        return;
    }
    SPreparedPage page;
    SPreparedPage second;
    if (!TakeCurrentPages(CurrentView(), &page, &second)) {
        ShowPreparing();
        return;
    }
    m_pageNotes = PageNotes(m_current, page);
    if (second.ok)
        m_pageNotes += " + " + PageNotes(m_current + 1, second);
    ShowPages(std::move(page), std::move(second));
    ReadingMemory::SetLastPage(m_path, m_current);
    UpdateTitle();
    PrepareAround();
}

bool MainFrame::TakeCurrentPages(const SPageView& view, SPreparedPage* page, SPreparedPage* second)
{
    if (!TakePage(m_current, view, page))
        return false;
    if (!PairsWithNext(m_current, *page))
        return true;
    if (!TakePage(m_current + 1, view, second)) {
        m_preparer.Keep(std::move(*page));
        return false;
    }
    if (!second->ok || second->IsSpread()) {
        m_preparer.Keep(std::move(*second));
        *second = SPreparedPage();
    }
    return true;
}

bool MainFrame::TakePage(int index, const SPageView& view, SPreparedPage* page)
{
    for (;;) {
        if (!m_preparer.Take({index, m_pages.GetEntry(index)}, view, page, m_patienceMs))
            return false;
        const int code = page->extractError;
        const bool needsPassword = code == CRATEERR_PASSWORD_REQUIRED || code == CRATEERR_INVALID_PASSWORD;
        if (!needsPassword || m_passwordDeclined || !AskPassword(code == CRATEERR_INVALID_PASSWORD))
            return true;
    }
}

void MainFrame::ShowPreparing()
{
    m_preparer.Keep(std::move(m_shown));
    m_preparer.Keep(std::move(m_shownPair));
    m_shown = SPreparedPage();
    m_shownPair = SPreparedPage();
    m_pageNotes = EntryName(m_crateMan.GetFileList()->GetItem(m_pages.GetEntry(m_current))) + " (being prepared)";
    m_canvas->ShowPlaceholder(wxString::Format("Page %d is being prepared...", m_current + 1));
    UpdateTitle();
    PrepareAround();
}

wxString MainFrame::PageNotes(int index, const SPreparedPage& page)
{
    wxString notes = EntryName(m_crateMan.GetFileList()->GetItem(m_pages.GetEntry(index)));
    if (page.ok)
        notes += wxString::Format(" (%d x %d)", page.picture.fullSize.x, page.picture.fullSize.y);
    return notes;
}

void MainFrame::ShowPages(SPreparedPage page, SPreparedPage second)
{
    SPagePicture joined;
    if (second.ok && JoinPages(page.picture, second.picture, m_settings.rightToLeft, page.view.background,
                               m_preparer.Pool(), &joined))
        m_canvas->ShowPicture(WrapPicture(joined), joined.pixels);
    else if (page.ok)
        m_canvas->ShowPicture(WrapPicture(page.picture), page.picture.pixels);
    else
        m_canvas->ShowPlaceholder(wxString::Format("Page %d (%s) cannot be shown:\n%s", m_current + 1,
                                                   m_pageNotes, page.reason));
    m_preparer.Keep(std::move(m_shown));
    m_preparer.Keep(std::move(m_shownPair));
    m_shown = std::move(page);
    m_shownPair = std::move(second);
}

SPageView MainFrame::CurrentView() const
{
    SPageView view;
    view.mode = m_settings.mode;
    if (view.mode != EViewMode::RealSize)
        view.area = m_canvas->GetClientSize();
    view.zoom = ZoomPercent(m_settings.zoomStep);
    view.rotation = m_settings.rotation;
    view.half = m_settings.twoPages;
    view.background = m_canvas->GetBackgroundColour().GetRGB();
    return view;
}

void MainFrame::PrepareAround()
{
    if (m_count <= 0 || m_current < 0)
        return;
    const SPageView view = CurrentView();
    std::vector<SWantedPage> wanted;
    const auto want = [&](int page) {
        if (page >= 0 && page < m_count)
            wanted.push_back({page, m_pages.GetEntry(page)});
    };
    // First the pages to show, when they are not on show for this view.
    if (m_shown.page != m_current || m_shown.view != view) {
        want(m_current);
        if (m_settings.twoPages)
            want(m_current + 1);
    }
    const int next = m_current + ShownCount();
    want(next);
    if (m_settings.twoPages)
        want(next + 1);
    // Pages larger than the window are large: only the next ones are kept
    // beside the shown ones.
    if (view.mode == EViewMode::Fit && view.zoom <= 100) {
        want(m_current - 1);
        if (m_settings.twoPages)
            want(m_current - 2);
    }
    m_preparer.Want(wanted, view);
}

void MainFrame::OnPagePrepared(wxThreadEvent&)
{
    m_preparer.Collect();
    if (m_count <= 0 || m_current < 0)
        return;
    const SPageView view = CurrentView();
    // The page being prepared is shown once it is ready (with the page
    // beside it, once that is ready too).
    if (m_shown.page != m_current) {
        if (m_preparer.IsReady(m_current, view))
            ShowCurrentPage();
        return;
    }
    // The pages on show were made for another view: they are replaced once
    // their new versions are ready.
    if (m_shown.view != view && m_preparer.IsReady(m_current, view) &&
        (m_shownPair.page < 0 || m_preparer.IsReady(m_current + 1, view)))
        ShowCurrentPage();
}

void MainFrame::OnCanvasResized()
{
    PrepareAround();
}

bool MainFrame::AskPassword(bool wrong)
{
    const wxString message = (wrong ? "Wrong password. " : "") +
                             wxString::Format("Enter the password of %s:", m_fileName);
    wxPasswordEntryDialog dialog(this, message, "Password required");
    if (dialog.ShowModal() != wxID_OK) {
        m_passwordDeclined = true;
        return false;
    }
    // The password goes to the page preparation, which keeps it while the
    // book is open; the copies here are wiped.
    wxCharBuffer password = dialog.GetValue().utf8_str();
    std::string copy(password.data(), password.length());
    m_preparer.SetPassword(copy);
    std::fill(copy.begin(), copy.end(), '\0');
    std::memset(password.data(), 0, password.length());
    dialog.SetValue(wxString());
    return true;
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
    if (!m_fileName.empty() && m_shownPair.page >= 0)
        text = m_fileName + wxString::Format(wxGetTranslation(" (%d-%d/%d) - %s"), m_current + 1,
                                             m_current + 2, m_count, kProgramTitle);
    else if (!m_fileName.empty())
        text = m_fileName + wxString::Format(wxGetTranslation(" (%d/%d) - %s"), m_current + 1,
                                             m_count, kProgramTitle);
    // The caption shows the same text as the status bar, so task bars and
    // window lists tell which book and page are open.
    SetLabel(text);
    SetTitle(text);
    SetStatusText(text, 0);
    wxString notes = BookNotes();
    if (!m_pageNotes.empty())
        notes = notes.empty() ? m_pageNotes : notes + " - " + m_pageNotes;
    if (GetStatusBar() && GetStatusBar()->GetFieldsCount() > 1)
        SetStatusText(notes, 1);
}

wxString MainFrame::BookNotes()
{
    wxString notes;
    if (m_fileName.empty())
        return notes;
    if (m_crateMan.IsBroken())
        notes = wxString::Format("damaged: %d entries could be read",
                                 m_crateMan.GetExtractor()->GetFileList()->GetCount());
    if (m_crateMan.GetFormat() == CRATE_FORMAT_ZTK) {
        const SBondBookInfo& book =
            static_cast<CCrateUnBond*>(m_crateMan.GetExtractor())->GetBookInfo();
        wxString about(book.title);
        if (!book.writer.empty())
            about += (about.empty() ? "by " : " by ") + wxString(book.writer);
        if (!about.empty())
            notes = notes.empty() ? about : notes + " - " + about;
    }
    return notes;
}

void MainFrame::SetFullScreen(bool on)
{
    ShowFullScreen(on, wxFULLSCREEN_ALL);
}

void MainFrame::OnKeyDown(wxKeyEvent& event)
{
    const int code = event.GetKeyCode();
    // At real size Left and Right scroll a page wider than the window.
    if ((code == WXK_LEFT || code == WXK_RIGHT) && m_canvas->IsWiderThanWindow()) {
        event.Skip();
        return;
    }
    int direction = 0;
    switch (code) {
    case WXK_UP:
    case WXK_F9:
    case WXK_PAGEUP:
    case WXK_BACK:
        direction = -1;
        break;
    case WXK_DOWN:
    case WXK_F10:
    case WXK_PAGEDOWN:
    case WXK_SPACE:
        direction = 1;
        break;
    // Left and Right follow the reading direction.
    case WXK_LEFT:
        direction = m_settings.rightToLeft ? 1 : -1;
        break;
    case WXK_RIGHT:
        direction = m_settings.rightToLeft ? -1 : 1;
        break;
    // The zoom keys as typed on any layout (+ is shifted = on many).
    case '+':
    case '=':
    case WXK_NUMPAD_ADD:
        ViewCommand(ID_ZOOM_IN);
        return;
    case '-':
    case WXK_NUMPAD_SUBTRACT:
        ViewCommand(ID_ZOOM_OUT);
        return;
    case WXK_F11:
        SetFullScreen(!IsFullScreen());
        return;
    case WXK_ESCAPE:
        if (IsFullScreen())
            SetFullScreen(false);
        else
            event.Skip();
        return;
    default:
        event.Skip();
        return;
    }
    if (event.ControlDown())
        GoToPage(m_current + 10 * direction);
    else
        Turn(direction);
}

void MainFrame::OnMouseWheel(wxMouseEvent& event)
{
    // The toolkit reports the wheel rolled away from the user as positive.
    const int rotation = event.GetWheelRotation();
    if (rotation != 0)
        Turn(rotation > 0 ? 1 : -1);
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
    wxFileDialog dialog(this, "Open a book (ZTK, ZIP or CBZ)", wxEmptyString, wxEmptyString,
                        "ZTK books and ZIP archives|*.ztk;*.ZTK;*.zip;*.ZIP;"
                        "|Comic book archives (*.cbz)|*.cbz;*.CBZ"
                        "|All files|*",
                        wxFD_OPEN, wxDefaultPosition, wxDefaultSize, "filedlg");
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

void MainFrame::OnClose(wxCloseEvent& event)
{
    ReadingMemory::SaveWindow(this);
    event.Skip();  // the frame is destroyed as usual
}

wxAboutDialogInfo MainFrame::AboutInfo()
{
    wxAboutDialogInfo info;
    info.SetName(wxGetTranslation("razu - ZTK file viewer for multi platforms"));
    info.SetCopyright("razu is written and maintained by the razu developers.");
    info.SetDescription("For the keys and commands, see the razu manual page (man razu).");
    info.SetIcon(AppIcon());
    return info;
}

void MainFrame::OnAbout(wxCommandEvent&)
{
    wxAboutBox(AboutInfo());
}

void MainFrame::OnNavigate(wxCommandEvent& event)
{
    for (const SNavigation& nav : kNavigation) {
        if (nav.id != event.GetId())
            continue;
        if (nav.base == FROM_CURRENT && (nav.step == 1 || nav.step == -1))
            Turn(nav.step);
        else
            GoToPage(nav.base == FROM_CURRENT ? m_current + nav.step : nav.base == FROM_FIRST ? 0 : m_count - 1);
    }
}
