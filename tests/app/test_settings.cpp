// The settings file as outside input: damaged, oversized, in the way of
// writing, or holding values no window or book can take.

#include <climits>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>
#include <wx/config.h>
#include <wx/display.h>
#include <wx/frame.h>

#include "ReadingMemory.h"
#include "SettingsFile.h"
#include "TestFiles.h"
#include "WxTest.h"

namespace {

size_t FilesIn(const std::string& folder)
{
    size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder))
        ++count;
    return count;
}

// Unusable files are renamed aside with their bytes, with one warning; the
// viewer then starts from its defaults. A good file is read as it is.
TEST(SettingsFile, UnusableFilesAreSetAsideAndDefaultsUsed)
{
    const struct
    {
        const char* name;
        std::string content;
        bool setAside;
        const char* warning;
    } cases[] = {
        {"good", "[View]\nZoomStep=-2\n", false, ""},
        {"oversized", "[View]\nZoomStep=-2\n" + std::string(SettingsFile::kMaxBytes, ';'), true, "more than settings"},
        {"key without a name", "[View]\nZoomStep=-2\n=x\n", true, "not usable"},
        {"unclosed group", "[View\nZoomStep=-2\n", true, "not usable"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CTempDir dir;
        const std::string conf = dir.File("razu/razu.conf");
        std::filesystem::create_directory(dir.File("razu"));
        ASSERT_TRUE(WriteFile(conf, c.content));
        testing::internal::CaptureStderr();
        SettingsFile::Install(dir.File("razu"));
        const std::string warned = testing::internal::GetCapturedStderr();
        EXPECT_EQ(ReadingMemory::LoadView().zoomStep, c.setAside ? 0 : -2);
        EXPECT_EQ(ReadFile(conf + ".bad"), c.setAside ? c.content : std::string());
        EXPECT_NE(warned.find(c.warning), std::string::npos) << warned;
        EXPECT_EQ(warned.empty(), !c.setAside) << warned;
        EXPECT_FALSE(wxtest::Logged(wxLOG_Warning));
        SettingsFile::Close();
    }
}

// A folder where the file goes: reading starts from the defaults, writing is
// never tried (so no half-written temporary is left), closing ends quietly.
TEST(SettingsFile, FolderInTheWayIsReportedOnceAndLeftAlone)
{
    CTempDir dir;
    std::filesystem::create_directories(dir.File("razu/razu.conf"));
    testing::internal::CaptureStderr();
    SettingsFile::Install(dir.File("razu"));
    for (int page = 0; page < 3; ++page)
        ReadingMemory::SetLastPage("book.cbz", page);
    SettingsFile::Close();
    const std::string warned = testing::internal::GetCapturedStderr();
    EXPECT_NE(warned.find("is not a file"), std::string::npos) << warned;
    EXPECT_EQ(warned.find('\n'), warned.size() - 1) << "one line: " << warned;
    EXPECT_EQ(FilesIn(dir.File("razu")), 1u);
    EXPECT_TRUE(std::filesystem::is_directory(dir.File("razu/razu.conf")));
}

// Turning pages changes the settings in memory; the file is written once the
// reader rests, not at every turn.
TEST(SettingsFile, PagesTurnedAreWrittenOnceIdle)
{
    CTempDir dir;
    SettingsFile::Install(dir.File("razu"));
    for (int page = 0; page < 20; ++page)
        ReadingMemory::SetLastPage("book.cbz", page);
    const std::string conf = dir.File("razu/razu.conf");
    EXPECT_FALSE(std::filesystem::exists(conf)) << "written at a turn";
    for (int waited = 0; waited < 50 && !std::filesystem::exists(conf); ++waited)
        wxtest::ProcessEvents(100);
    EXPECT_NE(ReadFile(conf).find("19\\tbook.cbz"), std::string::npos) << ReadFile(conf);
    SettingsFile::Close();
}

// Values read back are brought into what the screen and the books allow.
TEST(SettingsFile, ValuesAreClampedToTheScreenAndTheBook)
{
    CTempDir dir;
    std::filesystem::create_directory(dir.File("razu"));
    ASSERT_TRUE(WriteFile(dir.File("razu/razu.conf"),
                          "[Window]\nX=10\nY=10\nWidth=40000\nHeight=4294967396\nFrameLeft=-3\nFrameTop=4294967297\n"
                          "[View]\nZoomStep=4294967297\n"
                          "[Recent]\n1=3000000000\\tbig.cbz\n2=-5\\tnegative.cbz\n3=7\\tgood.cbz\n"));
    SettingsFile::Install(dir.File("razu"));
    EXPECT_EQ(ReadingMemory::LastPage("big.cbz"), 0);
    EXPECT_EQ(ReadingMemory::LastPage("negative.cbz"), 0);
    EXPECT_EQ(ReadingMemory::LastPage("good.cbz"), 7);
    EXPECT_EQ(ReadingMemory::LoadView().zoomStep, kMaxZoomStep);

    const ReadingMemory::SWindowPlace place = ReadingMemory::RememberedWindow();
    EXPECT_EQ(place.frame[0], 0);
    EXPECT_GT(place.frame[2], 0);
    EXPECT_LE(place.frame[2], 256);

    wxFrame* frame = new wxFrame(nullptr, wxID_ANY, "settings");
    ReadingMemory::PlaceWindow(frame, place);
    const wxRect area = wxDisplay(0u).GetClientArea();
    EXPECT_TRUE(area.Contains(frame->GetRect())) << frame->GetRect().width << "x" << frame->GetRect().height;
    frame->Destroy();
    SettingsFile::Close();
}

// The page area kept with the window comes back, whether the window was
// maximized or not; none when no area was kept. Saved, it reads back as it
// was, and a window saved without one forgets it.
TEST(SettingsFile, PageAreaComesBackWithItsWindow)
{
    const struct
    {
        const char* name;
        const char* window;
        bool known;
    } cases[] = {
        {"at the size saved", "Width=700\nHeight=500\nPageWidth=600\nPageHeight=400\nPageBackground=1193046\n", true},
        {"maximized", "Width=700\nHeight=500\nMaximized=1\nPageWidth=600\nPageHeight=400\nPageBackground=1193046\n",
         true},
        {"no area kept", "Width=700\nHeight=500\n", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CTempDir dir;
        std::filesystem::create_directory(dir.File("razu"));
        ASSERT_TRUE(WriteFile(dir.File("razu/razu.conf"), std::string("[Window]\nX=10\nY=10\n") + c.window));
        SettingsFile::Install(dir.File("razu"));
        const ReadingMemory::SPageArea pages = ReadingMemory::RememberedPageArea();
        EXPECT_EQ(pages.IsKnown(), c.known);
        if (c.known) {
            EXPECT_EQ(pages.size, wxSize(600, 400));
            EXPECT_EQ(pages.background, 0x123456u);
        }
        SettingsFile::Close();
    }
    CTempDir dir;
    SettingsFile::Install(dir.File("razu"));
    wxFrame* frame = new wxFrame(nullptr, wxID_ANY, "settings", wxPoint(10, 10), wxSize(700, 500));
    ReadingMemory::SaveWindow(frame, {wxSize(640, 480), 0xABCDEF});
    EXPECT_EQ(ReadingMemory::RememberedPageArea().size, wxSize(640, 480));
    EXPECT_EQ(ReadingMemory::RememberedPageArea().background, 0xABCDEFu);
    ReadingMemory::SaveWindow(frame, {});
    EXPECT_FALSE(ReadingMemory::RememberedPageArea().IsKnown());
    frame->Destroy();
    SettingsFile::Close();
}

#ifdef __WXGTK20__
// The frame the window manager drew around the window is kept with it and
// handed to the next window placed, which then goes on the screen at once;
// a window that has no frame (no window manager) keeps none.
TEST(SettingsFile, WindowManagerFrameComesBackWithItsWindow)
{
    CTempDir dir;
    SettingsFile::Install(dir.File("razu"));
    wxFrame* unframed = new wxFrame(nullptr, wxID_ANY, "settings", wxPoint(10, 10), wxSize(700, 500));
    ReadingMemory::SaveWindow(unframed, {});
    EXPECT_EQ(ReadingMemory::RememberedWindow().frame[2], 0);
    unframed->Destroy();

    wxFrame* framed = new wxFrame(nullptr, wxID_ANY, "settings", wxPoint(10, 10), wxSize(700, 500));
    framed->m_decorSize.left = framed->m_decorSize.right = 1;
    framed->m_decorSize.top = 20;
    framed->m_decorSize.bottom = 5;
    ReadingMemory::SaveWindow(framed, {});
    const wxRect saved = framed->GetRect();
    framed->Destroy();

    const ReadingMemory::SWindowPlace place = ReadingMemory::RememberedWindow();
    EXPECT_EQ(place.frame[0], 1);
    EXPECT_EQ(place.frame[1], 1);
    EXPECT_EQ(place.frame[2], 20);
    EXPECT_EQ(place.frame[3], 5);
    // Made at the size it is then placed at: the frame still comes off the
    // window's own size, or the window grows by the frame at every start.
    wxFrame* placed = new wxFrame(nullptr, wxID_ANY, "settings", wxPoint(10, 10), wxSize(700, 500));
    ReadingMemory::PlaceWindow(placed, place);
    EXPECT_EQ(placed->m_decorSize.top, 20);
    EXPECT_EQ(placed->m_decorSize.bottom, 5);
    EXPECT_EQ(placed->GetRect(), saved);
    placed->Show();
    wxtest::ProcessEvents();
    EXPECT_EQ(placed->GetClientSize(), wxSize(698, 475));
    placed->Destroy();
    SettingsFile::Close();
}
#endif

}  // namespace
