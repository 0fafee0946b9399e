#pragma once

#include <wx/icon.h>

// The program's icon (the one installed with the desktop entry), drawn at
// 64 x 64 from the SVG built into the program.
wxIcon AppIcon();
