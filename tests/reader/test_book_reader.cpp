// The reader of an open book without a window: turning through two pages
// side by side (the cover and spreads alone), right to left, spreads known
// from page sizes the workers found, and the password asked through its
// source. Pages are ZTK books of solid PNG pages; what is on show is read
// from the reader's own pictures.

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "BookReader.h"
#include "ModernImageHandlers.h"
#include "PasswordSource.h"
#include "TestBooks.h"
#include "TestFiles.h"
#include "ZtkWriter.h"

namespace {

// The longest a page is waited for: the workers make it meanwhile.
constexpr int kPatienceMs = 30000;

// A password source answering from a list, which records what it was asked.
class CScriptedPasswords : public IPasswordSource
{
public:
    explicit CScriptedPasswords(std::vector<std::string> answers) : m_answers(std::move(answers)) {}

    bool AskPassword(const wxString& book, bool wrong, std::string* password) override
    {
        asked.push_back({book, wrong});
        if (asked.size() > m_answers.size())
            return false;
        *password = m_answers[asked.size() - 1];
        return true;
    }

    struct SAsked
    {
        wxString book;
        bool wrong;
    };
    std::vector<SAsked> asked;

private:
    std::vector<std::string> m_answers;
};

class BookReaderTest : public testing::Test
{
protected:
    void SetUp() override
    {
        RegisterPictureHandlers();
        m_reader.SetPatience(kPatienceMs);
        m_reader.SetArea(wxSize(600, 450), 0x808080);
    }

    // A book of pages, page i a 60 x 90 page in PageColour(i) unless it is a
    // spread (180 x 90).
    void Open(int pages, const std::vector<int>& spreads = {})
    {
        SZtkBook book;
        for (int i = 0; i < pages; ++i) {
            const bool spread = std::find(spreads.begin(), spreads.end(), i) != spreads.end();
            book.entries.push_back({L"p" + std::to_wstring(i) + L".png",
                                    SolidPng(spread ? 180 : 60, 90, PageColour(i))});
        }
        const std::string path = m_dir.File("book.ztk");
        ASSERT_EQ(ZtkWriteBook(book, path.c_str()), 1);
        wxString failure;
        ASSERT_TRUE(m_reader.Open(path, 0, &failure)) << failure;
        Show();
    }

    void Show() { ASSERT_TRUE(m_reader.TakeCurrentPages()); }

    void Turn(int direction)
    {
        if (m_reader.GoTo(m_reader.TurnTarget(direction)))
            Show();
    }

    void Set(bool SViewSettings::*setting, bool on)
    {
        SViewSettings settings = m_reader.GetSettings();
        settings.*setting = on;
        m_reader.SetSettings(settings);
        if (m_reader.GetCurrent() < 0)
            return;  // no book open yet
        m_reader.LetShownGo();
        Show();
    }

    // The colour of the picture on show at a fraction of its width, halfway down.
    wxColour ShownAt(double x)
    {
        SPagePicture picture;
        if (!m_reader.PictureOnShow(&picture))
            return wxColour();
        const unsigned char* pixel =
            picture.pixels.get() + (size_t(picture.size.y / 2) * picture.size.x + int(picture.size.x * x)) * 3;
        return wxColour(pixel[0], pixel[1], pixel[2]);
    }

    // The page alone, or the pair of first and the next page, on show: in
    // reading order from the left, or from the right when rightToLeft.
    void ExpectShown(int first, bool pair, bool rightToLeft = false)
    {
        EXPECT_EQ(m_reader.GetCurrent(), first);
        EXPECT_EQ(m_reader.ShownCount(), pair ? 2 : 1);
        if (!pair) {
            EXPECT_TRUE(NearColour(ShownAt(0.5), PageColour(first)));
            return;
        }
        EXPECT_TRUE(NearColour(ShownAt(0.25), PageColour(rightToLeft ? first + 1 : first)));
        EXPECT_TRUE(NearColour(ShownAt(0.75), PageColour(rightToLeft ? first : first + 1)));
    }

    CTempDir m_dir;
    CBookReader m_reader{[] {}, nullptr};
};

struct SStep
{
    int direction;  // 1 forward, -1 back
    int first;      // the page alone, or the first of the pair
    bool pair;
};

// Pages 1 to 6 of which the fourth is a spread: the cover alone, then pairs,
// the spread alone; turning moves by what is on show, both ways.
TEST_F(BookReaderTest, TwoPagesTurnThroughTheCoverPairsAndSpreads)
{
    Set(&SViewSettings::twoPages, true);
    Open(6, {3});
    ExpectShown(0, false);
    const SStep steps[] = {
        {1, 1, true},  {1, 3, false}, {1, 4, true},
        {1, 4, true},  // the last pair stays
        {-1, 3, false}, {-1, 1, true}, {-1, 0, false},
        {-1, 0, false},  // the cover stays
    };
    for (const SStep& step : steps) {
        SCOPED_TRACE(testing::Message() << "to " << step.first);
        Turn(step.direction);
        ExpectShown(step.first, step.pair);
    }
    // The setting pairs the cover too; one page at a time nothing is paired.
    Set(&SViewSettings::pairCover, true);
    ExpectShown(0, true);
    Set(&SViewSettings::twoPages, false);
    ExpectShown(0, false);
}

// Fitted pages are made ahead in the way the reader last went, three pages
// (a turn on a slow page takes longer than a quick reader's turn), and two
// pages the other way; no other page is kept.
TEST_F(BookReaderTest, PagesAheadAreMadeTheWayTheReaderWent)
{
    struct SCase
    {
        std::vector<int> goTo;  // pages moved to in turn, from the first
        std::vector<int> made;
    };
    const SCase cases[] = {
        {{}, {1, 2, 3}},
        {{5}, {3, 4, 6, 7, 8}},
        {{5, 4}, {1, 2, 3, 5, 6}},
        {{5, 4, 5}, {3, 4, 6, 7, 8}},
        {{11, 10}, {7, 8, 9, 11}},
    };
    Open(12);
    for (const SCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "after " << c.goTo.size() << " moves to " << (c.goTo.empty() ? 0 : c.goTo.back()));
        m_reader.GoTo(0);
        Show();
        m_reader.PrepareAround();
        for (const int page : c.goTo) {
            m_reader.GoTo(page);
            Show();
        }
        m_reader.PrepareAround();
        for (int i = 0; i < 3000 && (m_reader.CollectPrepared(), !m_reader.IsIdle()); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::vector<int> made;
        for (int page = 0; page < m_reader.GetCount(); ++page) {
            if (m_reader.IsPageReady(page))
                made.push_back(page);
        }
        EXPECT_EQ(made, c.made);
    }
}

// With the cover paired, turning back from a spread and from the pages after
// it finds the start of each pair; a spread at the start stands alone.
TEST_F(BookReaderTest, TurningBackFindsWherePairsBegin)
{
    struct SCase
    {
        int pages;
        std::vector<int> spreads;
        bool pairCover;
        std::vector<SStep> steps;
    };
    const SCase cases[] = {
        {5, {}, true, {{1, 2, true}, {1, 4, false}, {-1, 2, true}, {-1, 0, true}}},
        {5, {0}, true, {{1, 1, true}, {1, 3, true}, {-1, 1, true}, {-1, 0, false}}},
        {6, {2}, false, {{1, 1, false}, {1, 2, false}, {1, 3, true}, {-1, 2, false}, {-1, 1, false}}},
    };
    for (const SCase& test : cases) {
        SCOPED_TRACE(testing::Message() << test.pages << " pages, cover paired " << test.pairCover);
        SViewSettings settings;
        settings.twoPages = true;
        settings.pairCover = test.pairCover;
        m_reader.SetSettings(settings);
        Open(test.pages, test.spreads);
        for (const SStep& step : test.steps) {
            SCOPED_TRACE(testing::Message() << "to " << step.first);
            Turn(step.direction);
            ExpectShown(step.first, step.pair);
        }
    }
}

// Right to left: the earlier page on the right, and a turn towards the left
// goes forward; one page at a time the sides keep the reading direction.
TEST_F(BookReaderTest, RightToLeftSwapsThePairAndTheSides)
{
    Set(&SViewSettings::twoPages, true);
    Set(&SViewSettings::rightToLeft, true);
    Open(5);
    struct SSideStep
    {
        bool right;  // towards the right side of the book
        int first;
        bool pair;
    };
    const SSideStep steps[] = {{false, 1, true}, {false, 3, true}, {true, 1, true}, {true, 0, false}};
    for (const SSideStep& step : steps) {
        SCOPED_TRACE(testing::Message() << "to " << step.first);
        Turn(m_reader.StepTowards(step.right));
        ExpectShown(step.first, step.pair, true);
    }
    Set(&SViewSettings::twoPages, false);
    EXPECT_EQ(m_reader.StepTowards(false), 1);
    Set(&SViewSettings::rightToLeft, false);
    EXPECT_EQ(m_reader.StepTowards(false), -1);
    EXPECT_EQ(m_reader.StepTowards(true), 1);
}

// Once the workers have made the pages, where a pair begins is known from the
// pages' sizes for any window size, without waiting for pages made anew.
TEST_F(BookReaderTest, SpreadsAreKnownFromTheSizesTheWorkersFound)
{
    Set(&SViewSettings::twoPages, true);
    Open(6, {3});
    for (int i = 0; i < 3; ++i)
        Turn(1);
    ExpectShown(4, true);
    m_reader.SetPatience(0);
    m_reader.SetArea(wxSize(300, 200), 0x808080);  // every page is to be made anew
    // Taken for single pages, the spread and the page before it would pair.
    EXPECT_EQ(m_reader.TurnTarget(-1), 3);
}

// An encrypted entry (the traditional cipher, or AES) asks its source for
// the password, again when it was wrong; without one the page tells why and
// is not asked again.
TEST_F(BookReaderTest, PasswordIsAskedFromItsSource)
{
    const std::string folder = m_dir.File("pages");
    ASSERT_EQ(std::system(("mkdir -p '" + folder + "'").c_str()), 0);
    ASSERT_TRUE(WriteFileBytes(folder + "/p0.png", SolidPng(60, 90, PageColour(0))));
    const std::string book = m_dir.File("locked.zip");

    struct SCase
    {
        std::string pack;  // run in the pages' folder, OUT the book
        std::vector<std::string> answers;
        size_t asked;
        bool shown;
    };
    const std::string zip = "zip -q -P secret OUT p0.png";
    const std::string aes = "7z a -tzip -mem=AES256 -psecret -bso0 -bsp0 OUT p0.png";
    const SCase cases[] = {
        {zip, {"secret"}, 1, true},
        {zip, {}, 1, false},
        {aes, {"secret"}, 1, true},
        {aes, {"wrong", "secret"}, 2, true},
        {aes, {}, 1, false},
    };
    for (const SCase& test : cases) {
        SCOPED_TRACE(test.pack);
        std::string pack = "rm -f '" + book + "' && cd '" + folder + "' && " + test.pack;
        pack.replace(pack.find("OUT"), 3, "'" + book + "'");
        ASSERT_EQ(std::system(pack.c_str()), 0);
        CScriptedPasswords passwords(test.answers);
        CBookReader reader([] {}, &passwords);
        reader.SetPatience(kPatienceMs);
        reader.SetArea(wxSize(600, 450), 0x808080);
        wxString failure;
        ASSERT_TRUE(reader.Open(book, 0, &failure)) << failure;
        ASSERT_TRUE(reader.TakeCurrentPages());
        EXPECT_EQ(reader.Shown().ok, test.shown) << reader.Shown().reason;
        ASSERT_EQ(passwords.asked.size(), test.asked);
        EXPECT_EQ(passwords.asked[0].book, "locked.zip");
        EXPECT_FALSE(passwords.asked[0].wrong);
        if (test.asked > 1) {
            EXPECT_TRUE(passwords.asked[1].wrong);
        }
        if (test.shown) {
            SPagePicture picture;
            ASSERT_TRUE(reader.PictureOnShow(&picture));
            const unsigned char* centre =
                picture.pixels.get() + (size_t(picture.size.y / 2) * picture.size.x + picture.size.x / 2) * 3;
            EXPECT_TRUE(NearColour(wxColour(centre[0], centre[1], centre[2]), PageColour(0)));
        }
        if (!test.shown) {
            reader.LetShownGo();
            ASSERT_TRUE(reader.TakeCurrentPages());
            EXPECT_EQ(passwords.asked.size(), test.asked) << "declined once, not asked again";
        }
    }
}

}  // namespace

namespace {

// A PDF book made by img2pdf of pages in PageColour(i), page 2 twice as wide
// (a spread); damaged.pdf is the same with page 1's picture data spoilt.
void WritePdfBooks(const CTempDir& dir)
{
    const std::string folder = dir.File("pdf");
    ASSERT_EQ(std::system(("mkdir -p '" + folder + "'").c_str()), 0);
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(WriteFileBytes(folder + "/p" + std::to_string(i) + ".png",
                                   SolidPng(i == 2 ? 120 : 60, 90, PageColour(i))));
    const std::string make =
        "cd '" + folder + "' && img2pdf --imgsize 96dpi p0.png p1.png p2.png p3.png -o ../book.pdf && "
        "cd .. && python3 -c \"d = bytearray(open('book.pdf', 'rb').read()); i = d.find(b'/Subtype /Image');"
        " i = d.find(b'/Subtype /Image', i + 1); s = d.find(b'stream\\n', i) + 7;"
        " d[s:s + 8] = b'A' * 8; open('damaged.pdf', 'wb').write(d)\"";
    ASSERT_EQ(std::system(make.c_str()), 0);
}

}  // namespace

// A PDF book's pages are drawn at the size they are shown at, in the book's
// order; a wide page is a spread shown alone; a damaged page tells why.
TEST_F(BookReaderTest, PdfPagesAreDrawnAtTheSizeShown)
{
    WritePdfBooks(m_dir);
    wxString failure;
    ASSERT_TRUE(m_reader.Open(m_dir.File("book.pdf"), 0, &failure)) << failure;
    ASSERT_EQ(m_reader.GetCount(), 4);
    for (int page = 0; page < 4; ++page) {
        SCOPED_TRACE(page);
        m_reader.GoTo(page);
        Show();
        ASSERT_TRUE(m_reader.Shown().ok) << m_reader.Shown().reason;
        ExpectShown(page, false);
        // 60 x 90 pixels at 96 dpi, 94 x 141 at the book's 150 dpi; drawn
        // fitted into 600 x 450 at once.
        const SPagePicture& picture = m_reader.Shown().picture;
        EXPECT_EQ(picture.fullSize, page == 2 ? wxSize(188, 141) : wxSize(94, 141));
        EXPECT_EQ(picture.size, page == 2 ? wxSize(600, 450) : wxSize(300, 450));
    }
    // Two pages side by side: the cover alone, page 1 alone before the
    // spread, the spread alone.
    Set(&SViewSettings::twoPages, true);
    m_reader.GoTo(0);
    Show();
    for (int page : {1, 2, 3}) {
        Turn(1);
        ExpectShown(page, false);
    }

    ASSERT_TRUE(m_reader.Open(m_dir.File("damaged.pdf"), 1, &failure)) << failure;
    Show();
    EXPECT_FALSE(m_reader.Shown().ok);
    EXPECT_TRUE(m_reader.Shown().reason.StartsWith("damaged PDF page: ")) << m_reader.Shown().reason;
    Turn(1);
    EXPECT_TRUE(m_reader.Shown().ok) << m_reader.Shown().reason;
}
