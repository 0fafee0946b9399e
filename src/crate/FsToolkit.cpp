/*
 * Turns wide-character paths into the narrow names the C library and file system take, using the
 * wxWidgets file-name converter, and opens files or makes folders with them.
 */
#include "FsToolkit.h"

#include <wx/filefn.h>
#include <wx/strconv.h>

std::string ToolkitFileName(const wchar_t* path)
{
    const wxCharBuffer name = wxConvFileName->cWC2MB(path);
    // When the converter cannot represent the path, its buffer is null and the name is empty, so
    // ToolkitOpenFile returns null without calling fopen.
    return name.data() ? std::string(name.data()) : std::string();
}

std::FILE* ToolkitOpenFile(const wchar_t* path, const char* mode)
{
    const std::string name = ToolkitFileName(path);
    if (name.empty())
        return nullptr;
    return std::fopen(name.c_str(), mode);
}

int ToolkitMakeFolder(const wchar_t* path)
{
    // Returns 1 when wxMkdir makes the folder with mode 0755, and 0 otherwise.
    return wxMkdir(wxString(path), 0755) ? 1 : 0;
}
