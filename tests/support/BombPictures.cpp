/*
 * Builds picture files in memory whose headers promise much more than their bytes hold, or
 * contradict themselves, for the viewer's decoders to be tested against. Small helpers append
 * integers (little- or big-endian) and text to a byte vector. ProgressiveJpeg and FindMarkers give
 * a real JPEG whose segments the JPEG functions copy or patch, and CBitWriter packs the lossless
 * WebP bitstream. Each public function answers the finished bytes; the JPEG ones and GifBomb
 * answer an empty vector when the encoder, convert or the marker search fails.
 */
#include "BombPictures.h"

#include <turbojpeg.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "TestPictures.h"

namespace {

// Only the low 16 bits are written, low byte first.
void PutLe16(std::vector<unsigned char>& out, uint32_t value)
{
    out.push_back(static_cast<unsigned char>(value));
    out.push_back(static_cast<unsigned char>(value >> 8));
}

// The low half goes first, so 0x12345678 becomes 78 56 34 12.
void PutLe32(std::vector<unsigned char>& out, uint32_t value)
{
    PutLe16(out, value & 0xFFFF);
    PutLe16(out, value >> 16);
}

// Most significant byte first, as PNG and IFF lengths are stored.
void PutBe32(std::vector<unsigned char>& out, uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<unsigned char>(value >> shift));
}

// The terminating NUL is not copied, so "RIFF" adds exactly four bytes.
void PutText(std::vector<unsigned char>& out, const char* text)
{
    out.insert(out.end(), text, text + std::strlen(text));
}

// A flat grey progressive JPEG made by libjpeg-turbo.
std::vector<unsigned char> ProgressiveJpeg(int width, int height)
{
    const std::vector<unsigned char> grey(static_cast<size_t>(width) * height * 3, 128);
    tjhandle encoder = tjInitCompress();
    unsigned char* jpeg = nullptr;
    unsigned long size = 0;
    // Pitch 0 means rows packed at width * 3 bytes; the progressive flag splits the picture into
    // several scans, which JpegWithRepeatedScan relies on.
    const int result = tjCompress2(encoder, grey.data(), width, 0, height, TJPF_RGB, &jpeg, &size, TJSAMP_444,
                                   90, TJFLAG_PROGRESSIVE);
    std::vector<unsigned char> bytes;
    if (result == 0)
        bytes.assign(jpeg, jpeg + size);
    tjFree(jpeg);
    tjDestroy(encoder);
    return bytes;
}

// Offsets of the segments that begin with marker FF marker.
std::vector<size_t> FindMarkers(const std::vector<unsigned char>& jpeg, unsigned char marker)
{
    std::vector<size_t> found;
    // JPEG stuffs a 00 after every FF in entropy-coded data, so FF followed by a marker code
    // appears only at real segment starts.
    for (size_t i = 0; i + 1 < jpeg.size(); ++i)
        if (jpeg[i] == 0xFF && jpeg[i + 1] == marker)
            found.push_back(i);
    return found;
}

// Bits written from the lowest up, as WebP's lossless format reads them.
class CBitWriter
{
public:
    // Writes the low bits bits of value, lowest first, opening a zero byte whenever the count
    // reaches a multiple of 8: Put(0x2F, 8) then Put(5, 3) gives bytes 2F 05.
    void Put(uint32_t value, int bits)
    {
        for (int i = 0; i < bits; ++i, ++m_bits) {
            if (m_bits % 8 == 0)
                m_bytes.push_back(0);
            m_bytes.back() |= static_cast<unsigned char>(((value >> i) & 1) << (m_bits % 8));
        }
    }
    const std::vector<unsigned char>& Bytes() const { return m_bytes; }

private:
    std::vector<unsigned char> m_bytes;
    // Bits written so far; the last byte's unused high bits stay zero.
    int m_bits = 0;
};

}  // namespace

// A valid PNG of width x height all-zero pixels whose IDAT is tiny, since runs of zeros deflate to
// almost nothing.
std::vector<unsigned char> PngBomb(uint32_t width, uint32_t height, bool alpha)
{
    std::vector<unsigned char> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    // Each chunk is its big-endian data length, then type and data, then the CRC over type and
    // data only.
    auto chunk = [&png](const char* type, const std::vector<unsigned char>& data) {
        const uint32_t length = static_cast<uint32_t>(data.size());
        for (int shift = 24; shift >= 0; shift -= 8)
            png.push_back(static_cast<unsigned char>(length >> shift));
        std::vector<unsigned char> body(type, type + 4);
        body.insert(body.end(), data.begin(), data.end());
        png.insert(png.end(), body.begin(), body.end());
        const uint32_t crc = crc32(0, body.data(), static_cast<uInt>(body.size()));
        for (int shift = 24; shift >= 0; shift -= 8)
            png.push_back(static_cast<unsigned char>(crc >> shift));
    };
    // IHDR fields: width and height big-endian, then bit depth, colour type, compression, filter
    // and interlace.
    std::vector<unsigned char> header = {static_cast<unsigned char>(width >> 24), static_cast<unsigned char>(width >> 16),
                                         static_cast<unsigned char>(width >> 8), static_cast<unsigned char>(width),
                                         static_cast<unsigned char>(height >> 24), static_cast<unsigned char>(height >> 16),
                                         static_cast<unsigned char>(height >> 8), static_cast<unsigned char>(height),
                                         1, 0, 0, 0, 0};  // 1-bit grey
    // Colour type 4 at depth 8 takes two bytes a pixel instead of one bit.
    if (alpha) {
        header[8] = 8;  // 8-bit grey and alpha
        header[9] = 4;
    }
    chunk("IHDR", header);
    // Rows of filter byte 0 and zero bits, compressed as one stream.
    const size_t row = 1 + (alpha ? 2 * size_t(width) : (width + 7) / 8);
    z_stream stream = {};
    deflateInit(&stream, 9);
    // Only 64 rows of zeros are held and fed again for each batch, so memory stays bounded
    // whatever the height; out takes up to 1 MiB per deflate call.
    std::vector<unsigned char> zeros(row * 64, 0), out(1 << 20), data;
    for (uint32_t y = 0; y < height; y += 64) {
        stream.next_in = zeros.data();
        // The last batch may be short: height 100 feeds 64 rows, then 36.
        stream.avail_in = static_cast<uInt>(row * std::min<uint32_t>(64, height - y));
        do {
            stream.next_out = out.data();
            stream.avail_out = static_cast<uInt>(out.size());
            // Only the last batch finishes the stream; the inner loop goes on while deflate fills
            // the whole output buffer, which means more may be pending.
            deflate(&stream, y + 64 >= height ? Z_FINISH : Z_NO_FLUSH);
            data.insert(data.end(), out.data(), stream.next_out);
        } while (stream.avail_out == 0);
    }
    deflateEnd(&stream);
    chunk("IDAT", data);
    chunk("IEND", {});
    return png;
}

// convert writes a black GIF of the given size to path; its frame is then repeated so the file
// holds count frames.
std::vector<unsigned char> GifBomb(const std::string& path, int width, int height, int count)
{
    const std::string command = "convert -size " + std::to_string(width) + "x" + std::to_string(height) +
                                " xc:black '" + path + "'";
    if (std::system(command.c_str()) != 0)
        return {};
    std::vector<unsigned char> gif = ReadFileBytes(path);
    if (gif.size() < 14)
        return {};
    // After the screen descriptor and its colour table come the frame's
    // blocks, then the trailer byte.
    const size_t start = 13 + ((gif[10] & 0x80) ? 3u << ((gif[10] & 7) + 1) : 0);
    const size_t end = gif.size() - 1;
    const std::vector<unsigned char> frame(gif.begin() + start, gif.begin() + end);
    gif.resize(end);
    // count of 1 or less leaves the single original frame.
    for (int i = 1; i < count; ++i)
        gif.insert(gif.end(), frame.begin(), frame.end());
    gif.push_back(0x3B);
    return gif;
}


// The directory entry claims 16 x 16 while the bitmap header inside claims side x side; 22 is the
// 6-byte file header plus the 16-byte entry.
std::vector<unsigned char> IcoBomb(int side, size_t fileBytes)
{
    std::vector<unsigned char> ico;
    PutLe16(ico, 0);  // reserved
    PutLe16(ico, 1);  // an icon
    PutLe16(ico, 1);  // one picture
    // The directory entry: 16 x 16, no palette count, 1 plane of 1 bit, the
    // picture's bytes and its offset (just after this entry).
    ico.insert(ico.end(), {16, 16, 0, 0});
    PutLe16(ico, 1);
    PutLe16(ico, 1);
    PutLe32(ico, static_cast<uint32_t>(fileBytes - 22));
    PutLe32(ico, 22);
    // The bitmap's info header, then its two colours.
    PutLe32(ico, 40);
    PutLe32(ico, static_cast<uint32_t>(side));
    // ICO bitmaps store twice the height, counting the colour rows and the mask rows together.
    PutLe32(ico, static_cast<uint32_t>(side) * 2);
    PutLe16(ico, 1);
    PutLe16(ico, 1);
    for (int field = 0; field < 4; ++field)
        PutLe32(ico, 0);  // no compression, image size, resolution
    PutLe32(ico, 2);
    PutLe32(ico, 0);
    PutLe32(ico, 0x000000);
    PutLe32(ico, 0xFFFFFF);
    // Pads with zero pixel bytes to fileBytes; the 70-byte header is never cut short.
    ico.resize(std::max(fileBytes, ico.size()), 0);
    return ico;
}

// A little-endian TIFF whose one directory lists ImageWidth (tag 256) twice, first and then
// second, followed by 3000 zero bytes of strip data.
std::vector<unsigned char> TiffWithTwoWidths(uint32_t first, uint32_t second, uint32_t height)
{
    const size_t dataBytes = 3000;
    struct SEntry
    {
        uint16_t tag;
        uint16_t type;  // 3 short, 4 long
        uint32_t value;
    };
    // The strip's offset is 8 header bytes, 2 for the entry count, nine 12-byte entries and the
    // 4-byte next-directory offset, so 122, just where the data starts.
    const SEntry entries[] = {
        {256, 4, first},  {256, 4, second}, {257, 4, height}, {258, 3, 8},  // 8 bits a sample
        {259, 3, 1},                                                       // no compression
        {262, 3, 1},                                                       // black is 0
        {273, 4, 8 + 2 + 9 * 12 + 4},                                      // the strip's offset
        {278, 4, height},                                                  // one strip
        {279, 4, static_cast<uint32_t>(dataBytes)},
    };
    std::vector<unsigned char> tiff = {'I', 'I', 42, 0};
    PutLe32(tiff, 8);
    PutLe16(tiff, sizeof entries / sizeof entries[0]);
    for (const SEntry& entry : entries) {
        PutLe16(tiff, entry.tag);
        PutLe16(tiff, entry.type);
        // Each field holds one value; a short's value lies in the low two bytes of the 32-bit
        // slot, which little-endian order puts first, as TIFF expects.
        PutLe32(tiff, 1);
        PutLe32(tiff, entry.value);
    }
    PutLe32(tiff, 0);  // no next directory
    tiff.resize(tiff.size() + dataBytes, 0);
    return tiff;
}

// Appends repeats copies of the JPEG's shortest scan before its end marker, so the file holds many
// more scans than the encoder made.
std::vector<unsigned char> JpegWithRepeatedScan(int width, int height, int repeats)
{
    std::vector<unsigned char> jpeg = ProgressiveJpeg(width, height);
    std::vector<size_t> scans = FindMarkers(jpeg, 0xDA);
    if (scans.empty())
        return {};
    // Each scan runs from its SOS marker to the next one, the last to the FF D9 in the final two
    // bytes.
    scans.push_back(jpeg.size() - 2);  // the end marker closes the last scan
    size_t smallest = 0;
    for (size_t i = 1; i + 1 < scans.size(); ++i)
        if (scans[i + 1] - scans[i] < scans[smallest + 1] - scans[smallest])
            smallest = i;
    const std::vector<unsigned char> scan(jpeg.begin() + scans[smallest], jpeg.begin() + scans[smallest + 1]);
    // Everything except the trailing FF D9, which is put back after the copies.
    std::vector<unsigned char> repeated(jpeg.begin(), jpeg.end() - 2);
    for (int i = 0; i < repeats; ++i)
        repeated.insert(repeated.end(), scan.begin(), scan.end());
    repeated.insert(repeated.end(), {0xFF, 0xD9});
    return repeated;
}

// Encodes 16 x 16 pixels but patches the progressive frame header to declare width x height.
std::vector<unsigned char> ProgressiveJpegDeclaring(uint16_t width, uint16_t height)
{
    std::vector<unsigned char> jpeg = ProgressiveJpeg(16, 16);
    const std::vector<size_t> frames = FindMarkers(jpeg, 0xC2);
    if (frames.empty())
        return {};
    // After the marker: length, precision, height, width (big-endian).
    const size_t at = frames[0] + 5;
    jpeg[at] = static_cast<unsigned char>(height >> 8);
    jpeg[at + 1] = static_cast<unsigned char>(height);
    jpeg[at + 2] = static_cast<unsigned char>(width >> 8);
    jpeg[at + 3] = static_cast<unsigned char>(width);
    return jpeg;
}

// The header declares width and height, each stored less one in 14 bits, so 1 to 16384; every
// prefix code has a single symbol of zero length, so the pixels take no bits and the stream is 63
// bits, 8 bytes.
std::vector<unsigned char> LosslessWebPBomb(int width, int height)
{
    CBitWriter bits;
    bits.Put(0x2F, 8);  // the lossless signature
    bits.Put(static_cast<uint32_t>(width - 1), 14);
    bits.Put(static_cast<uint32_t>(height - 1), 14);
    bits.Put(0, 1);  // alpha not used
    bits.Put(0, 3);  // version
    bits.Put(0, 1);  // no transform
    bits.Put(0, 1);  // no colour cache
    bits.Put(0, 1);  // one set of prefix codes for the whole picture
    // Green (with lengths), red, blue, alpha and distance: each a simple code
    // of one 1-bit symbol, 0.
    for (int code = 0; code < 5; ++code) {
        bits.Put(1, 1);  // simple
        bits.Put(0, 1);  // one symbol
        bits.Put(0, 1);  // of 1 bit
        bits.Put(0, 1);  // the symbol
    }
    const std::vector<unsigned char>& data = bits.Bytes();
    std::vector<unsigned char> webp;
    PutText(webp, "RIFF");
    // The RIFF size counts "WEBP", the 8-byte VP8L chunk header and the data.
    PutLe32(webp, static_cast<uint32_t>(4 + 8 + data.size()));
    PutText(webp, "WEBPVP8L");
    PutLe32(webp, static_cast<uint32_t>(data.size()));
    webp.insert(webp.end(), data.begin(), data.end());
    return webp;
}

// A FORM of 20 bytes holding an ANNO chunk that declares 0xFFFFFFF8 bytes; that length plus its
// 8-byte header is 2^32, which wraps to 0 in 32-bit arithmetic. Resizing to 28 adds 8 zero bytes
// after the chunk header.
std::vector<unsigned char> IffWithWrappingChunk()
{
    std::vector<unsigned char> iff;
    PutText(iff, "FORM");
    PutBe32(iff, 20);
    PutText(iff, "ILBM");
    PutText(iff, "ANNO");
    PutBe32(iff, 0xFFFFFFF8);
    iff.resize(28, 0);
    return iff;
}

std::vector<unsigned char> IffWithTwoBitmapHeaders(uint16_t first, uint16_t second)
{
    std::vector<unsigned char> iff;
    PutText(iff, "FORM");
    // ILBM, two BMHD chunks of 8 + 20 bytes, and the BODY's header and 128 bytes: 196 in all.
    PutBe32(iff, 4 + 2 * (8 + 20) + 8 + 128);
    PutText(iff, "ILBM");
    // Both headers describe a square picture, the first first / first and the second second /
    // second, so which one a reader keeps decides the size.
    for (const uint16_t side : {first, second}) {
        PutText(iff, "BMHD");
        PutBe32(iff, 20);
        const std::vector<unsigned char> header = {
            static_cast<unsigned char>(side >> 8), static_cast<unsigned char>(side),  // width
            static_cast<unsigned char>(side >> 8), static_cast<unsigned char>(side),  // height
            0, 0, 0, 0,                                                               // origin
            1, 0, 0, 0,  // 1 plane, no mask, no compression, padding
            0, 0, 0, 0, 0, 0, 0, 0};
        iff.insert(iff.end(), header.begin(), header.end());
    }
    PutText(iff, "BODY");
    PutBe32(iff, 128);
    iff.resize(iff.size() + 128, 0);
    return iff;
}
