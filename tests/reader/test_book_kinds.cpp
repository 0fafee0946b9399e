// Every kind of book the reader opens, made in code by the real writers
// (bsdtar for tar and its compressions, 7z for a solid 7z, the test RAR
// writer for stored RAR 4 and 5, and a plain folder): each opens with its
// pages in natural order of their paths, subfolders included, and shows
// each page's own colour. A picture file opens its folder at that picture.

#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "BookReader.h"
#include "ModernImageHandlers.h"
#include "RarKit.h"
#include "TestBooks.h"
#include "TestFiles.h"

namespace {

constexpr int kPatienceMs = 30000;

// The pages, in the order the writers are given them, with the colour index
// of each; their natural order is ch1/p2, ch1/p10, ch2/p1.
struct SPageFile
{
    const char* name;
    int colour;
};
const SPageFile kPageFiles[] = {{"ch2/p1.png", 1}, {"ch1/p10.png", 10}, {"ch1/p2.png", 2}};
const char kGiven[] = "ch2/p1.png ch1/p10.png ch1/p2.png";
const int kShownColours[] = {2, 10, 1};

struct SKind
{
    const char* label;
    const char* book;     // the book's name in the test folder
    const char* command;  // run in the folder of the pages; empty: written in code
    int rarVersion;       // written by the test RAR writer in this version; 0: not
};

const SKind kKinds[] = {
    {"tar", "book.cbt", "bsdtar -cf ../book.cbt", 0},
    {"tar.gz", "book.tar.gz", "bsdtar -czf ../book.tar.gz", 0},
    {"tar.bz2", "book.tar.bz2", "bsdtar -cjf ../book.tar.bz2", 0},
    {"tar.xz", "book.tar.xz", "bsdtar -cJf ../book.tar.xz", 0},
    {"tar.zst", "book.tar.zst", "bsdtar --zstd -cf ../book.tar.zst", 0},
    {"solid 7z", "book.cb7", "7z a -bd -ms=on ../book.cb7 >/dev/null", 0},
    {"RAR 4", "book4.cbr", "", 4},
    {"RAR 5", "book5.cbr", "", 5},
    {"folder", "pages", "", 0},
};

class BookKindsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        RegisterPictureHandlers();
        m_reader.SetPatience(kPatienceMs);
        m_reader.SetArea(wxSize(600, 450), 0x808080);
        for (const SPageFile& page : kPageFiles) {
            const std::vector<unsigned char> png = SolidPng(60, 90, PageColour(page.colour));
            m_files.push_back({page.name, std::string(png.begin(), png.end())});
        }
        ASSERT_EQ(std::system(("mkdir -p '" + m_dir / "pages/ch1' '" + m_dir / "pages/ch2'").c_str()), 0);
        for (const SRarFile& file : m_files)
            ASSERT_TRUE(WriteFile(m_dir / ("pages/" + file.name), file.data));
    }

    std::string Make(const SKind& kind)
    {
        const std::string book = m_dir / kind.book;
        if (*kind.command) {
            const std::string command = "cd '" + m_dir / "pages" + "' && " + kind.command + " " + kGiven;
            EXPECT_EQ(std::system(command.c_str()), 0) << command;
        } else if (kind.rarVersion) {
            EXPECT_TRUE(WriteStoredRar(book, kind.rarVersion, m_files));
        }
        return book;
    }

    wxColour ShownColour()
    {
        SPagePicture picture;
        if (!m_reader.TakeCurrentPages() || !m_reader.PictureOnShow(&picture))
            return wxColour();
        const unsigned char* pixel =
            picture.pixels.get() + (size_t(picture.size.y / 2) * picture.size.x + picture.size.x / 2) * 3;
        return wxColour(pixel[0], pixel[1], pixel[2]);
    }

    CTempDir m_dir;
    std::vector<SRarFile> m_files;
    CBookReader m_reader{[] {}, nullptr};
};

TEST_F(BookKindsTest, EveryKindOpensWithItsPagesInNaturalOrder)
{
    for (const SKind& kind : kKinds) {
        SCOPED_TRACE(kind.label);
        const std::string book = Make(kind);
        wxString failure;
        ASSERT_TRUE(m_reader.Open(book, 0, &failure)) << failure;
        ASSERT_EQ(m_reader.GetCount(), 3);
        const wxString names[] = {"ch1/p2.png", "ch1/p10.png", "ch2/p1.png"};
        for (int page = 0; page < 3; ++page) {
            EXPECT_EQ(m_reader.EntryName(page), names[page]);
            m_reader.GoTo(page);
            EXPECT_TRUE(NearColour(ShownColour(), PageColour(kShownColours[page]))) << "page " << page;
        }
        // Back to the first page: a solid book's earlier page comes again.
        m_reader.GoTo(0);
        EXPECT_TRUE(NearColour(ShownColour(), PageColour(kShownColours[0])));
        m_reader.Close();
    }
}

TEST_F(BookKindsTest, APictureOpensItsFolderAtThatPicture)
{
    wxString failure;
    ASSERT_TRUE(m_reader.Open(m_dir / "pages/ch1/p10.png", 0, &failure)) << failure;
    EXPECT_EQ(m_reader.GetPath(), wxString(m_dir / "pages/ch1"));
    EXPECT_EQ(m_reader.GetFileName(), "ch1");
    ASSERT_EQ(m_reader.GetCount(), 2);
    EXPECT_EQ(m_reader.GetCurrent(), 1);
    EXPECT_TRUE(NearColour(ShownColour(), PageColour(10)));
}

}  // namespace
