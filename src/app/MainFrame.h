#pragma once

#include <wx/aboutdlg.h>
#include <wx/frame.h>

#include "CanvasOwner.h"
#include "CanvasWnd.h"
#include "CrateMan.h"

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
};

// The main window: holds the archive manager, the canvas and the document
// state (which archive is open and which of its entries is on show).
class MainFrame : public wxFrame, public ICanvasOwner
{
public:
    MainFrame(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& pos,
              const wxSize& size, long style);

    bool OpenFile(const wxString& path);
    void CloseFile();
    void ShowCurrentPage();
    bool GoToPage(int index);
    void UpdateTitle();

    void OnKeyDown(wxKeyEvent& event) override;
    void OnMouseWheel(wxMouseEvent& event) override;
    bool OnDropFiles(wxCoord x, wxCoord y, const wxArrayString& files);

    void OnOpen(wxCommandEvent& event);
    void OnTest(wxCommandEvent& event);
    void OnExit(wxCommandEvent& event);
    void OnAbout(wxCommandEvent& event);
    void OnNextImage(wxCommandEvent& event);
    void OnPrevImage(wxCommandEvent& event);
    void OnNext10Images(wxCommandEvent& event);
    void OnPrev10Images(wxCommandEvent& event);
    void OnFirstImage(wxCommandEvent& event);
    void OnLastImage(wxCommandEvent& event);
    void OnFitSize(wxCommandEvent& event);
    void OnOriginalSize(wxCommandEvent& event);

    // The about box's contents.
    static wxAboutDialogInfo AboutInfo();

    CanvasWnd* GetCanvas() const { return m_canvas; }
    const wxString& GetFileName() const { return m_fileName; }
    int GetCount() const { return m_count; }
    int GetCurrent() const { return m_current; }

private:
    CanvasWnd* m_canvas;
    CCrateMan m_crateMan;
    wxString m_fileName;
    int m_count;
    int m_current;

    wxDECLARE_EVENT_TABLE();
};
