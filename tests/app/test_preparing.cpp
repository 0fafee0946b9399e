// Pages prepared ahead on the worker threads while the reader turns, jumps,
// resizes, changes the view mode, and opens another book.

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "FrameFixture.h"

namespace {

using namespace frametest;

wxImage Solid(int width, int height, const wxColour& colour)
{
    wxImage image(width, height, false);
    image.SetRGB(wxRect(0, 0, width, height), colour.Red(), colour.Green(), colour.Blue());
    return image;
}

class PreparingTest : public FrameTest
{
protected:
    // A ZIP book made by zip of the given page files, named pNNNN.ext in order.
    std::string ZipBook(const std::string& name, const std::vector<std::vector<unsigned char>>& pages,
                        const std::string& extension)
    {
        const std::string folder = m_dir.File(name + ".d");
        std::filesystem::create_directories(folder);
        std::string command = "cd '" + folder + "' && zip -q -0 '" + m_dir.File(name) + "'";
        for (size_t i = 0; i < pages.size(); ++i) {
            char file[32];
            std::snprintf(file, sizeof file, "p%04zu.%s", i, extension.c_str());
            EXPECT_TRUE(WriteFileBytes(folder + "/" + file, pages[i]));
            command += std::string(" ") + file;
        }
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        return m_dir.File(name);
    }

    // count JPEG pages of width x height in PageColour(first + i), large
    // enough that preparing one takes a while.
    std::string JpegBook(const std::string& name, int count, int first = 0, int width = 1600,
                         int height = 2400)
    {
        std::vector<std::vector<unsigned char>> pages;
        for (int i = 0; i < count; ++i)
            pages.push_back(SavedImage(Solid(width, height, PageColour(first + i)), wxBITMAP_TYPE_JPEG));
        return ZipBook(name, pages, "jpg");
    }

    // count solid JPEG XR pages of 240 x 360 in PageColour(i).
    std::string JxrBook(const std::string& name, int count)
    {
        std::vector<std::vector<unsigned char>> pages;
        for (int i = 0; i < count; ++i) {
            const wxColour colour = PageColour(i);
            const SPicture picture = SolidPicture(240, 360, colour.Red(), colour.Green(), colour.Blue());
            pages.push_back(ReadFileBytes(EncodeJxr(m_dir, name + std::to_string(i), picture)));
        }
        return ZipBook(name, pages, "jxr");
    }

    // Waits until the current page is shown rather than being prepared.
    void WaitUntilShown()
    {
        for (int i = 0; i < 1500 && !m_frame->IsCurrentShown(); ++i)
            wxtest::ProcessEvents(20);
        EXPECT_TRUE(m_frame->IsCurrentShown());
    }

    // Opens book (of JPEG XR pages) without patience, once its first page is
    // shown and the pages around it are prepared stops the codecs' processes
    // (SIGSTOP), and answers their ids.
    std::vector<pid_t> OpenAndStopTheCodecs(const std::string& book);

    // Waits until the workers have nothing left to do and their pages are taken in.
    void Settle()
    {
        for (int i = 0; i < 200 && !m_frame->IsPreparationIdle(); ++i)
            wxtest::ProcessEvents(20);
        EXPECT_TRUE(m_frame->IsPreparationIdle());
        wxtest::ProcessEvents(50);
    }

    void ExpectAt(const std::string& book, int page, int count)
    {
        ExpectTitle(wxString::Format("%s (%d/%d) - ZTK Viewer", book, page + 1, count));
        ExpectPageShown(page);
    }

    // The columns of the canvas's middle row that show the page's colour.
    int ShownWidth(int page)
    {
        wxtest::ProcessEvents(50);
        const wxImage shot = wxtest::CaptureClientArea(m_frame->GetCanvas());
        const int y = shot.GetHeight() / 2;
        int width = 0;
        for (int x = 0; x < shot.GetWidth(); ++x)
            width += NearColour(wxColour(shot.GetRed(x, y), shot.GetGreen(x, y), shot.GetBlue(x, y)),
                                PageColour(page));
        return width;
    }
};

// Turns faster than pages are prepared, forwards and back: every turn shows
// its page with the right title, whether it was prepared, in work or not
// asked for yet.
TEST_F(PreparingTest, QuickSuccessiveTurnsShowEveryPage)
{
    const std::string book = JpegBook("quick.cbz", 8);
    ASSERT_TRUE(m_frame->OpenFile(book));
    for (int i = 1; i < 8; ++i) {
        Key(WXK_PAGEDOWN);
        ExpectTitle(wxString::Format("quick.cbz (%d/8) - ZTK Viewer", i + 1));
    }
    ExpectAt("quick.cbz", 7, 8);
    for (int i = 6; i >= 4; --i)
        Key(WXK_PAGEUP);
    ExpectAt("quick.cbz", 4, 8);
    Settle();
    // Prepared now: the page before and, with the page after, each one turn away.
    Key(WXK_PAGEUP);
    ExpectAt("quick.cbz", 3, 8);
    Key(WXK_PAGEDOWN);
    ExpectAt("quick.cbz", 4, 8);
    EXPECT_EQ(Notes(), "p0004.jpg (1600 x 2400)");
}

// Two pages side by side, turned upside down and zoomed out: quick turns show
// every pair, and once the workers are done the pairs on both sides are
// prepared for this view, so turning is as quick as one page at a time.
TEST_F(PreparingTest, PairsArePreparedForTheirView)
{
    const std::string book = JpegBook("pairs.cbz", 9, 0, 800, 1200);
    ASSERT_TRUE(m_frame->OpenFile(book));
    for (int id : {ID_TWO_PAGES, ID_ROTATE_RIGHT, ID_ROTATE_RIGHT, ID_ZOOM_OUT})
        Command(id);
    ExpectTitle("pairs.cbz (1/9) - ZTK Viewer");
    for (int first = 2; first <= 8; first += 2) {
        Key(WXK_PAGEDOWN);
        ExpectTitle(wxString::Format("pairs.cbz (%d-%d/9) - ZTK Viewer", first, first + 1));
    }
    Key(WXK_PAGEUP);
    Key(WXK_PAGEUP);
    ExpectTitle("pairs.cbz (4-5/9) - ZTK Viewer");
    Settle();
    for (int page : {1, 2, 5, 6})
        EXPECT_TRUE(m_frame->IsPageReady(page)) << page;
    Key(WXK_PAGEDOWN);
    ExpectTitle("pairs.cbz (6-7/9) - ZTK Viewer");
    EXPECT_EQ(Notes(), "p0005.jpg (800 x 1200) + p0006.jpg (800 x 1200)");
}

// Jumps far away (last, first, ten ahead) while the neighbours are in work.
TEST_F(PreparingTest, JumpsShowTheirPageWhileWorkIsLetGo)
{
    const std::string book = JpegBook("jumps.cbz", 14);
    ASSERT_TRUE(m_frame->OpenFile(book));
    const struct
    {
        int key;
        bool control;
        int page;
    } jumps[] = {{WXK_END, false, 13}, {WXK_HOME, false, 0}, {WXK_PAGEDOWN, true, 10},
                 {WXK_PAGEDOWN, false, 11}, {WXK_PAGEUP, true, 1}};
    for (const auto& jump : jumps) {
        if (jump.key == WXK_END)
            Command(ID_LAST_IMAGE);
        else if (jump.key == WXK_HOME)
            Command(ID_FIRST_IMAGE);
        else
            Key(jump.key, jump.control);
        ExpectAt("jumps.cbz", jump.page, 14);
    }
    Settle();
}

// A resize or a change of view mode while pages are in work: the page on show
// is made again for the new window, the neighbours too.
TEST_F(PreparingTest, ResizeAndViewModeChangesPrepareAgain)
{
    const std::string book = JpegBook("resize.cbz", 4, 0, 600, 900);
    ASSERT_TRUE(m_frame->OpenFile(book));
    Key(WXK_PAGEDOWN);
    m_frame->SetClientSize(700, 500);
    Settle();
    const int height = m_frame->GetCanvas()->GetClientSize().y;
    EXPECT_NEAR(ShownWidth(1), height * 600 / 900, 2);
    Command(ID_ORIGINAL_SIZE);
    EXPECT_EQ(Notes(), "p0001.jpg (600 x 900)");
    EXPECT_EQ(ShownWidth(1), 600);
    Key(WXK_PAGEDOWN);
    ExpectAt("resize.cbz", 2, 4);
    EXPECT_EQ(ShownWidth(2), 600);
    Command(ID_FIT_SIZE);
    m_frame->SetClientSize(500, 700);
    Key(WXK_PAGEUP);
    Settle();
    ExpectAt("resize.cbz", 1, 4);
    const wxSize area = m_frame->GetCanvas()->GetClientSize();
    EXPECT_NEAR(ShownWidth(1), std::min(area.x, area.y * 600 / 900), 2);
}

// A page whose data is damaged fails while it is prepared: turning to it shows
// the same placeholder as a page decoded on the spot, and the next page after.
TEST_F(PreparingTest, PageFailingWhilePreparedShowsItsPlaceholder)
{
    std::vector<std::vector<unsigned char>> pages;
    for (int i = 0; i < 3; ++i)
        pages.push_back(SavedImage(Solid(800, 1200, PageColour(i)), wxBITMAP_TYPE_JPEG));
    pages[1].resize(300);
    pages[1].insert(pages[1].end(), 2000, 0x55);
    const std::string book = ZipBook("damaged.cbz", pages, "jpg");
    ASSERT_TRUE(m_frame->OpenFile(book));
    Settle();
    Key(WXK_PAGEDOWN);
    const wxString placeholder = m_frame->GetCanvas()->GetPlaceholder();
    EXPECT_TRUE(placeholder.StartsWith("Page 2 (p0001.jpg) cannot be shown:\n")) << placeholder;
    EXPECT_EQ(Notes(), "p0001.jpg");
    Key(WXK_PAGEDOWN);
    ExpectAt("damaged.cbz", 2, 3);
    // Decoded on the spot, without preparation, the page fails the same way.
    ASSERT_TRUE(m_frame->OpenFile(book));
    m_frame->GoToPage(1);
    EXPECT_EQ(m_frame->GetCanvas()->GetPlaceholder(), placeholder);
    Settle();
}

// Another book opened, or the book closed, while the workers are busy with the
// first: nothing of the first book is shown or kept.
TEST_F(PreparingTest, OpeningAnotherBookWithWorkInFlight)
{
    const std::string first = JpegBook("first.cbz", 6, 0, 3000, 4500);
    const std::string second = JpegBook("second.cbz", 6, 10, 800, 1200);
    for (int round = 0; round < 3; ++round) {
        ASSERT_TRUE(m_frame->OpenFile(first));
        Key(WXK_PAGEDOWN);
        if (round == 1) {
            m_frame->CloseFile();
            ExpectTitle(kEmptyTitle);
        }
        ASSERT_TRUE(m_frame->OpenFile(second));
        Key(WXK_PAGEDOWN);
        ExpectTitle("second.cbz (2/6) - ZTK Viewer");
        Key(WXK_PAGEDOWN);
        ExpectTitle("second.cbz (3/6) - ZTK Viewer");
        const wxColour shown = CentreColour();
        EXPECT_TRUE(NearColour(shown, PageColour(12))) << shown.GetAsString(wxC2S_HTML_SYNTAX);
        m_frame->GoToPage(0);
    }
    Settle();
}

// The children of this process that are the JPEG XR codec's process, by the
// role its command line starts with.
std::vector<pid_t> Children()
{
    std::vector<pid_t> pids;
    FILE* list = popen(("pgrep -f '^razu-jxr-decoder ' -P " + std::to_string(getpid())).c_str(), "r");
    int pid = 0;
    while (list && std::fscanf(list, "%d", &pid) == 1)
        pids.push_back(pid);
    if (list)
        pclose(list);
    return pids;
}

// The JPEG XR codec's process killed between pages: the next pages, prepared
// or not, are decoded by a new one.
TEST_F(PreparingTest, JpegXrDecoderKilledBetweenPages)
{
    const std::string book = JxrBook("jxr.cbz", 5);
    ASSERT_TRUE(m_frame->OpenFile(book));
    for (int page = 1; page < 5; ++page) {
        Settle();
        for (const pid_t pid : Children()) {
            kill(pid, SIGKILL);
            WaitUntilEnded(pid);
        }
        testing::internal::CaptureStderr();
        Key(WXK_PAGEDOWN);
        ExpectAt("jxr.cbz", page, 5);
        Settle();
        testing::internal::GetCapturedStderr();
    }
}

// The state letter of a process (R, S, T for stopped, Z...); empty once it is
// gone.
std::string ProcessState(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    const size_t name = line.rfind(')');
    return name == std::string::npos || name + 2 >= line.size() ? std::string() : line.substr(name + 2, 1);
}

// Every worker decodes in a codec process of its own.
std::vector<pid_t> PreparingTest::OpenAndStopTheCodecs(const std::string& book)
{
    m_frame->SetPatience(0);
    EXPECT_TRUE(m_frame->OpenFile(book));
    EXPECT_TRUE(Notes().EndsWith(".jxr (being prepared)")) << Notes();
    WaitUntilShown();
    Settle();
    const std::vector<pid_t> codecs = Children();
    EXPECT_GE(codecs.size(), 1u);
    EXPECT_LE(codecs.size(), 2u);
    for (const pid_t codec : codecs)
        EXPECT_EQ(kill(codec, SIGSTOP), 0);
    return codecs;
}

// The codecs' processes stopped (SIGSTOP) while a page is asked for: the
// window answers at once, showing the page as being prepared, without waiting
// for the codecs (which would otherwise be killed for their time limit). Once
// the stopped processes are killed, the page in work is decoded by a fresh
// one rather than called damaged.
TEST_F(PreparingTest, StoppedJpegXrCodecNeverHoldsTheWindow)
{
    const std::vector<pid_t> codecs = OpenAndStopTheCodecs(JxrBook("stopped.cbz", 5));
    ASSERT_FALSE(codecs.empty());
    Command(ID_LAST_IMAGE);
    ExpectTitle("stopped.cbz (5/5) - ZTK Viewer");
    EXPECT_EQ(Notes(), "p0004.jxr (being prepared)");
    EXPECT_EQ(m_frame->GetCanvas()->GetPlaceholder(), "Page 5 is being prepared...");
    // No command waited for the codec that the page's worker waits for. A
    // codec stopped while idle may have been killed since, its work
    // abandoned when the pages wanted changed.
    EXPECT_TRUE(std::any_of(codecs.begin(), codecs.end(), [](pid_t codec) { return ProcessState(codec) == "T"; }));
    testing::internal::CaptureStderr();
    for (const pid_t codec : codecs)
        kill(codec, SIGKILL);
    WaitUntilShown();
    EXPECT_NE(testing::internal::GetCapturedStderr().find("assert at:LoadWMP 600\n"), std::string::npos);
    ExpectAt("stopped.cbz", 4, 5);
    EXPECT_EQ(Notes(), "p0004.jxr (240 x 360)");
    Command(ID_FIRST_IMAGE);
    Key(WXK_PAGEDOWN);
    ExpectTitle("stopped.cbz (2/5) - ZTK Viewer");
    WaitUntilShown();
    ExpectAt("stopped.cbz", 1, 5);
    EXPECT_EQ(Notes(), "p0001.jxr (240 x 360)");
    Settle();
}

// Another book opened while the first one's page waits for stopped codecs:
// the new book is shown without waiting for that work, which is let go (its
// codec's process killed) along with its worker. A worker that was idle
// keeps its process. The last page lies beyond the pages made ahead of the
// first, so it is made after the codecs have stopped.
TEST_F(PreparingTest, OpeningAnotherBookNeverWaitsForTheOldOnesWork)
{
    const std::string second = JpegBook("second.cbz", 3, 10, 800, 1200);
    const std::vector<pid_t> codecs = OpenAndStopTheCodecs(JxrBook("first.cbz", 6));
    ASSERT_FALSE(codecs.empty());
    Command(ID_LAST_IMAGE);
    ASSERT_TRUE(m_frame->OpenFile(second));
    WaitUntilShown();
    ExpectTitle("second.cbz (1/3) - ZTK Viewer");
    EXPECT_TRUE(NearColour(CentreColour(), PageColour(10)));
    const auto ended = [&codecs] {
        return std::any_of(codecs.begin(), codecs.end(), [](pid_t codec) { return ProcessState(codec).empty(); });
    };
    for (int i = 0; i < 1500 && (!ended() || CPagePreparer::RunningWorkers() > 2); ++i)
        wxtest::ProcessEvents(20);
    EXPECT_TRUE(ended());  // killed and reaped
    EXPECT_EQ(CPagePreparer::RunningWorkers(), 2);
    Settle();
}

}  // namespace
