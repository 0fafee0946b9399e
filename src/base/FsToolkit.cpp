#include "FsToolkit.h"

#include <wx/filefn.h>
#include <wx/strconv.h>

namespace {

// The toolkit turns every file name it meets (command-line arguments, the
// open dialog, drops, its own file functions) into wide text with
// wxConvFileName, by default the locale's conversion, which fails on a name
// that is not valid there (a raw 0xE9 byte, a CP949 name). UTF-8 with each
// invalid byte b mapped to U+100000 + b is the archive layer's own rule
// (kRawByteBase in CrateDef.h); installing it here, while static data is set
// up before main, makes every conversion of a path in the program agree.
wxMBConvUTF8 g_fileNameConversion(wxMBConvUTF8::MAP_INVALID_UTF8_TO_PUA);

struct SInstallFileNameConversion
{
    SInstallFileNameConversion() { wxConvFileName = &g_fileNameConversion; }
} g_installFileNameConversion;

}  // namespace

std::string ToolkitFileName(const wchar_t* path)
{
    const wxCharBuffer name = wxConvFileName->cWC2MB(path);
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
    return wxMkdir(wxString(path), 0755) ? 1 : 0;
}
