#include "MainFrame.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <wx/filedlg.h>
#include <wx/intl.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/statusbr.h>
#include <wx/textdlg.h>

#include "AppIcon.h"
#include "Bookmarks.h"
#include "Diag.h"
#include "MenuBar.h"
#include "MyFileDropTraget.h"
#include "NavigationMenus.h"
#include "OpenBookDialog.h"
#include "NameText.h"
#include "ReadingMemory.h"
#include "ShelfBooks.h"
#include "ShelfWnd.h"

namespace {

const char kSource[] = "MainFrame";
const char kProgramTitle[] = "ZTK Viewer";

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

// A window size is taken as settled once it stayed for this long: a drag of
// the window's edge sends a size every few milliseconds, and making the pages
// anew for each would keep both workers busy with sizes no longer wanted.
constexpr int kResizeSettleMs = 80;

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
    EVT_MENU(ID_THUMBNAILS, MainFrame::OnThumbnails)
    EVT_MENU(ID_CONTINUOUS, MainFrame::OnContinuous)
    EVT_MENU(ID_SHELF, MainFrame::OnShelf)
    EVT_KEY_DOWN(MainFrame::OnKeyDown)
    EVT_CLOSE(MainFrame::OnClose)
wxEND_EVENT_TABLE()
// clang-format on

bool MyFileDropTraget::OnDropFiles(wxCoord x, wxCoord y, const wxArrayString& files)
{
    return m_frame->OnDropFiles(x, y, files);
}

MainFrame::MainFrame(const wxString& firstBook)
    : m_resizeSettle(this),
      m_reader([this] { wxQueueEvent(this, new wxThreadEvent(EVT_PAGE_PREPARED)); }, this)
{
    m_reader.SetSettings(ReadingMemory::LoadView());
    const ReadingMemory::SPageArea pages = ReadingMemory::RememberedPageArea();
    if (!firstBook.empty() && pages.IsKnown())
        StartFirstBook(firstBook, pages);
}

void MainFrame::Build()
{
    const ReadingMemory::SWindowPlace place = ReadingMemory::RememberedWindow();
    Create(nullptr, wxID_ANY, kProgramTitle, wxDefaultPosition, wxSize(800, 600), wxDEFAULT_FRAME_STYLE, "frame");
    CentreOnScreen(wxBOTH);
    ReadingMemory::PlaceWindow(this, place);
    Bind(EVT_PAGE_PREPARED, &MainFrame::OnPagePrepared, this);
    Bind(wxEVT_TIMER, &MainFrame::OnResizeSettled, this, m_resizeSettle.GetId());
    // The canvas is the frame's only content window, so the frame's default
    // layout makes it fill the client area; the size here is a placeholder.
    m_canvas = new CanvasWnd(this, wxID_ANY, wxPoint(0, 0), wxSize(10, 10));
    m_canvas->SetOwner(this);
    m_canvas->Bind(wxEVT_PAINT, &MainFrame::OnCanvasFirstPaint, this);
    SetDropTarget(new MyFileDropTraget(this));
    m_canvas->SetDropTarget(new MyFileDropTraget(this));
    // Beside the canvas the thumbnails, hidden until asked for, and in its
    // place in continuous mode the strip of pages.
    m_thumbnails = new CThumbnailBar(
        this, [this](const std::vector<int>& pages) { m_reader.WantThumbnails(pages, CThumbnailBar::ThumbnailBox()); },
        [this](int page) {
            GoToPage(page);
            // The keys stay with the pages, not the bar clicked.
            (IsContinuous() ? static_cast<wxWindow*>(m_strip) : m_canvas)->SetFocus();
        });
    m_thumbnails->Hide();
    m_strip = new CStripWnd(this, &m_reader, this, [this](int page) { OnStripTop(page); });
    m_strip->Hide();
    m_strip->SetBackgroundColour(m_canvas->GetBackgroundColour());
    m_strip->SetDropTarget(new MyFileDropTraget(this));
    wxBoxSizer* sizer = new wxBoxSizer(wxHORIZONTAL);
    sizer->Add(m_thumbnails, 0, wxEXPAND);
    sizer->Add(m_canvas, 1, wxEXPAND);
    sizer->Add(m_strip, 1, wxEXPAND);
    SetSizer(sizer);
    SetIcon(AppIcon());
    CreateBars();
    ShowSettings(false);
    BindNavigation();
    SetPreferences(SPreferences::Load(), m_reader.GetSettings());
    Show(true);
}

void MainFrame::CreateBars()
{
    wxMenuBar* bar = CreateMenuBar();
    AddNavigationMenus(bar);
    SetMenuBar(bar);
    SetAcceleratorTable(AcceleratorsOf(bar));
    // Field 0: book and position; field 1: the page and the book's title.
    CreateStatusBar(2, wxST_SIZEGRIP | wxFULL_REPAINT_ON_RESIZE, 0, "status_line");
}

void MainFrame::StartFirstBook(const wxString& firstBook, const ReadingMemory::SPageArea& pages)
{
    SFirstBook first;
    first.path = firstBook;
    first.startPage = ReadingMemory::LastPage(firstBook);
    first.opened = m_reader.Open(firstBook, first.startPage, &first.failure);
    m_firstBook = first;
    if (!first.opened)
        return;
    // Until the window is laid out, its first size from the windowing system
    // is awaited before more pages are asked for (see OpenBook); when it is
    // the area remembered, this page is made for it already.
    m_reader.SetArea(pages.size, pages.background);
    m_reader.PrepareShown();
}

bool MainFrame::OpenReader(const wxString& path, int startPage, wxString* failure)
{
    std::optional<SFirstBook> first;
    first.swap(m_firstBook);
    if (first && first->path == path && first->startPage == startPage) {
        if (!first->opened)
            CloseFile();  // as after any book that does not open
        *failure = first->failure;
        return first->opened;
    }
    CloseFile();
    // The first page is made for the window as it is now, settled or not.
    // Before the window is on screen the toolkit has not laid it out yet: it
    // is laid out here, so the area is the canvas's size in the window rather
    // than its placeholder size.
    if (!m_canvasOnScreen)
        Layout();
    TakeCanvasArea();
    return m_reader.Open(path, startPage, failure);
}

ReadingMemory::SPageArea MainFrame::PageArea() const
{
    ReadingMemory::SPageArea pages;
    if (m_canvas->IsShown())
        pages.size = m_canvas->GetClientSize();
    pages.background = m_canvas->GetBackgroundColour().GetRGB();
    return pages;
}

bool MainFrame::OpenFile(const wxString& path)
{
    return OpenBook(path, ReadingMemory::LastPage(path));
}

bool MainFrame::OpenBook(const wxString& path, int startPage)
{
    wxString failure;
    if (!OpenReader(path, startPage, &failure)) {
        // Centred on the window, in front of it.
        wxMessageBox(failure, "Message", wxOK | wxCENTRE, this);
        return false;
    }
    HideShelf();
    TakeBookDirection();
    m_thumbnails->SetBook(m_reader.GetCount());
    // A window coming up under a window manager is framed first: its first
    // size from the windowing system takes the frame's edges off the layout
    // above, and the page is made for that size (see OnCanvasResized).
    m_areaAwaited = !m_canvasOnScreen && m_reader.GetCount() > 0;
    if (m_areaAwaited)
        ShowPreparing();
    else
        ShowCurrentPage();
    ListPlaces();
    return true;
}

void MainFrame::CloseFile()
{
    m_reader.Close();
    m_thumbnails->SetBook(0);
    m_strip->Clear();
    m_pageNotes.clear();
    m_arrival.clear();
    m_canvas->ShowPlaceholder(wxString());
    UpdateTitle();
}

void MainFrame::ShowCurrentPage()
{
    const int current = m_reader.GetCurrent();
    if (current < 0)
        return;
    if (IsContinuous()) {
        m_strip->ShowPage(current);
        UpdateTitle();
        return;
    }
    if (m_reader.GetCount() == 0) {
        m_canvas->ShowPlaceholder("This archive holds no pictures.");
        UpdateTitle();
        return;
    }
    if (!m_reader.TakeCurrentPages()) {
        ShowPreparing();
        return;
    }
    m_pageNotes = PageNotes(current, m_reader.Shown());
    if (m_reader.ShownPair().ok)
        m_pageNotes += " + " + PageNotes(current + 1, m_reader.ShownPair());
    // All the first page's neighbours are asked for once it is painted,
    // which may be in ShowPages already (see OnCanvasPainted).
    if (!m_pageOnScreen)
        m_firstPagePaintAwaited = true;
    ShowPages();
    ReadingMemory::SetLastPage(m_reader.GetPath(), current);
    UpdateTitle();
    m_thumbnails->SetCurrent(current, m_reader.ShownCount());
    AskForPages();
    // Pages already made around this one go to the display once the turn
    // has been handled, not on its way.
    CallAfter(&MainFrame::PreloadAround);
}

void MainFrame::ShowPreparing()
{
    const int current = m_reader.GetCurrent();
    m_pageNotes = m_reader.EntryName(current) + " (being prepared)";
    m_canvas->ShowPlaceholder(wxString::Format("Page %d is being prepared...", current + 1));
    UpdateTitle();
    m_thumbnails->SetCurrent(current, 1);
    // The pages to show come first in the queue; the next ones are made
    // beside them as soon as the window is on screen, so the first turns
    // after opening find them ready (a large JPEG XR page takes its worker
    // most of a second).
    if (!m_areaAwaited)
        AskForPages();
}

void MainFrame::AskForPages()
{
    // Until the first page is on screen, the toolkit's work to put the window
    // and the page there and the pages to show share the processor: the pages
    // around them wait, but for the next turn's once the first page is ready.
    if (m_pageOnScreen)
        m_reader.PrepareAround();
    else if (m_firstPagePaintAwaited)
        m_reader.PrepareNext();
    else
        m_reader.PrepareShown();
}

wxString MainFrame::PageNotes(int index, const SPreparedPage& page)
{
    wxString notes = m_reader.EntryName(index);
    if (page.ok)
        notes += wxString::Format(" (%d x %d)", page.picture.fullSize.x, page.picture.fullSize.y);
    return notes;
}

void MainFrame::ShowPages()
{
    SPagePicture picture;
    const bool pair = m_reader.ShownPair().ok;
    // A pair goes to the canvas as its two pages, drawn each from its own
    // surface: joining them would copy both at every turn.
    if (pair || m_reader.PictureOnShow(&picture)) {
        if (pair)
            m_canvas->ShowPair(m_reader.Shown().picture, m_reader.ShownPair().picture,
                               m_reader.GetSettings().rightToLeft);
        else
            m_canvas->ShowPicture(WrapPicture(picture), picture.pixels);
        if (m_landAtEnd)
            m_canvas->ScrollToEnd();
    } else {
        m_canvas->ShowPlaceholder(wxString::Format("Page %d (%s) cannot be shown:\n%s", m_reader.GetCurrent() + 1,
                                                   m_pageNotes, m_reader.Shown().reason));
    }
    m_landAtEnd = false;
}

void MainFrame::OnPagePrepared(wxThreadEvent&)
{
    m_thumbnails->AddThumbnails(m_reader.TakeThumbnails());
    if (IsContinuous()) {
        m_strip->TakePages();
        return;
    }
    if (m_reader.CollectPrepared())
        ShowCurrentPage();
    PreloadAround();
}

void MainFrame::PreloadAround()
{
    const int current = m_reader.GetCurrent();
    if (current < 0 || !m_reader.IsCurrentShown())
        return;
    // The pages after those on show and before them, two each in two-page
    // mode.
    const int next = current + m_reader.ShownCount();
    std::vector<int> pages = {next, current - 1};
    if (m_reader.GetSettings().twoPages)
        pages = {next, next + 1, current - 1, current - 2};
    for (int page : pages) {
        SPagePicture picture;
        if (m_reader.ReadyPicture(page, &picture))
            m_canvas->Preload(WrapPicture(picture), picture.pixels);
    }
}

void MainFrame::TakeCanvasArea()
{
    m_resizeSettle.Stop();
    m_reader.SetArea(m_canvas->GetClientSize(), m_canvas->GetBackgroundColour().GetRGB());
}

void MainFrame::OnCanvasResized()
{
    if (!m_canvasOnScreen) {
        if (m_areaAwaited) {
            m_areaAwaited = false;
            TakeCanvasArea();
            ShowFirstPage();
        }
        return;
    }
    // The canvas fits a single page itself meanwhile.
    m_resizeSettle.StartOnce(kResizeSettleMs);
}

void MainFrame::OnCanvasFirstPaint(wxPaintEvent& event)
{
    event.Skip();  // the canvas paints itself
    m_canvas->Unbind(wxEVT_PAINT, &MainFrame::OnCanvasFirstPaint, this);
    m_canvasOnScreen = true;
    m_areaAwaited = false;
    TakeCanvasArea();
    if (!IsContinuous())
        ShowFirstPage();
}

void MainFrame::OnCanvasPainted()
{
    if (!m_firstPagePaintAwaited || m_pageOnScreen)
        return;
    m_pageOnScreen = true;
    // Once this paint is on its way to the screen.
    CallAfter([this] {
        m_firstPagePaintAwaited = false;
        if (!IsContinuous())  // the strip asks for its own pages
            AskForPages();
    });
}

void MainFrame::ShowFirstPage()
{
    // A page on show stays while it is made anew for another size; the page
    // still to show is asked for this size, unless it is being made for it.
    if (m_reader.IsCurrentShown())
        AskForPages();
    else
        ShowCurrentPage();
}

void MainFrame::OnResizeSettled(wxTimerEvent&)
{
    TakeCanvasArea();
    if (!IsContinuous())
        m_reader.PrepareAround();
}

bool MainFrame::AskPassword(const wxString& book, bool wrong, std::string* password)
{
    const wxString message =
        (wrong ? "Wrong password. " : "") + wxString::Format("Enter the password of %s:", book);
    wxPasswordEntryDialog dialog(this, message, "Password required");
    if (dialog.ShowModal() != wxID_OK)
        return false;
    // The copies here are wiped; the reader keeps the password while the
    // book is open.
    wxCharBuffer given = dialog.GetValue().utf8_str();
    password->assign(given.data(), given.length());
    std::memset(given.data(), 0, given.length());
    dialog.SetValue(wxString());
    return true;
}

bool MainFrame::GoToPage(int index)
{
    if (m_reader.GetCount() == 0) {
        AssertAt(kSource, 401);
        return false;
    }
    if (m_reader.GoTo(index)) {
        m_arrival.clear();
        ShowCurrentPage();
    }
    return true;
}

void MainFrame::Turn(int direction, bool landAtEnd)
{
    const int target = m_reader.TurnTarget(direction);
    const int count = m_reader.GetCount();
    const bool pastTheEnd = target < 0 || target >= count || target == m_reader.GetCurrent();
    if (count > 0 && pastTheEnd && m_preferences.nextBookAtEnd && OpenNeighbour(direction))
        return;
    m_landAtEnd = landAtEnd;
    GoToPage(target);
    // Kept only while the page turned to is being prepared.
    if (m_reader.IsCurrentShown())
        m_landAtEnd = false;
}

bool MainFrame::ScrollsFirst(int direction, int pixels)
{
    if (!m_canvas->IsTallerThanWindow())
        return false;
    if (!m_canvas->ScrollWithin(direction * pixels))
        Turn(direction, direction < 0);
    return true;
}

bool MainFrame::ScrollsFirst(const wxKeyEvent& key)
{
    if (key.ControlDown())
        return false;
    const int screenful = std::max(m_canvas->GetClientSize().y * 9 / 10, 1);
    const int line = std::max(screenful / 10, 1);
    switch (key.GetKeyCode()) {
    case WXK_SPACE:
        return ScrollsFirst(key.ShiftDown() ? -1 : 1, screenful);
    case WXK_BACK:
        return ScrollsFirst(-1, screenful);
    // The canvas scrolls by Up and Down itself and hands them on at the
    // page's ends.
    case WXK_DOWN:
        return ScrollsFirst(1, line);
    case WXK_UP:
        return ScrollsFirst(-1, line);
    default:
        return false;
    }
}

void MainFrame::UpdateTitle()
{
    const wxString& name = m_reader.GetFileName();
    const int current = m_reader.GetCurrent();
    wxString text = kProgramTitle;
    if (!name.empty() && m_reader.ShownPair().page >= 0)
        text = name + wxString::Format(wxGetTranslation(" (%d-%d/%d) - %s"), current + 1, current + 2,
                                       m_reader.GetCount(), kProgramTitle);
    else if (!name.empty())
        text = name + wxString::Format(wxGetTranslation(" (%d/%d) - %s"), current + 1, m_reader.GetCount(),
                                       kProgramTitle);
    // The caption shows the same text as the status bar, so task bars and
    // window lists tell which book and page are open.
    SetLabel(text);
    SetTitle(text);
    SetStatusText(text, 0);
    wxString notes = m_reader.BookNotes();
    if (!m_pageNotes.empty())
        notes = notes.empty() ? m_pageNotes : notes + " - " + m_pageNotes;
    if (!m_arrival.empty())
        notes = notes.empty() ? m_arrival : m_arrival + " - " + notes;
    if (GetStatusBar() && GetStatusBar()->GetFieldsCount() > 1)
        SetStatusText(notes, 1);
}

void MainFrame::SetFullScreen(bool on)
{
    ShowFullScreen(on, wxFULLSCREEN_ALL);
}

void MainFrame::OnKeyDown(wxKeyEvent& event)
{
    if (ScrollsFirst(event))
        return;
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
    case WXK_RIGHT:
        direction = m_reader.StepTowards(code == WXK_RIGHT);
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
        if (!NavigationKey(event))
            event.Skip();
        return;
    }
    if (event.ControlDown())
        GoToPage(m_reader.GetCurrent() + 10 * direction);
    else
        Turn(direction);
}

void MainFrame::OnMouseWheel(wxMouseEvent& event)
{
    // The toolkit reports the wheel rolled away from the user as positive.
    const int rotation = event.GetWheelRotation();
    const int away = m_preferences.wheelDownTurnsForward ? -1 : 1;
    const int forward = rotation > 0 ? away : -away;
    // The continuous strip moves down for the way the wheel turns to the
    // next page.
    if (rotation != 0 && IsContinuous()) {
        const int notches = std::max(std::abs(rotation) / std::max(event.GetWheelDelta(), 1), 1);
        m_strip->ScrollByWheel(forward * notches);
        return;
    }
    // A page taller than the window scrolls first, towards its end for the
    // way the wheel turns to the next page.
    if (rotation != 0 && ScrollsFirst(forward, std::max(m_canvas->GetClientSize().y / 5, 1)))
        return;
    if (rotation != 0)
        Turn(forward);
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
    wxString path;
    if (AskBookToOpen(this, m_reader.GetPath(), &path))
        OpenFile(path);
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
    ReadingMemory::SaveWindow(this, PageArea());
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
            GoToPage(nav.base == FROM_CURRENT ? m_reader.GetCurrent() + nav.step
                     : nav.base == FROM_FIRST ? 0
                                              : m_reader.GetCount() - 1);
    }
}

void MainFrame::OnFitSize(wxCommandEvent&)
{
    ViewCommand(ID_FIT_SIZE);
}

// A page prepared fitted is decoded again at its real size.
void MainFrame::OnOriginalSize(wxCommandEvent&)
{
    ViewCommand(ID_ORIGINAL_SIZE);
}

void MainFrame::OnViewCommand(wxCommandEvent& event)
{
    ViewCommand(event.GetId());
}

void MainFrame::ViewCommand(int id)
{
    SViewSettings view = m_reader.GetSettings();
    switch (id) {
    case ID_FIT_SIZE:
    case ID_ORIGINAL_SIZE:
    case ID_FIT_WIDTH:
        view.mode = id == ID_FIT_SIZE ? EViewMode::Fit
                    : id == ID_FIT_WIDTH ? EViewMode::FitWidth
                                         : EViewMode::RealSize;
        view.zoomStep = 0;
        break;
    case ID_ZOOM_IN:
        view.zoomStep = std::min(view.zoomStep + 1, kMaxZoomStep);
        break;
    case ID_ZOOM_OUT:
        view.zoomStep = std::max(view.zoomStep - 1, kMinZoomStep);
        break;
    case ID_ROTATE_RIGHT:
        view.rotation = (view.rotation + 1) % 4;
        break;
    case ID_ROTATE_LEFT:
        view.rotation = (view.rotation + 3) % 4;
        break;
    case ID_TWO_PAGES:
        view.twoPages = !view.twoPages;
        break;
    case ID_RIGHT_TO_LEFT:
        view.rightToLeft = !view.rightToLeft;
        break;
    case ID_PAIR_COVER:
        view.pairCover = !view.pairCover;
        break;
    default:
        return;
    }
    m_reader.SetSettings(view);
    // A book's own reading direction stays the book's: only the command
    // itself changes the one remembered for every book.
    SViewSettings kept = view;
    if (id != ID_RIGHT_TO_LEFT)
        kept.rightToLeft = ReadingMemory::LoadView().rightToLeft;
    ReadingMemory::SaveView(kept);
    if (id == ID_RIGHT_TO_LEFT && m_reader.GetCount() > 0)
        BookDirection::Remember(m_reader.GetPath(), view.rightToLeft);
    const bool alone = m_reader.ShownPair().page < 0;
    const bool canvasFitted = alone && m_canvas->GetFitMode() == 1;
    ShowSettings(id == ID_FIT_SIZE || id == ID_ORIGINAL_SIZE);
    if (IsContinuous()) {
        m_strip->Relayout();
        return;
    }
    // A single page fitted is fitted anew by the canvas until its prepared
    // version replaces it; anything else is made for the new view at once.
    const bool refitted = id == ID_FIT_SIZE && (canvasFitted || alone);
    if (m_reader.GetCount() <= 0 || !m_reader.IsCurrentShown()) {
        m_reader.PrepareAround();
    } else if ((id == ID_PAIR_COVER || id == ID_RIGHT_TO_LEFT) && view.twoPages) {
        // The same pages laid out anew.
        m_reader.LetShownGo();
        ShowCurrentPage();
    } else if (m_reader.Shown().view != m_reader.CurrentView() && !refitted) {
        ShowCurrentPage();
    } else {
        m_reader.PrepareAround();
    }
}

void MainFrame::ShowSettings(bool fitAgain)
{
    const SViewSettings& view = m_reader.GetSettings();
    // The canvas fits a single page itself; every other view is made by the
    // page preparation at its drawn size and shown as it is.
    const bool fits = view.mode == EViewMode::Fit && view.zoomStep == 0 && !view.twoPages;
    m_canvas->SetCentred(view.mode != EViewMode::RealSize || view.zoomStep != 0 || view.twoPages);
    if (m_canvas->GetFitMode() != (fits ? 1 : 0) || fitAgain)
        m_canvas->SetFitMode(fits ? 1 : 0);
    if (wxMenuBar* bar = GetMenuBar()) {
        bar->Check(ID_TWO_PAGES, view.twoPages);
        bar->Check(ID_RIGHT_TO_LEFT, view.rightToLeft);
        bar->Check(ID_PAIR_COVER, view.pairCover);
    }
}

void MainFrame::OnThumbnails(wxCommandEvent&)
{
    const bool on = !m_thumbnails->IsShown();
    m_thumbnails->SetActive(on);
    GetMenuBar()->Check(ID_THUMBNAILS, on);
    Layout();
    m_thumbnails->SetCurrent(m_reader.GetCurrent(), IsContinuous() ? 1 : m_reader.ShownCount());
}

void MainFrame::OnContinuous(wxCommandEvent&)
{
    const bool on = !IsContinuous();
    GetMenuBar()->Check(ID_CONTINUOUS, on);
    // The pages on show are kept for the single view to come back to.
    m_reader.LetShownGo();
    m_canvas->Show(!on);
    m_strip->Show(on);
    Layout();
    if (on) {
        m_canvas->ShowPlaceholder(wxString());
        m_strip->SetFocus();
    } else {
        m_strip->Clear();
        m_canvas->SetFocus();
        TakeCanvasArea();
    }
    if (m_reader.GetCurrent() >= 0)
        ShowCurrentPage();
}

void MainFrame::OnStripTop(int page)
{
    m_reader.GoTo(page);
    m_pageNotes = m_reader.EntryName(page);
    ReadingMemory::SetLastPage(m_reader.GetPath(), page);
    UpdateTitle();
    m_thumbnails->SetCurrent(page, 1);
}

void MainFrame::ShowShelf()
{
    if (!m_shelf) {
        m_shelf = new ShelfWnd(this, [this](const wxString& path) { OpenFile(path); });
        // The shelf takes the client area in place of the pages.
        GetSizer()->Add(m_shelf, 1, wxEXPAND);
    }
    // Back from the shelf, the page is shown alone.
    wxCommandEvent toggle;
    if (IsContinuous())
        OnContinuous(toggle);
    if (m_thumbnails->IsShown())
        OnThumbnails(toggle);
    std::vector<std::string> recent;
    std::map<std::string, int> remembered;
    for (const SBookPlace& book : ReadingMemory::RecentBooks()) {
        recent.push_back(NarrowName(book.path.wc_str()));
        remembered.emplace(recent.back(), book.page);
    }
    const std::vector<std::string> books = ShelfBooks(recent);
    std::vector<int> lastPages;
    for (const std::string& book : books) {
        const auto found = remembered.find(book);
        lastPages.push_back(found == remembered.end() ? -1 : found->second);
    }
    m_shelf->SetBooks(books, lastPages);
    m_canvas->Hide();
    m_shelf->Show();
    Layout();
    m_shelf->SetFocus();
}

void MainFrame::HideShelf()
{
    if (!m_shelf || !m_shelf->IsShown())
        return;
    m_shelf->Hide();
    m_canvas->Show();
    Layout();
    m_canvas->SetFocus();
}

void MainFrame::OnShelf(wxCommandEvent&)
{
    ShowShelf();
}
