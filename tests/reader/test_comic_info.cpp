// ComicInfo.xml: the fields a reader sees, the manga direction and the pages
// marked as spreads, from well-formed files and from hostile ones that must be
// refused with their reason; and a book whose file marks a spread that its
// picture does not show.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "BookReader.h"
#include "ComicInfo.h"
#include "ModernImageHandlers.h"
#include "TestBooks.h"
#include "TestFiles.h"
#include "ZtkWriter.h"

namespace {

// Wraps the given fields in a ComicInfo root after an XML declaration; the fields go in verbatim,
// so broken markup in them reaches the parser as written.
std::string Document(const std::string& fields)
{
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
           "<ComicInfo xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">\n" +
           fields + "\n</ComicInfo>\n";
}

// The full case shows how the headline is built: Series, then "#" and Number, then ": " and Title,
// then " by " and Writer. Entity and character references are decoded, while CDATA text is kept
// literally. DoublePage counts when it is "true" or "True" but not "false", and pages 5 and 3 come
// back as {3, 5}. Manga "Yes" alone still reads left to right. frontCover is -1 when no page is
// typed FrontCover. Images "x" and "-1" are dropped, not marked.
TEST(ComicInfo, FieldsDirectionAndPagesAreRead)
{
    const struct
    {
        const char* name;
        std::string xml;
        const char* headline;
        const char* summary;
        bool rightToLeft;
        int frontCover;
        std::vector<int> doublePages;
    } cases[] = {
        {"every field",
         Document("<Title>The Sea &amp; the Sky</Title><Series>Voyages</Series><Number>2</Number>"
                  "<Writer>A. B&#233;ranger</Writer><Summary><![CDATA[Two <ships>]]> meet.</Summary>"
                  "<Manga>YesAndRightToLeft</Manga>"
                  "<Pages><Page Image=\"0\" Type=\"FrontCover\"/><Page Image='5' DoublePage=\"true\" />"
                  "<Page Image=\"3\" DoublePage=\"True\"></Page><Page Image=\"4\" DoublePage=\"false\"/></Pages>"),
         "Voyages #2: The Sea & the Sky by A. B\u00e9ranger", "Two <ships> meet.", true, 0, {3, 5}},
        {"manga read left to right", Document("<Title>Left</Title><Manga>Yes</Manga><!-- a note -->"), "Left", "",
         false, -1, {}},
        {"unknown elements and attributes ignored",
         Document("<Number>7</Number><Extra a=\"1\"><Deep>x</Deep></Extra><Pages><Page Image=\"x\" "
                  "DoublePage=\"true\"/><Page Image=\"-1\" DoublePage=\"true\"/></Pages>"),
         "#7", "", false, -1, {}},
        {"empty", Document(""), "", "", false, -1, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SComicInfo info;
        std::string failure;
        // ParseComicInfo takes a pointer and a length, fills info, and on refusal returns false
        // with the reason in failure.
        ASSERT_TRUE(ParseComicInfo(c.xml.data(), c.xml.size(), &info, &failure)) << failure;
        // The expected texts are UTF-8 literals (the é in the writer's name), so they are
        // converted with FromUTF8 before comparing.
        EXPECT_EQ(wxString(info.Headline()), wxString::FromUTF8(c.headline));
        EXPECT_EQ(wxString(info.summary), wxString::FromUTF8(c.summary));
        EXPECT_EQ(info.rightToLeft, c.rightToLeft);
        EXPECT_EQ(info.frontCover, c.frontCover);
        EXPECT_EQ(info.doublePages, c.doublePages);
    }
}

// Nothing here may grow, reach outside the file or be half taken: each is
// refused with a reason naming what is wrong.
TEST(ComicInfo, HostileFilesAreRefusedWithTheirReason)
{
    // Builds 40 nested <a> elements; inside the ComicInfo root that is 41 levels, which must be
    // refused as nested too deeply.
    std::string deep;
    for (int i = 0; i < 40; ++i)
        deep = "<a>" + deep + "</a>";
    // Each reason is a fragment that must appear in the failure text. Any DOCTYPE is refused
    // before its entities are read. An undeclared entity placed after valid fields still refuses
    // the whole file. The oversized case holds kMaxComicInfoBytes in the summary alone, so the
    // wrapper pushes it past the limit.
    const struct
    {
        const char* name;
        std::string xml;
        const char* reason;
    } cases[] = {
        {"entity expansion",
         "<?xml version=\"1.0\"?><!DOCTYPE lolz [<!ENTITY lol \"lol\"><!ENTITY lol2 \"&lol;&lol;&lol;\">]>"
         "<ComicInfo><Title>&lol2;</Title></ComicInfo>",
         "document type"},
        {"external entity",
         "<!DOCTYPE c [<!ENTITY x SYSTEM \"file:///etc/passwd\">]><ComicInfo><Title>&x;</Title></ComicInfo>",
         "document type"},
        {"undeclared entity after fields",
         Document("<Title>Kept?</Title><Manga>YesAndRightToLeft</Manga><Pages><Page Image=\"2\" "
                  "DoublePage=\"true\"/></Pages><Summary>&x;</Summary>"),
         "unknown reference"},
        {"character reference to nothing", Document("<Title>&#0;</Title>"), "unknown reference"},
        {"reference without end", Document("<Title>&amp</Title>"), "closing ';'"},
        {"crossed elements", Document("<Title><Series></Title></Series>"), "closes no open element"},
        {"unclosed root", "<ComicInfo><Title>x</Title>", "ends inside <ComicInfo>"},
        {"another document", "<html><body/></html>", "not a <ComicInfo>"},
        {"two roots", "<ComicInfo/><ComicInfo/>", "not a <ComicInfo>"},
        {"nothing", "", "not a <ComicInfo>"},
        {"unclosed comment", Document("<!-- forever"), "unclosed <!--"},
        {"unquoted attribute", Document("<Pages><Page Image=3/></Pages>"), "without quotes"},
        {"too deep", Document(deep), "nested too deeply"},
        {"not UTF-8", Document("<Title>\xff\xfe</Title>"), "not UTF-8"},
        {"oversized", Document("<Summary>" + std::string(kMaxComicInfoBytes, 'x') + "</Summary>"), "bytes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SComicInfo info;
        std::string failure;
        EXPECT_FALSE(ParseComicInfo(c.xml.data(), c.xml.size(), &info, &failure));
        // Checks for the fragment by substring search, so the rest of the message may change
        // freely.
        EXPECT_NE(failure.find(c.reason), std::string::npos) << failure;
        // Nothing of a refused file is taken.
        EXPECT_TRUE(info.title.empty() && !info.rightToLeft && info.doublePages.empty()) << info.title;
    }
}

// Copies the text byte for byte so the XML can be stored as a book entry like the page pictures.
std::vector<unsigned char> Bytes(const std::string& text)
{
    return std::vector<unsigned char>(text.begin(), text.end());
}

// A book of six 60 x 90 pages whose ComicInfo.xml (in a folder, in another
// case) marks the fourth as a double page: in two-page mode it stands alone
// like a spread, though its picture is as tall as the others; the title
// reaches the notes and the direction the reader.
TEST(ComicInfo, BookTakesItsFieldsAndSpreadsFromTheFile)
{
    // Needed before opening, so that the PNG pages can be decoded.
    RegisterPictureHandlers();
    CTempDir dir;
    SZtkBook book;
    for (int i = 0; i < 6; ++i)
        book.entries.push_back({L"p" + std::to_wstring(i) + L".png", SolidPng(60, 90, PageColour(i))});
    // The file sits in a folder, behind a backslash, with its name in mixed case, and is still
    // found. The page count of 6 shows that it is not taken for a page.
    book.entries.push_back({L"meta\\comicinfo.XML",
                            Bytes(Document("<Title>Tides</Title><Writer>Mo</Writer><Manga>YesAndRightToLeft</Manga>"
                                           "<Pages><Page Image=\"3\" DoublePage=\"true\"/></Pages>"))});
    const std::string path = dir.File("book.ztk");
    ASSERT_EQ(ZtkWriteBook(book, path.c_str()), 1);

    // Builds a reader with an empty callback and no password source; the book is not encrypted.
    CBookReader reader([] {}, nullptr);
    reader.SetPatience(30000);
    reader.SetArea(wxSize(600, 450), 0x808080);
    SViewSettings settings;
    settings.twoPages = true;
    // Two-page mode is set before Open, so the first pages are laid out in pairs.
    reader.SetSettings(settings);
    wxString failure;
    ASSERT_TRUE(reader.Open(path, 0, &failure)) << failure;
    EXPECT_EQ(reader.GetCount(), 6);
    EXPECT_TRUE(reader.ComicInfo().rightToLeft);
    // The notes join the title and the writer with " by " when there is no series or number.
    EXPECT_EQ(reader.BookNotes(), "Tides by Mo");
    const struct
    {
        int first;
        int shown;
    } steps[] = {{1, 2}, {3, 1}, {4, 2}};
    ASSERT_TRUE(reader.TakeCurrentPages());
    for (const auto& step : steps) {
        ASSERT_TRUE(reader.GoTo(reader.TurnTarget(1)));
        ASSERT_TRUE(reader.TakeCurrentPages());
        EXPECT_EQ(reader.GetCurrent(), step.first);
        EXPECT_EQ(reader.ShownCount(), step.shown) << "at page " << step.first + 1;
    }
    // Going back from the pair at 4 lands on page 3 alone, not on a pair of 2 and 3, because the
    // mark is kept even though page 3 has the size of a single page.
    EXPECT_EQ(reader.TurnTarget(-1), 3);
}

}  // namespace
