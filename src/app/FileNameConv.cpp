#include "FileNameConv.h"

#include <wx/strconv.h>

#include <cstring>
#include <cwchar>

#include "NameText.h"

namespace {

// The toolkit turns every file name it meets (the open dialog, drops, its own
// file functions) into wide text and back with wxConvFileName, by default the
// locale's conversion, which fails on a name that is not valid there (a raw
// 0xE9 byte, a CP949 name). This conversion follows the name rule instead, so
// that every conversion of a path in the program agrees. (The toolkit's own
// UTF-8 conversion with invalid bytes mapped to U+100000 + byte is not used:
// it turns any character of that range back into a byte, so a name could
// spell '/' or '.' that way.)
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
        for (size_t i = 0; i < srcLen;) {
            uint32_t c;
            const size_t left = srcLen - i;
            i += ReadWideChar(src + i, left > 2 ? 2 : static_cast<int>(left), &c);
            char bytes[4];
            const size_t n = WriteNameChar(c, bytes);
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

}  // namespace

void InstallFileNameConversion()
{
    static CNameConversion conversion;
    wxConvFileName = &conversion;
}
