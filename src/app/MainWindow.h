#pragma once

class MainFrame;

// Creates the viewer's main window as start-up shows it: the 800 x 600 frame
// centred on the screen (or where the reader last left it), with its menus,
// shortcuts and status bar, shown.
MainFrame* CreateMainWindow();
