// Pages that carry a colour profile are shown in sRGB, with the colours
// ImageMagick's conversion through LittleCMS gives the same files: an RGB
// page in a wide space (made like Adobe RGB) as JPEG, PNG, WebP, TIFF, AVIF
// and JPEG XL, and a CMYK JPEG as scans of print are stored.

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <lcms2.h>

#include "ModernImageHandlers.h"
#include "PagePicture.h"
#include "PixelPool.h"
#include "TestPictures.h"

namespace {

// An RGB space of Adobe RGB's primaries and a gamma of 2.2, far wider in
// greens than sRGB, so its colours shown unconverted look visibly wrong.
cmsHPROFILE WideRgbProfile()
{
    cmsCIExyY white;
    cmsWhitePointFromTemp(&white, 6504);
    const cmsCIExyYTRIPLE primaries = {{0.64, 0.33, 1.0}, {0.21, 0.71, 1.0}, {0.15, 0.06, 1.0}};
    cmsToneCurve* gamma = cmsBuildGamma(nullptr, 2.2);
    cmsToneCurve* curves[3] = {gamma, gamma, gamma};
    cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
    cmsFreeToneCurve(gamma);
    return profile;
}

// CMYK inks as a press prints them: the CMYK values sampled into Lab through
// a model of impure inks (cyan takes some green, magenta some blue) and a
// black that is not quite black.
int SampleInks(const cmsUInt16Number in[], cmsUInt16Number out[], void* cargo)
{
    const double c = in[0] / 65535.0, m = in[1] / 65535.0, y = in[2] / 65535.0, k = in[3] / 65535.0;
    const double paper = 1.0 - 0.92 * k;
    double rgb[3] = {(1 - c) * (1 - 0.08 * m) * paper, (1 - m) * (1 - 0.25 * c) * paper,
                     (1 - y) * (1 - 0.15 * m) * paper};
    cmsCIELab lab;
    cmsDoTransform(cargo, rgb, &lab, 1);
    cmsFloat2LabEncoded(out, &lab);
    return 1;
}

cmsHPROFILE CmykProfile()
{
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
    cmsHTRANSFORM toLab = cmsCreateTransform(srgb, TYPE_RGB_DBL, lab, TYPE_Lab_DBL, INTENT_RELATIVE_COLORIMETRIC, 0);
    cmsHPROFILE profile = cmsCreateProfilePlaceholder(nullptr);
    cmsSetProfileVersion(profile, 4.3);
    cmsSetDeviceClass(profile, cmsSigOutputClass);
    cmsSetColorSpace(profile, cmsSigCmykData);
    cmsSetPCS(profile, cmsSigLabData);
    // A table from CMYK to Lab: identity curves before and after the grid, as
    // the profile's A-to-B layout wants them.
    cmsPipeline* inks = cmsPipelineAlloc(nullptr, 4, 3);
    cmsStage* grid = cmsStageAllocCLut16bit(nullptr, 9, 4, 3, nullptr);
    cmsStageSampleCLut16bit(grid, SampleInks, toLab, 0);
    cmsPipelineInsertStage(inks, cmsAT_END, cmsStageAllocToneCurves(nullptr, 4, nullptr));
    cmsPipelineInsertStage(inks, cmsAT_END, grid);
    cmsPipelineInsertStage(inks, cmsAT_END, cmsStageAllocToneCurves(nullptr, 3, nullptr));
    cmsWriteTag(profile, cmsSigAToB0Tag, inks);
    cmsWriteTag(profile, cmsSigMediaWhitePointTag, cmsD50_XYZ());
    cmsMLU* name = cmsMLUalloc(nullptr, 1);
    cmsMLUsetASCII(name, "en", "US", "Test press");
    cmsWriteTag(profile, cmsSigProfileDescriptionTag, name);
    cmsMLUfree(name);
    cmsPipelineFree(inks);
    cmsDeleteTransform(toLab);
    cmsCloseProfile(lab);
    cmsCloseProfile(srgb);
    return profile;
}

bool SaveProfile(cmsHPROFILE profile, const std::string& path)
{
    const bool saved = cmsSaveProfileToFile(profile, path.c_str());
    cmsCloseProfile(profile);
    return saved;
}

bool RunQuietly(const std::string& command)
{
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

// Patches of saturated and mixed colours with gradients between them.
SPicture Chart()
{
    SPicture chart;
    chart.width = 96;
    chart.height = 64;
    chart.pixels.resize(96 * 64 * 3);
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 96; ++x) {
            unsigned char* p = &chart.pixels[(y * 96 + x) * 3];
            p[0] = static_cast<unsigned char>(x * 255 / 95);
            p[1] = static_cast<unsigned char>(y * 255 / 63);
            p[2] = static_cast<unsigned char>(((x / 16 + y / 16) % 3) * 120);
        }
    }
    return chart;
}

TEST(PageColours, ConvertedToSrgbAsImageMagickDoes)
{
    CTempDir dir;
    ASSERT_TRUE(SaveProfile(WideRgbProfile(), dir / "wide.icc"));
    ASSERT_TRUE(SaveProfile(CmykProfile(), dir / "press.icc"));
    ASSERT_TRUE(SaveProfile(cmsCreate_sRGBProfile(), dir / "srgb.icc"));
    const SPicture chart = Chart();
    ASSERT_TRUE(WritePnm(dir / "chart.ppm", chart));
    // The commands run in the folder in turn, so later files may be made of
    // earlier ones: AVIF and JPEG XL of the PNG page, whose profile their
    // encoders keep, and which ImageMagick converts for the expected colours.
    const struct
    {
        const char* file;
        const char* making;     // the command that makes it
        const char* expecting;  // ImageMagick's command that shows it in sRGB as expected.ppm
        int largest;            // the most a byte may differ from ImageMagick's
        double mean;            // the most bytes may differ on average
        int farOff;             // the least the chart's own values differ from sRGB's somewhere
    } cases[] = {
        {"wide.png", "convert chart.ppm -profile wide.icc wide.png", "convert wide.png -profile srgb.icc expected.ppm",
         2, 0.1, 40},
        {"wide.jpg", "convert chart.ppm -quality 97 -profile wide.icc wide.jpg",
         "convert wide.jpg -profile srgb.icc expected.ppm", 3, 0.1, 40},
        {"wide.webp", "convert chart.ppm -define webp:lossless=true -profile wide.icc wide.webp",
         "convert wide.webp -profile srgb.icc expected.ppm", 2, 0.1, 40},
        {"wide.tif", "convert chart.ppm -profile wide.icc wide.tif", "convert wide.tif -profile srgb.icc expected.ppm",
         2, 0.1, 40},
        {"wide.avif", "avifenc --lossless wide.png wide.avif", "convert wide.png -profile srgb.icc expected.ppm", 2, 0.1,
         40},
        {"wide.jxl", "cjxl wide.png wide.jxl -d 0", "convert wide.png -profile srgb.icc expected.ppm", 2, 0.1, 40},
        // Lossy JPEG XL is stored in the codec's own space and decoded to sRGB
        // by the codec itself. Its loss is largest in dark blues, where sRGB's
        // steep curve turns small errors of light into large steps.
        {"lossy.jxl", "cjxl wide.png lossy.jxl -d 0.1", "convert wide.png -profile srgb.icc expected.ppm", 30, 0.6,
         40},
        // ImageMagick converts in 16 bits, this viewer in 8 through a table.
        {"press.jpg", "convert chart.ppm -colorspace CMYK -quality 97 -profile press.icc press.jpg",
         "convert press.jpg -profile srgb.icc expected.ppm", 4, 0.2, 40},
        // Without a profile CMYK is made RGB by the plain formula, as ImageMagick does.
        {"plain.jpg", "convert chart.ppm -colorspace CMYK -quality 97 plain.jpg",
         "convert plain.jpg -colorspace sRGB expected.ppm", 3, 0.1, 0},
    };
    RegisterPictureHandlers();
    const auto pool = std::make_shared<CPixelPool>();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        ASSERT_TRUE(RunQuietly("(cd '" + dir.Path() + "' && " + c.making + " && " + c.expecting + ")"));
        SPicture expected;
        ASSERT_TRUE(ReadPnm(dir / "expected.ppm", &expected));
        const std::vector<unsigned char> bytes = ReadFileBytes(dir / c.file);
        SPageView view;
        view.mode = EViewMode::RealSize;
        SPagePicture page;
        wxString reason;
        ASSERT_TRUE(MakePagePicture(bytes.data(), int(bytes.size()), view, *pool, &page, &reason)) << reason;
        ASSERT_EQ(page.size, wxSize(expected.width, expected.height));
        int largest = 0;
        double sum = 0;
        int largestUnconverted = 0;
        for (size_t i = 0; i < expected.pixels.size(); ++i) {
            const int difference = std::abs(int(page.pixels.get()[i]) - int(expected.pixels[i]));
            largest = std::max(largest, difference);
            sum += difference;
            largestUnconverted = std::max(largestUnconverted, std::abs(int(chart.pixels[i]) - int(expected.pixels[i])));
        }
        EXPECT_LE(largest, c.largest);
        EXPECT_LE(sum / expected.pixels.size(), c.mean);
        // The conversion matters: the chart's own values are far off.
        EXPECT_GE(largestUnconverted, c.farOff);
    }
}

}  // namespace
