// The page preparer's JPEG XR decodes: each worker decodes in a codec process
// of its own, and work no longer wanted is abandoned, so the page asked for
// never waits for it.

#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "PagePreparer.h"
#include "TestPictures.h"

namespace {

constexpr int kPages = 6;

// A ZIP book of kPages JPEG XR pages of 480 x 720, made by JxrEncApp and zip.
std::string JxrBook(const CTempDir& dir)
{
    std::string names;
    for (int i = 0; i < kPages; ++i) {
        const std::string name = "p" + std::to_string(i) + ".jxr";
        const std::string encoded = EncodeJxr(dir, "page" + std::to_string(i), MakePicture(480, 720, 3, i));
        EXPECT_EQ(std::rename(encoded.c_str(), dir.File(name).c_str()), 0);
        names += " " + name;
    }
    const std::string command = "cd '" + dir.Path() + "' && zip -q -0 book.zip" + names;
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return dir.File("book.zip");
}

bool IsDisjoint(const std::set<pid_t>& a, const std::set<pid_t>& b)
{
    for (const pid_t pid : a) {
        if (b.count(pid))
            return false;
    }
    return true;
}

// Takes page from preparer, waiting for it as long as a test may.
bool TakeDecoded(CPagePreparer& preparer, int page, const SPageView& view)
{
    SPreparedPage prepared;
    return preparer.Take({page, page}, view, &prepared, 60000) && prepared.ok &&
           prepared.picture.fullSize == wxSize(480, 720);
}

// Opens book, has its first two pages decoded, which starts both workers'
// codecs, and stops the codecs as a hang would leave them; answers their ids
// (none when a page could not be decoded or a codec stopped).
std::set<pid_t> StopCodecs(CPagePreparer& preparer, const std::string& book, const SPageView& view)
{
    preparer.Open(book);
    preparer.Want({{0, 0}, {1, 1}}, view);
    if (!TakeDecoded(preparer, 0, view) || !TakeDecoded(preparer, 1, view))
        return {};
    const std::set<pid_t> codecs = CodecProcesses();
    for (const pid_t pid : codecs) {
        if (kill(pid, SIGSTOP) != 0)
            return {};
    }
    return codecs;
}

// A preparer of pages fitted into a small box.
class PreparerCodec : public testing::Test
{
protected:
    PreparerCodec() { view.area = wxSize(240, 360); }

    const CTempDir dir;
    CPagePreparer preparer{[] {}};
    SPageView view;
};

// Both workers' codecs hang (their processes stopped, as a hang would leave
// them) on pages no longer wanted once the reader jumps: the page jumped to
// is decoded at once by a fresh process, long before the codecs' time limit
// (20 seconds), and the stopped processes are killed and reaped.
TEST_F(PreparerCodec, APageJumpedToNeverWaitsForUnwantedWork)
{
    const std::set<pid_t> codecs = StopCodecs(preparer, JxrBook(dir), view);
    ASSERT_FALSE(codecs.empty());
    preparer.Want({{2, 2}, {3, 3}}, view);
    usleep(300000);  // the workers now wait for their stopped codecs
    preparer.Want({{5, 5}}, view);
    SPreparedPage prepared;
    EXPECT_TRUE(preparer.Take({5, 5}, view, &prepared, 15000)) << "waited for unwanted work";
    EXPECT_TRUE(prepared.ok) << prepared.reason;
    // Killed and reaped by their workers.
    for (int i = 0; i < 6000 && !IsDisjoint(CodecProcesses(), codecs); ++i)
        usleep(10000);
    EXPECT_TRUE(IsDisjoint(CodecProcesses(), codecs));
}

// Both workers' codecs hang (stopped) on pages made ahead that stay wanted:
// the page asked for is not put behind them. It is decoded at once, one of the
// pages in work (the one wanted last) being abandoned and queued again, and
// every page wanted is made in the end.
TEST_F(PreparerCodec, APageAskedForNeverWaitsForPagesMadeAhead)
{
    const std::set<pid_t> codecs = StopCodecs(preparer, JxrBook(dir), view);
    ASSERT_EQ(codecs.size(), 2u);
    preparer.Want({{2, 2}, {3, 3}, {4, 4}}, view);
    usleep(300000);  // the workers now wait for their stopped codecs
    SPreparedPage prepared;
    EXPECT_TRUE(preparer.Take({5, 5}, view, &prepared, 15000)) << "waited for a page made ahead";
    EXPECT_TRUE(prepared.ok) << prepared.reason;
    preparer.Want({{5, 5}, {2, 2}, {3, 3}, {4, 4}}, view);
    // The page abandoned for it is made again by a fresh codec, the other
    // page in work by its codec once that goes on.
    for (const pid_t pid : codecs)
        kill(pid, SIGCONT);
    for (const int page : {2, 3, 4})
        EXPECT_TRUE(TakeDecoded(preparer, page, view)) << page;
}

}  // namespace
