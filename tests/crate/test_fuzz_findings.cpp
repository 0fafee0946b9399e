// Regressions for what fuzzing found in the archive layer, each rebuilt in
// code from the input that showed it.
#include <gtest/gtest.h>

#include <string>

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

}  // namespace
