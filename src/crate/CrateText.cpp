// Text routines of the archive layer. Narrow text is UTF-8 on this platform;
// the code-page and flag arguments keep the calling form of the conversions
// and are ignored.
#include <cstdlib>
#include <cstring>
#include <cwchar>

#include "CrateDef.h"

namespace {

const char* const kSource = "crate/CrateDef";
const int kUnlimited = 1000000;

}  // namespace

// Folds only ASCII 'A'..'Z' to lower case, so other bytes compare as they are. Because the bytes
// are read as signed char, a byte of 0x80 or above sorts below every ASCII one. The loop stops at
// the first difference or when both strings end together.
int CompareNoCase(const char* a, const char* b)
{
    for (;; ++a, ++b) {
        const signed char ca = static_cast<signed char>((*a >= 'A' && *a <= 'Z') ? *a + 32 : *a);
        const signed char cb = static_cast<signed char>((*b >= 'A' && *b <= 'Z') ? *b + 32 : *b);
        if (ca != cb || ca == 0)
            return ca - cb;
    }
}

char* MakeLower(char* text)
{
    for (char* p = text; *p; ++p) {
        if (*p >= 'A' && *p <= 'Z')
            *p = static_cast<char>(*p + 32);
    }
    return text;
}

int WideToNarrow(int, int, const wchar_t* src, int count, char* dst, int dstSize, const char*, int*)
{
    // A count of -1 means up to the terminator, bounded by kUnlimited units.
    if (count == -1)
        count = kUnlimited;
    // With no buffer size, the room is four bytes for each of the kUnlimited units.
    const int room = dstSize > 0 ? dstSize - 1 : kUnlimited * 4;  // one byte kept for the terminator
    int written = 0;
    bool terminated = false;
    for (int i = 0; i < count;) {
        uint32_t c;
        i += ReadWideChar(src + i, count - i, &c);
        char bytes[4];
        const int n = WriteNameChar(c, bytes);
        // A character whose bytes would not fit ends the copy before any of its bytes are written,
        // so the output never holds a partly written character. The terminator is exempt because
        // the byte kept back always leaves room for it.
        if (c != 0 && written + n > room)
            break;
        std::memcpy(dst + written, bytes, n);
        written += n;
        if (c == 0) {
            terminated = true;
            break;
        }
    }
    // When src ran out or room ran out before a terminator, one is added. It is not counted in the
    // return value, whereas a copied terminator is.
    if (!terminated)
        dst[written] = 0;
    return written;
}

int NarrowToWide(int, int, const char* src, int count, wchar_t* dst, int dstCount)
{
    const unsigned char* s = reinterpret_cast<const unsigned char*>(src);
    const int length = count == -1 ? static_cast<int>(std::strlen(src)) : count;
    const int room = dstCount > 0 ? dstCount - 1 : kUnlimited;
    int written = 0;
    // With an explicit count, an embedded NUL ends the text early. The result always gets a
    // terminator at dst[written].
    for (int i = 0; i < length && written < room;) {
        if (count != -1 && s[i] == 0)
            break;
        uint32_t c;
        i += ReadNameChar(s + i, length - i, &c);
        dst[written++] = static_cast<wchar_t>(c);
    }
    dst[written] = 0;
    // The count includes the terminator; for "ab" this is 3.
    return written + 1;
}

int IsControlChar(wchar_t c)
{
    // Matches C0 controls, DEL and the C1 range 0x80..0x9F.
    return (c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0)) ? 1 : 0;
}

// dst needs n + 1 elements, since the terminator goes at dst[n].
char* CopyBytes(char* dst, const char* src, int n)
{
    std::memcpy(dst, src, n);
    dst[n] = 0;
    return dst;
}

wchar_t* CopyWide(wchar_t* dst, const wchar_t* src, int n)
{
    std::wmemcpy(dst, src, n);
    dst[n] = 0;
    return dst;
}

int SafeWcsLen(const wchar_t* text)
{
    return text ? static_cast<int>(std::wcslen(text)) : 0;
}

void TrimTrailingCR(wchar_t* text)
{
    if (!text) {
        AssertAt(kSource, 313);
        return;
    }
    // Removes every trailing carriage return, not just one: "a\r\r" becomes "a".
    for (size_t n = std::wcslen(text); n > 0 && text[n - 1] == 13; --n)
        text[n - 1] = 0;
}

void TrimTrailingCR(char* text)
{
    if (!text) {
        AssertAt(kSource, 298);
        return;
    }
    for (size_t n = std::strlen(text); n > 0 && text[n - 1] == 13; --n)
        text[n - 1] = 0;
}

int LastChar(const wchar_t* text)
{
    const size_t n = std::wcslen(text);
    return n ? static_cast<int>(text[n - 1]) : 0;
}

int LastChar(const char* text)
{
    const size_t n = std::strlen(text);
    // The byte is returned as unsigned, so a UTF-8 trail byte comes back as 0x80..0xBF and not as
    // a negative value.
    return n ? static_cast<unsigned char>(text[n - 1]) : 0;
}

wchar_t* Utf16ToWide(const uint16_t* text)
{
    size_t count = 0;
    while (text[count])
        ++count;
    wchar_t* wide = static_cast<wchar_t*>(std::malloc((count + 1) * sizeof(wchar_t)));
    if (!wide)
        return nullptr;
    // Each 16-bit unit becomes one wide character as it stands; surrogate pairs are not combined.
    // The caller frees the result with free.
    for (size_t i = 0; i < count; ++i)
        wide[i] = text[i];
    wide[count] = 0;
    return wide;
}

char* WideToNarrowAlloc(const wchar_t* text, int codePage)
{
    // Four bytes for each wide character, plus the terminator, covers the longest UTF-8 form of
    // every character.
    const size_t size = (std::wcslen(text) + 1) * 4;
    char* narrow = static_cast<char*>(std::malloc(size));
    if (!narrow) {
        AssertAt(kSource, 151);
        return nullptr;
    }
    if (WideToNarrow(codePage, 0, text, -1, narrow, static_cast<int>(size), nullptr, nullptr) == 0) {
        AssertAt(kSource, 153);
        std::free(narrow);
        return nullptr;
    }
    return narrow;
}

wchar_t* NarrowToWideAlloc(const char* text, int codePage)
{
    const size_t count = std::strlen(text) + 1;
    // Allows one wide character per source byte plus the terminator. The caller frees the result
    // with free.
    wchar_t* wide = static_cast<wchar_t*>(std::malloc(count * sizeof(wchar_t)));
    if (!wide) {
        AssertAt(kSource, 135);
        return nullptr;
    }
    if (NarrowToWide(codePage, 0, text, -1, wide, static_cast<int>(count)) == 0) {
        AssertAt(kSource, 138);
        std::free(wide);
        return nullptr;
    }
    return wide;
}

std::wstring NarrowToWideString(const std::string& text)
{
    wchar_t* wide = NarrowToWideAlloc(text.c_str(), 0);
    // A failed conversion yields an empty string rather than an error.
    std::wstring result = wide ? wide : L"";
    std::free(wide);
    return result;
}
