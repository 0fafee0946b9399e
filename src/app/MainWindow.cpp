#include "MainWindow.h"

#include <wx/accel.h>
#include <wx/menu.h>

#include <memory>
#include <vector>

#include "MainFrame.h"
#include "ReadingMemory.h"

namespace {

struct SMenuItemDesc
{
    int id;
    const char* label;  // empty for stock items: the toolkit supplies label and shortcut
    const char* help;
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
      {ID_ORIGINAL_SIZE, "Original size\t1", "1:1 Real size"}}},
    {"&Help", {{wxID_ABOUT, "", ""}}},
};

wxMenuBar* CreateMenuBar()
{
    wxMenuBar* bar = new wxMenuBar;
    for (const SMenuDesc& desc : kMenus) {
        wxMenu* menu = new wxMenu(wxEmptyString, 0);
        for (const SMenuItemDesc& item : desc.items)
            menu->Append(item.id, item.label, item.help);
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

}  // namespace

MainFrame* CreateMainWindow()
{
    MainFrame* frame = new MainFrame(nullptr, wxID_ANY, "ZTK Viewer", wxDefaultPosition,
                                     wxSize(800, 600), wxDEFAULT_FRAME_STYLE);
    frame->CentreOnScreen(wxBOTH);
    ReadingMemory::RestoreWindow(frame);
    wxMenuBar* bar = CreateMenuBar();
    frame->SetMenuBar(bar);
    frame->SetAcceleratorTable(AcceleratorsOf(bar));
    // Field 0: book and position; field 1: the page and the book's title.
    frame->CreateStatusBar(2, wxST_SIZEGRIP | wxFULL_REPAINT_ON_RESIZE, 0, "status_line");
    frame->Show(true);
    return frame;
}
