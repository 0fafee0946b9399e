#include "MenuBar.h"

#include <memory>
#include <vector>

#include <wx/menu.h>

#include "CommandIds.h"

namespace {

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

// "PAGEDN" is no key name of the toolkit's accelerator syntax; it is given
// to the toolkit as PageDown (ToolkitLabel).
const SMenuDesc kMenus[] = {
    {"&File",
     {{wxID_OPEN, "&Open File...\tCtrl+O", "Loads a ztk file"},
      {ID_SHELF, "Shelf\tCtrl+L", "Shows the covers of the recently read books"},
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
       wxITEM_CHECK},
      {ID_THUMBNAILS, "Thumbnails\tT", "Show a side bar of page thumbnails; a click opens a page", wxITEM_CHECK},
      {ID_CONTINUOUS, "Continuous\tC", "Show the pages one under another at the window's width", wxITEM_CHECK}}},
    {"&Help", {{wxID_ABOUT, "", ""}}},
};

// Key names of the menus' texts that the toolkit's accelerator syntax does
// not know, with the names it reads for the same keys.
const struct
{
    const char* written;
    const char* toolkit;
} kKeyNames[] = {{"PAGEDN", "PageDown"}};

// The label with its shortcut's key named as the toolkit reads it, so the
// item shows its key and the shortcut works.
wxString ToolkitLabel(const char* label)
{
    const wxString text(label);
    if (!text.Contains("\t"))
        return text;
    const wxString accel = text.AfterFirst('\t');
    const wxString modifiers = accel.Contains("+") ? accel.BeforeLast('+') + "+" : wxString();
    const wxString key = accel.Contains("+") ? accel.AfterLast('+') : accel;
    for (const auto& name : kKeyNames) {
        if (key.IsSameAs(name.written, false))
            return text.BeforeFirst('\t') + "\t" + modifiers + name.toolkit;
    }
    return text;
}

}  // namespace

wxMenuBar* CreateMenuBar()
{
    wxMenuBar* bar = new wxMenuBar;
    for (const SMenuDesc& desc : kMenus) {
        wxMenu* menu = new wxMenu(wxEmptyString, 0);
        for (const SMenuItemDesc& item : desc.items)
            menu->Append(item.id, ToolkitLabel(item.label), item.help, item.kind);
        bar->Append(menu, desc.title);
    }
    return bar;
}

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
