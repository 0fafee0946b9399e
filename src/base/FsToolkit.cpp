#include "FsToolkit.h"

#include <wx/filefn.h>
#include <wx/strconv.h>

#include <cstring>
#include <cwchar>

#include "NameText.h"

namespace {

// The toolkit turns every file name it meets (command-line arguments, the
// open dialog, drops, its own file functions) into wide text and back with
// wxConvFileName, by default the locale's conversion, which fails on a name
// that is not valid there (a raw 0xE9 byte, a CP949 name). The name rule of
// NameText.h replaces it, so that every conversion of a path in the program
// agrees. (The toolkit's own UTF-8 conversion with invalid bytes mapped to
// U+100000 + byte is not used: it turns any character of that range back
// into a byte, so a name could spell '/' or '.' that way.)
class CNameConversion : public wxMBConv
{
public:
    size_t ToWChar(wchar_t* dst, size_t dstLen, const char* src, size_t srcLen) const override
    {
        if (srcLen == wxNO_LEN)
            srcLen = std::strlen(src) + 1;  // the terminator is converted too
        const unsigned char* bytes = reinterpret_cast<const unsigned char*>(src);
        size_t written = 0;
        for (size_t i = 0; i < srcLen; ++written) {
            uint32_t c;
            const size_t left = srcLen - i;
            i += ReadNameChar(bytes + i, left > 4 ? 4 : static_cast<int>(left), &c);
            if (dst && written >= dstLen)
                return wxCONV_FAILED;
            if (dst)
                dst[written] = static_cast<wchar_t>(c);
        }
        return written;
    }

    size_t FromWChar(char* dst, size_t dstLen, const wchar_t* src, size_t srcLen) const override
    {
        if (srcLen == wxNO_LEN)
            srcLen = std::wcslen(src) + 1;
        size_t written = 0;
        for (size_t i = 0; i < srcLen; ++i) {
            char bytes[4];
            const size_t n = WriteNameChar(static_cast<uint32_t>(src[i]), bytes);
            if (dst && written + n > dstLen)
                return wxCONV_FAILED;
            if (dst)
                std::memcpy(dst + written, bytes, n);
            written += n;
        }
        return written;
    }

    wxMBConv* Clone() const override { return new CNameConversion; }
};

CNameConversion g_fileNameConversion;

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
