#pragma once

#include <optional>
#include <string>
#include <vector>

#include <wx/aboutdlg.h>
#include <wx/frame.h>
#include <wx/timer.h>

#include "BookPlaces.h"
#include "BookReader.h"
#include "CanvasOwner.h"
#include "CanvasWnd.h"
#include "CommandIds.h"
#include "Preferences.h"
#include "PasswordSource.h"
#include "ReadingMemory.h"
#include "StripWnd.h"
#include "ThumbnailBar.h"

class ShelfWnd;

// Sent to the frame (from a worker thread) when a prepared page is ready to
// collect.
wxDECLARE_EVENT(EVT_PAGE_PREPARED, wxThreadEvent);

// The main window: the canvas, menus, keys and status bar over the reader of
// the open book, which knows its pages and which of them are on show. The
// status bar's first field tells the book and position, the second the page
// (its entry name and picture size) and the book's title and writer. It asks
// the reader for a book's password with a dialog.
class MainFrame : public wxFrame, public ICanvasOwner, public IPasswordSource
{
public:
    // The viewer's main window, made in two steps so that a worker makes the
    // first page while the toolkit starts. The constructor needs no toolkit
    // and makes no window: firstBook, when given, is the book OpenFile opens
    // next, opened here with its first page asked for the page area the
    // window last had. Build then makes the window as start-up shows it: the
    // 800 x 600 frame centred on the screen (or where the reader last left
    // it), with its menus, shortcuts and status bar, shown.
    explicit MainFrame(const wxString& firstBook = wxString());
    void Build();

    bool OpenFile(const wxString& path);
    // Opens the book at path on startPage (brought into the book).
    bool OpenBook(const wxString& path, int startPage);
    void CloseFile();
    void ShowCurrentPage();
    bool GoToPage(int index);
    void UpdateTitle();

    // Turns full screen on or off; menus and status bar are hidden in it.
    void SetFullScreen(bool on);

    void OnKeyDown(wxKeyEvent& event) override;
    void OnMouseWheel(wxMouseEvent& event) override;
    void OnCanvasResized() override;
    // The first page shown is painted: the pages around it are asked for.
    void OnCanvasPainted() override;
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
    const wxString& GetFileName() const { return m_reader.GetFileName(); }
    int GetCount() const { return m_reader.GetCount(); }
    int GetCurrent() const { return m_reader.GetCurrent(); }
    // How pages are shown now.
    const SViewSettings& GetViewSettings() const { return m_reader.GetSettings(); }
    // True when the page is prepared for the current view, ready to show.
    bool IsPageReady(int page) { return m_reader.IsPageReady(page); }
    // True when no page is being prepared or waits to be shown, and no new
    // window size waits to settle.
    bool IsPreparationIdle()
    {
        return !m_resizeSettle.IsRunning() && !m_firstPagePaintAwaited && m_reader.IsIdle();
    }
    // True when the current page is shown (or why it cannot be), not being
    // prepared.
    bool IsCurrentShown() const { return m_reader.IsCurrentShown(); }
    // How long a page in work is waited for before it is shown as being
    // prepared; 0 (never waiting) unless set. Lets a test see every page
    // the way a reader sees it once it is ready.
    void SetPatience(int ms) { m_reader.SetPatience(ms); }

    // The reader's preferences in use, and new ones taken into use (and
    // kept) with the view's two-page settings.
    const SPreferences& GetPreferences() const { return m_preferences; }
    void SetPreferences(const SPreferences& preferences, const SViewSettings& view);
    // A left click on the page, on its right half or its left.
    void OnCanvasClick(bool rightHalf) override;
    // Lists the recent books and the bookmarks in their menus anew.
    void ListPlaces();
    CThumbnailBar* GetThumbnailBar() const { return m_thumbnails; }
    CStripWnd* GetStrip() const { return m_strip; }
    // True while the pages are shown one under another.
    bool IsContinuous() const { return m_strip->IsShown(); }
    // The shelf of covers in place of the page: the recently read books and
    // the others in the folder of the last one. HideShelf shows the page again.
    void ShowShelf();
    void HideShelf();
    void OnShelf(wxCommandEvent& event);
    // The shelf while it was shown once; null before.
    ShelfWnd* GetShelf() const { return m_shelf; }

    // Asks for the password with a dialog.
    bool AskPassword(const wxString& book, bool wrong, std::string* password) override;

private:
    // The menu bar, the frame's own shortcut table and the status bar.
    void CreateBars();
    // Opens firstBook and asks for its first page for the page area
    // remembered (see the constructor).
    void StartFirstBook(const wxString& firstBook, const ReadingMemory::SPageArea& pages);
    // Opens the book in the reader: the one StartFirstBook opened as it is,
    // any other in place of the book open.
    bool OpenReader(const wxString& path, int startPage, wxString* failure);
    // The canvas's client area and background, remembered with the window.
    ReadingMemory::SPageArea PageArea() const;
    void OnClose(wxCloseEvent& event);
    // A page prepared by a worker is ready: the pages on show are replaced
    // when they were made for another window size or view mode, shown when
    // they were being prepared.
    void OnPagePrepared(wxThreadEvent& event);
    // The reader's pages are made for the canvas's client area as it is now.
    void TakeCanvasArea();
    // The window's size settled after a change: the pages are made for it.
    void OnResizeSettled(wxTimerEvent& event);
    // The canvas is painted for the first time: the window is on screen at
    // the size it came up with, and the pages are made for that size at once.
    void OnCanvasFirstPaint(wxPaintEvent& event);
    // The window has its size: the first page is shown when made for it,
    // asked for otherwise.
    void ShowFirstPage();
    // Shows that the current page is being prepared.
    void ShowPreparing();
    // Asks the reader for the pages on show and, once a page is on screen,
    // those around them; while the first page goes to the screen, the next
    // turn's.
    void AskForPages();
    // The status notes of a page: its entry name and picture size.
    wxString PageNotes(int index, const SPreparedPage& page);
    // Shows the reader's pages on show, joined when they are a pair.
    void ShowPages();
    // Has the canvas keep the prepared pages a turn shows next on the
    // display, so the turn only copies them there.
    void PreloadAround();
    // Carries out a View command: changes the settings, remembers them and
    // shows the pages the new way.
    void ViewCommand(int id);
    // Gives the canvas and the menu's check marks the settings; fitAgain
    // sets the canvas's fit mode even when it stays the same.
    void ShowSettings(bool fitAgain);
    // Moves one step in the reading direction (1 forward, -1 back); with
    // landAtEnd the page comes up scrolled to its end.
    void Turn(int direction, bool landAtEnd = false);
    // Space, BackSpace, Up, Down (key) or the wheel (direction) on a page
    // taller than the window scroll it, and turn only at its end; false when
    // the page is not scrolled that way.
    bool ScrollsFirst(const wxKeyEvent& key);
    bool ScrollsFirst(int direction, int pixels);
    void OnThumbnails(wxCommandEvent& event);
    void OnContinuous(wxCommandEvent& event);
    // The page at the top of the continuous strip changed.
    void OnStripTop(int page);

    // Finding the page and the book (MainFrameNavigation.cpp): the commands
    // bound at construction, the keys beside the menus' shortcuts, and
    // going on to the book before or after this one in its folder.
    void BindNavigation();
    bool NavigationKey(const wxKeyEvent& event);
    void OnNavigationCommand(wxCommandEvent& event);
    void ShowGoToPage();
    void ShowPreferences();
    void ShowBookInformation();
    bool OpenNeighbour(int direction);
    // The book's own reading direction, when the reader chose one for it or
    // its ComicInfo.xml says it is read right to left.
    void TakeBookDirection();

    CanvasWnd* m_canvas;
    SPreferences m_preferences;
    // "vol2.cbz (next book)" after going on to a neighbouring book, until
    // the page changes.
    wxString m_arrival;
    std::vector<SBookPlace> m_recentListed;
    std::vector<SBookPlace> m_bookmarksListed;
    wxString m_pageNotes;  // the page on show: entry name, picture size
    // Runs from a change of the canvas's size until the size settles.
    wxTimer m_resizeSettle;
    // Until the canvas is first painted, the window is being put on screen:
    // the sizes it passes through on the way (the toolkit's and the window
    // manager's steps, some a few pixels small) are not made pages for.
    bool m_canvasOnScreen = false;
    // Set once a page has been painted in the canvas; until then only the
    // next turn's pages are asked for beside it (see AskForPages).
    bool m_pageOnScreen = false;
    bool m_firstPagePaintAwaited = false;
    // A book opened before the window is on screen waits for the canvas's
    // first size from the windowing system (or its first paint) before its
    // first page is made.
    bool m_areaAwaited = false;
    // The book StartFirstBook opened, until OpenReader takes it.
    struct SFirstBook
    {
        wxString path;
        int startPage = 0;
        bool opened = false;
        wxString failure;
    };
    std::optional<SFirstBook> m_firstBook;
    CBookReader m_reader;
    CThumbnailBar* m_thumbnails;
    CStripWnd* m_strip;
    // The next page shown comes up scrolled to its end (turned back to by
    // scrolling up).
    bool m_landAtEnd = false;
    ShelfWnd* m_shelf = nullptr;  // made when first shown

    wxDECLARE_EVENT_TABLE();
};
