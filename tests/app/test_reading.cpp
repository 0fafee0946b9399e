// The main window as a reader meets it on ordinary comic archives: which
// entries are pages and in what order, a page that cannot be shown, every
// common picture format, pictures too large to decode, encrypted books, and
// the comforts (full screen, remembered window and pages).

#include <sys/resource.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/fileconf.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/textdlg.h>

#include "BombPictures.h"
#include "BondChunk.h"
#include "CrateMan.h"
#include "FrameFixture.h"
#include "PageDecoder.h"
#include "PageList.h"
#include "ZtkWriter.h"

namespace {

using namespace frametest;

using SFiles = std::vector<std::pair<std::string, std::vector<unsigned char>>>;

std::vector<unsigned char> Text(const std::string& text)
{
    return std::vector<unsigned char>(text.begin(), text.end());
}

// Runs an encoder's command line, with IN and OUT replaced by the paths.
void Encode(std::string command, const std::string& in, const std::string& out)
{
    command.replace(command.find("IN"), 2, "'" + in + "'");
    command.replace(command.find("OUT"), 3, "'" + out + "'");
    EXPECT_EQ(std::system((command + " >/dev/null 2>&1").c_str()), 0) << command;
}

// A picture file made by a command-line encoder from a 60 x 90 PNG of one colour.
std::vector<unsigned char> Encoded(const CTempDir& dir, const wxColour& colour, const std::string& command,
                                   const std::string& extension)
{
    const std::string png = dir.File("source.png");
    const std::string out = dir.File("encoded." + extension);
    EXPECT_TRUE(WriteFileBytes(png, SolidPng(60, 90, colour)));
    Encode(command, png, out);
    return ReadFileBytes(out);
}

// An animation of two 60 x 90 frames, the first of colour first, made by
// ImageMagick as a GIF and converted by command (empty: the GIF itself).
std::vector<unsigned char> Animation(const CTempDir& dir, const wxColour& first, const std::string& command,
                                     const std::string& extension)
{
    const std::string gif = dir.File("anim.gif");
    const std::string colour = first.GetAsString(wxC2S_HTML_SYNTAX).ToStdString();
    Encode("convert -delay 10 -size 60x90 xc:'" + colour + "' IN OUT", "xc:#808080", gif);
    if (command.empty())
        return ReadFileBytes(gif);
    const std::string out = dir.File("anim." + extension);
    Encode(command, gif, out);
    return ReadFileBytes(out);
}

// Peak resident memory of this process so far, in bytes.
long PeakMemory()
{
    rusage usage = {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss * 1024L;
}

class ReadingTest : public FrameTest
{
protected:
    // A ZIP made by zip from files written into a folder of their own, in
    // the order given; options go to zip (e.g. "-P secret").
    std::string Zip(const std::string& name, const SFiles& files, const std::string& options = "")
    {
        const std::string folder = m_dir.File(name + ".d");
        std::filesystem::create_directories(folder);
        std::string command = "cd '" + folder + "' && zip -q " + options + " '" + m_dir.File(name) + "'";
        for (const auto& file : files) {
            const std::string path = folder + "/" + file.first;
            if (file.first.back() == '/') {
                std::filesystem::create_directories(path);
            } else {
                std::filesystem::create_directories(std::filesystem::path(path).parent_path());
                EXPECT_TRUE(WriteFileBytes(path, file.second));
            }
            command += " '" + file.first + "'";
        }
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        return m_dir.File(name);
    }
};

// Pages are picture entries in natural order of their whole path; folders,
// metadata, hidden files and other files are no pages. A name without an
// extension is a page when its bytes are a picture.
TEST_F(ReadingTest, ZipPagesAreItsPicturesInNaturalOrder)
{
    SFiles files;
    for (int i : {10, 1, 11, 2, 9})
        files.push_back({"page" + std::to_string(i) + ".png", SolidPng(60, 90, PageColour(i))});
    files.push_back({"ComicInfo.xml", Text("<ComicInfo/>")});
    files.push_back({"notes.txt", Text("notes")});
    files.push_back({"Thumbs.db", Text("thumbs")});
    files.push_back({".hidden.png", SolidPng(4, 4, *wxRED)});
    files.push_back({"__MACOSX/._page1.png", SolidPng(4, 4, *wxRED)});
    files.push_back({"Chapter 2/", {}});
    files.push_back({"Chapter 2/p10.JPG", Encoded(m_dir, PageColour(20), "convert IN OUT", "jpg")});
    files.push_back({"Chapter 2/p9.png", SolidPng(60, 90, PageColour(21))});
    files.push_back({"Chapter 10/p1.png", SolidPng(60, 90, PageColour(22))});
    files.push_back({"cover", SolidPng(60, 90, PageColour(23))});
    files.push_back({"README", Text("no picture")});
    ASSERT_TRUE(m_frame->OpenFile(Zip("book.cbz", files)));
    ExpectTitle("book.cbz (1/9) - ZTK Viewer");
    EXPECT_TRUE(m_dialogs.shown.empty());
    EXPECT_EQ(Notes(), "Chapter 2/p9.png (60 x 90)");
    std::vector<wxString> shown;
    for (int i = 0; i < m_frame->GetCount(); ++i) {
        m_frame->GoToPage(i);
        shown.push_back(Notes());
    }
    EXPECT_EQ(shown, (std::vector<wxString>{"Chapter 2/p9.png (60 x 90)", "Chapter 2/p10.JPG (60 x 90)",
                                            "Chapter 10/p1.png (60 x 90)", "cover (60 x 90)",
                                            "page1.png (60 x 90)", "page2.png (60 x 90)",
                                            "page9.png (60 x 90)", "page10.png (60 x 90)",
                                            "page11.png (60 x 90)"}));
    EXPECT_EQ(m_frame->GetCount(), 9) << "the status count is of pages";
    ExpectPageShown(11);
}

// An archive without pictures is one without entries: "1/0", and navigation
// only reports.
TEST_F(ReadingTest, ArchiveWithoutPicturesHasNoPages)
{
    ASSERT_TRUE(m_frame->OpenFile(Zip("notes.zip", {{"ComicInfo.xml", Text("<ComicInfo/>")}, {"scans/", {}}})));
    ExpectTitle("notes.zip (1/0) - ZTK Viewer");
    EXPECT_EQ(m_frame->GetCanvas()->GetPlaceholder(), "This archive holds no pictures.");
    EXPECT_EQ(StderrOf([&] { Command(ID_NEXT_IMAGE); }), "assert at:MainFrame 401\n");
}

// ZTK books keep their stored order, and their title and writer show beside
// the page.
TEST_F(ReadingTest, ZtkBooksKeepTheirOrderAndShowTitleAndWriter)
{
    SZtkBook book;
    book.texts = {{BondId("TITL"), L"Night Train"}, {BondId("WRTR"), L"A. Writer"}};
    for (int i : {10, 2, 1})
        book.entries.push_back({L"p" + std::to_wstring(i) + L".png", SolidPng(60, 90, PageColour(i))});
    book.entries.push_back({L"info.txt", Text("about")});
    const std::string path = m_dir.File("book.ztk");
    ASSERT_EQ(ZtkWriteBook(book, path.c_str()), 1);
    ASSERT_TRUE(m_frame->OpenFile(path));
    ExpectTitle("book.ztk (1/3) - ZTK Viewer");
    EXPECT_EQ(Notes(), "Night Train by A. Writer - p10.png (60 x 90)");
    ExpectPageShown(10);
    Command(ID_LAST_IMAGE);
    EXPECT_EQ(Notes(), "Night Train by A. Writer - p1.png (60 x 90)");
}

// A page that cannot be shown gets a placeholder naming it and the reason,
// never the previous picture and never a dialog; the keys go on working.
TEST_F(ReadingTest, PageThatCannotBeShownNamesItselfAndWhy)
{
    std::vector<unsigned char> cut = SolidPng(60, 90, PageColour(2));
    cut.resize(cut.size() - 30);
    const std::string path = Zip("book.zip", {{"p1.png", SolidPng(60, 90, PageColour(0))},
                                              {"p2.png", Text("not a picture at all")},
                                              {"p3.png", cut},
                                              {"p4.png", PngBomb(26000, 26000)},
                                              {"p5.png", SolidPng(60, 90, PageColour(4))}},
                                  "-0");
    // p5's stored data, changed after zip wrote it: its CRC no longer matches.
    std::vector<unsigned char> zip = ReadFileBytes(path);
    const std::vector<unsigned char> p5 = SolidPng(60, 90, PageColour(4));
    auto at = std::search(zip.begin(), zip.end(), p5.begin(), p5.end());
    ASSERT_NE(at, zip.end());
    at[40] ^= 0xFF;
    ASSERT_TRUE(WriteFileBytes(path, zip));

    ASSERT_TRUE(m_frame->OpenFile(path));
    ExpectPageShown(0);
    const char* const reasons[] = {"Page 2 (p2.png) cannot be shown:\nnot a picture in a known format",
                                   "Page 3 (p3.png) cannot be shown:\ndamaged or unsupported picture data",
                                   "Page 4 (p4.png) cannot be shown:\npicture too large (26000 x 26000 pixels)",
                                   "Page 5 (p5.png) cannot be shown:\nCRC mismatch"};
    for (const char* reason : reasons) {
        Key(WXK_RIGHT);
        EXPECT_EQ(m_frame->GetCanvas()->GetPlaceholder(), reason);
        EXPECT_FALSE(NearColour(CentreColour(), PageColour(0)));
    }
    ExpectTitle("book.zip (5/5) - ZTK Viewer");
    EXPECT_TRUE(m_dialogs.shown.empty());
    EXPECT_FALSE(wxtest::Logged(wxLOG_Warning));
    Command(ID_FIRST_IMAGE);
    ExpectPageShown(0);
    EXPECT_EQ(m_frame->GetCanvas()->GetPlaceholder(), "");
}

// An empty entry is a page with nothing to show, and says so in words (its
// extractor refuses it without an error code of its own).
TEST_F(ReadingTest, EmptyPageSaysItIsEmpty)
{
    const std::string path =
        Zip("empty.zip", {{"p1.png", SolidPng(60, 90, PageColour(0))}, {"p2.png", {}}}, "-0");
    ASSERT_TRUE(m_frame->OpenFile(path));
    ExpectPageShown(0);
    Key(WXK_RIGHT);
    EXPECT_EQ(m_frame->GetCanvas()->GetPlaceholder(), "Page 2 (p2.png) cannot be shown:\nthe page is empty (0 bytes)");
}

// Opening another file clears the picture whether or not the file opens; a
// failure names its reason on a line of its own.
TEST_F(ReadingTest, OpenFailuresSayWhyAndClearThePicture)
{
    const std::string rar = m_dir.File("book.rar");
    ASSERT_TRUE(WriteFileBytes(rar, Text("Rar!\x1A\x07\x01 and the rest of a RAR archive")));
    const std::string text = m_dir.File("notes.zip");
    ASSERT_TRUE(WriteFileBytes(text, std::vector<unsigned char>(2000, 'x')));
    const std::pair<std::string, const char*> cases[] = {
        {m_dir.File("missing.cbz"), "file not found"},
        {rar, "damaged archive"},
        {text, "not an archive"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        ASSERT_TRUE(m_frame->OpenFile(Book("book.zip", 2)));
        ExpectPageShown(0);
        m_dialogs.shown.clear();
        EXPECT_FALSE(m_frame->OpenFile(c.first));
        ASSERT_EQ(m_dialogs.shown.size(), 1u);
        EXPECT_TRUE(m_dialogs.shown[0].message.StartsWith("Can't open file:" + c.first + "\nErr:"));
        EXPECT_EQ(m_dialogs.shown[0].message.AfterLast('\n'), c.second);
        EXPECT_FALSE(NearColour(CentreColour(), PageColour(0)));
    }
}

TEST_F(ReadingTest, DamagedArchiveSaysHowManyEntriesCouldBeRead)
{
    std::vector<unsigned char> zip = ReadFileBytes(Book("book.zip", 3));
    // Cut inside the second central record, keeping the end record.
    const std::string central = "PK\x01\x02";
    const std::string end = "PK\x05\x06";
    auto first = std::search(zip.begin(), zip.end(), central.begin(), central.end());
    auto second = std::search(first + 4, zip.end(), central.begin(), central.end());
    auto tail = std::search(zip.begin(), zip.end(), end.begin(), end.end());
    std::vector<unsigned char> broken(zip.begin(), second + 10);
    broken.insert(broken.end(), 40, 0);
    broken.insert(broken.end(), tail, zip.end());
    const std::string path = m_dir.File("broken.zip");
    ASSERT_TRUE(WriteFileBytes(path, broken));
    StderrOf([&] { ASSERT_TRUE(m_frame->OpenFile(path)); });
    ExpectTitle("broken.zip (1/1) - ZTK Viewer");
    EXPECT_EQ(Notes(), "damaged: 1 entries could be read - p0000.png (60 x 90)");
    ExpectPageShown(0);
}

// WebP, AVIF and JPEG XL pages decode, animations to their first frame, and
// so do animated GIFs.
TEST_F(ReadingTest, EveryCommonFormatShowsItsPage)
{
    const SFiles files = {
        {"p01.webp", Encoded(m_dir, PageColour(0), "cwebp -quiet -lossless IN -o OUT", "webp")},
        {"p02.avif", Encoded(m_dir, PageColour(1), "avifenc -s 10 -l IN OUT", "avif")},
        {"p03.jxl", Encoded(m_dir, PageColour(2), "cjxl -d 0 IN OUT", "jxl")},
        {"p04.webp", Animation(m_dir, PageColour(3), "gif2webp -quiet IN -o OUT", "webp")},
        {"p05.jxl", Animation(m_dir, PageColour(4), "cjxl -d 0 IN OUT", "jxl")},
        {"p06.gif", Animation(m_dir, PageColour(5), "", "gif")},
    };
    ASSERT_TRUE(m_frame->OpenFile(Zip("formats.cbz", files)));
    for (int i = 0; i < static_cast<int>(files.size()); ++i) {
        SCOPED_TRACE(files[i].first);
        m_frame->GoToPage(i);
        EXPECT_EQ(m_frame->GetCanvas()->GetPlaceholder(), "");
        EXPECT_EQ(Notes(), files[i].first + " (60 x 90)");
        ExpectPageShown(i);
    }
}

// Pictures declaring more than the limit are refused before decoding: a
// 26000 x 26000 PNG of a few kilobytes, a GIF of a thousand 1000 x 1000
// frames. Peak memory stays far below what decoding them would take.
TEST_F(ReadingTest, DecompressionBombsAreRefusedWithinAMemoryBound)
{
    const std::vector<unsigned char> png = PngBomb(26000, 26000);
    const std::vector<unsigned char> gif = GifBomb(m_dir.File("frame.gif"), 1000, 1000, 1000);
    EXPECT_LT(png.size(), 300000u);
    const std::string path = Zip("bombs.cbz", {{"1.png", png}, {"2.gif", gif}});
    const long before = PeakMemory();
    ASSERT_TRUE(m_frame->OpenFile(path));
    EXPECT_EQ(m_frame->GetCanvas()->GetPlaceholder(),
              "Page 1 (1.png) cannot be shown:\npicture too large (26000 x 26000 pixels)");
    Command(ID_NEXT_IMAGE);
    EXPECT_EQ(Notes(), "2.gif (1000 x 1000)") << "the first frame only";
    EXPECT_LT(PeakMemory() - before, 200L << 20);

    // The largest scans still open: the limit is 16384 x 16384 pixels.
    EXPECT_LE(int64_t(12000) * 18000, kPagePixelLimit);
    EXPECT_LT(kPagePixelLimit, int64_t(16385) * 16384);
}

// A password other than the book's that its first entry's one-byte check
// refuses: the check byte depends on the random header zip wrote, so about
// one wrong password in 256 passes it and only fails at the CRC.
std::string RefusedPassword(const std::string& path)
{
    for (int i = 0; i < 100; ++i) {
        const std::string candidate = "wrong" + std::to_string(i);
        CCrateMan archive;
        if (!archive.Open(wxString::FromUTF8(path).wc_str(), candidate.c_str()))
            break;
        ICrateExtractor* extractor = archive.GetExtractor();
        CCrateMemIO bytes;
        if (extractor->SetCurrentItem(0) && !extractor->ExtractCurrentItemToStream(&bytes) &&
            extractor->GetLastError() == CRATEERR_INVALID_PASSWORD)
            return candidate;
    }
    ADD_FAILURE() << "no refused password for " << path;
    return "";
}

// The password is asked once per book, again when wrong; Cancel leaves the
// page's placeholder and the book asks no more.
TEST_F(ReadingTest, EncryptedBookAsksForItsPassword)
{
    const std::string path = Zip("secret.cbz", {{"p1.png", SolidPng(60, 90, PageColour(0))},
                                                {"p2.png", SolidPng(60, 90, PageColour(1))}},
                                 "-P secret");
    std::vector<wxString> answers = {RefusedPassword(path), "secret"};
    std::vector<bool> masked;
    std::vector<wxString> messages;
    m_dialogs.onEnter = [&](wxDialog* dialog) {
        auto* entry = dynamic_cast<wxPasswordEntryDialog*>(dialog);
        ASSERT_NE(entry, nullptr);
        wxString message;
        for (wxWindow* child : dialog->GetChildren()) {
            if (auto* text = dynamic_cast<wxTextCtrl*>(child))
                masked.push_back(text->HasFlag(wxTE_PASSWORD));
            else if (auto* label = dynamic_cast<wxStaticText*>(child))
                message += label->GetLabel();
        }
        messages.push_back(message);
        entry->SetValue(answers.front());
        answers.erase(answers.begin());
    };
    ASSERT_TRUE(m_frame->OpenFile(path));
    ASSERT_EQ(m_dialogs.shown.size(), 2u);
    EXPECT_EQ(m_dialogs.shown[0].caption, "Password required");
    EXPECT_EQ(messages, (std::vector<wxString>{"Enter the password of secret.cbz:",
                                               "Wrong password. Enter the password of secret.cbz:"}));
    EXPECT_EQ(masked, (std::vector<bool>{true, true}));
    ExpectPageShown(0);
    Command(ID_NEXT_IMAGE);
    EXPECT_EQ(m_dialogs.shown.size(), 2u) << "asked once per book";
    ExpectPageShown(1);

    // Another opening of the book asks again; cancelled, the page says why.
    m_dialogs.onEnter = nullptr;
    m_dialogs.answer = wxID_CANCEL;
    m_dialogs.shown.clear();
    ASSERT_TRUE(m_frame->OpenFile(path));
    EXPECT_EQ(m_dialogs.shown.size(), 1u);
    Command(ID_FIRST_IMAGE);
    EXPECT_EQ(m_frame->GetCanvas()->GetPlaceholder(), "Page 1 (p1.png) cannot be shown:\npassword required");
    EXPECT_EQ(m_dialogs.shown.size(), 1u);
}

// A PDF made by img2pdf is a book of its pages, in order and colour; a page
// whose picture data is spoilt gets its placeholder with MuPDF's reason.
TEST_F(ReadingTest, PdfPagesShowInOrderAndADamagedOneSaysWhy)
{
    const std::string folder = m_dir.File("pdf");
    std::filesystem::create_directories(folder);
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(WriteFileBytes(folder + "/p" + std::to_string(i) + ".png", SolidPng(60, 90, PageColour(i))));
    const std::string make =
        "cd '" + folder + "' && img2pdf --imgsize 96dpi p0.png p1.png p2.png -o ../book.pdf && cd .. && "
        "python3 -c \"d = bytearray(open('book.pdf', 'rb').read()); i = d.find(b'/Subtype /Image');"
        " i = d.find(b'/Subtype /Image', i + 1); s = d.find(b'stream\\n', i) + 7;"
        " d[s:s + 8] = b'A' * 8; open('damaged.pdf', 'wb').write(d)\"";
    ASSERT_EQ(std::system(make.c_str()), 0);

    ASSERT_TRUE(m_frame->OpenFile(m_dir.File("book.pdf")));
    ExpectTitle("book.pdf (1/3) - ZTK Viewer");
    for (int page = 0; page < 3; ++page) {
        m_frame->GoToPage(page);
        ExpectPageShown(page);
        EXPECT_EQ(Notes(), wxString::Format("page 000%d.png (94 x 141)", page + 1));
    }
    ASSERT_TRUE(m_frame->OpenFile(m_dir.File("damaged.pdf")));
    m_frame->GoToPage(1);
    EXPECT_TRUE(m_frame->GetCanvas()->GetPlaceholder().StartsWith(
        "Page 2 (page 0002.png) cannot be shown:\ndamaged PDF page: "))
        << m_frame->GetCanvas()->GetPlaceholder();
    m_frame->GoToPage(2);
    ExpectPageShown(2);
}

TEST_F(ReadingTest, FullScreenWithF11LeftWithEscape)
{
    ASSERT_TRUE(m_frame->OpenFile(Book("book.zip", 3)));
    Key(WXK_F11);
    wxtest::ProcessEvents(200);
    EXPECT_TRUE(m_frame->IsFullScreen());
    EXPECT_FALSE(m_frame->GetStatusBar()->IsShown());
    Key(WXK_SPACE);
    EXPECT_EQ(m_frame->GetCurrent(), 1);
    Key(WXK_ESCAPE);
    wxtest::ProcessEvents(200);
    EXPECT_FALSE(m_frame->IsFullScreen());
    EXPECT_TRUE(m_frame->GetStatusBar()->IsShown());
}

// At real size, Left and Right scroll a page wider than the window.
TEST_F(ReadingTest, LeftAndRightScrollAWidePageAtRealSize)
{
    const std::string path = Zip("wide.zip", {{"1.png", SolidPng(3000, 200, PageColour(0))},
                                              {"2.png", SolidPng(60, 90, PageColour(1))}});
    ASSERT_TRUE(m_frame->OpenFile(path));
    Command(ID_ORIGINAL_SIZE);
    wxKeyEvent right(wxEVT_KEY_DOWN);
    right.m_keyCode = WXK_RIGHT;
    m_frame->OnKeyDown(right);
    EXPECT_TRUE(right.GetSkipped()) << "passed on to the scrolled window";
    EXPECT_EQ(m_frame->GetCurrent(), 0);
    Command(ID_FIT_SIZE);
    Key(WXK_RIGHT);
    EXPECT_EQ(m_frame->GetCurrent(), 1);
}

// The window's place and each book's last page are kept in the toolkit's
// configuration.
TEST_F(ReadingTest, WindowAndLastPagesAreRemembered)
{
    const std::string file = m_dir.File("razu.conf");
    struct SConfig
    {
        explicit SConfig(const std::string& path)
        {
            wxConfigBase::Set(new wxFileConfig("razu", wxEmptyString, path, wxEmptyString, wxCONFIG_USE_LOCAL_FILE));
        }
        ~SConfig() { delete wxConfigBase::Set(nullptr); }
    };
    std::unique_ptr<SConfig> config = std::make_unique<SConfig>(file);
    const std::string a = Book("a.zip", 5);
    const std::string b = Book("b.ztk", 5);
    ASSERT_TRUE(m_frame->OpenFile(a));
    m_frame->GoToPage(3);
    ASSERT_TRUE(m_frame->OpenFile(b));
    ExpectTitle("b.ztk (1/5) - ZTK Viewer");
    m_frame->GoToPage(2);
    ASSERT_TRUE(m_frame->OpenFile(a));
    ExpectTitle("a.zip (4/5) - ZTK Viewer");
    ExpectPageShown(3);

    m_frame->SetSize(wxRect(40, 30, 700, 500));
    wxtest::ProcessEvents(100);
    const wxRect placed = m_frame->GetRect();
    m_frame->Close(true);
    wxTheApp->ProcessIdle();
    m_frame = new MainFrame();
    m_frame->Build();
    wxtest::ProcessEvents(100);
    EXPECT_EQ(m_frame->GetSize(), placed.GetSize());
    ASSERT_TRUE(m_frame->OpenFile(b));
    ExpectTitle("b.ztk (3/5) - ZTK Viewer");
    config.reset();
    EXPECT_TRUE(wxFileExists(file));
}

}  // namespace
