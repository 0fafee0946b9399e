// Entry bytes read in place: stored ZIP entries and folder files are mapped
// from their files, everything else extracted, and a range that is cut or
// damaged fails as extraction fails.
#include <gtest/gtest.h>

#include <filesystem>

#include "CrateEntryBytes.h"
#include "CrateUnFolder.h"
#include "CrateUnZip.h"
#include "ZipKit.h"

using namespace zipkit;
namespace fs = std::filesystem;

namespace {

class EntryBytes : public testing::Test
{
protected:
    void SetUp() override { fs::create_directories(dir); }
    void TearDown() override { fs::remove_all(dir); }

    const fs::path dir = fs::temp_directory_path() / ("razu-entry-bytes-" + std::to_string(getpid()));
};

// A page over several memory pages, stored after another entry so that its
// data starts inside a page of the file.
const std::string kPage = RandomBytes(600000, 7);

}  // namespace

TEST_F(EntryBytes, StoredEntriesAreReadInPlaceAndOthersExtracted)
{
    const std::string whole =
        BuildZip({ZipEntry::Deflated("a.txt", Lines(50)), ZipEntry::Stored("p.jpg", kPage),
                  ZipEntry::Deflated("q.jpg", kPage)})
            .bytes;
    // A stored entry whose declared size runs past the end of the file, as in
    // an archive cut short and its directory then rewritten.
    ZipEntry overlong = ZipEntry::Stored("p.jpg", kPage);
    overlong.compressedSize = overlong.uncompressedSize = static_cast<uint32_t>(kPage.size() + 5000000);
    const std::string cut = BuildZip({ZipEntry::Deflated("a.txt", Lines(50)), overlong}).bytes;
    std::string flipped = whole;
    flipped[whole.find(kPage.substr(0, 64)) + 1000] ^= 0x55;
    const struct
    {
        const char* name;
        std::string bytes;
        const char* entry;
        bool taken;
        bool mapped;
        int error;
    } cases[] = {
        {"stored", whole, "p.jpg", true, true, CRATEERR_NONE},
        {"deflated", whole, "q.jpg", true, false, CRATEERR_NONE},
        {"damaged stored data", flipped, "p.jpg", false, false, CRATEERR_CRC_MISMATCH},
        {"stored data past the end of the file", cut, "p.jpg", false, false, CRATEERR_CRC_MISMATCH},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(dir / "book.cbz", c.bytes);
        CCrateUnZip zip;
        ASSERT_EQ(zip.Open((dir / "book.cbz").c_str()), 1);
        ASSERT_EQ(zip.SetCurrentItemByName(c.entry), 1);
        CCrateEntryBytes bytes(CCrateEntryBytes::kInPlaceWhereStored);
        ASSERT_EQ(bytes.Take(&zip), c.taken);
        EXPECT_EQ(bytes.IsMapped(), c.mapped);
        EXPECT_EQ(zip.GetLastError(), c.error);
        if (c.taken) {
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.GetData()), bytes.GetSize()), kPage);
            // The viewer's reading: always extracted, the same bytes.
            CCrateEntryBytes extracted;
            ASSERT_TRUE(extracted.Take(&zip));
            EXPECT_FALSE(extracted.IsMapped());
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(extracted.GetData()), extracted.GetSize()), kPage);
        }
    }
}

TEST_F(EntryBytes, FolderFilesAreReadInPlace)
{
    fs::create_directories(dir / "book/part");
    WriteFile(dir / "book/part/p.jpg", kPage);
    CCrateUnFolder folder;
    ASSERT_EQ(folder.Open((dir / "book").c_str()), 1);
    ASSERT_EQ(folder.SetCurrentItem(0), 1);
    CCrateEntryBytes bytes(CCrateEntryBytes::kInPlaceWhereStored);
    ASSERT_TRUE(bytes.Take(&folder));
    EXPECT_TRUE(bytes.IsMapped());
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.GetData()), bytes.GetSize()), kPage);
}
