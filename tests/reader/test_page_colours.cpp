// Pages that carry a colour profile are shown in sRGB, with the colours
// ImageMagick's conversion through LittleCMS gives the same files: an RGB
// page in a wide space (made like Adobe RGB) as JPEG, PNG and WebP, and a
// CMYK JPEG as scans of print are stored.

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
    const struct
    {
        const char* file;
        const char* making;      // the options that make it from the chart; -profile attaches one
        const char* converting;  // ImageMagick's options that show it in sRGB
        int largest;             // the most a byte may differ from ImageMagick's
        int farOff;              // the least the chart's own values differ from sRGB's somewhere
    } cases[] = {
        {"wide.png", "-profile wide.icc", "-profile srgb.icc", 2, 40},
        {"wide.jpg", "-quality 97 -profile wide.icc", "-profile srgb.icc", 3, 40},
        {"wide.webp", "-define webp:lossless=true -profile wide.icc", "-profile srgb.icc", 2, 40},
        // ImageMagick converts in 16 bits, this viewer in 8 through a table.
        {"press.jpg", "-colorspace CMYK -quality 97 -profile press.icc", "-profile srgb.icc", 4, 40},
        // Without a profile CMYK is made RGB by the plain formula, as ImageMagick does.
        {"plain.jpg", "-colorspace CMYK -quality 97", "-colorspace sRGB", 3, 0},
    };
    RegisterPictureHandlers();
    const auto pool = std::make_shared<CPixelPool>();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        ASSERT_TRUE(RunQuietly("cd '" + dir.Path() + "' && convert chart.ppm " + c.making + " " + c.file + " && convert " +
                        c.file + " " + c.converting + " expected.ppm"));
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
        int largestUnconverted = 0;
        for (size_t i = 0; i < expected.pixels.size(); ++i) {
            largest = std::max(largest, std::abs(int(page.pixels.get()[i]) - int(expected.pixels[i])));
            largestUnconverted = std::max(largestUnconverted, std::abs(int(chart.pixels[i]) - int(expected.pixels[i])));
        }
        EXPECT_LE(largest, c.largest);
        // The conversion matters: the chart's own values are far off.
        EXPECT_GE(largestUnconverted, c.farOff);
    }
}

}  // namespace
