// One reading order for a folder of pages, however it becomes a book: packed
// by razu-tool into a ZTK book (which keeps the order it was packed in) or
// zipped (whose pages the viewer sorts), the pages come in the same order.

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CrateMan.h"
#include "PageList.h"
#include "TestFiles.h"

namespace {

// The entry names of the book's pages, in reading order.
std::vector<std::wstring> PageNames(const std::string& path)
{
    std::vector<std::wstring> names;
    CCrateMan crate;
    const std::wstring wide(path.begin(), path.end());
    if (!crate.Open(wide.c_str(), nullptr))
        return names;
    CPageList pages;
    pages.Build(crate.GetExtractor(), crate.GetFormat() == CRATE_FORMAT_ZIP);
    for (int i = 0; i < pages.GetCount(); ++i)
        names.push_back(crate.GetFileList()->GetItem(pages.GetEntry(i))->fileNameW);
    return names;
}

TEST(PageOrder, PackedFolderReadsAsTheSameFolderZipped)
{
    CTempDir dir;
    const std::string folder = dir.File("pages");
    const char* const files[] = {"Page001.jpg", "cover.jpg", "page2.jpg", "page10.jpg", "a b/x.png",
                                 "a/x.png",     "a/10.png",  "a/9.png",   "Z.png",      "z1.png"};
    for (const char* file : files) {
        const std::filesystem::path path = std::filesystem::path(folder) / file;
        std::filesystem::create_directories(path.parent_path());
        ASSERT_TRUE(WriteFile(path.string(), "\x89PNG\r\n\x1a\n"));
    }
    const std::string pack = std::string("'") + RAZU_TOOL + "' pack '" + folder + "' '" + dir.File("book.ztk") + "'";
    ASSERT_EQ(std::system(pack.c_str()), 0);
    const std::string zip = "cd '" + folder + "' && zip -qr ../book.zip .";
    ASSERT_EQ(std::system(zip.c_str()), 0);

    const std::vector<std::wstring> packed = PageNames(dir.File("book.ztk"));
    EXPECT_EQ(packed.size(), std::size(files));
    EXPECT_EQ(packed, PageNames(dir.File("book.zip")));
    ASSERT_FALSE(packed.empty());
    EXPECT_EQ(packed.front(), L"a\\9.png");
}

}  // namespace
