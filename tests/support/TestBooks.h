#pragma once

#include <string>
#include <vector>

#include <wx/colour.h>
#include <wx/image.h>

// Books of solid-colour pages for the viewer's tests: page i of a book is a
// 60 x 90 PNG filled with PageColour(i), named pNNNN.png, so a test can tell
// from the screen which page is shown. The toolkit's PNG handler must be
// registered.

// Distinct for every index below 125; never near white or grey.
wxColour PageColour(int index);

// The image as a file of type, written by the toolkit's handler.
std::vector<unsigned char> SavedImage(const wxImage& image, wxBitmapType type);

// A PNG of width x height filled with colour.
std::vector<unsigned char> SolidPng(int width, int height, const wxColour& colour);

// A ZTK book of count pages (scrambled with mode), written by the ZTK writer.
bool WriteZtkBook(const std::string& path, int count, int mode = 0);

// The same pages as a ZIP archive made by zip (deflated), in the folder of path.
bool WriteZipBook(const std::string& path, int count);

// A ZIP archive made by zip (deflated) whose pages, named as above and
// written in the folder of path, are PNGs of width x height filled with the
// given colours.
bool WriteColourBook(const std::string& path, const std::vector<wxColour>& pages, int width = 60, int height = 90);

// True when two colours differ by at most tolerance in every channel.
bool NearColour(const wxColour& a, const wxColour& b, int tolerance = 8);
