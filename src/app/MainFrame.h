#pragma once

#include <memory>

#include <wx/aboutdlg.h>
#include <wx/frame.h>

#include "CanvasOwner.h"
#include "CanvasWnd.h"
#include "CrateMan.h"
#include "PageList.h"
#include "PagePreparer.h"
#include "ViewSettings.h"

// Sent to the frame (from a worker thread) when a prepared page is ready to
// collect.
wxDECLARE_EVENT(EVT_PAGE_PREPARED, wxThreadEvent);

// Command identifiers of the viewer's own commands; open, exit and about use
// the toolkit's stock identifiers.
enum
{
    ID_TEST = 6,
    ID_NEXT_IMAGE = 7,
    ID_PREV_IMAGE = 8,
    ID_NEXT_10_IMAGES = 9,
    ID_PREV_10_IMAGES = 10,
    ID_FIRST_IMAGE = 11,
    ID_LAST_IMAGE = 12,
    ID_FIT_SIZE = 13,
    ID_ORIGINAL_SIZE = 14,
    // The reading modes, after the commands above.
    ID_FIT_WIDTH = 15,
    ID_ZOOM_IN,
    ID_ZOOM_OUT,
    ID_ROTATE_RIGHT,
    ID_ROTATE_LEFT,
    ID_TWO_PAGES,
    ID_RIGHT_TO_LEFT,
    ID_PAIR_COVER,
};

// The main window: holds the archive manager, the canvas and the document
// state (which archive is open, its pages and which of them is on show). The
// status bar's first field tells the book and position, the second the page
// (its entry name and picture size) and the book's title and writer.
class MainFrame : public wxFrame, public ICanvasOwner
{
public:
    // The viewer's main window as start-up shows it: the 800 x 600 frame
    // centred on the screen (or where the reader last left it), with its
    // menus, shortcuts and status bar, shown.
    MainFrame();

    bool OpenFile(const wxString& path);
    void CloseFile();
    void ShowCurrentPage();
    bool GoToPage(int index);
    void UpdateTitle();

    // Turns full screen on or off; menus and status bar are hidden in it.
    void SetFullScreen(bool on);

    void OnKeyDown(wxKeyEvent& event) override;
    void OnMouseWheel(wxMouseEvent& event) override;
    void OnCanvasResized() override;
    bool OnDropFiles(wxCoord x, wxCoord y, const wxArrayString& files);

    void OnOpen(wxCommandEvent& event);
    void OnTest(wxCommandEvent& event);
    void OnExit(wxCommandEvent& event);
    void OnAbout(wxCommandEvent& event);
    // The Action menu's commands, from Next image to Last image.
    void OnNavigate(wxCommandEvent& event);
    void OnFitSize(wxCommandEvent& event);
    void OnOriginalSize(wxCommandEvent& event);
    // The View menu's commands after the two sizes: fit width, zoom, rotation
    // and the two-page modes.
    void OnViewCommand(wxCommandEvent& event);

    // The about box's contents.
    static wxAboutDialogInfo AboutInfo();

    CanvasWnd* GetCanvas() const { return m_canvas; }
    const wxString& GetFileName() const { return m_fileName; }
    int GetCount() const { return m_count; }
    int GetCurrent() const { return m_current; }
    // The archive entry index of a page.
    int GetPageEntry(int page) const { return m_pages.GetEntry(page); }
    // How pages are shown now.
    const SViewSettings& GetViewSettings() const { return m_settings; }
    // The number of pages on show: 2 when a pair is.
    int ShownCount() const;
    // True when the page is prepared for the current view, ready to show.
    bool IsPageReady(int page) { return m_preparer.IsReady(page, CurrentView()); }
    // True when no page is being prepared or waits to be shown.
    bool IsPreparationIdle() { return m_preparer.IsIdle(); }
    // True when the current page is shown (or why it cannot be), not being
    // prepared.
    bool IsCurrentShown() const { return m_current < 0 || m_count == 0 || m_shown.page == m_current; }
    // How long a page in work is waited for before it is shown as being
    // prepared; 0 (never waiting) unless set. Lets a test see every page
    // the way a reader sees it once it is ready.
    void SetPatience(int ms) { m_patienceMs = ms; }

private:
    // The menu bar, the frame's own shortcut table and the status bar.
    void CreateBars();
    void OnClose(wxCloseEvent& event);
    // A page prepared by the worker is ready: the page on show is replaced
    // when it was made for another window size or view mode.
    void OnPagePrepared(wxThreadEvent& event);
    // What pages are made for now: the canvas's view mode and client area.
    SPageView CurrentView() const;
    // Takes the current page, with the next one beside it when they pair,
    // once prepared for view; false while either is being prepared.
    bool TakeCurrentPages(const SPageView& view, SPreparedPage* page, SPreparedPage* second);
    // The page at index prepared for view; false while it is being prepared.
    // A page whose entry needs the password is asked for it and made again.
    bool TakePage(int index, const SPageView& view, SPreparedPage* page);
    // Shows that the current page is being prepared; the pages on show are
    // kept for turning back.
    void ShowPreparing();
    // The status notes of a page: its entry name and picture size.
    wxString PageNotes(int index, const SPreparedPage& page);
    // Shows the current page, with the next one beside it when second holds it.
    void ShowPages(SPreparedPage page, SPreparedPage second);
    // Has the pages around the current ones prepared: the next (two in
    // two-page mode), and in fit mode the previous (already made when the
    // reader came from them); first the pages on show themselves when they
    // were made for another view.
    void PrepareAround();
    // Asks for the password (again when wrong) and hands it to the page
    // preparation; false when the reader cancels.
    bool AskPassword(bool wrong);
    // The texts of the second status field that stay for the whole book.
    wxString BookNotes();
    // Carries out a View command: changes the settings, remembers them and
    // shows the pages the new way.
    void ViewCommand(int id);
    // Gives the canvas and the menu's check marks the settings; fitAgain
    // sets the canvas's fit mode even when it stays the same.
    void ShowSettings(bool fitAgain);
    // Moves one step in the reading direction (1 forward, -1 back): by the
    // pages on show, or back to the start of the pair before.
    void Turn(int direction);
    // Where the pages before index begin: a pair, or a page alone (the cover,
    // a spread, or a page before a spread).
    int PreviousStart(int index);
    // Whether page (at index) is shown with the next one beside it.
    bool PairsWithNext(int index, const SPreparedPage& page) const;
    // Whether the page at index is a spread; a page still being prepared is
    // taken for a single page.
    bool PageIsSpread(int index);

    CanvasWnd* m_canvas;
    CCrateMan m_crateMan;
    wxString m_fileName;
    int m_count;
    int m_current;
    CPageList m_pages;
    wxString m_path;       // the open archive's path, as given
    wxString m_pageNotes;  // the page on show: entry name, picture size
    // The reader cancelled the password dialog: pages that need the password
    // show why, without asking again until another book is opened.
    bool m_passwordDeclined = false;
    SViewSettings m_settings;
    SPreparedPage m_shown;  // the page on show, kept for turning back to it
    SPreparedPage m_shownPair;  // the page beside it; none (page -1) when alone
    int m_patienceMs = 0;
    // Last, so its worker stops before anything else of the frame goes.
    CPagePreparer m_preparer;

    wxDECLARE_EVENT_TABLE();
};
