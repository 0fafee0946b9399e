// razu-tool on every kind of archive it reads besides ZIP and ZTK, made by
// the real writers (bsdtar, 7z) or the test RAR writer, and on a folder:
// list, info, test, cat and extract each give what they give for a ZIP.
#include "RarKit.h"
#include "ToolTestKit.h"

namespace {

using namespace tooltest;

struct SKind
{
    const char* book;
    const char* command;  // run in the pages folder with the page names after it
    int rarVersion;       // written by the test RAR writer instead; 0: not
    const char* format;   // as info names it
};

const SKind kKinds[] = {
    {"book.cbt", "bsdtar -cf ../book.cbt", 0, "tar"},
    {"book.tar.gz", "bsdtar -czf ../book.tar.gz", 0, "gzip"},
    {"book.tar.bz2", "bsdtar -cjf ../book.tar.bz2", 0, "bzip2"},
    {"book.tar.xz", "bsdtar -cJf ../book.tar.xz", 0, "tar"},
    {"book.tar.zst", "bsdtar --zstd -cf ../book.tar.zst", 0, "tar"},
    {"book.cb7", "7z a -bd -ms=on ../book.cb7 >/dev/null", 0, "7z"},
    {"book4.cbr", "", 4, "RAR"},
    {"book5.rar", "", 5, "RAR"},
};

class ToolKinds : public ToolTest
{
protected:
    void Make(const SKind& kind)
    {
        if (kind.rarVersion) {
            std::vector<SRarFile> files;
            for (const SPage& page : kPages)
                files.push_back({page.name, page.bytes});
            ASSERT_TRUE(WriteStoredRar(Path(kind.book), kind.rarVersion, files));
        } else {
            Sh(std::string("cd pages && ") + kind.command + " " + kPageNames);
        }
    }
};

TEST_F(ToolKinds, EachReadsLikeAZip)
{
    for (const SKind& kind : kKinds) {
        SCOPED_TRACE(kind.book);
        Make(kind);
        const std::string book = kind.book;
        SRun run = Tool("list " + book);
        ASSERT_EQ(run.status, 0) << run.err;
        // Names and sizes in archive order (7z sorts its entries by name).
        for (const SPage& page : kPages)
            EXPECT_NE(run.out.find("\t" + std::to_string(page.bytes.size()) + "\t"), std::string::npos) << run.out;
        EXPECT_NE(run.out.find("\tpage10.txt\n"), std::string::npos) << run.out;
        run = Tool("info " + book);
        EXPECT_NE(run.out.find(std::string("format: ") + kind.format + "\nentries: 3\nsize: 15012\n"),
                  std::string::npos)
            << run.out;
        run = Tool("test " + book);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out, "3 entries, 0 failed\n");
        run = Tool("extract " + book + " out");
        EXPECT_EQ(run.status, 0) << run.err;
        for (const SPage& page : kPages)
            EXPECT_EQ(ReadFile(Path("out/") + page.name), page.bytes) << page.name;
        for (int index = 0; index < 3; ++index) {
            run = Tool("cat " + book + " " + std::to_string(index));
            EXPECT_EQ(run.status, 0) << run.err;
            EXPECT_TRUE(run.out == kPages[0].bytes || run.out == kPages[1].bytes || run.out == kPages[2].bytes)
                << "entry " << index;
        }
        Sh("rm -rf out");
    }
}

// A folder lists and tells its information like an archive, subfolders
// included; links in it are not followed out of it.
TEST_F(ToolKinds, AFolderListsItsFiles)
{
    Sh("mkdir pages/sub && cp pages/page1.txt pages/sub/inner.txt && ln -s /etc/passwd pages/passwd && "
       "ln -s /etc pages/etc");
    SRun run = Tool("list pages");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("\t3004\t00000000\tsub/inner.txt\n"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("passwd"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("etc/"), std::string::npos) << run.out;
    run = Tool("info pages");
    EXPECT_NE(run.out.find("format: folder\nentries: 4\nsize: 18016\n"), std::string::npos) << run.out;
    run = Tool("test pages");
    EXPECT_EQ(run.out, "4 entries, 0 failed\n");
}

}  // namespace
