// razu-tool thumbnail on every book type it reads and on books that give no
// cover, and the thumbnailer entry run as a file manager runs it.

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "ThumbnailPng.h"
#include "ToolTestKit.h"

namespace {

using tooltest::HasLine;
using tooltest::SRun;

class ThumbnailTest : public tooltest::ToolTest
{
protected:
    // A page of one colour made by ImageMagick, in the format its name says.
    void Page(const std::string& name, int width, int height, const char* colour)
    {
        Sh("mkdir -p cover && convert -size " + std::to_string(width) + "x" + std::to_string(height) + " 'xc:" +
           colour + "' -quality 90 " + name);
    }

    bool ReadPng(const std::string& path, SThumbnailPng* picture)
    {
        std::FILE* file = std::fopen(Path(path).c_str(), "rb");
        std::string reason;
        const bool ok = file && ReadThumbnailPng(file, picture, &reason);
        if (file)
            std::fclose(file);
        return ok;
    }
};

// Whether the centre pixel of a thumbnail is within 8 of red, green, blue.
::testing::AssertionResult CentreIs(const SThumbnailPng& picture, int red, int green, int blue)
{
    const unsigned char* p = &picture.rgba[(size_t(picture.height / 2) * picture.width + picture.width / 2) * 4];
    if (std::abs(p[0] - red) <= 8 && std::abs(p[1] - green) <= 8 && std::abs(p[2] - blue) <= 8)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "centre is " << int(p[0]) << "," << int(p[1]) << "," << int(p[2]);
}

}  // namespace

// Every book type, every page format decoded at a reduced size (a baseline
// JPEG by razu-thumbnail itself, the others through the toolkit): the
// cover's longer side is the size asked for, its colour the page's, and the
// PNG carries the book's URI and modification time.
TEST_F(ThumbnailTest, CoversOfEveryBookType)
{
    const struct
    {
        const char* name;
        const char* make;  // shell commands making the book from cover/
        const char* page;
        int width, height;
        const char* size;  // --size, or empty for the default
        int thumbWidth, thumbHeight;
    } cases[] = {
        {"book.ztk", "$TOOL pack cover book.ztk >/dev/null", "cover/p1.jpg", 2400, 3600, "", 170, 256},
        {"comic.cbz", "cd cover && zip -q ../comic.cbz p1.png", "cover/p1.png", 900, 600, "128", 128, 85},
        {"jxr.zip",
         "convert cover/p1.bmp BMP3:cover/p.bmp && JxrEncApp -i cover/p.bmp -o cover/p1.jxr -q 1 >/dev/null && "
         "cd cover && zip -q ../jxr.zip p1.jxr",
         "cover/p1.bmp", 1200, 1800, "512", 341, 512},
        {"huge.cbz", "cd cover && zip -q -0 ../huge.cbz p1.jpg", "cover/p1.jpg", 6000, 9000, "", 170, 256},
        // A folder of pictures: its first file read in place, as a stored entry is.
        {"folder", "mkdir folder && cp cover/p1.jpg folder/", "cover/p1.jpg", 2400, 3600, "", 170, 256},
        // JPEG XR decoded at the codec's reduced resolution (1/4) by razu-thumbnail itself.
        {"jxr.ztk", "convert cover/p1.bmp BMP3:cover/p.bmp && JxrEncApp -i cover/p.bmp -o cover/p1.jxr -q 1 >/dev/null && "
         "rm cover/p1.bmp cover/p.bmp && $TOOL pack cover jxr.ztk >/dev/null", "cover/p1.bmp", 2400, 3600, "", 170, 256},
        // A tar book: handed over to the whole archive layer.
        {"comic.cbt", "cd cover && tar cf ../comic.cbt p1.jpg", "cover/p1.jpg", 1200, 1800, "", 170, 256},
        // Progressive: made through the toolkit's whole picture layer, to the same size.
        {"progressive.cbz", "convert cover/p.jpg -interlace Plane cover/p1.jpg && cd cover && zip -q ../progressive.cbz p1.jpg",
         "cover/p.jpg", 2400, 3600, "", 170, 256},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Sh("rm -rf cover");
        Page(c.page, c.width, c.height, "rgb(200,40,60)");
        Sh(std::string("TOOL='" RAZU_TOOL "' && ") + c.make);
        const std::string sizeOption = *c.size ? std::string("--size ") + c.size + " " : std::string();
        const SRun run = Tool("thumbnail " + sizeOption + c.name + " out.png");
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "");
        SThumbnailPng picture;
        ASSERT_TRUE(ReadPng("out.png", &picture));
        EXPECT_EQ(picture.width, c.thumbWidth);
        EXPECT_EQ(picture.height, c.thumbHeight);
        EXPECT_TRUE(CentreIs(picture, 200, 40, 60));
        struct stat info;
        ASSERT_EQ(stat(Path(c.name).c_str(), &info), 0);
        EXPECT_EQ(picture.texts["Thumb::URI"], "file://" + Path(c.name));
        EXPECT_EQ(picture.texts["Thumb::MTime"], std::to_string(info.st_mtime));
    }
}

// The page ComicInfo.xml marks as the front cover is the cover, whichever
// program decodes it (JPEG pages here, PNG pages through the toolkit); a mark
// past the last page leaves the first page.
TEST_F(ThumbnailTest, ComicInfoFrontCoverIsTheCover)
{
    const char* const kColours[] = {"rgb(200,40,60)", "rgb(20,160,60)", "rgb(30,60,220)"};
    const struct
    {
        const char* name;
        const char* extension;
        const char* frontCover;
        int red, green, blue;
    } cases[] = {
        {"jpeg.cbz", "jpg", "2", 30, 60, 220},
        {"png.cbz", "png", "1", 20, 160, 60},
        {"past.cbz", "jpg", "7", 200, 40, 60},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Sh("rm -rf cover");
        for (int i = 0; i < 3; ++i)
            Page("cover/p" + std::to_string(i + 1) + "." + c.extension, 300, 450, kColours[i]);
        Sh(std::string("printf '<ComicInfo><Title>Tides</Title><Pages><Page Image=\"") + c.frontCover +
           "\" Type=\"FrontCover\"/></Pages></ComicInfo>' > cover/ComicInfo.xml && cd cover && zip -q ../" +
           c.name + " *");
        const SRun run = Tool(std::string("thumbnail ") + c.name + " out.png");
        ASSERT_EQ(run.status, 0) << run.err;
        SThumbnailPng picture;
        ASSERT_TRUE(ReadPng("out.png", &picture));
        EXPECT_TRUE(CentreIs(picture, c.red, c.green, c.blue));
    }
}

// razu-thumbnail, which makes the usual covers, loads no GUI toolkit, no codec
// but libjpeg-turbo's and jxrlib's, and no library of the other archive
// formats: loading them would cost more than decoding the cover.
TEST_F(ThumbnailTest, ThumbnailProgramLoadsNoOtherLibraries)
{
    const std::string tools = std::string(RAZU_TOOL).substr(0, std::string(RAZU_TOOL).rfind('/'));
    Sh("ldd '" + tools + "/razu-thumbnail' > libraries.txt");
    const std::string libraries = ReadFile(Path("libraries.txt"));
    ASSERT_NE(libraries.find("libturbojpeg"), std::string::npos) << libraries;
    for (const char* library : {"libwx", "libgtk", "libavif", "libjxl", "libwebp", "libarchive", "libfreetype"})
        EXPECT_EQ(libraries.find(library), std::string::npos) << library << " in\n" << libraries;
}

// A book whose cover cannot be read exits 1 with one line saying why, and
// writes nothing; a wrong size is a usage error.
TEST_F(ThumbnailTest, BooksWithoutACoverFailWithTheReason)
{
    // A page that does not compress to nothing, so that half the book cuts it.
    Sh("mkdir -p cover && convert -size 300x400 plasma:fractal cover/p1.jpg");
    Sh("cd cover && zip -q ../good.cbz p1.jpg && zip -q -P secret ../locked.cbz p1.jpg");
    Sh("head -c $(($(stat -c %s good.cbz) / 2)) good.cbz > cut.cbz");
    // Stored, with one byte of the picture changed: its CRC-32 no longer matches.
    Sh("cd cover && zip -q -0 ../crc.cbz p1.jpg && cd .. && printf 'X' | dd of=crc.cbz bs=1 seek=2000 conv=notrunc "
       "2>/dev/null");
    Sh("printf 'not a picture' > cover/p0.jpg && cd cover && zip -q ../badpage.cbz p0.jpg p1.jpg");
    // A JPEG XR cover whose coded data is cut short after its header.
    Sh("convert cover/p1.jpg BMP3:cover/p.bmp && JxrEncApp -i cover/p.bmp -o cover/p.jxr >/dev/null && "
       "head -c 300 cover/p.jxr > cover/p0.jxr && cd cover && zip -q ../badjxr.cbz p0.jxr");
    Sh("cd pages && zip -q ../text.zip page1.txt");
    Sh("printf 'plain text' > plain.cbz");
    const struct
    {
        const char* args;
        int status;
        const char* line;
    } cases[] = {
        {"missing.cbz out.png", 1, "razu-tool: missing.cbz: file not found"},
        {"plain.cbz out.png", 1, "razu-tool: plain.cbz: not an archive"},
        {"cut.cbz out.png", 1, "razu-tool: cut.cbz: damaged archive"},
        {"crc.cbz out.png", 1, "razu-tool: crc.cbz: the first page cannot be extracted: CRC mismatch"},
        {"text.zip out.png", 1, "razu-tool: text.zip: the book holds no pictures"},
        {"badpage.cbz out.png", 1, "razu-tool: badpage.cbz: the first page cannot be decoded: not a picture"},
        {"locked.cbz out.png", 1, "razu-tool: locked.cbz: the first page cannot be extracted"},
        {"good.cbz nofolder/out.png", 1, "razu-tool: nofolder/out.png: cannot write the thumbnail"},
        {"--size 0 good.cbz out.png", 2, "razu-tool: thumbnail: --size takes a number from 1 to 1024"},
        {"--size 2000 good.cbz out.png", 2, "razu-tool: thumbnail: --size takes a number from 1 to 1024"},
        {"good.cbz", 2, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        Sh("rm -f out.png");
        const SRun run = Tool(std::string("thumbnail ") + c.args);
        EXPECT_EQ(run.status, c.status) << run.err;
        EXPECT_NE(run.err.rfind(c.line, 0), std::string::npos) << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), c.status == 1 ? 1 : 2) << run.err;
        EXPECT_FALSE(tooltest::Exists(Path("out.png")));
    }
    // The JPEG XR codec refuses the cut cover in razu-thumbnail, which hands
    // the book over for the reason (razu-thumbnail-toolkit's codec process
    // may add its own check line).
    const SRun run = Tool("thumbnail badjxr.cbz out.png");
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(HasLine(run.err, "razu-tool: badjxr.cbz: the first page cannot be decoded: damaged or unsupported "
                                 "picture data"));
    EXPECT_FALSE(tooltest::Exists(Path("out.png")));
}

// The installed entry's Exec line, its %s, %i, %o and %u filled in quoted and
// split by shell rules as file managers do, makes the cover of a book whose
// path has spaces and a quote.
TEST_F(ThumbnailTest, ThumbnailerEntryRunsAsFileManagersRunIt)
{
    Page("cover/p1.png", 200, 300, "rgb(0,120,250)");
    Sh("mkdir \"it's a folder\" && cd cover && zip -q \"../it's a folder/my book.cbz\" p1.png");
    const std::string tools = std::string(RAZU_TOOL).substr(0, std::string(RAZU_TOOL).rfind('/'));
    Sh("PATH='" + tools + "':\"$PATH\" '" RAZU_SOURCE_DIR "/scripts/run-thumbnailer' '" RAZU_SOURCE_DIR
       "/data/razu.thumbnailer' 128 \"it's a folder/my book.cbz\" 'thumb out.png'");
    SThumbnailPng picture;
    ASSERT_TRUE(ReadPng("thumb out.png", &picture));
    EXPECT_EQ(picture.width, 85);
    EXPECT_EQ(picture.height, 128);
    EXPECT_TRUE(CentreIs(picture, 0, 120, 250));
    EXPECT_EQ(picture.texts["Thumb::URI"], "file://" + Path("it's%20a%20folder/my%20book.cbz"));
}
