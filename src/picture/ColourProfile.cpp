#include "ColourProfile.h"

#include "CodecProfile.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include <lcms2.h>
#include <zlib.h>

namespace {

uint32_t BigEndian32(const unsigned char* p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

uint32_t LittleEndian32(const unsigned char* p)
{
    return uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
}

uint32_t BigEndian16(const unsigned char* p)
{
    return uint32_t(p[0]) << 8 | p[1];
}

uint32_t LittleEndian16(const unsigned char* p)
{
    return uint32_t(p[1]) << 8 | p[0];
}

// Calls segment with each marker segment of a JPEG file before its first
// scan: the marker byte and the segment's data after its length.
template <typename Segment>
void ForEachJpegSegment(const unsigned char* data, size_t size, Segment segment)
{
    size_t pos = 2;  // after the start-of-picture marker
    while (pos + 4 <= size && data[pos] == 0xFF) {
        const unsigned char marker = data[pos + 1];
        if (marker == 0xFF) {  // fill byte
            ++pos;
            continue;
        }
        if (marker == 0xDA || marker == 0xD9)  // start of scan, end of picture
            return;
        const size_t length = size_t(data[pos + 2]) << 8 | data[pos + 3];
        if (length < 2 || pos + 2 + length > size)
            return;
        segment(marker, data + pos + 4, length - 2);
        pos += 2 + length;
    }
}

// JPEG: a profile too large for one segment is split over several APP2
// segments, each "ICC_PROFILE\0", its number (from 1) and their count, then
// its part.
std::vector<unsigned char> JpegProfile(const unsigned char* data, size_t size)
{
    std::vector<std::vector<unsigned char>> parts;
    bool damaged = false;
    ForEachJpegSegment(data, size, [&](unsigned char marker, const unsigned char* body, size_t bodySize) {
        if (marker != 0xE2 || bodySize <= 14 || std::memcmp(body, "ICC_PROFILE", 12) != 0)
            return;
        const int number = body[12];
        const int count = body[13];
        if (parts.empty())
            parts.resize(count);
        if (number < 1 || number > static_cast<int>(parts.size()) || count != static_cast<int>(parts.size()))
            damaged = true;
        else
            parts[number - 1].assign(body + 14, body + bodySize);
    });
    std::vector<unsigned char> profile;
    for (const std::vector<unsigned char>& part : parts) {
        if (damaged || part.empty() || profile.size() + part.size() > kProfileLimit)  // a part missing
            return {};
        profile.insert(profile.end(), part.begin(), part.end());
    }
    return profile;
}

// Inflates a zlib stream of at most kProfileLimit bytes; empty when it is
// damaged, cut short or larger.
std::vector<unsigned char> Inflate(const unsigned char* data, size_t size)
{
    z_stream stream = {};
    if (inflateInit(&stream) != Z_OK)
        return {};
    std::vector<unsigned char> out(64 * 1024);
    stream.next_in = const_cast<unsigned char*>(data);
    stream.avail_in = static_cast<uInt>(size);
    int status = Z_OK;
    while (status == Z_OK) {
        if (stream.total_out == out.size()) {
            if (out.size() >= kProfileLimit)
                break;
            out.resize(std::min(out.size() * 2, kProfileLimit));
        }
        stream.next_out = out.data() + stream.total_out;
        stream.avail_out = static_cast<uInt>(out.size() - stream.total_out);
        status = inflate(&stream, Z_NO_FLUSH);
    }
    const size_t length = stream.total_out;
    inflateEnd(&stream);
    if (status != Z_STREAM_END)
        return {};
    out.resize(length);
    return out;
}

// PNG: chunks of a 4-byte big-endian length, a 4-letter type, the data and a
// CRC. iCCP holds the profile's name (1 to 79 bytes and a zero), the
// compression method (0, zlib) and the compressed profile; it comes before
// the picture data.
std::vector<unsigned char> PngProfile(const unsigned char* data, size_t size)
{
    size_t pos = 8;
    while (pos + 12 <= size) {
        const size_t length = BigEndian32(data + pos);
        const unsigned char* type = data + pos + 4;
        if (length > size - pos - 12)
            break;
        const unsigned char* body = data + pos + 8;
        if (std::memcmp(type, "iCCP", 4) == 0) {
            const void* end = std::memchr(body, 0, std::min<size_t>(length, 80));
            if (!end)
                return {};
            const size_t name = static_cast<const unsigned char*>(end) - body + 1;
            if (name + 1 > length || body[name] != 0)
                return {};
            return Inflate(body + name + 1, length - name - 1);
        }
        if (std::memcmp(type, "IDAT", 4) == 0 || std::memcmp(type, "IEND", 4) == 0)
            break;
        pos += 12 + length;
    }
    return {};
}

// WebP: a RIFF file of chunks, each a 4-letter id, a 4-byte little-endian
// size and the data padded to an even length; the profile is the ICCP chunk.
std::vector<unsigned char> WebPProfile(const unsigned char* data, size_t size)
{
    size_t pos = 12;
    while (pos + 8 <= size) {
        const size_t length = LittleEndian32(data + pos + 4);
        if (length > size - pos - 8)
            break;
        if (std::memcmp(data + pos, "ICCP", 4) == 0)
            return length <= kProfileLimit ? std::vector<unsigned char>(data + pos + 8, data + pos + 8 + length)
                                           : std::vector<unsigned char>();
        pos += 8 + length + (length & 1);
    }
    return {};
}

// TIFF: a header of the byte order ("II" little-endian, "MM" big-endian),
// 42 and the first directory's offset; a directory is a count of 12-byte
// entries, each a tag, a type, a count of values and the values themselves
// or, when longer than 4 bytes, their offset. The profile is tag 34675, of
// bytes (type 1 or 7), in the first directory: the picture that is shown.
// libtiff keeps the first of repeated tags, so this reader does too.
std::vector<unsigned char> TiffProfile(const unsigned char* data, size_t size)
{
    constexpr uint32_t kProfileTag = 34675;
    constexpr size_t kEntrySize = 12;
    if (size < 8)
        return {};
    const bool bigEndian = data[0] == 'M';
    const auto u16 = [&](size_t at) { return bigEndian ? BigEndian16(data + at) : LittleEndian16(data + at); };
    const auto u32 = [&](size_t at) { return bigEndian ? BigEndian32(data + at) : LittleEndian32(data + at); };
    const size_t directory = u32(4);
    if (directory > size - 2)
        return {};
    const size_t count = u16(directory);
    for (size_t i = 0; i < count; ++i) {
        const size_t entry = directory + 2 + i * kEntrySize;
        if (entry > size || size - entry < kEntrySize)
            return {};
        if (u16(entry) != kProfileTag)
            continue;
        const uint32_t type = u16(entry + 2);
        const size_t length = u32(entry + 4);
        const size_t offset = u32(entry + 8);
        // A profile's header alone is 128 bytes, so it never lies in the entry.
        if ((type != 1 && type != 7) || length <= 4 || length > kProfileLimit || offset > size ||
            length > size - offset)
            return {};
        return std::vector<unsigned char>(data + offset, data + offset + length);
    }
    return {};
}

struct SProfileCloser
{
    void operator()(void* profile) const { cmsCloseProfile(profile); }
};
struct STransformDeleter
{
    void operator()(void* transform) const { cmsDeleteTransform(transform); }
};
using CProfile = std::unique_ptr<void, SProfileCloser>;
using CTransform = std::unique_ptr<void, STransformDeleter>;

// A transform from profile (of the given space) to sRGB; empty when the
// profile cannot be read or describes another space.
CTransform TransformToSrgb(const std::vector<unsigned char>& profile, cmsColorSpaceSignature space,
                           cmsUInt32Number inputType)
{
    if (profile.empty())
        return nullptr;
    CProfile source(cmsOpenProfileFromMem(profile.data(), static_cast<cmsUInt32Number>(profile.size())));
    if (!source || cmsGetColorSpace(source.get()) != space)
        return nullptr;
    CProfile srgb(cmsCreate_sRGBProfile());
    if (!srgb)
        return nullptr;
    return CTransform(
        cmsCreateTransform(source.get(), inputType, srgb.get(), TYPE_RGB_8, INTENT_PERCEPTUAL, cmsFLAGS_HIGHRESPRECALC));
}

// Runs transform over count pixels of inBytes each; lcms takes a count of 32
// bits, so large pictures go in parts.
void Transform(void* transform, const unsigned char* in, size_t inBytes, unsigned char* out, size_t count)
{
    constexpr size_t kPart = size_t(1) << 24;
    for (size_t done = 0; done < count; done += kPart)
        cmsDoTransform(transform, in + done * inBytes, out + done * 3,
                       static_cast<cmsUInt32Number>(std::min(kPart, count - done)));
}

}  // namespace

std::vector<unsigned char> EmbeddedProfile(EPictureFormat format, const unsigned char* data, size_t size)
{
    std::vector<unsigned char> profile;
    switch (format) {
    case PICTURE_JPEG: profile = JpegProfile(data, size); break;
    case PICTURE_PNG: profile = PngProfile(data, size); break;
    case PICTURE_WEBP: profile = WebPProfile(data, size); break;
    case PICTURE_TIFF: profile = TiffProfile(data, size); break;
    case PICTURE_AVIF:
    case PICTURE_JPEG_XL: profile = ReadCodecProfile(format, data, size); break;
    default: break;
    }
    if (profile.size() > kProfileLimit)
        profile.clear();
    return profile;
}

bool JpegCmykInverted(const unsigned char* data, size_t size)
{
    bool adobe = false;
    ForEachJpegSegment(data, size, [&](unsigned char marker, const unsigned char* body, size_t bodySize) {
        adobe = adobe || (marker == 0xEE && bodySize >= 12 && std::memcmp(body, "Adobe", 5) == 0);
    });
    return adobe;
}

bool ConvertRgbToSrgb(const std::vector<unsigned char>& profile, unsigned char* rgb, size_t count)
{
    const CTransform transform = TransformToSrgb(profile, cmsSigRgbData, TYPE_RGB_8);
    if (!transform)
        return false;
    Transform(transform.get(), rgb, 3, rgb, count);
    return true;
}

void ConvertCmykToSrgb(const std::vector<unsigned char>& profile, bool inverted, const unsigned char* cmyk,
                       unsigned char* rgb, size_t count)
{
    const CTransform transform = TransformToSrgb(profile, cmsSigCmykData, inverted ? TYPE_CMYK_8_REV : TYPE_CMYK_8);
    if (transform) {
        Transform(transform.get(), cmyk, 4, rgb, count);
        return;
    }
    for (size_t i = 0; i < count; ++i, cmyk += 4, rgb += 3) {
        // What the inks leave of the paper's white.
        const unsigned black = inverted ? cmyk[3] : 255 - cmyk[3];
        for (int c = 0; c < 3; ++c) {
            const unsigned ink = inverted ? cmyk[c] : 255 - cmyk[c];
            rgb[c] = static_cast<unsigned char>((ink * black + 127) / 255);
        }
    }
}
