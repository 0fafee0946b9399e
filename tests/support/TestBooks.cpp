/*
 * Builds books of solid-colour pages for viewer tests, in ZTK or ZIP form. Each page is a PNG made
 * by SolidPng, which fills a wxImage and saves it through SavedImage with the toolkit's PNG
 * handler. PageName and PageColour tie a page's index to both its entry name and its colour. For
 * ZIP books, the PNGs are first written beside the archive and then packed by the external zip
 * command.
 */
#include "TestBooks.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include <wx/image.h>
#include <wx/mstream.h>

#include "TestFiles.h"
#include "ZtkWriter.h"

namespace {

// The index is zero-padded to four digits, so index 7 gives p0007.png and every index below 10000
// gives a name of the same width.
std::string PageName(int index)
{
    char name[32];
    std::snprintf(name, sizeof name, "p%04d.png", index);
    return name;
}

}  // namespace

wxColour PageColour(int index)
{
    // Each channel takes one base-5 digit of the index in steps of 50. For index 7, red is 20 +
    // 2*50 = 120, green is 20 + 1*50 = 70 and blue is 220 - 0 = 220. Red and green rise from 20 to
    // 220 while blue falls from 220 to 20.
    return wxColour(20 + (index % 5) * 50, 20 + (index / 5 % 5) * 50, 220 - (index / 25 % 5) * 50);
}

std::vector<unsigned char> SavedImage(const wxImage& image, wxBitmapType type)
{
    wxMemoryOutputStream stream;
    // If the handler fails, an empty vector is returned, which callers can tell apart from a real
    // file.
    if (!image.SaveFile(stream, type))
        return {};
    std::vector<unsigned char> bytes(stream.GetLength());
    stream.CopyTo(bytes.data(), bytes.size());
    return bytes;
}

std::vector<unsigned char> SolidPng(int width, int height, const wxColour& colour)
{
    // The image is created without clearing its pixels, so the SetRGB over the whole rectangle is
    // what sets every one of them.
    wxImage image(width, height, false);
    image.SetRGB(wxRect(0, 0, width, height), colour.Red(), colour.Green(), colour.Blue());
    return SavedImage(image, wxBITMAP_TYPE_PNG);
}

bool WriteZtkBook(const std::string& path, int count, int mode)
{
    SZtkBook book;
    book.mode = mode;
    book.uuid[8] = 0x5A;
    book.texts.push_back({BondId("TITL"), L"Test book"});
    for (int i = 0; i < count; ++i) {
        const std::string name = PageName(i);
        book.entries.push_back({std::wstring(name.begin(), name.end()), SolidPng(60, 90, PageColour(i))});
    }
    // Only a writer result of exactly 1 counts as success.
    return ZtkWriteBook(book, path.c_str()) == 1;
}

bool WriteZipBook(const std::string& path, int count)
{
    std::vector<wxColour> pages;
    for (int i = 0; i < count; ++i)
        pages.push_back(PageColour(i));
    return WriteColourBook(path, pages);
}

bool WriteColourBook(const std::string& path, const std::vector<wxColour>& pages, int width, int height)
{
    // The folder is everything before the last '/'. A path with no '/' yields the whole path.
    const std::string folder = path.substr(0, path.rfind('/'));
    // The old archive is removed first because zip would otherwise add entries to an existing file
    // instead of making a fresh one. The command runs inside the folder, so entries get bare page
    // names.
    std::string command = "cd '" + folder + "' && rm -f '" + path + "' && zip -q '" + path + "'";
    for (size_t i = 0; i < pages.size(); ++i) {
        const std::string name = PageName(static_cast<int>(i));
        if (!WriteFileBytes(folder + "/" + name, SolidPng(width, height, pages[i])))
            return false;
        command += " " + name;
    }
    // The result is true only when the shell ran and zip exited with status 0.
    return std::system(command.c_str()) == 0;
}

bool NearColour(const wxColour& a, const wxColour& b, int tolerance)
{
    return std::abs(a.Red() - b.Red()) <= tolerance && std::abs(a.Green() - b.Green()) <= tolerance &&
           std::abs(a.Blue() - b.Blue()) <= tolerance;
}
