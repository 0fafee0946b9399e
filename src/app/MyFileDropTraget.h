#pragma once

#include <wx/dnd.h>

class MainFrame;

// Drop target of the main window and its canvas: a file dropped anywhere on
// the window is handed to the frame, which opens the first one.
class MyFileDropTraget : public wxFileDropTarget
{
public:
    explicit MyFileDropTraget(MainFrame* frame) : m_frame(frame) {}

    bool OnDropFiles(wxCoord x, wxCoord y, const wxArrayString& files) override;

private:
    MainFrame* m_frame;  // not owned
};
