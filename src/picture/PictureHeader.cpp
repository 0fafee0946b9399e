// Signatures and declared sizes of the picture formats the viewer decodes.
#include "PictureHeader.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "CodecPictureSize.h"

namespace {

// Reads of fixed-size integers at an offset, checked against the end.
class CByteView
{
public:
    CByteView(const unsigned char* data, size_t size) : m_data(data), m_size(size) {}

    bool Has(size_t offset, size_t length) const
    {
        return offset <= m_size && length <= m_size - offset;
    }
    bool Equals(size_t offset, const char* text) const
    {
        const size_t length = std::strlen(text);
        return Has(offset, length) && std::memcmp(m_data + offset, text, length) == 0;
    }
    unsigned Byte(size_t offset) const { return Has(offset, 1) ? m_data[offset] : 0; }
    uint32_t Le16(size_t offset) const { return Byte(offset) | Byte(offset + 1) << 8; }
    uint32_t Be16(size_t offset) const { return Byte(offset) << 8 | Byte(offset + 1); }
    uint32_t Le32(size_t offset) const { return Le16(offset) | Le16(offset + 2) << 16; }
    uint32_t Be32(size_t offset) const { return Be16(offset) << 16 | Be16(offset + 2); }
    size_t Size() const { return m_size; }
    const unsigned char* Data() const { return m_data; }

private:
    const unsigned char* m_data;
    size_t m_size;
};

void SetSize(SPictureHeader* header, int64_t width, int64_t height)
{
    header->width = std::max(header->width, width);
    header->height = std::max(header->height, height);
}

// PNG: the IHDR chunk comes first, width and height big-endian, then the
// bit depth and the colour type (4 and 6 have alpha). A tRNS chunk, before
// the data, makes a colour transparent.
void ReadPng(const CByteView& bytes, size_t start, SPictureHeader* header)
{
    if (!bytes.Has(start + 16, 10) || !bytes.Equals(start + 12, "IHDR"))
        return;
    SetSize(header, bytes.Be32(start + 16), bytes.Be32(start + 20));
    const unsigned colourType = bytes.Byte(start + 25);
    header->transparency = header->transparency || colourType == 4 || colourType == 6;
    for (size_t chunk = start + 8; bytes.Has(chunk, 8) && !bytes.Equals(chunk + 4, "IDAT");
         chunk += 12 + static_cast<size_t>(bytes.Be32(chunk))) {
        if (bytes.Equals(chunk + 4, "tRNS"))
            header->transparency = true;
    }
}

// JPEG start of frame, at its length field: precision, height, width, then
// per component an id, its sampling factors (horizontal in the high four
// bits) and a table number. libjpeg rounds each component up to whole 8 x 8
// blocks, and then to whole units of its sampling factors.
void ReadJpegFrame(const CByteView& bytes, size_t pos, SPictureHeader* header)
{
    if (!bytes.Has(pos, 8))
        return;
    const int64_t height = bytes.Be16(pos + 3);
    const int64_t width = bytes.Be16(pos + 5);
    const unsigned components = bytes.Byte(pos + 7);
    unsigned maxH = 1;
    unsigned maxV = 1;
    for (unsigned c = 0; c < components; ++c) {
        const unsigned sampling = bytes.Byte(pos + 9 + 3 * c);
        maxH = std::max(maxH, sampling >> 4);
        maxV = std::max(maxV, sampling & 15);
    }
    auto blocks = [](int64_t side, int64_t factor, int64_t maxFactor) {
        const int64_t count = (side * factor + 8 * maxFactor - 1) / (8 * maxFactor);
        return (count + factor - 1) / factor * factor;
    };
    for (unsigned c = 0; c < components; ++c) {
        const unsigned sampling = bytes.Byte(pos + 9 + 3 * c);
        const int64_t h = std::max(1u, sampling >> 4);
        const int64_t v = std::max(1u, sampling & 15);
        header->coefficientBlocks += blocks(width, h, maxH) * blocks(height, v, maxV);
    }
    SetSize(header, width, height);
}

// Entropy-coded data after a scan's header: a byte FF in it is followed by
// 00 (a stuffed FF) or a restart marker, so the first other marker ends it.
// Answers that marker's offset (the end of the bytes when none follows).
size_t SkipEntropyData(const CByteView& bytes, size_t pos)
{
    while (pos < bytes.Size()) {
        const void* found = std::memchr(bytes.Data() + pos, 0xFF, bytes.Size() - pos);
        if (!found)
            break;
        pos = static_cast<const unsigned char*>(found) - bytes.Data();
        const unsigned next = bytes.Byte(pos + 1);
        if (!bytes.Has(pos, 2) || (next != 0 && (next < 0xD0 || next > 0xD7)))
            return pos;
        pos += 2;
    }
    return bytes.Size();
}

// JPEG: marker segments follow the start marker, each with its length, up to
// the end marker; the start-of-frame segment holds the size, and each
// start-of-scan segment is followed by that scan's data. A decoder makes a
// pass over the whole picture per scan, so the scans are counted.
void ReadJpeg(const CByteView& bytes, SPictureHeader* header)
{
    size_t pos = 2;
    while (bytes.Has(pos, 2)) {
        if (bytes.Byte(pos) != 0xFF)
            return;
        while (bytes.Byte(pos) == 0xFF && bytes.Has(pos, 2))
            ++pos;
        const unsigned marker = bytes.Byte(pos++);
        if (marker == 0xD9)  // end of image
            return;
        // Markers without a length: start of image, restart markers.
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8))
            continue;
        const size_t length = bytes.Be16(pos);
        if (length < 2)
            return;
        const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 &&
                           marker != 0xCC;
        if (frame && header->width == 0)
            ReadJpegFrame(bytes, pos, header);
        pos += length;
        if (marker == 0xDA) {
            ++header->scans;
            pos = SkipEntropyData(bytes, pos);
        }
    }
}

// TIFF and JPEG XR: the first directory's entries, each a tag, a type
// (3 short, 4 long), a count and the value.
void ReadTiffDirectory(const CByteView& bytes, bool bigEndian, uint32_t widthTag,
                       uint32_t heightTag, SPictureHeader* header)
{
    auto u16 = [&](size_t at) { return bigEndian ? bytes.Be16(at) : bytes.Le16(at); };
    auto u32 = [&](size_t at) { return bigEndian ? bytes.Be32(at) : bytes.Le32(at); };
    const size_t directory = u32(4);
    const unsigned count = u16(directory);
    int64_t width = 0;
    int64_t height = 0;
    for (unsigned i = 0; i < count; ++i) {
        const size_t entry = directory + 2 + 12 * static_cast<size_t>(i);
        if (!bytes.Has(entry, 12))
            return;
        const uint32_t tag = u16(entry);
        const uint32_t value = u16(entry + 2) == 3 ? u16(entry + 8) : u32(entry + 8);
        // libtiff ignores every later copy of a tag, so the first one is the
        // size its decoder allocates for.
        if (tag == widthTag && width == 0)
            width = value;
        else if (tag == heightTag && height == 0)
            height = value;
    }
    if (width > 0 && height > 0)
        SetSize(header, width, height);
}

// BMP: the info header's size tells its kind; the old 12-byte one holds
// 16-bit sizes. A negative height means rows stored top down.
void ReadBmp(const CByteView& bytes, SPictureHeader* header)
{
    if (bytes.Le32(14) == 12)
        SetSize(header, bytes.Le16(18), bytes.Le16(20));
    else if (bytes.Has(18, 8))
        SetSize(header, std::llabs(static_cast<int32_t>(bytes.Le32(18))),
                std::llabs(static_cast<int32_t>(bytes.Le32(22))));
}

// GIF blocks after the screen descriptor: extensions and frames, each made
// of length-prefixed sub-blocks ended by an empty one. Answers the offset
// after the first frame (0 when cut short) and that frame's size.
size_t WalkGif(const CByteView& bytes, SPictureHeader* header)
{
    const unsigned screenFlags = bytes.Byte(10);
    size_t pos = 13;
    if (screenFlags & 0x80)
        pos += 3u << ((screenFlags & 7) + 1);
    auto skipSubBlocks = [&](size_t at) -> size_t {
        while (bytes.Has(at, 1) && bytes.Byte(at) != 0)
            at += 1 + bytes.Byte(at);
        return bytes.Has(at, 1) ? at + 1 : 0;
    };
    while (bytes.Has(pos, 1)) {
        const unsigned block = bytes.Byte(pos);
        if (block == 0x21) {
            pos = skipSubBlocks(pos + 2);
            if (pos == 0)
                return 0;
        } else if (block == 0x2C) {
            if (!bytes.Has(pos, 10))
                return 0;
            SetSize(header, bytes.Le16(pos + 5), bytes.Le16(pos + 7));
            const unsigned flags = bytes.Byte(pos + 9);
            pos += 10;
            if (flags & 0x80)
                pos += 3u << ((flags & 7) + 1);
            return skipSubBlocks(pos + 1);  // after the LZW code size
        } else {
            return 0;
        }
    }
    return 0;
}

// ICO and CUR: a directory of pictures, sizes of 0 meaning 256. Decoders
// allocate from each picture's own header, which need not agree with the
// directory: a picture stored as PNG declares its size in its IHDR, a bitmap
// in its info header, whose height counts the colour rows and the mask rows
// below them.
void ReadIcons(const CByteView& bytes, SPictureHeader* header)
{
    const unsigned count = bytes.Le16(4);
    for (unsigned i = 0; i < count; ++i) {
        const size_t entry = 6 + 16 * static_cast<size_t>(i);
        if (!bytes.Has(entry, 16))
            return;
        SetSize(header, bytes.Byte(entry) ? bytes.Byte(entry) : 256,
                bytes.Byte(entry + 1) ? bytes.Byte(entry + 1) : 256);
        const size_t offset = bytes.Le32(entry + 12);
        if (bytes.Equals(offset, "\x89PNG"))
            ReadPng(bytes, offset, header);
        else if (bytes.Has(offset, 12))
            SetSize(header, std::llabs(static_cast<int32_t>(bytes.Le32(offset + 4))),
                    std::llabs(static_cast<int32_t>(bytes.Le32(offset + 8))) / 2);
    }
}

// IFF ILBM and PBM: the bitmap header chunk holds width and height. The
// toolkit's decoder takes the last one before the picture's body, so the
// largest of them all is the size.
void ReadIff(const CByteView& bytes, SPictureHeader* header)
{
    size_t pos = 12;
    while (bytes.Has(pos, 12)) {
        if (bytes.Equals(pos, "BMHD"))
            SetSize(header, bytes.Be16(pos + 8), bytes.Be16(pos + 10));
        // Chunks are padded to an even length; summed in 64 bits, so a length
        // near 2^32 cannot wrap the step to 0.
        pos += 8 + ((static_cast<size_t>(bytes.Be32(pos + 4)) + 1) & ~size_t(1));
    }
}

// Decimal numbers of a text header, skipping blanks and, for PNM, comments.
class CTextNumbers
{
public:
    CTextNumbers(const CByteView& bytes, size_t pos) : m_bytes(bytes), m_pos(pos) {}

    bool Next(int64_t* value)
    {
        while (m_bytes.Has(m_pos, 1) && !std::isdigit(m_bytes.Byte(m_pos))) {
            const unsigned c = m_bytes.Byte(m_pos);
            if (c == '#') {
                while (m_bytes.Has(m_pos, 1) && m_bytes.Byte(m_pos) != '\n')
                    ++m_pos;
            } else if (!std::isspace(c) && c != '"') {
                return false;
            }
            ++m_pos;
        }
        *value = 0;
        bool any = false;
        while (m_bytes.Has(m_pos, 1) && std::isdigit(m_bytes.Byte(m_pos)) && *value < (1LL << 40)) {
            *value = *value * 10 + (m_bytes.Byte(m_pos++) - '0');
            any = true;
        }
        return any;
    }

private:
    const CByteView& m_bytes;
    size_t m_pos;
};

void ReadTextSize(const CByteView& bytes, size_t pos, SPictureHeader* header)
{
    CTextNumbers numbers(bytes, pos);
    int64_t width = 0;
    int64_t height = 0;
    if (numbers.Next(&width) && numbers.Next(&height))
        SetSize(header, width, height);
}

bool IsAvif(const CByteView& bytes)
{
    if (!bytes.Equals(4, "ftyp"))
        return false;
    const size_t boxEnd = std::min<size_t>(bytes.Be32(0), bytes.Size());
    for (size_t brand = 8; brand + 4 <= boxEnd; brand += 4) {
        if (bytes.Equals(brand, "avif") || bytes.Equals(brand, "avis"))
            return true;
    }
    return false;
}

// JPEG XL comes as a bare codestream or in a box file whose first box is its
// 12-byte signature box.
bool IsJpegXl(const CByteView& bytes)
{
    static const unsigned char kBoxSignature[] = {0, 0, 0, 0x0C, 'J', 'X', 'L', ' ', 0x0D, 0x0A, 0x87, 0x0A};
    return bytes.Equals(0, "\xFF\x0A") ||
           (bytes.Has(0, sizeof kBoxSignature) && std::memcmp(bytes.Data(), kBoxSignature, sizeof kBoxSignature) == 0);
}

// TGA has no signature: a colour map flag of 0 or 1 and a known image type.
bool LooksLikeTga(const CByteView& bytes)
{
    const unsigned type = bytes.Byte(2);
    return bytes.Has(0, 18) && bytes.Byte(1) <= 1 &&
           (type == 1 || type == 2 || type == 3 || type == 9 || type == 10 || type == 11);
}

EPictureFormat Recognise(const CByteView& bytes)
{
    if (bytes.Equals(0, "\x89PNG\r\n\x1A\n"))
        return PICTURE_PNG;
    if (bytes.Equals(0, "\xFF\xD8\xFF"))
        return PICTURE_JPEG;
    if (bytes.Equals(0, "GIF87a") || bytes.Equals(0, "GIF89a"))
        return PICTURE_GIF;
    if (bytes.Equals(0, "BM"))
        return PICTURE_BMP;
    if (bytes.Equals(0, "II*") || (bytes.Equals(0, "MM") && bytes.Be16(2) == 42))
        return PICTURE_TIFF;
    if (bytes.Equals(0, "II\xBC\x01"))
        return PICTURE_JPEG_XR;
    if (bytes.Equals(0, "RIFF") && bytes.Equals(8, "WEBP"))
        return PICTURE_WEBP;
    if (IsAvif(bytes))
        return PICTURE_AVIF;
    if (IsJpegXl(bytes))
        return PICTURE_JPEG_XL;
    if (bytes.Byte(0) == 'P' && bytes.Byte(1) >= '1' && bytes.Byte(1) <= '6' &&
        std::isspace(bytes.Byte(2)))
        return PICTURE_PNM;
    if (bytes.Byte(0) == 0x0A && bytes.Byte(1) <= 5 && bytes.Byte(2) == 1 && bytes.Has(0, 128))
        return PICTURE_PCX;
    if (bytes.Le16(0) == 0 && (bytes.Le16(2) == 1 || bytes.Le16(2) == 2) && bytes.Le16(4) > 0)
        return PICTURE_ICO;
    if (bytes.Equals(0, "FORM") && (bytes.Equals(8, "ILBM") || bytes.Equals(8, "PBM ")))
        return PICTURE_IFF;
    if (bytes.Equals(0, "/* XPM */"))
        return PICTURE_XPM;
    if (LooksLikeTga(bytes))
        return PICTURE_TGA;
    return PICTURE_NONE;
}

}  // namespace

bool ReadPictureHeader(const unsigned char* data, size_t size, SPictureHeader* header)
{
    *header = SPictureHeader();
    const CByteView bytes(data, size);
    header->format = Recognise(bytes);
    switch (header->format) {
    case PICTURE_NONE: return false;
    case PICTURE_PNG: ReadPng(bytes, 0, header); break;
    case PICTURE_JPEG: ReadJpeg(bytes, header); break;
    case PICTURE_GIF:
        SetSize(header, bytes.Le16(6), bytes.Le16(8));
        if (WalkGif(bytes, header) == 0)
            *header = SPictureHeader{PICTURE_GIF, 0, 0};
        break;
    case PICTURE_BMP: ReadBmp(bytes, header); break;
    case PICTURE_TIFF: ReadTiffDirectory(bytes, bytes.Byte(0) == 'M', 256, 257, header); break;
    case PICTURE_JPEG_XR: ReadTiffDirectory(bytes, false, 0xBC80, 0xBC81, header); break;
    case PICTURE_WEBP:
    case PICTURE_AVIF:
    case PICTURE_JPEG_XL: ReadCodecPictureSize(data, size, header); break;
    case PICTURE_PNM: ReadTextSize(bytes, 2, header); break;
    case PICTURE_PCX:
        SetSize(header, static_cast<int64_t>(bytes.Le16(8)) - bytes.Le16(4) + 1,
                static_cast<int64_t>(bytes.Le16(10)) - bytes.Le16(6) + 1);
        break;
    case PICTURE_ICO: ReadIcons(bytes, header); break;
    case PICTURE_IFF: ReadIff(bytes, header); break;
    case PICTURE_XPM: {
        const void* quote = std::memchr(data, '"', size);
        if (quote)
            ReadTextSize(bytes, static_cast<const unsigned char*>(quote) - data, header);
        break;
    }
    case PICTURE_TGA: SetSize(header, bytes.Le16(12), bytes.Le16(14)); break;
    }
    if (header->width <= 0 || header->height <= 0)
        header->width = header->height = 0;
    return true;
}

size_t GifFirstFrameLength(const unsigned char* data, size_t size)
{
    SPictureHeader header;
    return WalkGif(CByteView(data, size), &header);
}
