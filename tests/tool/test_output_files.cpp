// razu-tool's output files when things go wrong: a real razu-tool process
// killed or interrupted while it writes a large entry or a book leaves no
// file behind, and says what it finished.
#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <set>

#include "ToolTestKit.h"

namespace {

using namespace tooltest;

// The names in a folder, "." and ".." left out.
std::set<std::string> FolderNames(const std::string& path)
{
    std::set<std::string> names;
    if (DIR* dir = opendir(path.c_str())) {
        while (const dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..")
                names.insert(name);
        }
        closedir(dir);
    }
    return names;
}

class OutputFiles : public ToolTest
{
protected:
    // Starts razu-tool with args in the test folder, its output to files;
    // named: on file systems that cannot make nameless files; stopAfter > 0:
    // the process stops itself once it has written that many bytes to files.
    pid_t Start(const std::vector<std::string>& args, bool named = false, int64_t stopAfter = 0)
    {
        const pid_t pid = fork();
        if (pid == 0) {
            std::string preload = named ? NO_NAMELESS_FILES : "";
            if (stopAfter > 0) {
                preload += std::string(preload.empty() ? "" : " ") + STOP_AFTER_WRITING;
                setenv("RAZU_STOP_AFTER", std::to_string(stopAfter).c_str(), 1);
            }
            if (!preload.empty())
                setenv("LD_PRELOAD", preload.c_str(), 1);
            if (chdir(m_dir.c_str()) != 0 || !freopen(".out", "w", stdout) || !freopen(".err", "w", stderr) ||
                !freopen("/dev/null", "r", stdin))
                _exit(127);
            std::vector<char*> argv{const_cast<char*>(RAZU_TOOL)};
            for (const std::string& arg : args)
                argv.push_back(const_cast<char*>(arg.c_str()));
            argv.push_back(nullptr);
            execv(RAZU_TOOL, argv.data());
            _exit(127);
        }
        return pid;
    }

    // Waits for a process started with stopAfter to stop itself, and answers
    // the name in folder of the file it was writing and had not finished
    // (of total bytes): "#inode (deleted)" for a nameless file, else its
    // temporary name. Empty when it ended without stopping.
    std::string StoppedMidWrite(pid_t pid, const std::string& folder, int64_t total)
    {
        int status = 0;
        if (waitpid(pid, &status, WUNTRACED) != pid || !WIFSTOPPED(status))
            return "";
        const std::string fds = "/proc/" + std::to_string(pid) + "/fd/";
        for (const std::string& fd : FolderNames(fds)) {
            char target[4096];
            const ssize_t n = readlink((fds + fd).c_str(), target, sizeof target - 1);
            const std::string path(target, n > 0 ? n : 0);
            const std::string name = path.rfind(folder + "/", 0) == 0 ? path.substr(folder.size() + 1) : "";
            const bool written = name.find('/') == std::string::npos &&
                                 (name.rfind("#", 0) == 0 || name.rfind(".razu-", 0) == 0);
            struct stat info;
            if (written && stat((fds + fd).c_str(), &info) == 0 && info.st_size < total)
                return name;
        }
        return "";
    }

    // The exit status, or -signal when the process was killed.
    static int WaitFor(pid_t pid)
    {
        int status = 0;
        waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
    }

    // Files whose names only the writing tools give (kept temporaries).
    std::string LeftoverFiles()
    {
        std::system(("cd '" + m_dir + "' && find . -name '.razu-*' -o -name '*.ztk.*' > .found").c_str());
        return ReadFile(Path(".found"));
    }
};

// A small entry, then 512 MiB of zeros (deflated to half a MiB): the tool
// stops itself after its first MiB, and each signal arrives in the middle of
// the large one. Where
// the file system cannot make nameless files, the catchable signals still
// leave nothing (SIGKILL there leaves the temporary name: nothing can remove
// it).
TEST_F(OutputFiles, AnInterruptedExtractionLeavesOnlyWhatItFinished)
{
    const int64_t big = int64_t(512) << 20;
    Sh("printf small > a.txt && zip -q big.zip a.txt && head -c " + std::to_string(big) +
       " /dev/zero > big.bin && zip -q -1 big.zip big.bin && rm big.bin a.txt");
    const struct
    {
        int signal;
        bool named;
        int status;  // -SIGKILL: killed
        const char* line;
    } cases[] = {
        {SIGKILL, false, -SIGKILL, ""},
        {SIGINT, false, 130, "razu-tool: big.zip: interrupted by SIGINT: 1 of 2 entries extracted"},
        {SIGTERM, false, 143, "razu-tool: big.zip: interrupted by SIGTERM: 1 of 2 entries extracted"},
        {SIGHUP, false, 129, "razu-tool: big.zip: interrupted by SIGHUP: 1 of 2 entries extracted"},
        {SIGINT, true, 130, "razu-tool: big.zip: interrupted by SIGINT: 1 of 2 entries extracted"},
        {SIGTERM, true, 143, "razu-tool: big.zip: interrupted by SIGTERM: 1 of 2 entries extracted"},
        {SIGHUP, true, 129, "razu-tool: big.zip: interrupted by SIGHUP: 1 of 2 entries extracted"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.signal) + (c.named ? " named" : " nameless"));
        Sh("rm -rf out");
        const pid_t pid = Start({"extract", "big.zip", "out"}, c.named, int64_t(1) << 20);
        const std::string writing = StoppedMidWrite(pid, Path("out"), big);
        ASSERT_NE(writing, "");
        EXPECT_EQ(writing[0], c.named ? '.' : '#') << writing;
        kill(pid, c.signal);
        kill(pid, SIGCONT);
        EXPECT_EQ(WaitFor(pid), c.status);
        EXPECT_EQ(FolderNames(Path("out")), std::set<std::string>{"a.txt"});
        EXPECT_EQ(ReadFile(Path("out/a.txt")), "small");
        if (*c.line) {
            EXPECT_TRUE(HasLine(ReadFile(Path(".err")), c.line));
        }
        EXPECT_EQ(LeftoverFiles(), "");
    }
}

// Both ways of writing give the same files, also replacing with --overwrite.
TEST_F(OutputFiles, NamedTemporariesWhereNamelessFilesCannotBeMade)
{
    MakeZip();
    for (const bool named : {false, true}) {
        SCOPED_TRACE(named ? "named" : "nameless");
        Sh("rm -rf out book.ztk && mkdir out && printf old > out/page1.txt");
        const pid_t extract = Start({"extract", "--overwrite", "book.zip", "out"}, named);
        EXPECT_EQ(WaitFor(extract), 0);
        for (const SPage& page : kPages)
            EXPECT_EQ(ReadFile(Path("out/") + page.name), page.bytes);
        const pid_t again = Start({"extract", "book.zip", "out"}, named);
        EXPECT_EQ(WaitFor(again), 1);
        EXPECT_TRUE(HasLine(ReadFile(Path(".err")), "razu-tool: book.zip: entry 0 'page1.txt': exists (use --overwrite)"));
        const pid_t pack = Start({"pack", "out", "book.ztk"}, named);
        EXPECT_EQ(WaitFor(pack), 0);
        EXPECT_EQ(Tool("test book.ztk").out, "3 entries, 0 failed\n");
        EXPECT_EQ(LeftoverFiles(), "");
    }
}

// A small file system that fills up after some hundred of 3000 small
// entries: the batch stops at the first entry that finds no room, with one
// error line that says so in words. Skipped where mounting is not allowed.
TEST_F(OutputFiles, AFullDiskStopsTheBatchWithOneLine)
{
    Sh("mkdir small && python3 -c \"import zipfile\n"
       "with zipfile.ZipFile('many.zip', 'w') as z:\n"
       "    for i in range(3000): z.writestr('f%04d.txt' % i, 'x' * 100)\"");
    if (std::system(("mount -t tmpfs -o size=1m tmpfs '" + Path("small") + "' 2>/dev/null").c_str()) != 0)
        GTEST_SKIP() << "no permission to mount a small file system";
    const SRun run = Tool("extract many.zip small/out");
    const std::set<std::string> written = FolderNames(Path("small/out"));
    std::system(("umount '" + Path("small") + "'").c_str());
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    const std::string line = "': no space left on device (code 64); extraction stopped with " +
                             std::to_string(written.size()) + " of 3000 entries extracted\n";
    EXPECT_NE(run.err.find(line), std::string::npos) << run.err;
    EXPECT_GT(written.size(), 0u);
    EXPECT_LT(written.size(), 3000u);
}

// pack killed or interrupted while it writes the book: no book, no
// temporary file, and an existing book of that name stays as it was.
TEST_F(OutputFiles, AnInterruptedPackLeavesNoBook)
{
    const int64_t size = int64_t(64) << 20;
    Sh("mkdir big && head -c " + std::to_string(size) + " /dev/urandom > big/p1.bin && printf old > book.ztk");
    const struct
    {
        int signal;
        int status;
    } cases[] = {{SIGKILL, -SIGKILL}, {SIGINT, 130}, {SIGTERM, 143}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.signal);
        const pid_t pid = Start({"pack", "big", "book.ztk"}, false, int64_t(1) << 20);
        ASSERT_NE(StoppedMidWrite(pid, m_dir, size), "");
        kill(pid, c.signal);
        kill(pid, SIGCONT);
        EXPECT_EQ(WaitFor(pid), c.status);
        EXPECT_EQ(FolderNames(m_dir), (std::set<std::string>{".err", ".out", "big", "book.ztk", "pages"}));
        EXPECT_EQ(ReadFile(Path("book.ztk")), "old");
        if (c.signal != SIGKILL) {
            EXPECT_NE(ReadFile(Path(".err")).find("the book was not written"), std::string::npos);
        }
    }
}

}  // namespace
