// The root-mean-square error, in grey levels, of the viewer's fitted page
// against an ideal Lanczos-3 reduction of the same page to the same size
// (computed in double precision over the whole picture), for a 2400 x 3600
// page fitted to a 1280 x 1024 screen:
// - fine print: 16-pixel text;
// - fine hatching: lines every 3 pixels, across and down, where the ideal is
//   flat grey. Besides the error, the largest step between neighbouring
//   pixels inside the hatching tells a moiré (stripes the page does not
//   have) from a flat grey.
// Goals: about 10 on print and 12 on hatching or better, and no moiré.
// MComix's page is measured in the same run, at its own scale: shown full
// screen (1280 x 1024) under Xvfb and openbox with its default settings,
// taken from a screenshot (ImageMagick's import) and compared with the ideal
// reduction to the size it is shown at. Skipped with a note when MComix,
// xvfb-run or openbox is missing (scripts/install-deps bench installs them).
// Arguments: a page file to measure as well (any format the viewer reads).
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "LanczosReference.h"
#include "PagePicture.h"
#include "PixelPool.h"
#include "TestPictures.h"

namespace {

constexpr int kWidth = 2400;
constexpr int kHeight = 3600;

// The grey picture reduced ideally to width x height.
std::vector<double> IdealReduction(const std::vector<double>& grey, int sw, int sh, int width, int height)
{
    std::vector<double> rows(size_t(sw) * height, 0.0);
    for (int j = 0; j < height; ++j) {
        const std::vector<double> down = LanczosWeights(j, sh, height);
        for (int y = 0; y < sh; ++y) {
            if (down[y] != 0)
                for (int x = 0; x < sw; ++x)
                    rows[size_t(j) * sw + x] += down[y] * grey[size_t(y) * sw + x];
        }
    }
    std::vector<double> out(size_t(width) * height, 0.0);
    for (int i = 0; i < width; ++i) {
        const std::vector<double> across = LanczosWeights(i, sw, width);
        for (int x = 0; x < sw; ++x) {
            if (across[x] != 0)
                for (int j = 0; j < height; ++j)
                    out[size_t(j) * width + i] += across[x] * rows[size_t(j) * sw + x];
        }
    }
    return out;
}

struct SResult
{
    double rms = 0;
    int largestStep = 0;  // between horizontal or vertical neighbours, away from the edges
};

// A page as grey values, read through ImageMagick.
struct SGreyPage
{
    std::vector<double> grey;
    int width = 0;
    int height = 0;
};

bool ReadGrey(const std::string& path, SGreyPage* page)
{
    SPicture picture;
    const std::string ppm = path + ".ppm";
    if (std::system(("convert '" + path + "' -depth 8 '" + ppm + "'").c_str()) != 0 || !ReadPnm(ppm, &picture))
        return false;
    page->width = picture.width;
    page->height = picture.height;
    page->grey.resize(size_t(picture.width) * picture.height);
    for (size_t i = 0; i < page->grey.size(); ++i)
        page->grey[i] = picture.channels == 1 ? picture.pixels[i]
                                              : (picture.pixels[i * 3] + picture.pixels[i * 3 + 1] + picture.pixels[i * 3 + 2]) / 3.0;
    return true;
}

// A shown page of width x height RGB pixels against the ideal reduction of
// the page to that size.
SResult Compare(const SGreyPage& page, const unsigned char* shown, int width, int height)
{
    SResult result;
    const std::vector<double> ideal = IdealReduction(page.grey, page.width, page.height, width, height);
    double sum = 0;
    for (size_t i = 0; i < ideal.size(); ++i) {
        const double value = (shown[i * 3] + shown[i * 3 + 1] + shown[i * 3 + 2]) / 3.0;
        sum += (value - ideal[i]) * (value - ideal[i]);
    }
    result.rms = std::sqrt(sum / ideal.size());
    for (int y = 8; y < height - 8; ++y) {
        for (int x = 8; x < width - 8; ++x) {
            const unsigned char* p = shown + (size_t(y) * width + x) * 3;
            result.largestStep = std::max({result.largestStep, std::abs(p[0] - p[3]), std::abs(p[0] - p[width * 3])});
        }
    }
    return result;
}

// The viewer's page made of the file's bytes.
bool MeasureRazu(const std::string& path, const SGreyPage& page, SResult* result)
{
    const std::vector<unsigned char> bytes = ReadFileBytes(path);
    SPageView view;
    view.area = wxSize(1280, 1024);
    const auto pool = std::make_shared<CPixelPool>();
    SPagePicture shown;
    wxString reason;
    if (!MakePagePicture(bytes.data(), int(bytes.size()), view, *pool, &shown, &reason))
        return false;
    *result = Compare(page, shown.pixels.get(), shown.size.x, shown.size.y);
    return true;
}

bool Installed(const char* program)
{
    return std::system(("command -v " + std::string(program) + " >/dev/null 2>&1").c_str()) == 0;
}

// Shows the page in MComix, full screen under a window manager of a virtual
// screen, and takes the screen once two screenshots half a second apart are
// the same and not blank (at most 30 s). MComix keeps its settings in folders
// of the run's own, so it starts with its defaults.
constexpr const char* kMComixShot = R"script(#!/bin/sh
# $1: the page, alone in its folder; $2: the screenshot to write.
openbox >/dev/null 2>&1 &
wm=$!
export XDG_CONFIG_HOME="$3/config" XDG_DATA_HOME="$3/data" XDG_CACHE_HOME="$3/cache"
mcomix -f "$1" >/dev/null 2>&1 &
viewer=$!
for i in $(seq 60); do
    sleep 0.5
    import -window root -depth 8 "$2.new.ppm" 2>/dev/null || continue
    if [ -f "$2.last.ppm" ] && cmp -s "$2.new.ppm" "$2.last.ppm" &&
       [ "$(convert "$2.new.ppm" -format '%[fx:standard_deviation>0.05]' info:)" = 1 ]; then
        mv "$2.new.ppm" "$2"
        break
    fi
    mv "$2.new.ppm" "$2.last.ppm"
done
kill $viewer $wm
)script";

// The page in a screenshot: the rectangle of pixels that differ from the
// background at the screen's corner.
bool CropPage(const SPicture& shot, SPicture* page)
{
    const unsigned char* corner = shot.pixels.data();
    int left = shot.width, top = shot.height, right = -1, bottom = -1;
    for (int y = 0; y < shot.height; ++y) {
        for (int x = 0; x < shot.width; ++x) {
            const unsigned char* p = &shot.pixels[(size_t(y) * shot.width + x) * 3];
            if (std::abs(p[0] - corner[0]) + std::abs(p[1] - corner[1]) + std::abs(p[2] - corner[2]) > 24) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    }
    if (right < left || bottom < top)
        return false;
    page->width = right - left + 1;
    page->height = bottom - top + 1;
    page->channels = 3;
    page->pixels.clear();
    for (int y = top; y <= bottom; ++y) {
        const unsigned char* row = &shot.pixels[(size_t(y) * shot.width + left) * 3];
        page->pixels.insert(page->pixels.end(), row, row + page->width * 3);
    }
    return true;
}

bool MeasureMComix(const CTempDir& dir, const std::string& path, const SGreyPage& page, SResult* result)
{
    const std::string script = dir / "mcomix-shot.sh";
    const std::string book = dir / "mcomix-book";
    const std::string shot = dir / "mcomix-shot.ppm";
    std::remove(shot.c_str());
    std::remove((shot + ".last.ppm").c_str());
    const std::string name = path.substr(path.find_last_of('/') + 1);
    if (!WriteFile(script, kMComixShot) ||
        std::system(("rm -rf '" + book + "' && mkdir '" + book + "' && cp '" + path + "' '" + book + "/' && " +
                     "xvfb-run -a -s '-screen 0 1280x1024x24' sh '" + script + "' '" + book + "/" + name + "' '" +
                     shot + "' '" + dir.Path() + "'")
                        .c_str()) != 0)
        return false;
    SPicture screen;
    SPicture shown;
    if (!ReadPnm(shot, &screen) || screen.channels != 3 || !CropPage(screen, &shown))
        return false;
    *result = Compare(page, shown.pixels.data(), shown.width, shown.height);
    return true;
}

// Hatching: a black line every third pixel, vertical in the upper half,
// horizontal in the lower.
SPicture Hatching()
{
    SPicture page;
    page.width = kWidth;
    page.height = kHeight;
    page.channels = 1;
    page.pixels.resize(size_t(kWidth) * kHeight);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            page.pixels[size_t(y) * kWidth + x] = ((y < kHeight / 2 ? x : y) % 3 == 0) ? 0 : 255;
    return page;
}

}  // namespace

int main(int argc, char** argv)
{
    CTempDir dir;
    // Lines of text 19 pixels apart down the whole page.
    std::string lines;
    for (int y = 20; y < kHeight - 10; y += 19)
        lines += " -annotate +8+" + std::to_string(y) +
                 " 'The quick brown fox jumps over the lazy dog; 0123456789 (pack my box with five dozen jugs)."
                 " Sphinx of black quartz, judge my vow! THE QUICK BROWN FOX JUMPS OVER THE LAZY DOG.'";
    if (std::system(("convert -size " + std::to_string(kWidth) + "x" + std::to_string(kHeight) +
                     " xc:white -fill black -font DejaVu-Sans -pointsize 16" + lines + " -colorspace Gray '" +
                     dir / "print.png" + "'")
                        .c_str()) != 0 ||
        !WritePnm(dir / "hatching.pgm", Hatching()) ||
        std::system(("convert '" + dir / "hatching.pgm" + "' '" + dir / "hatching.png" + "'").c_str()) != 0) {
        std::fprintf(stderr, "cannot make the pages\n");
        return 1;
    }
    std::vector<std::pair<std::string, std::string>> pages = {{"fine print", dir / "print.png"},
                                                              {"fine hatching", dir / "hatching.png"}};
    for (int i = 1; i < argc; ++i)
        pages.emplace_back(argv[i], argv[i]);
    const bool mcomix = Installed("mcomix") && Installed("xvfb-run") && Installed("openbox") && Installed("import");
    std::printf("%-16s %8s %14s %12s %14s\n", "page", "rms", "largest step", "MComix rms", "largest step");
    for (const auto& page : pages) {
        SGreyPage grey;
        SResult razu;
        if (!ReadGrey(page.second, &grey) || !MeasureRazu(page.second, grey, &razu)) {
            std::fprintf(stderr, "%s: cannot measure\n", page.first.c_str());
            return 1;
        }
        SResult peer;
        if (mcomix && !MeasureMComix(dir, page.second, grey, &peer)) {
            std::fprintf(stderr, "%s: cannot measure MComix's page\n", page.first.c_str());
            return 1;
        }
        if (mcomix)
            std::printf("%-16s %8.2f %14d %12.2f %14d\n", page.first.c_str(), razu.rms, razu.largestStep, peer.rms,
                        peer.largestStep);
        else
            std::printf("%-16s %8.2f %14d %12s %14s\n", page.first.c_str(), razu.rms, razu.largestStep, "-", "-");
    }
    if (!mcomix)
        std::printf("MComix not measured: mcomix, xvfb-run, openbox or import is missing (scripts/install-deps bench)\n");
    return 0;
}
