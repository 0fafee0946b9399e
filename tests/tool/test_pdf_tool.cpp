// razu-tool on PDF books made by img2pdf from ImageMagick's pictures: each
// page an entry, listed, described, tested, extracted and written out as a
// PNG drawn by MuPDF; a damaged page fails alone with its reason.
#include "AddressSanitizer.h"
#include "ToolTestKit.h"

namespace {

#if RAZU_ADDRESS_SANITIZER
#define RAZU_BOUNDED_ADDRESS_SPACE ""
#else
#define RAZU_BOUNDED_ADDRESS_SPACE "prlimit --as=2000000000 "
#endif

using namespace tooltest;

class PdfTool : public ToolTest
{
protected:
    void SetUp() override
    {
        ToolTest::SetUp();
        // Three pages of 60 x 90 (two) and 90 x 60 pixels at 96 dpi; then the
        // same book with the second page's picture data spoilt.
        Sh("convert -size 60x90 xc:red red.png && convert -size 60x90 xc:lime green.png && "
           "convert -size 90x60 xc:blue blue.png && img2pdf --imgsize 96dpi red.png green.png blue.png -o book.pdf");
        Sh("python3 -c \"d = bytearray(open('book.pdf', 'rb').read()); i = d.find(b'/Subtype /Image');"
           " i = d.find(b'/Subtype /Image', i + 1); s = d.find(b'stream\\n', i) + 7;"
           " d[s:s + 8] = b'A' * 8; open('damaged.pdf', 'wb').write(d)\"");
    }

    // The colour at the middle of a PNG file, as ImageMagick reads it.
    std::string MiddleColour(const std::string& png)
    {
        Sh("(convert '" + png + "' -gravity center -crop 1x1+0+0 -format '%[hex:p{0,0}] ' info: && "
           "identify -format '%wx%h' '" + png + "') > .colour 2>/dev/null || true");
        return ReadFile(Path(".colour"));
    }
};

}  // namespace

TEST_F(PdfTool, PagesListDescribeTestAndExtract)
{
    // 60 x 90 pixels at 96 dpi are 45 x 67.5 points, drawn at 150 dpi.
    const struct
    {
        const char* args;
        int status;
        std::string out;
        std::string err;
    } cases[] = {
        {"info book.pdf", 0,
         "format: PDF\nentries: 3\nsize: 130211\nencrypted: no\npages: 3\n"
         "page sizes: 45 x 67.5 pt (pages 1-2), 67.5 x 45 pt (page 3)\n",
         ""},
        {"list book.pdf", 0,
         "0\t43420\t00000000\tpage 0001.png\n1\t43420\t00000000\tpage 0002.png\n2\t43371\t00000000\tpage 0003.png\n", ""},
        {"test book.pdf", 0, "3 entries, 0 failed\n", ""},
        {"test damaged.pdf", 1, "3 entries, 1 failed\n",
         "razu-tool: damaged.pdf: entry 1 'page 0002.png': the page cannot be drawn (damaged PDF page) (code 71)\n"},
        {"cat damaged.pdf 1", 1, "",
         "razu-tool: damaged.pdf: entry 1 'page 0002.png': the page cannot be drawn (damaged PDF page) (code 71)\n"},
        {"info red.png", 1, "", "razu-tool: red.png: cannot open: not an archive (code 257)\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        const SRun run = Tool(c.args);
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.out, c.out);
        EXPECT_EQ(run.err, c.err);
    }

    // Extracted pages are PNG files at 150 dpi, in the book's order; the
    // damaged page alone is missing, and no temporary file stays.
    const struct
    {
        const char* book;
        int status;
        std::vector<std::string> colours;  // of pages 1 to 3; empty when not written
    } extractions[] = {
        {"book.pdf", 0, {"FF0000 94x141", "00FF00 94x141", "0000FF 141x94"}},
        {"damaged.pdf", 1, {"FF0000 94x141", "", "0000FF 141x94"}},
    };
    for (const auto& e : extractions) {
        SCOPED_TRACE(e.book);
        Sh("rm -rf out");
        EXPECT_EQ(Tool(std::string("extract ") + e.book + " out").status, e.status);
        for (int page = 0; page < 3; ++page) {
            const std::string png = Path("out/page 000" + std::to_string(page + 1) + ".png");
            EXPECT_EQ(Exists(png), !e.colours[page].empty()) << png;
            if (Exists(png)) {
                EXPECT_EQ(MiddleColour(png), e.colours[page]);
            }
        }
        Sh("test -z \"$(find out -name '.razu-*')\"");
    }
    Sh("'" RAZU_TOOL "' cat book.pdf 2 > cat.png");
    EXPECT_EQ(MiddleColour(Path("cat.png")), "0000FF 141x94");
}

// Hostile pages: a 12000 x 12000 picture of 430 MB deflated into a few
// hundred kilobytes on a small page is drawn from what the page needs, in
// bounded memory; a poster-sized page is drawn at most 8192 pixels a side.
TEST_F(PdfTool, HugePagesAndPicturesStayBounded)
{
    const std::string script =
        "import sys, zlib\n"
        "def pdf(path, box, width, height, data):\n"
        "    content = b'q %d 0 0 %d 0 0 cm /Im0 Do Q' % (box, box)\n"
        "    objects = [b'<< /Type /Catalog /Pages 2 0 R >>', b'<< /Type /Pages /Kids [3 0 R] /Count 1 >>',\n"
        "        b'<< /Type /Page /Parent 2 0 R /MediaBox [0 0 %d %d] /Resources << /XObject << /Im0 5 0 R >> >>'\n"
        "        b' /Contents 4 0 R >>' % (box, box),\n"
        "        b'<< /Length %d >>\\nstream\\n' % len(content) + content + b'\\nendstream',\n"
        "        b'<< /Type /XObject /Subtype /Image /Width %d /Height %d /ColorSpace /DeviceRGB'\n"
        "        b' /BitsPerComponent 8 /Filter /FlateDecode /Length %d >>\\nstream\\n' % (width, height, len(data))\n"
        "        + data + b'\\nendstream']\n"
        "    out, offsets = b'%PDF-1.4\\n', []\n"
        "    for i, o in enumerate(objects):\n"
        "        offsets.append(len(out))\n"
        "        out += b'%d 0 obj\\n' % (i + 1) + o + b'\\nendobj\\n'\n"
        "    xref = len(out)\n"
        "    out += b'xref\\n0 6\\n0000000000 65535 f \\n' + b''.join(b'%010d 00000 n \\n' % o for o in offsets)\n"
        "    out += b'trailer\\n<< /Size 6 /Root 1 0 R >>\\nstartxref\\n%d\\n%%%%EOF\\n' % xref\n"
        "    open(path, 'wb').write(out)\n"
        "c = zlib.compressobj(9)\n"
        "row = b'\\x80' * 36000\n"
        "bomb = b''.join(c.compress(row) for _ in range(12000)) + c.flush()\n"
        "pdf('bomb.pdf', 100, 12000, 12000, bomb)\n"
        "pdf('poster.pdf', 14400, 2, 2, zlib.compress(b'\\x80' * 12))\n";
    WriteFile(Path("make.py"), script);
    Sh("python3 make.py");
    const struct
    {
        const char* args;
        std::string out;
    } cases[] = {
        // 2 GB of address space would not hold the picture, nor MuPDF's budget
        // twice (AddressSanitizer reserves its shadow beyond any such limit).
        {RAZU_BOUNDED_ADDRESS_SPACE "'" RAZU_TOOL "' test bomb.pdf", "1 entries, 0 failed\n"},
        {"'" RAZU_TOOL "' info poster.pdf | tail -1", "page sizes: 14400 x 14400 pt (page 1)\n"},
        // The PNG's bound for 8192 x 8192 pixels.
        {"'" RAZU_TOOL "' list poster.pdf", "0\t213919232\t00000000\tpage 0001.png\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        Sh(std::string(c.args) + " > .result");
        EXPECT_EQ(ReadFile(Path(".result")), c.out);
    }
}
