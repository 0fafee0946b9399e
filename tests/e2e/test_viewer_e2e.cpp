// The razu program as a person uses it: started on a book under the display,
// driven by real key presses and wheel clicks (xdotool), checked by its window
// title and by the colour the screen shows at the centre of the window.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "TestBooks.h"
#include "TestPictures.h"
#include "WxTest.h"

extern char** environ;

namespace {

const char kRazu[] = RAZU_BINARY;
const auto kPatience = std::chrono::seconds(15);

// What a shell command prints, without the trailing newline.
std::string Output(const std::string& command)
{
    std::string text;
    if (FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, pipe))
            text += buffer;
        pclose(pipe);
    }
    while (!text.empty() && text.back() == '\n')
        text.pop_back();
    return text;
}

// A razu process with its standard output and error in files.
class CRazu
{
public:
    CRazu(const std::vector<std::string>& args, const std::string& outPath, const std::string& errPath)
    {
        std::vector<char*> argv{const_cast<char*>(kRazu)};
        for (const std::string& arg : args)
            argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (posix_spawn(&m_pid, kRazu, &actions, nullptr, argv.data(), environ) != 0)
            m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
    }

    ~CRazu()
    {
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            Wait();
        }
    }

    bool Started() const { return m_pid > 0; }
    pid_t Pid() const { return m_pid; }

    // The exit status once the program ended by itself within limit; -1 when
    // it did not (it is then ended by the destructor).
    int WaitAtMost(std::chrono::seconds limit)
    {
        const auto end = std::chrono::steady_clock::now() + limit;
        int status = 0;
        while (m_pid > 0 && std::chrono::steady_clock::now() < end) {
            if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_pid = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return -1;
    }

    // The exit status once the program ended by itself, or -1.
    int Wait()
    {
        int status = 0;
        const pid_t pid = m_pid;
        m_pid = -1;
        return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    pid_t m_pid = -1;
};

// Waits for a window whose title is title; its id or empty.
std::string FindWindow(const std::string& title)
{
    const auto end = std::chrono::steady_clock::now() + kPatience;
    std::string id;
    while (id.empty() && std::chrono::steady_clock::now() < end) {
        // xdotool takes a pattern: search by a plain word, then compare whole titles.
        std::istringstream candidates(Output("xdotool search --name 'ZTK Viewer'"));
        for (std::string candidate; id.empty() && std::getline(candidates, candidate);) {
            if (Output("xdotool getwindowname " + candidate) == title)
                id = candidate;
        }
        if (id.empty())
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return id;
}

// Focuses the window (no window manager runs: the canvas inside takes the
// keys) and puts the pointer at its centre for the wheel; the centre's
// screen coordinates, or false.
bool FocusAtCentre(const std::string& window, int* cx, int* cy)
{
    const std::string geometry = Output("xdotool getwindowgeometry --shell " + window + " | tr '\\n' ' '");
    int x = 0, y = 0, width = 0, height = 0;
    if (std::sscanf(geometry.c_str(), "WINDOW=%*d X=%d Y=%d WIDTH=%d HEIGHT=%d", &x, &y, &width, &height) != 4)
        return false;
    *cx = x + width / 2;
    *cy = y + height / 2;
    return Output("xdotool windowfocus --sync " + window + " mousemove " + std::to_string(*cx) + " " +
                  std::to_string(*cy) + " && echo ok") == "ok";
}

// Waits until the window is titled title and the screen at (cx, cy) shows
// page (or, when pageAtCentre is false, something else).
void ExpectShown(const std::string& window, const std::string& title, int cx, int cy, const wxColour& page,
                 bool pageAtCentre = true)
{
    const auto end = std::chrono::steady_clock::now() + kPatience;
    std::string seen;
    wxColour centre;
    bool shown = false;
    while (!shown && std::chrono::steady_clock::now() < end) {
        seen = Output("xdotool getwindowname " + window);
        centre = ScreenColourAt(cx, cy);
        shown = seen == title && centre.IsOk() && NearColour(centre, page) == pageAtCentre;
        if (!shown)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(seen, title);
    EXPECT_TRUE(shown) << "centre shows " << centre.GetAsString(wxC2S_HTML_SYNTAX) << ", the page is "
                       << page.GetAsString(wxC2S_HTML_SYNTAX);
}

// Settings and thumbnails go to folders of the test's own.
void KeepSettingsIn(const CTempDir& dir)
{
    setenv("XDG_CONFIG_HOME", dir.File("config").c_str(), 1);
    setenv("XDG_CACHE_HOME", dir.File("cache").c_str(), 1);
}

struct SStep
{
    const char* action;  // xdotool arguments
    int position;        // the page the title then names
    bool pageAtCentre;   // the page's colour at the window centre (fit mode), else the background
};

std::string Title(int position)
{
    return "book.ztk (" + std::to_string(position) + "/25) - ZTK Viewer";
}

// Waits for the window of a 25-page book on its first page, focused with the
// pointer at its centre.
bool FirstPageFocused(std::string* window, int* cx, int* cy)
{
    *window = FindWindow(Title(1));
    return !window->empty() && FocusAtCentre(*window, cx, cy);
}

TEST(ViewerEndToEnd, KeysAndWheelTurnPagesOnScreen)
{
    CTempDir dir;
    KeepSettingsIn(dir);
    const std::string book = dir.File("book.ztk");
    ASSERT_TRUE(WriteZtkBook(book, 25, 1));
    // Only the first file named is opened: the second does not exist, and
    // opening it would bring up a message box.
    CRazu razu({book, dir.File("missing.ztk")}, dir.File("out.txt"), dir.File("err.txt"));
    ASSERT_TRUE(razu.Started());

    const std::string window = FindWindow(Title(1));
    ASSERT_FALSE(window.empty()) << "no razu window titled " << Title(1);
    int cx = 0, cy = 0;
    ASSERT_TRUE(FocusAtCentre(window, &cx, &cy));

    const SStep steps[] = {
        {"key Next", 2, true},       {"key F10", 3, true},         {"key Down", 4, true},
        {"key ctrl+Next", 14, true}, {"key ctrl+F10", 24, true},   {"key Prior", 23, true},
        {"key F9", 22, true},        {"key Up", 21, true},         {"key ctrl+Prior", 11, true},
        {"key ctrl+Up", 1, true},    {"key End", 25, true},        {"key Home", 1, true},
        {"click 4", 2, true},        {"click 5", 1, true},         {"key 1", 1, false},
        {"key 0", 1, true},          {"key shift+Next", 2, true},  {"key ctrl+Down", 12, true},
        {"key space", 13, true},     {"key Right", 14, true},      {"key BackSpace", 13, true},
        {"key Left", 12, true},
    };
    for (const SStep& step : steps) {
        SCOPED_TRACE(step.action);
        Output("xdotool " + std::string(step.action));
        ExpectShown(window, Title(step.position), cx, cy, PageColour(step.position - 1), step.pageAtCentre);
    }

    EXPECT_EQ(Output("xdotool search --name '^Message$'"), "") << "a message box came up";
    const std::vector<unsigned char> out = ReadFileBytes(dir.File("out.txt"));
    EXPECT_EQ(std::string(out.begin(), out.end()), "Start :Program\n");
}

// A comic book as readers have them: pages named page1 ... page12 stored out
// of order, a subfolder, ComicInfo.xml, a WebP page and a transparent PNG;
// it opens again on the page it was left on. Then an encrypted copy, whose
// password is typed into the dialog.
TEST(ViewerEndToEnd, ComicBookInReadingOrderAndItsEncryptedCopy)
{
    CTempDir dir;
    KeepSettingsIn(dir);
    const std::string pages = dir.File("pages");
    std::filesystem::create_directories(pages + "/z");
    std::string names;
    for (int i : {10, 1, 12, 2, 11, 3, 4, 5, 6, 7, 8, 9}) {
        const std::string name = "page" + std::to_string(i) + ".png";
        ASSERT_TRUE(WriteFileBytes(pages + "/" + name, SolidPng(60, 90, PageColour(i))));
        names += " " + name;
    }
    ASSERT_TRUE(WriteFileBytes(pages + "/ComicInfo.xml", {'<', 'C', '/', '>'}));
    ASSERT_TRUE(WriteFileBytes(pages + "/source.png", SolidPng(60, 90, PageColour(13))));
    ASSERT_TRUE(WriteFileBytes(pages + "/z/extra1.png", SolidPng(60, 90, PageColour(15))));
    // A red disc on a transparent page of 60 x 90.
    const std::string make =
        "cd '" + pages + "' && cwebp -quiet -lossless source.png -o page13.webp && rm source.png && "
        "convert -size 60x90 xc:none -fill red -draw 'circle 30,45 30,40' page14.png && "
        "zip -q ../book.cbz" + names + " ComicInfo.xml page13.webp page14.png z z/extra1.png && "
        "zip -q -P secret ../secret.cbz page1.png page2.png";
    ASSERT_EQ(std::system(make.c_str()), 0);

    auto title = [](int position) { return "book.cbz (" + std::to_string(position) + "/15) - ZTK Viewer"; };
    {
        CRazu razu({dir.File("book.cbz")}, dir.File("out.txt"), dir.File("err.txt"));
        const std::string window = FindWindow(title(1));
        ASSERT_FALSE(window.empty());
        int cx = 0, cy = 0;
        ASSERT_TRUE(FocusAtCentre(window, &cx, &cy));
        ExpectShown(window, title(1), cx, cy, PageColour(1));
        for (int page = 2; page <= 13; ++page) {
            Output("xdotool key space");
            ExpectShown(window, title(page), cx, cy, PageColour(page));
        }
        Output("xdotool key space");
        ExpectShown(window, title(14), cx, cy, wxColour(255, 0, 0));
        Output("xdotool key space");
        ExpectShown(window, title(15), cx, cy, PageColour(15));
    }
    // Opened again, the book is back on the page it was left on, which the
    // settings file under the XDG config folder remembers.
    const std::vector<unsigned char> settings = ReadFileBytes(dir.File("config/razu/razu.conf"));
    EXPECT_NE(std::string(settings.begin(), settings.end()).find("14\\t" + dir.File("book.cbz")), std::string::npos);
    {
        CRazu razu({dir.File("book.cbz")}, dir.File("out.txt"), dir.File("err.txt"));
        EXPECT_FALSE(FindWindow(title(15)).empty());
    }
    {
        CRazu razu({dir.File("secret.cbz")}, dir.File("out.txt"), dir.File("err.txt"));
        const auto end = std::chrono::steady_clock::now() + kPatience;
        std::string dialog;
        while (dialog.empty() && std::chrono::steady_clock::now() < end)
            dialog = Output("xdotool search --name '^Password required$'");
        ASSERT_FALSE(dialog.empty()) << "no password dialog";
        Output("xdotool windowfocus --sync " + dialog + " type --delay 20 secret");
        Output("xdotool key Return");
        const std::string window = FindWindow("secret.cbz (1/2) - ZTK Viewer");
        ASSERT_FALSE(window.empty());
        int cx = 0, cy = 0;
        ASSERT_TRUE(FocusAtCentre(window, &cx, &cy));
        ExpectShown(window, "secret.cbz (1/2) - ZTK Viewer", cx, cy, PageColour(1));
    }
}

TEST(ViewerEndToEnd, VersionNeedsNoDisplay)
{
    const std::string command = "env -u DISPLAY '" + std::string(kRazu) + "' --version";
    EXPECT_EQ(Output(command), "razu " RAZU_VERSION);
}

// A file name that is not UTF-8 (a Latin-1 0xE9 byte) reaches the archive
// layer intact: the book opens on its first page, with no message box.
TEST(ViewerEndToEnd, OpensAFileWhoseNameIsNotUtf8)
{
    CTempDir dir;
    KeepSettingsIn(dir);
    const std::string book = dir.File("caf\xE9.ztk");
    ASSERT_TRUE(WriteZtkBook(book, 3, 1));
    CRazu razu({book}, dir.File("out.txt"), dir.File("err.txt"));
    ASSERT_TRUE(razu.Started());
    const std::string title = " (1/3) - ZTK Viewer";
    const auto end = std::chrono::steady_clock::now() + kPatience;
    std::string shown;
    while (shown.find(title) == std::string::npos && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        shown = Output("xdotool search --name 'ZTK Viewer' getwindowname %@");
    }
    EXPECT_NE(shown.find(title), std::string::npos) << shown;
    EXPECT_EQ(Output("xdotool search --name '^Message$'"), "") << "a message box came up";
}

// Settings that cannot be read or written cost the reader only the memory:
// the book shows with no message box, Ctrl+Q ends the program normally, and
// standard error says once what happened.
TEST(ViewerEndToEnd, UnusableSettingsNeitherBlockNorCrash)
{
    const struct
    {
        const char* name;
        bool folder;  // razu.conf is a folder, else a damaged file
        const char* warning;
    } cases[] = {{"a folder in the way", true, "is not a file"}, {"a damaged file", false, "renamed to"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CTempDir dir;
        KeepSettingsIn(dir);
        std::filesystem::create_directories(dir.File(c.folder ? "config/razu/razu.conf" : "config/razu"));
        if (!c.folder) {
            ASSERT_TRUE(WriteFileBytes(dir.File("config/razu/razu.conf"), {'[', 'V', '\n', '=', '\n'}));
        }
        const std::string book = dir.File("book.ztk");
        ASSERT_TRUE(WriteZtkBook(book, 25, 1));
        CRazu razu({book}, dir.File("out.txt"), dir.File("err.txt"));
        std::string window;
        int cx = 0, cy = 0;
        ASSERT_TRUE(FirstPageFocused(&window, &cx, &cy));
        Output("xdotool key space");
        ExpectShown(window, Title(2), cx, cy, PageColour(1));
        EXPECT_EQ(Output("xdotool search --name '^Message$'"), "") << "a message box came up";
        Output("xdotool key ctrl+q");
        EXPECT_EQ(razu.WaitAtMost(kPatience), 0);
        const std::vector<unsigned char> err = ReadFileBytes(dir.File("err.txt"));
        const std::string warned(err.begin(), err.end());
        EXPECT_NE(warned.find(c.warning), std::string::npos) << warned;
        EXPECT_EQ(warned.find("cannot write"), std::string::npos) << warned;
    }
}

// Pages turned are written out when the reader is asked to end, as by a
// desktop logging out, as well as by Ctrl+Q.
TEST(ViewerEndToEnd, TerminationKeepsThePageLastRead)
{
    CTempDir dir;
    KeepSettingsIn(dir);
    const std::string book = dir.File("book.ztk");
    ASSERT_TRUE(WriteZtkBook(book, 25, 1));
    CRazu razu({book}, dir.File("out.txt"), dir.File("err.txt"));
    std::string window;
    int cx = 0, cy = 0;
    ASSERT_TRUE(FirstPageFocused(&window, &cx, &cy));
    Output("xdotool key End");
    ExpectShown(window, Title(25), cx, cy, PageColour(24));
    kill(razu.Pid(), SIGTERM);
    EXPECT_EQ(razu.WaitAtMost(kPatience), 0);
    const std::vector<unsigned char> settings = ReadFileBytes(dir.File("config/razu/razu.conf"));
    EXPECT_NE(std::string(settings.begin(), settings.end()).find("24\\t" + book), std::string::npos);
}

// Waits for a shown window of the viewer titled title (a message box has no
// title); false when none comes.
bool DialogShown(const std::string& title)
{
    const auto end = std::chrono::steady_clock::now() + kPatience;
    while (std::chrono::steady_clock::now() < end) {
        std::istringstream windows(Output("xdotool search --onlyvisible --class razu"));
        for (std::string window; std::getline(windows, window);) {
            if (Output("xdotool getwindowname " + window) == title)
                return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

// Asked to end while a dialog is open (a desktop logging out, Ctrl+C in the
// terminal), the viewer cancels the dialog and ends as it does without one.
TEST(ViewerEndToEnd, TerminationEndsTheViewerWhileADialogIsOpen)
{
    const struct
    {
        const char* name;
        bool bookThere;
        const char* title;  // the dialog's
    } cases[] = {
        {"the message that the book cannot be opened", false, ""},
        {"the page number asked for", true, "Go to page"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CTempDir dir;
        KeepSettingsIn(dir);
        const std::string book = dir.File("book.ztk");
        if (c.bookThere) {
            ASSERT_TRUE(WriteZtkBook(book, 25, 1));
        }
        CRazu razu({book}, dir.File("out.txt"), dir.File("err.txt"));
        if (c.bookThere) {
            std::string window;
            int cx = 0, cy = 0;
            ASSERT_TRUE(FirstPageFocused(&window, &cx, &cy));
            Output("xdotool key g");
        }
        ASSERT_TRUE(DialogShown(c.title));
        kill(razu.Pid(), SIGTERM);
        EXPECT_EQ(razu.WaitAtMost(kPatience), 0);
    }
}

// The viewer keeps the page area with the window when it ends, and on its
// next start makes the first page for that area before the window is laid
// out. An area remembered wrong (after the desktop's theme changed, say)
// costs only time: the page is made again for the window as it is. Either
// way the first page fills the window's height, as it does on a first start:
// the screen shows it near the top of the window as well as at its centre.
TEST(ViewerEndToEnd, FirstPageMadeForTheRememberedAreaFillsTheWindow)
{
    CTempDir dir;
    KeepSettingsIn(dir);
    const std::string book = dir.File("book.ztk");
    const std::string conf = dir.File("config/razu/razu.conf");
    ASSERT_TRUE(WriteZtkBook(book, 25, 1));
    {
        CRazu razu({book}, dir.File("out.txt"), dir.File("err.txt"));
        std::string window;
        int cx = 0, cy = 0;
        ASSERT_TRUE(FirstPageFocused(&window, &cx, &cy));
        ExpectShown(window, Title(1), cx, cy, PageColour(0));
        kill(razu.Pid(), SIGTERM);
        ASSERT_EQ(razu.WaitAtMost(kPatience), 0);
    }
    const std::vector<unsigned char> left = ReadFileBytes(conf);
    const std::string remembered(left.begin(), left.end());
    ASSERT_NE(remembered.find("PageWidth="), std::string::npos) << remembered;
    ASSERT_NE(remembered.find("PageHeight="), std::string::npos) << remembered;
    const auto withValue = [](std::string text, const std::string& key, const std::string& value) {
        const size_t at = text.find(key + "=");
        return text.replace(at, text.find('\n', at) - at, key + "=" + value);
    };
    const std::string wrong = withValue(withValue(remembered, "PageWidth", "200"), "PageHeight", "150");
    for (const std::string& settings : {remembered, wrong}) {
        SCOPED_TRACE(settings);
        ASSERT_TRUE(WriteFileBytes(conf, std::vector<unsigned char>(settings.begin(), settings.end())));
        CRazu razu({book}, dir.File("out.txt"), dir.File("err.txt"));
        const std::string window = FindWindow(Title(1));
        ASSERT_FALSE(window.empty());
        int cx = 0, cy = 0;
        ASSERT_TRUE(FocusAtCentre(window, &cx, &cy));
        const int height =
            std::atoi(Output("xdotool getwindowgeometry --shell " + window + " | sed -n 's/HEIGHT=//p'").c_str());
        ExpectShown(window, Title(1), cx, cy, PageColour(0));
        ExpectShown(window, Title(1), cx, cy - height * 3 / 10, PageColour(0));
    }
}

// The viewer draws without OpenGL, so starting it loads no OpenGL driver,
// which the toolkit would load to find the visuals OpenGL can use. The
// toolkit keeps what it found on the display's root window for the programs
// started after it (this test's own window among them), so that record is
// removed first. Nor does a book of other pictures load the AVIF and JPEG XL
// codecs: by its first page, the viewer has mapped none of these libraries.
TEST(ViewerEndToEnd, StartsWithoutLoadingOpenGlOrUnusedCodecs)
{
    CTempDir dir;
    KeepSettingsIn(dir);
    const std::string book = dir.File("book.ztk");
    ASSERT_TRUE(WriteZtkBook(book, 3, 1));
    ASSERT_EQ(Output("xprop -root -remove GDK_VISUALS && echo ok"), "ok");
    CRazu razu({book}, dir.File("out.txt"), dir.File("err.txt"));
    ASSERT_TRUE(razu.Started());
    const std::string title = "book.ztk (1/3) - ZTK Viewer";
    const std::string window = FindWindow(title);
    ASSERT_FALSE(window.empty());
    int cx = 0, cy = 0;
    ASSERT_TRUE(FocusAtCentre(window, &cx, &cy));
    ExpectShown(window, title, cx, cy, PageColour(0));
    const std::vector<unsigned char> maps = ReadFileBytes("/proc/" + std::to_string(razu.Pid()) + "/maps");
    const std::string mapped(maps.begin(), maps.end());
    ASSERT_NE(mapped.find("libgtk-3"), std::string::npos) << "the maps were not read";
    for (const char* library : {"libGL.so", "libGLX", "_dri.so", "razu-codecs.so", "libavif", "libjxl", "libhwy"})
        EXPECT_EQ(mapped.find(library), std::string::npos) << library << " is loaded";
}

// --help is answered before the toolkit starts: no display is needed, and
// standard output holds the usage alone (no start line), standard error nothing.
TEST(ViewerEndToEnd, HelpPrintsOnlyTheUsageWithoutADisplay)
{
    const std::string razu = "env -u DISPLAY '" + std::string(kRazu) + "'";
    for (const char* option : {"--help", "-h"}) {
        SCOPED_TRACE(option);
        const std::string usage = Output(razu + " " + option + " book.cbz");
        EXPECT_EQ(usage.rfind("Usage: razu [-h] [--verbose] [--version] [input files...]\n", 0), 0u) << usage;
        EXPECT_NE(usage.find("--help"), std::string::npos) << usage;
        EXPECT_EQ(usage.find("Start :"), std::string::npos) << usage;
        EXPECT_EQ(Output(razu + " " + option + " 2>&1 >/dev/null"), "");
        EXPECT_EQ(std::system((razu + " " + option + " >/dev/null 2>&1").c_str()), 0);
    }
}

// Ctrl+Q while the page on show waits for a stopped JPEG XR codec: the
// window still answers (the page shows as being prepared), and the viewer
// ends at once, the codec's process with it, well within the codec's
// 20-second time limit that it would otherwise wait out.
TEST(ViewerEndToEnd, QuitsAtOnceWhileAPageWaitsForAStoppedCodec)
{
    CTempDir dir;
    KeepSettingsIn(dir);
    std::string names;
    for (int i = 0; i < 3; ++i) {
        const wxColour colour = PageColour(i);
        const SPicture picture = SolidPicture(60, 90, colour.Red(), colour.Green(), colour.Blue());
        names += " '" + EncodeJxr(dir, "page" + std::to_string(i), picture) + "'";
    }
    ASSERT_EQ(std::system(("zip -q -j '" + dir.File("book.cbz") + "'" + names).c_str()), 0);
    CRazu razu({dir.File("book.cbz")}, dir.File("out.txt"), dir.File("err.txt"));
    const auto title = [](int position) { return "book.cbz (" + std::to_string(position) + "/3) - ZTK Viewer"; };
    const std::string window = FindWindow(title(1));
    ASSERT_FALSE(window.empty());
    int cx = 0, cy = 0;
    ASSERT_TRUE(FocusAtCentre(window, &cx, &cy));
    ExpectShown(window, title(1), cx, cy, PageColour(0));
    // Each decoding thread has a codec process of its own: all of them stop.
    std::istringstream listed(Output("pgrep -f '^razu-jxr-decoder ' -P " + std::to_string(razu.Pid())));
    std::vector<std::string> codecs;
    for (std::string codec; std::getline(listed, codec);) {
        ASSERT_EQ(kill(std::stoi(codec), SIGSTOP), 0);
        codecs.push_back(codec);
    }
    ASSERT_FALSE(codecs.empty());
    Output("xdotool key End");
    // The window answers at once; a worker without a codec process of its own
    // yet may still make the page in a fresh one.
    EXPECT_FALSE(FindWindow(title(3)).empty());
    Output("xdotool key ctrl+q");
    EXPECT_EQ(razu.WaitAtMost(std::chrono::seconds(10)), 0);
    // Killed, not left stopped: gone, or ended and waiting to be reaped.
    for (const std::string& codec : codecs) {
        const std::string state = Output("cat /proc/" + codec + "/stat 2>/dev/null | cut -d')' -f2 | cut -c2");
        EXPECT_TRUE(state.empty() || state == "Z") << codec << " " << state;
    }
}

}  // namespace
