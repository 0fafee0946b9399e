#pragma once

#include <functional>
#include <map>
#include <vector>

#include <wx/bitmap.h>
#include <wx/window.h>

#include "PagePreparer.h"
#include "PageStrip.h"

class CBookReader;
class ICanvasOwner;

// The continuous view: the pages of the open book one under another at the
// window's width, moved a few pixels at a time by the wheel, the arrow keys,
// Space and BackSpace (a screenful), and by dragging. Keys it does not use
// and the wheel go to the owner, which moves it for the wheel. The reader's
// workers make the pages on screen and the next few for the strip's view as
// the window comes near them; only those are held.
class CStripWnd : public wxWindow
{
public:
    // topChanged is called with the page at the window's top whenever
    // another page comes there.
    CStripWnd(wxWindow* parent, CBookReader* reader, ICanvasOwner* owner, std::function<void(int)> topChanged);

    // Shows page at the window's top, of the reader's book (pages of another
    // book let go first).
    void ShowPage(int page);
    // Lets every page go: the book closed or another opened.
    void Clear();
    // Lays the pages out again for the reader's settings (a rotation).
    void Relayout();
    // Takes in the pages the workers made for the strip.
    void TakePages();
    // Moves the window by dy pixels; false at an end.
    bool ScrollBy(int dy);
    // Moves the window by notches of the wheel, a sixth of its height each,
    // down the strip when positive.
    void ScrollByWheel(int notches);
    int Top() const { return m_strip.Top(); }
    // Whether the page is held made for the strip's view now.
    bool HoldsPage(int page) const;

private:
    void OnPaint(wxPaintEvent& event);
    void OnSize(wxSizeEvent& event);
    void OnKeyDown(wxKeyEvent& event);
    void OnMouseWheel(wxMouseEvent& event);
    void OnLeftDown(wxMouseEvent& event);
    void OnLeftUp(wxMouseEvent& event);
    void OnMotion(wxMouseEvent& event);
    void OnCaptureLost(wxMouseCaptureLostEvent& event);
    // After a move or a new layout: sizes the workers found, the pages to
    // have made, pages let go, the page at the top told; true when pages
    // were taken in (the caller draws again).
    bool Arrange();

    struct SHeld
    {
        SPreparedPage page;
        wxBitmap bitmap;  // made when first drawn
    };

    CBookReader* m_reader;  // not owned
    ICanvasOwner* m_owner;  // not owned
    std::function<void(int)> m_topChanged;
    CPageStrip m_strip;
    int m_count = -1;  // the book's pages as the strip knows them; -1 for none
    std::map<int, SHeld> m_held;
    std::vector<int> m_wanted;  // the pages last asked for
    int m_toldTop = -1;
    bool m_dragging = false;
    int m_dragY = 0;

    wxDECLARE_EVENT_TABLE();
};
