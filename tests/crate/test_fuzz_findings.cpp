// Regressions for what fuzzing found in the archive layer, each rebuilt in
// code from the input that showed it.
#include <gtest/gtest.h>

#include <string>

#include "CrateMan.h"
#include "CrateUnZip.h"
#include "ZipKit.h"

namespace {

using namespace zipkit;

// A memory target that remembers the largest size it was asked to prepare.
class MeasuredTarget : public CCrateMemIO
{
public:
    int Prepare(int size) override
    {
        if (size > largest)
            largest = size;
        return CCrateMemIO::Prepare(size);
    }
    int largest = 0;
};

// A few bytes of ZIP declared an entry of more than a gigabyte, and the
// extractor sized its memory target for it before reading any data. Now a
// size the entry's data cannot produce (stored data is the entry itself,
// deflate data yields at most 1032 bytes per byte) fails as the extraction
// would, a CRC mismatch, but unallocated; and an entry of an unsupported
// method fails without sizing the target.
TEST(FuzzFindings, DeclaredSizesBeyondTheDataAreNotAllocated)
{
    struct Case
    {
        const char* what;
        ZipEntry entry;
        uint32_t declared;
        int error;
    };
    const std::string text = "razu razu razu razu razu razu razu razu\n";
    ZipEntry bzip2 = ZipEntry::Stored("c.bz2", text);
    bzip2.method = 12;
    const Case cases[] = {
        {"deflate", ZipEntry::Deflated("a.txt", text), 0x50505050u, CRATEERR_CRC_MISMATCH},
        {"stored", ZipEntry::Stored("b.txt", text), static_cast<uint32_t>(text.size() + 1), CRATEERR_CRC_MISMATCH},
        {"bzip2", bzip2, 0x50505050u, CRATEERR_UNSUPPORTED_METHOD},
    };
    CTempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ZipEntry entry = c.entry;
        entry.uncompressedSize = c.declared;
        WriteFile(dir / "bomb.zip", BuildZip({entry}).bytes);
        CCrateUnZip zip;
        ASSERT_EQ(zip.Open((dir / "bomb.zip").c_str()), 1);
        zip.SetCurrentItem(0);
        MeasuredTarget target;
        CaptureStderr([&] { EXPECT_EQ(zip.ExtractCurrentItemToStream(&target), 0); });
        EXPECT_EQ(zip.GetLastError(), c.error);
        EXPECT_EQ(target.largest, 0);
    }
}

// The bound is the data's own: a deflate entry that really expands a
// thousandfold still extracts.
TEST(FuzzFindings, HighlyCompressedEntriesStillExtract)
{
    const std::string zeros(1 << 20, '\0');
    CTempDir dir;
    WriteFile(dir / "zeros.zip", BuildZip({ZipEntry::Deflated("zeros", zeros)}).bytes);
    CCrateUnZip zip;
    ASSERT_EQ(zip.Open((dir / "zeros.zip").c_str()), 1);
    std::string bytes;
    ASSERT_TRUE(ExtractToString(zip, 0, &bytes));
    EXPECT_EQ(bytes, zeros);
}

// Stored entries of one byte whose central records declare size bytes each
// in a ZIP64 extra field.
std::string ZipDeclaringZip64(int entries, uint64_t size)
{
    std::string extra(12, '\0');
    Put16(extra, 0, 0x0001);  // ZIP64 extended information
    Put16(extra, 2, 8);       // one field: the uncompressed size
    Put32(extra, 4, static_cast<uint32_t>(size));
    Put32(extra, 8, static_cast<uint32_t>(size >> 32));
    std::vector<ZipEntry> list;
    for (int i = 0; i < entries; ++i) {
        ZipEntry entry = ZipEntry::Stored("e" + std::to_string(i), "x");
        entry.uncompressedSize = 0xFFFFFFFF;
        entry.centralExtra = extra;
        list.push_back(entry);
    }
    return BuildZip(list).bytes;
}

// Two entries declaring 2^62 bytes each overflowed the signed 64-bit sum of
// declared sizes (UBSan in the ZIP fuzz target's own sum, and in the
// manager's total that razu-tool info showed as a negative size). Sums of
// sizes are unsigned and checked: true up to 2^64 - 1, held there beyond, and
// the extraction's free-space check compares them as they are.
TEST(FuzzFindings, DeclaredSizesNearThe64BitLimitAddUp)
{
    const uint64_t kQuarter = uint64_t(1) << 62;
    const struct
    {
        int entries;
        uint64_t total;
    } cases[] = {
        {1, kQuarter},
        {2, 2 * kQuarter},
        {3, 3 * kQuarter},
        {4, UINT64_MAX},
        {9, UINT64_MAX},
    };
    CTempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entries);
        WriteFile(dir / "huge.zip", ZipDeclaringZip64(c.entries, kQuarter));
        CCrateMan manager;
        ASSERT_EQ(manager.Open(Wide(dir / "huge.zip").c_str(), nullptr), 1);
        ASSERT_EQ(manager.GetFileList()->GetCount(), c.entries);
        EXPECT_EQ(manager.GetFileList()->GetItem(0)->uncompressedSize, static_cast<int64_t>(kQuarter));
        EXPECT_EQ(manager.GetTotalSize(), c.total);
        EXPECT_EQ(manager.ExtractToFolder(Wide(dir / "out").c_str()), 0);
        EXPECT_EQ(manager.GetExtractor()->GetLastError(), CRATEERR_NO_SPACE);
    }
}

}  // namespace
