/*
 * Draws the built-in SVG at 64 x 64 into a bitmap and copies it into an icon.
 */
#include "AppIcon.h"

#include <wx/bmpbndl.h>

#include "AppIconSvg.h"  // kAppIconSvg, generated from data/razu.svg

wxIcon AppIcon()
{
    wxIcon icon;
    icon.CopyFromBitmap(wxBitmapBundle::FromSVG(kAppIconSvg, wxSize(64, 64)).GetBitmap(wxSize(64, 64)));
    return icon;
}
