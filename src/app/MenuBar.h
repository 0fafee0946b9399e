#pragma once

#include <wx/accel.h>

class wxMenuBar;

// The main window's menu bar: File, Action, View and Help with their items,
// shortcuts shown after a tab, and the View menu's check items.
wxMenuBar* CreateMenuBar();

// The same shortcuts as the menus, for the frame to hold. GTK hands keys to
// the focused canvas first, where a scrolled window consumes Home, End, Page
// Up, digits and the like before the menu accelerators see them; the toolkit
// looks a frame's own table up before the focused window's key handlers.
wxAcceleratorTable AcceleratorsOf(wxMenuBar* bar);
