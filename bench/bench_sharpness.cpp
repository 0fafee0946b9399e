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

// Measures the viewer's page made of the file's bytes against the ideal.
bool Measure(const std::string& path, SResult* result)
{
    const std::vector<unsigned char> bytes = ReadFileBytes(path);
    SPicture picture;
    const std::string ppm = path + ".ppm";
    if (std::system(("convert '" + path + "' -depth 8 '" + ppm + "'").c_str()) != 0 || !ReadPnm(ppm, &picture))
        return false;
    std::vector<double> grey(size_t(picture.width) * picture.height);
    for (size_t i = 0; i < grey.size(); ++i)
        grey[i] = picture.channels == 1 ? picture.pixels[i]
                                        : (picture.pixels[i * 3] + picture.pixels[i * 3 + 1] + picture.pixels[i * 3 + 2]) / 3.0;
    SPageView view;
    view.area = wxSize(1280, 1024);
    const auto pool = std::make_shared<CPixelPool>();
    SPagePicture page;
    wxString reason;
    if (!MakePagePicture(bytes.data(), int(bytes.size()), view, *pool, &page, &reason))
        return false;
    const std::vector<double> ideal = IdealReduction(grey, picture.width, picture.height, page.size.x, page.size.y);
    double sum = 0;
    const unsigned char* shown = page.pixels.get();
    for (size_t i = 0; i < ideal.size(); ++i) {
        const double value = (shown[i * 3] + shown[i * 3 + 1] + shown[i * 3 + 2]) / 3.0;
        sum += (value - ideal[i]) * (value - ideal[i]);
    }
    result->rms = std::sqrt(sum / ideal.size());
    for (int y = 8; y < page.size.y - 8; ++y) {
        for (int x = 8; x < page.size.x - 8; ++x) {
            const unsigned char* p = shown + (size_t(y) * page.size.x + x) * 3;
            result->largestStep = std::max({result->largestStep, std::abs(p[0] - p[3]),
                                            std::abs(p[0] - p[page.size.x * 3])});
        }
    }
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
    std::printf("%-16s %8s %14s\n", "page", "rms", "largest step");
    for (const auto& page : pages) {
        SResult result;
        if (!Measure(page.second, &result)) {
            std::fprintf(stderr, "%s: cannot measure\n", page.first.c_str());
            return 1;
        }
        std::printf("%-16s %8.2f %14d\n", page.first.c_str(), result.rms, result.largestStep);
    }
    return 0;
}
