/*
 * Makes raw test pictures, moves them between memory and BMP or PNM files, and drives the Jxr
 * command-line tools and /proc for tests. An SPicture holds width, height, channel count and
 * interleaved 8-bit pixels, row by row from the top. SolidPicture and MakePicture fill one,
 * WriteBmp or WritePnm store it, and EncodeJxr chooses between them by channel count before
 * running JxrEncApp. ReadBmp and ReadPnm bring decoder output back as an SPicture. The process
 * helpers scan /proc for this process's children and poll until one has ended.
 */
#include "TestPictures.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <string>

#include <unistd.h>

namespace {

// Writes little-endian, low byte first. Bits above 16 are dropped.
void Put16(std::vector<unsigned char>& out, unsigned value)
{
    out.push_back(value & 0xFF);
    out.push_back((value >> 8) & 0xFF);
}

// 0x12345678 is written as 78 56 34 12.
void Put32(std::vector<unsigned char>& out, uint32_t value)
{
    Put16(out, value & 0xFFFF);
    Put16(out, value >> 16);
}

uint32_t Get32(const std::vector<unsigned char>& in, size_t at)
{
    // The top byte is widened to uint32_t before the 24-bit shift so that it does not shift into
    // an int's sign bit. The caller must ensure that at + 3 is in range.
    return in[at] | (in[at + 1] << 8) | (in[at + 2] << 16) | (uint32_t(in[at + 3]) << 24);
}

size_t BmpRowBytes(int width, int bytesPerPixel)
{
    // BMP rows are padded to a multiple of 4 bytes. For example, 5 pixels of 3 bytes make 15
    // bytes, which round up to 16.
    return (static_cast<size_t>(width) * bytesPerPixel + 3) / 4 * 4;
}

bool Run(const std::string& command)
{
    // All output is discarded. Success means the command exited with status 0.
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

}  // namespace

SPicture SolidPicture(int width, int height, unsigned char red, unsigned char green, unsigned char blue)
{
    SPicture picture;
    picture.width = width;
    picture.height = height;
    // Three bytes, red, green and blue, are appended per pixel, row by row.
    for (int i = 0; i < width * height; ++i)
        picture.pixels.insert(picture.pixels.end(), {red, green, blue});
    return picture;
}

// The output is the same for every call with the same seed. Each channel is a sine wave over x and
// y with a slope that depends on the channel, plus uniform noise in -12..12 drawn from a generator
// seeded with seed, clamped to 0..255. At x = y = 0 with seed 0, the wave is 0 and the value is
// 128 plus noise.
SPicture MakePicture(int width, int height, int channels, unsigned seed)
{
    SPicture picture;
    picture.width = width;
    picture.height = height;
    picture.channels = channels;
    picture.pixels.resize(static_cast<size_t>(width) * height * channels);
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> noise(-12, 12);
    unsigned char* out = picture.pixels.data();
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            for (int c = 0; c < channels; ++c) {
                const double wave = std::sin((x * (c + 1) + y * (3 - c)) * 0.013 + seed);
                const int value = 128 + static_cast<int>(100 * wave) + noise(random);
                *out++ = static_cast<unsigned char>(value < 0 ? 0 : value > 255 ? 255 : value);
            }
        }
    }
    return picture;
}

// A one-channel pixel is copied into all three channels. Otherwise the first three bytes of each
// pixel are taken, which drops a fourth channel.
std::vector<unsigned char> ToRgb(const SPicture& picture)
{
    const size_t count = static_cast<size_t>(picture.width) * picture.height;
    std::vector<unsigned char> rgb(count * 3);
    for (size_t i = 0; i < count; ++i) {
        const unsigned char* in = &picture.pixels[i * picture.channels];
        for (int c = 0; c < 3; ++c)
            rgb[i * 3 + c] = picture.channels == 1 ? in[0] : in[c];
    }
    return rgb;
}

bool WriteBmp(const std::string& path, const SPicture& picture)
{
    // Four-channel pictures are stored at 32 bits per pixel and all others at 24.
    const int bytesPerPixel = picture.channels == 4 ? 4 : 3;
    const size_t rowBytes = BmpRowBytes(picture.width, bytesPerPixel);
    const uint32_t dataBytes = static_cast<uint32_t>(rowBytes * picture.height);
    std::vector<unsigned char> out = {'B', 'M'};
    // The 14-byte file header comes first: total size, a reserved zero and the offset of the pixel
    // data, which is 54 because the 40-byte info header follows directly.
    Put32(out, 54 + dataBytes);
    Put32(out, 0);
    Put32(out, 54);
    Put32(out, 40);
    Put32(out, picture.width);
    Put32(out, picture.height);  // positive: rows stored bottom-up
    // One plane, bits per pixel, no compression, then the pixel data size, the two resolution
    // fields and two zero colour counts.
    Put16(out, 1);
    Put16(out, bytesPerPixel * 8);
    Put32(out, 0);
    Put32(out, dataBytes);
    Put32(out, 2835);
    Put32(out, 2835);
    Put32(out, 0);
    Put32(out, 0);
    for (int y = picture.height - 1; y >= 0; --y) {
        const size_t start = out.size();
        for (int x = 0; x < picture.width; ++x) {
            const unsigned char* p =
                &picture.pixels[(static_cast<size_t>(y) * picture.width + x) * picture.channels];
            // BMP stores each pixel as blue, green, red, with alpha last when present.
            out.insert(out.end(), {p[2], p[1], p[0]});
            if (bytesPerPixel == 4)
                out.push_back(p[3]);
        }
        // Pads the row with zeros up to its 4-byte multiple.
        out.resize(start + rowBytes, 0);
    }
    return WriteFileBytes(path, out);
}

bool WritePnm(const std::string& path, const SPicture& picture)
{
    // The header is P5 for grey and P6 for colour, with a maximum of 255, followed by the raw
    // pixel bytes.
    const std::string header = (picture.channels == 1 ? "P5\n" : "P6\n") +
                               std::to_string(picture.width) + " " +
                               std::to_string(picture.height) + "\n255\n";
    std::vector<unsigned char> out(header.begin(), header.end());
    out.insert(out.end(), picture.pixels.begin(), picture.pixels.end());
    return WriteFileBytes(path, out);
}

// Reads the data offset at byte 10, the signed width and height at 18 and 22, and the bit count at
// 28. Only 24- or 32-bit files whose rows all fit in the file are accepted.
bool ReadBmp(const std::string& path, SPicture* picture)
{
    const std::vector<unsigned char> in = ReadFileBytes(path);
    if (in.size() < 54 || in[0] != 'B' || in[1] != 'M')
        return false;
    const int width = static_cast<int32_t>(Get32(in, 18));
    const int height = static_cast<int32_t>(Get32(in, 22));
    const int bytesPerPixel = (in[28] | (in[29] << 8)) / 8;
    const size_t offset = Get32(in, 10);
    const size_t rowBytes = BmpRowBytes(width, bytesPerPixel);
    if (width <= 0 || height == 0 || (bytesPerPixel != 3 && bytesPerPixel != 4) ||
        in.size() < offset + rowBytes * std::abs(height))
        return false;
    picture->width = width;
    picture->height = std::abs(height);
    picture->channels = bytesPerPixel;
    picture->pixels.resize(static_cast<size_t>(width) * picture->height * bytesPerPixel);
    for (int row = 0; row < picture->height; ++row) {
        // A positive height means rows are stored bottom-up, so stored row 0 becomes the last
        // picture row.
        const int y = height > 0 ? picture->height - 1 - row : row;
        const unsigned char* from = &in[offset + row * rowBytes];
        unsigned char* to = &picture->pixels[static_cast<size_t>(y) * width * bytesPerPixel];
        for (int x = 0; x < width; ++x, from += bytesPerPixel, to += bytesPerPixel) {
            to[0] = from[2];
            to[1] = from[1];
            to[2] = from[0];
            if (bytesPerPixel == 4)
                to[3] = from[3];
        }
    }
    return true;
}

// The header must lie in the first 64 bytes. For "P6\n4 2\n255\n", %n gives 10, the pixels start
// at 11, and a file of at least 11 + 4*2*3 = 35 bytes is required.
bool ReadPnm(const std::string& path, SPicture* picture)
{
    const std::vector<unsigned char> in = ReadFileBytes(path);
    const std::string text(in.begin(), in.begin() + std::min<size_t>(in.size(), 64));
    char kind = 0;
    int width = 0;
    int height = 0;
    int maximum = 0;
    int consumed = 0;
    if (std::sscanf(text.c_str(), "P%c %d %d %d%n", &kind, &width, &height, &maximum, &consumed) != 4 ||
        (kind != '5' && kind != '6') || maximum != 255 || width <= 0 || height <= 0)
        return false;
    const int channels = kind == '5' ? 1 : 3;
    const size_t start = consumed + 1;  // one whitespace byte ends the header
    const size_t bytes = static_cast<size_t>(width) * height * channels;
    if (in.size() < start + bytes)
        return false;
    picture->width = width;
    picture->height = height;
    picture->channels = channels;
    picture->pixels.assign(in.begin() + start, in.begin() + start + bytes);
    return true;
}

// Grey pictures go out as PNM and others as BMP, and four channels add the -c 22 option. The
// result is the path of the .jxr file, or an empty string if writing or encoding failed.
std::string EncodeJxr(const CTempDir& dir, const std::string& name, const SPicture& picture,
                      const std::string& options)
{
    const std::string input = dir.File(name + (picture.channels == 1 ? ".pnm" : ".bmp"));
    const std::string output = dir.File(name + ".jxr");
    const bool written = picture.channels == 1 ? WritePnm(input, picture) : WriteBmp(input, picture);
    const std::string format = picture.channels == 4 ? " -c 22" : "";
    if (!written || !Run("JxrEncApp -i '" + input + "' -o '" + output + "'" + format + " " + options))
        return std::string();
    return output;
}

bool DecodeWithJxrDecApp(const std::string& jxrPath, const std::string& outputPath, const std::string& options)
{
    return Run("JxrDecApp -i '" + jxrPath + "' -o '" + outputPath + "' " + options);
}

// Polls every millisecond until the stat file can no longer be read or shows state Z, which means
// the process has exited. The process is not reaped.
void WaitUntilEnded(pid_t pid)
{
    for (;;) {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string id, name, state;
        if (!(stat >> id >> name >> state) || state == "Z")
            return;
        usleep(1000);
    }
}

// Collects this process's children whose first command-line argument equals role. An empty role
// takes every child. Zombie children are always included, because their command line is empty.
// Entries that are not processes have no stat file and are skipped.
std::set<pid_t> ChildProcesses(const std::string& role)
{
    std::set<pid_t> pids;
    const std::string self = std::to_string(getpid());
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        if (!std::getline(stat, line) || line.rfind(')') == std::string::npos)
            continue;
        // The pid, the name in parentheses, the state, then the parent's id.
        std::string state, parent, started;
        // The name may contain spaces or parentheses, so parsing resumes after the last ')'.
        std::istringstream rest(line.substr(line.rfind(')') + 1));
        if (!(rest >> state >> parent) || parent != self)
            continue;
        // A zombie's command line is empty.
        if (state != "Z" && !role.empty()) {
            std::ifstream command(entry.path() / "cmdline");
            std::getline(command, started, '\0');
        }
        if (state == "Z" || role.empty() || started == role)
            pids.insert(std::stoi(line));
    }
    return pids;
}

std::set<pid_t> CodecProcesses()
{
    return ChildProcesses("razu-jxr-decoder");
}
