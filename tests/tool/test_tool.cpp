// razu-tool as a person runs it: the real executable on archives made by zip,
// gzip and Python's zipfile, checked by its output, error lines, exit status
// and the files it writes.
#include <sstream>

#include "ToolTestKit.h"

namespace {

using namespace tooltest;

TEST_F(ToolTest, UsageErrorsAndHelp)
{
    struct SCase
    {
        const char* args;
        int status;
        const char* out;  // expected within standard output
        const char* err;  // expected within standard error
    };
    const SCase cases[] = {
        {"--help", 0, "Usage: razu-tool COMMAND", ""},
        {"cat --help", 0, "Usage: razu-tool COMMAND", ""},
        {"", 2, "", "razu-tool: no command given\n"},
        {"frob book.zip", 2, "", "razu-tool: unknown command 'frob'\n"},
        {"list", 2, "", "razu-tool: list: expects ARCHIVE\n"},
        {"list a.zip b.zip", 2, "", "razu-tool: list: expects ARCHIVE\n"},
        {"list --password secret a.zip", 2, "", "razu-tool: list: unknown option '--password'\n"},
        {"extract a.zip out --password-file", 2, "", "option '--password-file' needs a value\n"},
        {"cat a.zip", 2, "", "razu-tool: cat: expects ARCHIVE INDEX\n"},
        {"cat a.zip 1x", 2, "", "INDEX must be an entry number, not '1x'\n"},
        {"pack --scramble 3 pages b.ztk", 2, "", "--scramble takes 0, 1 or 2, not '3'\n"},
    };
    for (const SCase& c : cases) {
        const SRun run = Tool(c.args);
        EXPECT_EQ(run.status, c.status) << c.args;
        EXPECT_NE(run.out.find(c.out), std::string::npos) << c.args << "\n" << run.out;
        EXPECT_NE(run.err.find(c.err), std::string::npos) << c.args << "\n" << run.err;
        if (c.status == 2) {
            EXPECT_NE(run.err.find("Try 'razu-tool --help'."), std::string::npos) << c.args;
        }
    }
}

TEST_F(ToolTest, ArchivesThatCannotBeOpened)
{
    WriteFile(Path("notes.txt"), std::string(2000, 'x'));
    Sh("gzip -c pages/page1.txt > page.gz");
    WriteFile(Path("cabinet.cab"), "MSCF" + std::string(2000, '\0'));
    const struct
    {
        const char* file;
        const char* line;
    } cases[] = {
        {"missing.zip", "razu-tool: missing.zip: cannot open the file (code 1)"},
        {"notes.txt", "razu-tool: notes.txt: cannot open: not an archive (code 257)"},
        // A gzip stream is read as a compressed tar archive; this one holds none.
        {"page.gz", "razu-tool: page.gz: cannot open: damaged archive (code 256)"},
        {"cabinet.cab", "razu-tool: cabinet.cab: cannot open: CAB archives are not supported (code 512)"},
    };
    for (const auto& c : cases) {
        for (const std::string command : {"list ", "info ", "test ", "cat 0 ", "extract out "}) {
            // Options and arguments in the order the command takes them.
            const std::string args = command.substr(0, command.find(' ')) + " " + c.file +
                                     command.substr(command.find(' '));
            const SRun run = Tool(args);
            EXPECT_EQ(run.status, 1) << args;
            EXPECT_TRUE(HasLine(run.err, c.line)) << args;
            EXPECT_EQ(run.out, "") << args;
        }
    }
}

TEST_F(ToolTest, ListShowsEveryEntryInOrder)
{
    Sh("mkdir pages/sub && cp pages/page1.txt pages/sub/inner.txt");
    Sh("cd pages && zip -q -X ../book.zip page10.txt sub/inner.txt page2.txt");
    const SRun run = Tool("list book.zip");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "0\t7004\t" + Crc(kPages[2].bytes) + "\tpage10.txt\n" +
                           "1\t3004\t" + Crc(kPages[0].bytes) + "\tsub/inner.txt\n" +
                           "2\t5004\t" + Crc(kPages[1].bytes) + "\tpage2.txt\n");
}

// The third central directory record lost its signature: the archive opens
// with the two entries before it, after a warning.
TEST_F(ToolTest, ListWarnsWhenOnlyPartOfTheDirectoryIsRead)
{
    MakeZip();
    std::string zip = ReadFile(Path("book.zip"));
    const size_t third = zip.find("PK\x01\x02", zip.find("PK\x01\x02", zip.find("PK\x01\x02") + 1) + 1);
    ASSERT_NE(third, std::string::npos);
    zip[third + 1] = 'X';
    WriteFile(Path("book.zip"), zip);
    const SRun run = Tool("list book.zip");
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.err.find("razu-tool: book.zip: warning: damaged archive, only 2 entries could be listed"),
              std::string::npos)
        << run.err;
    EXPECT_EQ(run.out, "0\t3004\t" + Crc(kPages[0].bytes) + "\tpage1.txt\n" + "1\t5004\t" +
                           Crc(kPages[1].bytes) + "\tpage2.txt\n");
}

TEST_F(ToolTest, InfoTellsFormatSizeEncryptionAndBook)
{
    MakeZip();
    Sh("cd pages && zip -q -X -P pw ../locked.zip page1.txt");
    Sh("'" RAZU_TOOL "' pack --title 'Sample Title' --writer 'Ann Writer' --isbn '' pages book.ztk");
    const struct
    {
        const char* file;
        std::string out;
    } cases[] = {
        {"book.zip", "format: ZIP\nentries: 3\nsize: 15012\nencrypted: no\n"},
        {"locked.zip", "format: ZIP\nentries: 1\nsize: 3004\nencrypted: yes\n"},
        {"book.ztk",
         "format: ZTK\nentries: 3\nsize: 15012\nencrypted: no\ntitle: Sample Title\nwriter: Ann Writer\n"},
    };
    for (const auto& c : cases) {
        const SRun run = Tool(std::string("info ") + c.file);
        EXPECT_EQ(run.status, 0) << c.file << run.err;
        EXPECT_EQ(run.out, c.out) << c.file;
    }
}

TEST_F(ToolTest, PackTakesNamesInNaturalOrderInEveryScrambleMode)
{
    Sh("cp pages/page2.txt pages/page9.txt && cp pages/page1.txt pages/page11.txt && mkdir pages/skipped");
    const char* const order[] = {"page1.txt", "page2.txt", "page9.txt", "page10.txt", "page11.txt"};
    for (const char* mode : {"0", "1", "2"}) {
        const SRun pack = Tool(std::string("pack --scramble ") + mode + " --title T pages book.ztk");
        ASSERT_EQ(pack.status, 0) << pack.err;
        const SRun list = Tool("list book.ztk");
        ASSERT_EQ(list.status, 0) << list.err;
        std::string expected;
        for (int i = 0; i < 5; ++i) {
            const std::string bytes = ReadFile(Path("pages/") + order[i]);
            expected += std::to_string(i) + "\t" + std::to_string(bytes.size()) + "\t" + Crc(bytes) +
                        "\t" + order[i] + "\n";
            EXPECT_EQ(Tool("cat book.ztk " + std::to_string(i)).out, bytes) << mode << " " << i;
        }
        EXPECT_EQ(list.out, expected) << "mode " << mode;
        const SRun test = Tool("test book.ztk");
        EXPECT_EQ(test.status, 0) << test.err;
        EXPECT_EQ(test.out, "5 entries, 0 failed\n");
    }
    // A book is never written inside the folder it packs (it could replace a page).
    for (const char* out : {"pages/own.ztk", "pages/page1.txt", "pages/skipped/own.ztk", "./pages/../pages/x.ztk"}) {
        const SRun inside = Tool(std::string("pack pages ") + out);
        EXPECT_EQ(inside.status, 1) << out;
        EXPECT_TRUE(HasLine(inside.err, std::string("razu-tool: ") + out +
                                            ": refused: the book would be written inside the folder being packed"));
    }
    EXPECT_EQ(ReadFile(Path("pages/page1.txt")), kPages[0].bytes);
    EXPECT_FALSE(Exists(Path("pages/own.ztk")));
}

// Subfolders are packed too, their files named by their path, in natural
// order of the whole path; the book comes out whole under its name.
TEST_F(ToolTest, PackTakesSubfoldersInNaturalOrderOfThePath)
{
    Sh("mkdir -p pages/a10 pages/a2 pages/sub/deep && printf x > pages/a10/x.txt && printf y > pages/a2/y.txt && "
       "printf z > pages/sub/deep/z.txt && printf old > book.ztk");
    const SRun pack = Tool("pack pages book.ztk");
    ASSERT_EQ(pack.status, 0) << pack.err;
    std::string names;  // the last field of every line
    std::istringstream listing(Tool("list book.ztk").out);
    for (std::string line; std::getline(listing, line);)
        names += line.substr(line.rfind('\t') + 1) + "\n";
    EXPECT_EQ(names, "a2/y.txt\na10/x.txt\npage1.txt\npage2.txt\npage10.txt\nsub/deep/z.txt\n");
    ASSERT_EQ(Tool("extract book.ztk out").status, 0);
    EXPECT_EQ(ReadFile(Path("out/sub/deep/z.txt")), "z");
    EXPECT_EQ(ReadFile(Path("out/page10.txt")), kPages[2].bytes);
    EXPECT_NE(std::system(("cd '" + m_dir + "' && ls -a | grep -q 'book.ztk.'").c_str()), 0)
        << "no temporary book stays";
}

// Pages are streamed into the book, so packing takes memory that does not
// grow with the pages: 64 MiB of them add far less than one copy to what
// packing a single small page takes (the whole book and a scrambled copy of
// it were once held, twice the pages). Measured against that small book, so
// what the program itself takes (more under a sanitizer) does not count.
TEST_F(ToolTest, PackHoldsNoCopyOfThePagesInMemory)
{
    Sh("mkdir big small && for i in 1 2 3 4; do head -c 16777216 /dev/zero > big/p$i.bin; done && "
       "head -c 4096 /dev/zero > small/p1.bin");
    // The peak resident memory of razu-tool packing folder, in KiB, after its exit status.
    const auto peak = [this](const std::string& folder, long* kib) {
        Sh("python3 -c 'import resource, subprocess, sys; status = subprocess.call(sys.argv[1:]); "
           "print(status, resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)' "
           "'" RAZU_TOOL "' pack --scramble 2 " + folder + " " + folder + ".ztk > .peak");
        std::istringstream figures(ReadFile(Path(".peak")));
        int status = -1;
        figures >> status >> *kib;
        return status;
    };
    long small = 0, big = 0;
    EXPECT_EQ(peak("small", &small), 0);
    EXPECT_EQ(peak("big", &big), 0);
    EXPECT_GT(small, 0);
    EXPECT_LT(big - small, 32 * 1024) << "KiB more at the peak for 64 MiB of pages";
    EXPECT_EQ(Tool("test big.ztk").out, "4 entries, 0 failed\n");
}

TEST_F(ToolTest, CatWritesStoredAndDeflatedEntries)
{
    for (const std::string options : {"-0", "-9"}) {
        MakeZip(options);
        for (size_t i = 0; i < kPages.size(); ++i) {
            const SRun run = Tool("cat book.zip " + std::to_string(i));
            EXPECT_EQ(run.status, 0) << options << run.err;
            EXPECT_TRUE(run.out == kPages[i].bytes) << options << " entry " << i;
        }
        const SRun beyond = Tool("cat book.zip 3");
        EXPECT_EQ(beyond.status, 1);
        EXPECT_TRUE(HasLine(beyond.err, "razu-tool: book.zip: no entry 3 (3 entries)"));
        Sh("rm book.zip");
    }
}

// A stored entry whose bytes were altered after the archive was made.
TEST_F(ToolTest, DamagedEntryIsReportedAndTheRestGoesOn)
{
    MakeZip("-0");
    std::string zip = ReadFile(Path("book.zip"));
    zip[zip.find("two\n")] = 'T';
    WriteFile(Path("book.zip"), zip);
    const std::string line = "razu-tool: book.zip: entry 1 'page2.txt': CRC mismatch (code 24)";

    const SRun test = Tool("test book.zip");
    EXPECT_EQ(test.status, 1);
    EXPECT_TRUE(HasLine(test.err, line));
    EXPECT_EQ(test.out, "3 entries, 1 failed\n");

    // cat learns of the damage only after the entry's bytes went out.
    const SRun cat = Tool("cat book.zip 1");
    EXPECT_EQ(cat.status, 1);
    EXPECT_TRUE(HasLine(cat.err, line + "; the bytes written to standard output are not the entry's"));

    const SRun extract = Tool("extract book.zip out");
    EXPECT_EQ(extract.status, 1);
    EXPECT_TRUE(HasLine(extract.err, line));
    EXPECT_EQ(extract.err.find('\r'), std::string::npos) << "no progress bar off a terminal";
    EXPECT_EQ(ReadFile(Path("out/page1.txt")), kPages[0].bytes);
    EXPECT_EQ(ReadFile(Path("out/page10.txt")), kPages[2].bytes);
}

TEST_F(ToolTest, ExtractWritesEveryEntryOfZipAndZtk)
{
    Sh("'" RAZU_TOOL "' pack --scramble 2 pages book.ztk");
    Sh("mkdir pages/sub && cp pages/page1.txt pages/sub/inner.txt");
    Sh("cd pages && zip -q -X -r ../book.zip .");
    for (const std::string archive : {"book.zip", "book.ztk"}) {
        const SRun run = Tool("extract " + archive + " out-" + archive);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out, "");
        for (const SPage& page : kPages)
            EXPECT_EQ(ReadFile(Path("out-" + archive + "/") + page.name), page.bytes) << archive;
    }
    EXPECT_EQ(ReadFile(Path("out-book.zip/sub/inner.txt")), kPages[0].bytes);
}

// The password reaches the extractor from the first line of a file and
// appears in no output; without it an encrypted entry fails.
TEST_F(ToolTest, PasswordComesFromAFileOnly)
{
    const std::string password = "s3cret-Pw";
    Sh("cd pages && zip -q -X -P " + password + " ../locked.zip " + kPageNames);
    WriteFile(Path("right"), password + "\r\nnot this line\n");
    WriteFile(Path("wrong"), "not-" + password + "\n");
    const struct
    {
        const char* options;
        int status;
        const char* line;
    } cases[] = {
        {"--password-file right", 0, nullptr},
        // A wrong password fails the check byte (code 33) but in about one case
        // in 256, when the entry then fails on its data instead.
        {"--password-file wrong", 1, "razu-tool: locked.zip: entry 0 'page1.txt': "},
        {"", 1, "razu-tool: locked.zip: entry 0 'page1.txt': password required (code 32)\n"},
        {"--password-file absent", 1, "razu-tool: absent: cannot read the password file\n"},
    };
    for (const auto& c : cases) {
        Sh("rm -rf out");
        const SRun cat = Tool(std::string("cat ") + c.options + " locked.zip 0");
        const SRun test = Tool(std::string("test ") + c.options + " locked.zip");
        const SRun extract = Tool(std::string("extract ") + c.options + " locked.zip out");
        for (const SRun* run : {&cat, &test, &extract}) {
            EXPECT_EQ(run->status, c.status) << c.options << run->err;
            if (c.line) {
                EXPECT_NE(run->err.find(c.line), std::string::npos) << c.options << run->err;
            }
            EXPECT_EQ(run->err.find(password), std::string::npos) << c.options;
        }
        if (c.status == 0) {
            EXPECT_EQ(cat.out, kPages[0].bytes);
            EXPECT_EQ(test.out, "3 entries, 0 failed\n");
            EXPECT_EQ(ReadFile(Path("out/page10.txt")), kPages[2].bytes);
        }
    }
}

// Without --password-file, on a terminal, razu-tool asks for the password and
// the terminal does not show what is typed.
TEST_F(ToolTest, PasswordIsAskedWithoutEchoOnATerminal)
{
    Sh("cd pages && zip -q -X -P typed-Pw ../locked.zip page1.txt");
    // A pseudo-terminal: the password is typed once the prompt shows, and
    // everything the terminal shows is kept.
    Sh("python3 -c \"import os, pty, sys\n"
       "pid, fd = pty.fork()\n"
       "if pid == 0:\n"
       "    os.execv(sys.argv[1], [sys.argv[1], 'cat', 'locked.zip', '0'])\n"
       "shown = b''\n"
       "while b'Password for locked.zip: ' not in shown:\n"
       "    shown += os.read(fd, 1024)\n"
       "os.write(fd, b'typed-Pw\\\\n')\n"
       "while True:\n"
       "    try:\n"
       "        block = os.read(fd, 65536)\n"
       "    except OSError:\n"
       "        break\n"
       "    if not block:\n"
       "        break\n"
       "    shown += block\n"
       "open('terminal.txt', 'wb').write(shown)\n"
       "sys.exit(os.waitstatus_to_exitcode(os.waitpid(pid, 0)[1]))\" '" RAZU_TOOL "'");
    const std::string shown = ReadFile(Path("terminal.txt"));
    EXPECT_NE(shown.find("Password for locked.zip: "), std::string::npos);
    EXPECT_NE(shown.find(kPages[0].bytes.substr(0, 100)), std::string::npos);
    EXPECT_EQ(shown.find("typed-Pw"), std::string::npos) << shown;
}

// Entries whose names climb out of the target folder are refused; the
// others are extracted, and nothing is written outside the target.
TEST_F(ToolTest, ExtractRefusesNamesLeavingTheFolder)
{
    Sh("mkdir -p target/inner && python3 -c \"import zipfile\n"
       "z = zipfile.ZipFile('evil.zip', 'w')\n"
       "z.writestr('../evil.txt', 'out of the folder')\n"
       "z.writestr('good.txt', 'inside')\n"
       "z.writestr('sub/../../../evil2.txt', 'further out')\n"
       "z.close()\"");
    const SRun run = Tool("extract evil.zip target/inner");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("razu-tool: evil.zip: entry 0 '../evil.txt': "), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("razu-tool: evil.zip: entry 2 'sub/../../../evil2.txt': "), std::string::npos);
    EXPECT_EQ(ReadFile(Path("target/inner/good.txt")), "inside");
    EXPECT_FALSE(Exists(Path("target/evil.txt")));
    EXPECT_FALSE(Exists(Path("evil.txt")));
    EXPECT_FALSE(Exists(Path("evil2.txt")));
}

// On a terminal extract draws a bar of entries and bytes on standard error.
TEST_F(ToolTest, ExtractDrawsProgressOnATerminal)
{
    if (std::system("command -v script >/dev/null") != 0)
        GTEST_SKIP() << "script (util-linux) is not installed";
    MakeZip();
    Sh("script -qec \"'" RAZU_TOOL "' extract book.zip out\" /dev/null > terminal.txt");
    const std::string shown = ReadFile(Path("terminal.txt"));
    EXPECT_NE(shown.find("\r[##############################] 3/3 entries, 14.7 KiB of 14.7 KiB"),
              std::string::npos)
        << shown;
    EXPECT_EQ(ReadFile(Path("out/page2.txt")), kPages[1].bytes);
}

}  // namespace
