/*
 * Converts names between UTF-8 bytes and wide characters by the raw-byte rule. ReadNameChar
 * decodes through DecodeUtf8 and falls back to one raw byte. WriteNameChar encodes back, and
 * NarrowName joins surrogate pairs with ReadWideChar before encoding each character.
 */
#include "NameText.h"

#include <cwchar>

namespace {

// Only bytes 0x80-0xFF are ever stored raw, because DecodeUtf8 accepts every byte below 0x80. So
// only this upper part of the raw range turns back into a byte, bounded by kRawEnd.
const uint32_t kRawFirst = static_cast<uint32_t>(kRawByteBase) + 0x80;
const uint32_t kRawEnd = static_cast<uint32_t>(kRawByteBase) + 0x100;

// Length of the valid UTF-8 sequence at s (at most left bytes) and its code
// point, or 0 when the bytes there are not valid UTF-8.
int DecodeUtf8(const unsigned char* s, int left, uint32_t* out)
{
    const unsigned char b = s[0];
    int length;
    uint32_t cp;
    uint32_t min;
    if (b < 0x80) {
        *out = b;
        return 1;
    } else if ((b & 0xE0) == 0xC0) {
        length = 2, cp = b & 0x1F, min = 0x80;
    } else if ((b & 0xF0) == 0xE0) {
        length = 3, cp = b & 0x0F, min = 0x800;
    } else if ((b & 0xF8) == 0xF0) {
        length = 4, cp = b & 0x07, min = 0x10000;
    } else {
        return 0;
    }
    if (left < length)
        return 0;
    for (int i = 1; i < length; ++i) {
        if ((s[i] & 0xC0) != 0x80)
            return 0;
        cp = (cp << 6) | (s[i] & 0x3F);
    }
    // Rejects overlong forms (C0 80 spelling NUL gives 0 < 0x80), values past Unicode and
    // surrogates, so each character has one UTF-8 spelling.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    *out = cp;
    return length;
}

}  // namespace

int ReadNameChar(const unsigned char* s, int left, uint32_t* out)
{
    const int length = DecodeUtf8(s, left, out);
    // A valid sequence spelling U+100000-U+1000FF is read as its raw first byte instead, so
    // writing it back reproduces the original bytes one by one.
    if (length > 0 && (*out < static_cast<uint32_t>(kRawByteBase) || *out >= kRawEnd))
        return length;
    *out = static_cast<uint32_t>(kRawByteBase) + s[0];
    return 1;
}

int ReadWideChar(const wchar_t* s, int left, uint32_t* out)
{
    const uint32_t c = static_cast<uint32_t>(s[0]);
    *out = c;
    if (c < 0xD800 || c > 0xDBFF || left < 2)
        return 1;
    // Only a high surrogate looks at what follows: text may end right after c.
    const uint32_t next = static_cast<uint32_t>(s[1]);
    if (next < 0xDC00 || next > 0xDFFF)
        return 1;
    *out = 0x10000 + ((c - 0xD800) << 10) + (next - 0xDC00);
    return 2;
}

std::string NarrowName(const wchar_t* path)
{
    std::string narrow;
    const int length = static_cast<int>(std::wcslen(path));
    // The path is consumed by the widths ReadWideChar returns: one character, or two for a joined
    // pair.
    for (int i = 0; i < length;) {
        uint32_t c;
        i += ReadWideChar(path + i, length - i, &c);
        char bytes[4];
        narrow.append(bytes, WriteNameChar(c, bytes));
    }
    return narrow;
}

int WriteNameChar(uint32_t cp, char* out)
{
    // Example: U+1000E9 writes the single byte 0xE9.
    if (cp >= kRawFirst && cp < kRawEnd) {
        out[0] = static_cast<char>(cp - kRawByteBase);  // a byte that was not UTF-8, given back
        return 1;
    }
    // Unpaired surrogates left by ReadWideChar, or values beyond Unicode, are written as U+FFFD's
    // three bytes.
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        cp = 0xFFFD;
    if (cp < 0x80) {
        out[0] = static_cast<char>(cp);
        return 1;
    }
    if (cp < 0x800) {
        out[0] = static_cast<char>(0xC0 | (cp >> 6));
        out[1] = static_cast<char>(0x80 | (cp & 0x3F));
        return 2;
    }
    if (cp < 0x10000) {
        out[0] = static_cast<char>(0xE0 | (cp >> 12));
        out[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out[2] = static_cast<char>(0x80 | (cp & 0x3F));
        return 3;
    }
    out[0] = static_cast<char>(0xF0 | (cp >> 18));
    out[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out[3] = static_cast<char>(0x80 | (cp & 0x3F));
    return 4;
}
