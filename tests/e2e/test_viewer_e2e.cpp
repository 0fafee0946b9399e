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
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "TestBooks.h"
#include "TestPictures.h"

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
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return id;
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

TEST(ViewerEndToEnd, KeysAndWheelTurnPagesOnScreen)
{
    CTempDir dir;
    const std::string book = dir.File("book.ztk");
    ASSERT_TRUE(WriteZtkBook(book, 25, 1));
    // Only the first file named is opened: the second does not exist, and
    // opening it would bring up a message box.
    CRazu razu({book, dir.File("missing.ztk")}, dir.File("out.txt"), dir.File("err.txt"));
    ASSERT_TRUE(razu.Started());

    const std::string window = FindWindow(Title(1));
    ASSERT_FALSE(window.empty()) << "no razu window titled " << Title(1);
    const std::string geometry = Output("xdotool getwindowgeometry --shell " + window + " | tr '\\n' ' '");
    int x = 0, y = 0, width = 0, height = 0;
    ASSERT_EQ(std::sscanf(geometry.c_str(), "WINDOW=%*d X=%d Y=%d WIDTH=%d HEIGHT=%d", &x, &y, &width,
                          &height), 4)
        << geometry;
    const int cx = x + width / 2, cy = y + height / 2;
    // No window manager runs: focus the window directly (the canvas inside
    // takes the keys), and put the pointer over it for the wheel.
    ASSERT_EQ(Output("xdotool windowfocus --sync " + window + " mousemove " + std::to_string(cx) + " " +
                     std::to_string(cy) + " && echo ok"),
              "ok");

    const SStep steps[] = {
        {"key Next", 2, true},       {"key F10", 3, true},         {"key Down", 4, true},
        {"key ctrl+Next", 14, true}, {"key ctrl+F10", 24, true},   {"key Prior", 23, true},
        {"key F9", 22, true},        {"key Up", 21, true},         {"key ctrl+Prior", 11, true},
        {"key ctrl+Up", 1, true},    {"key End", 25, true},        {"key Home", 1, true},
        {"click 4", 2, true},        {"click 5", 1, true},         {"key 1", 1, false},
        {"key 0", 1, true},          {"key shift+Next", 2, true},  {"key ctrl+Down", 12, true},
    };
    for (const SStep& step : steps) {
        SCOPED_TRACE(step.action);
        Output("xdotool " + std::string(step.action));
        const wxColour page = PageColour(step.position - 1);
        const auto end = std::chrono::steady_clock::now() + kPatience;
        std::string title;
        wxColour centre;
        bool shown = false;
        while (!shown && std::chrono::steady_clock::now() < end) {
            title = Output("xdotool getwindowname " + window);
            centre = ScreenColourAt(cx, cy);
            shown = title == Title(step.position) && centre.IsOk() && NearColour(centre, page) == step.pageAtCentre;
            if (!shown)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        EXPECT_EQ(title, Title(step.position));
        EXPECT_TRUE(shown) << "centre shows " << centre.GetAsString(wxC2S_HTML_SYNTAX) << ", page "
                           << step.position << " is " << page.GetAsString(wxC2S_HTML_SYNTAX);
    }

    EXPECT_EQ(Output("xdotool search --name '^Message$'"), "") << "a message box came up";
    const std::vector<unsigned char> out = ReadFileBytes(dir.File("out.txt"));
    EXPECT_EQ(std::string(out.begin(), out.end()), "Start :Program\n");
}

// A file name that is not UTF-8 (a Latin-1 0xE9 byte) reaches the archive
// layer intact: the book opens on its first page, with no message box.
TEST(ViewerEndToEnd, OpensAFileWhoseNameIsNotUtf8)
{
    CTempDir dir;
    const std::string book = dir.File("caf\xE9.ztk");
    ASSERT_TRUE(WriteZtkBook(book, 3, 1));
    CRazu razu({book}, dir.File("out.txt"), dir.File("err.txt"));
    ASSERT_TRUE(razu.Started());
    const std::string title = " (1/3) - ZTK Viewer";
    const auto end = std::chrono::steady_clock::now() + kPatience;
    std::string shown;
    while (shown.find(title) == std::string::npos && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        shown = Output("xdotool search --name 'ZTK Viewer' getwindowname %@");
    }
    EXPECT_NE(shown.find(title), std::string::npos) << shown;
    EXPECT_EQ(Output("xdotool search --name '^Message$'"), "") << "a message box came up";
}

TEST(ViewerEndToEnd, HelpPrintsUsageAndEnds)
{
    CTempDir dir;
    CRazu razu({"--help"}, dir.File("out.txt"), dir.File("err.txt"));
    ASSERT_TRUE(razu.Started());
    EXPECT_EQ(razu.Wait(), 0);
    const std::vector<unsigned char> err = ReadFileBytes(dir.File("err.txt"));
    EXPECT_NE(std::string(err.begin(), err.end()).find("input files"), std::string::npos);
}

}  // namespace
