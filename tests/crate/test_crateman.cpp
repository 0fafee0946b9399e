// Format recognition and opening through the archive manager.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "CrateMan.h"
#include "TestFiles.h"
#include "TestText.h"
#include "ZipKit.h"
#include "ZtkWriter.h"

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

namespace {

// Passes the crate/CrateMan name to the global ::Diag, so the tests can state each expected
// diagnostic by its number alone.
std::string Diag(int line)
{
    return ::Diag("crate/CrateMan", line);
}

void RunShell(const std::string& command)
{
    // A nonzero exit status fails the test and reports the command. Being an ASSERT inside a
    // helper, it returns only from RunShell, so the calling test goes on running.
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

// A stored ZIP whose entries declare the given uncompressed sizes while
// holding no data: enough for listing, never for extraction.
std::string ZipDeclaring(const std::vector<uint32_t>& sizes)
{
    std::vector<zipkit::ZipEntry> entries;
    for (size_t i = 0; i < sizes.size(); ++i) {
        entries.push_back(zipkit::ZipEntry::Stored("e" + std::to_string(i), ""));
        // The size is overwritten after Stored builds the entry, so the declared size and the
        // empty data disagree on purpose. Entries are named e0, e1 and so on in the order of
        // sizes.
        entries.back().uncompressedSize = sizes[i];
    }
    return zipkit::BuildZip(entries).bytes;
}

class CrateManTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The process id keeps concurrent runs of this suite from sharing, or deleting, each
        // other's directory.
        m_dir = testing::TempDir() + "razu_man_" + std::to_string(getpid()) + "/";
        // src/p1.txt holds the 8 bytes "page one", which the password test later reads back.
        // src/p2.bin holds 3000 random bytes and feeds the gzip and bzip2 cases.
        RunShell("rm -rf " + m_dir + " && mkdir -p " + m_dir + "src && printf 'page one' > " + m_dir +
            "src/p1.txt && head -c 3000 /dev/urandom > " + m_dir + "src/p2.bin");
    }
    // The exit status is ignored here, because a failed cleanup should not turn a passed test into
    // a failure.
    void TearDown() override { std::system(("rm -rf " + m_dir).c_str()); }

    std::string Path(const std::string& name) const { return m_dir + name; }

    // Each call uses a fresh manager, so one detection leaves no state behind for the next.
    // Diagnostics are captured and then thrown away to keep the output quiet.
    int Detect(const std::string& name)
    {
        CCrateMan man;
        CaptureStderr();
        const int format = man.DetectFormat(Widen(Path(name)).c_str());
        GetCapturedStderr();
        return format;
    }

    std::string m_dir;
};

// Padding appended after each hand-written header. It carries no signature of its own, since
// unknown.bin, made of it alone, is detected as unknown.
const std::string kPad(2048, '\x55');

}  // namespace

TEST_F(CrateManTest, RecognisesEveryFormat)
{
    // These archives are made by real tools. b.7z.001 is a 7z copy under a split name. The .cbt
    // copies test the extension: zeros.cbt is only 600 zero bytes.
    RunShell("cd " + m_dir + "src && zip -q ../a.zip p1.txt p2.bin && 7z a -bd -bso0 ../a.7z p1.txt >/dev/null && "
        "bsdtar -cf ../a.tar p1.txt && bsdtar --format iso9660 -cf ../a.iso p1.txt && "
        "gzip -c p2.bin > ../a.gz && bzip2 -c p2.bin > ../a.bz2 && cp ../a.7z ../b.7z.001 && "
        "bsdtar -cJf ../a.txz p1.txt && bsdtar --zstd -cf ../a.tzst p1.txt && cp ../a.tar ../ustar.bin && "
        "cp ../a.tar ../a.cbt && head -c 600 /dev/zero > ../zeros.cbt");
    // mzzip.exe is an MZ header and 5000 zero bytes with a.zip after it, so the ZIP has to be
    // found past an executable stub.
    RunShell("cd " + m_dir + " && printf 'MZ' > mz && head -c 5000 /dev/zero >> mz && "
        "cat mz a.zip > mzzip.exe");
    WriteFile(Path("a.alz"), "ALZ\x01" + kPad);
    WriteFile(Path("a.lzh"), std::string("\x20\x00-lh5-", 7) + kPad);
    WriteFile(Path("a.rar"), "Rar!\x1A\x07\x00" + kPad);
    WriteFile(Path("a.cab"), "MSCF" + kPad);
    WriteFile(Path("a.nsis"), "\xEF\xBE\xAD\xDENullsoftInst" + kPad);
    WriteFile(Path("a.ztk"), "ZTK0" + kPad);
    // The ZTK magic sits after an MZ header and 3000 zero bytes, inside the executable scan that
    // late.exe, with its 614400-byte gap, exceeds.
    WriteFile(Path("mzztk.exe"), "MZ" + std::string(3000, '\0') + "ZTK0" + kPad);
    WriteFile(Path("unknown.bin"), kPad);
    WriteFile(Path("c.001"), kPad);
    // 1000 prefix bytes still lie within the plain scan, while the 1008 bytes before late.zip do
    // not.
    WriteFile(Path("prefixed.zip"), std::string(1000, 'x') + ReadFile(Path("a.zip")));
    WriteFile(Path("a.pdf"), "%PDF-1.4\n" + kPad);
    WriteFile(Path("prefixed.pdf"), std::string(500, 'x') + "%PDF-1.4\n" + kPad);  // readers look past such bytes

    const struct
    {
        const char* name;
        int format;
    } cases[] = {
        {"a.zip", CRATE_FORMAT_ZIP},   {"a.alz", CRATE_FORMAT_ALZ},      {"a.lzh", CRATE_FORMAT_LZH},
        {"a.rar", CRATE_FORMAT_RAR},   {"a.7z", CRATE_FORMAT_7Z},        {"a.tar", CRATE_FORMAT_TAR},
        {"a.cab", CRATE_FORMAT_CAB},   {"a.iso", CRATE_FORMAT_ISO},      {"b.7z.001", CRATE_FORMAT_SPLIT},
        {"c.001", CRATE_FORMAT_SPLIT}, {"a.ztk", CRATE_FORMAT_ZTK},      {"a.gz", CRATE_FORMAT_GZ},
        {"a.bz2", CRATE_FORMAT_BZ2},   {"a.nsis", CRATE_FORMAT_NSIS},    {"mzzip.exe", CRATE_FORMAT_ZIP},
        {"mzztk.exe", CRATE_FORMAT_ZTK}, {"unknown.bin", CRATE_FORMAT_UNKNOWN},
        {"prefixed.zip", CRATE_FORMAT_ZIP},
        {"a.pdf", CRATE_FORMAT_PDF},   {"prefixed.pdf", CRATE_FORMAT_PDF},
        // A tar archive by its xz or zstd stream, its "ustar" magic or the .cbt extension.
        {"a.txz", CRATE_FORMAT_TAR}, {"a.tzst", CRATE_FORMAT_TAR}, {"ustar.bin", CRATE_FORMAT_TAR},
        {"a.cbt", CRATE_FORMAT_TAR}, {"zeros.cbt", CRATE_FORMAT_TAR},
    };
    // Detect reports the file name on a mismatch, so a single failing case does not hide the
    // others.
    for (const auto& c : cases)
        EXPECT_EQ(Detect(c.name), c.format) << c.name;
}

TEST_F(CrateManTest, ExtensionRulesIgnoreCaseAndReadFourCharacters)
{
    WriteFile(Path("x.TAR"), kPad);
    WriteFile(Path("x.tarball"), kPad);
    WriteFile(Path("x.ta"), kPad);
    // Without a volume descriptor the .iso extension is not enough, and detection falls back to
    // the signature scan, which finds nothing in kPad.
    WriteFile(Path("x.iso"), kPad);  // no volume descriptor: falls through to the byte scan
    // The padding holds no magic, so only the extension decides here. Upper-case "TAR" and the
    // longer ".tarball" are taken as tar, while the two-letter ".ta" is not.
    EXPECT_EQ(Detect("x.TAR"), CRATE_FORMAT_TAR);
    EXPECT_EQ(Detect("x.tarball"), CRATE_FORMAT_TAR);
    EXPECT_EQ(Detect("x.ta"), CRATE_FORMAT_UNKNOWN);
    EXPECT_EQ(Detect("x.iso"), CRATE_FORMAT_UNKNOWN);
}

TEST_F(CrateManTest, ScansStopAtTheirLimits)
{
    const std::string zip = ZipDeclaring({1});
    WriteFile(Path("late.zip"), std::string(1008, 'x') + zip);         // beyond the 1024-byte scan
    WriteFile(Path("late.exe"), "MZ" + std::string(614400, '\0') + zip);  // beyond the executable scan
    WriteFile(Path("tiny.bin"), std::string(20, 'x'));
    CCrateMan man;
    CaptureStderr();
    EXPECT_EQ(man.DetectFormat(Widen(Path("late.zip")).c_str()), CRATE_FORMAT_UNKNOWN);
    EXPECT_EQ(man.DetectFormat(Widen(Path("late.exe")).c_str()), CRATE_FORMAT_UNKNOWN);
    EXPECT_EQ(man.DetectFormat(Widen(Path("tiny.bin")).c_str()), CRATE_FORMAT_UNKNOWN);
    // Each of the three failed detections emits exactly one diagnostic, in call order, and nothing
    // else reaches stderr.
    EXPECT_EQ(GetCapturedStderr(), Diag(189) + Diag(269) + Diag(181));
}

TEST_F(CrateManTest, OpenFailuresSetTheirOwnCodes)
{
    WriteFile(Path("a.rar"), "Rar!\x1A\x07\x00" + kPad);
    WriteFile(Path("a.cab"), "MSCF" + kPad);
    WriteFile(Path("unknown.bin"), kPad);
    const struct
    {
        const char* name;
        int error;
        int format;
    } cases[] = {
        {"missing.zip", CRATEERR_CANT_OPEN_FILE, CRATE_FORMAT_UNKNOWN},
        {"unknown.bin", CRATEERR_NOT_ARCHIVE, CRATE_FORMAT_UNKNOWN},
        {"a.cab", CRATEERR_NOT_SUPPORTED, CRATE_FORMAT_CAB},
        // A RAR archive is opened; one that holds no entry fails with its
        // extractor's reason and leaves the manager closed.
        {"a.rar", CRATEERR_CORRUPTED_FILE, CRATE_FORMAT_UNKNOWN},
    };
    for (const auto& c : cases) {
        CCrateMan man;
        CaptureStderr();
        // Every case gets a fresh manager. A failed Open returns 0 and leaves no file list, no
        // extractor and the shared diagnostic, but it sets its own error code.
        EXPECT_EQ(man.Open(Widen(Path(c.name)).c_str(), nullptr), 0) << c.name;
        EXPECT_EQ(man.GetFileList(), nullptr);
        const std::string diagnostics = GetCapturedStderr();
        EXPECT_NE(diagnostics.find(Diag(411)), std::string::npos);
        EXPECT_EQ(man.GetLastError(), c.error) << c.name;
        // The CAB file is recognised and then refused, so its format is kept. The RAR open fails
        // inside its extractor, which resets the format to unknown.
        EXPECT_EQ(man.GetFormat(), c.format) << c.name;
        EXPECT_EQ(man.GetExtractor(), nullptr);
    }
}

TEST_F(CrateManTest, OpensAZtkBookAndExtractsAPage)
{
    SZtkBook book;
    book.mode = 2;
    book.entries.push_back({L"p1.png", {1, 2, 3, 4, 5}});
    ASSERT_EQ(ZtkWriteBook(book, Path("book.ztk").c_str()), 1);
    CCrateMan man;
    ASSERT_EQ(man.Open(Widen(Path("book.ztk")).c_str(), nullptr), 1);
    EXPECT_EQ(man.GetFormat(), CRATE_FORMAT_ZTK);
    ASSERT_EQ(man.GetFileList()->GetCount(), 1);
    CCrateMemIO page;
    // The item has to be selected before ExtractCurrentItemToStream, which extracts whichever item
    // is current.
    man.GetExtractor()->SetCurrentItem(0);
    ASSERT_EQ(man.GetExtractor()->ExtractCurrentItemToStream(&page), 1);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(page.GetBuffer()), 5), std::string("\1\2\3\4\5", 5));
}

TEST_F(CrateManTest, PasswordGivenToOpenReachesTheOpenedArchive)
{
    RunShell("cd " + m_dir + "src && zip -q -P secret ../locked.zip p1.txt");
    CCrateMan man;
    // The password given to Open reaches the ZIP extractor. Without it the encrypted p1.txt could
    // not produce its 8 bytes.
    ASSERT_EQ(man.Open(Widen(Path("locked.zip")).c_str(), "secret"), 1);
    EXPECT_EQ(man.IsEncrypted(), 1);
    CCrateMemIO page;
    man.GetExtractor()->SetCurrentItem(0);
    ASSERT_EQ(man.GetExtractor()->ExtractCurrentItemToStream(&page), 1);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(page.GetBuffer()), 8), "page one");
}

TEST_F(CrateManTest, OpensZipAndSumsSizesIn64Bits)
{
    // Each of the two large sizes is 3221225472, so their sum of 6442450944, plus 5, overflows 32
    // bits and shows whether the total is kept in 64 bits.
    WriteFile(Path("big.zip"), ZipDeclaring({0xC0000000u, 0xC0000000u, 5}));
    CCrateMan man;
    ASSERT_EQ(man.Open(Widen(Path("big.zip")).c_str(), nullptr), 1);
    EXPECT_EQ(man.GetFormat(), CRATE_FORMAT_ZIP);
    EXPECT_EQ(man.GetFileList()->GetCount(), 3);
    EXPECT_EQ(man.GetTotalSize(), 2 * 0xC0000000LL + 5);
    // Index 7 is outside the three listed entries. Only entry 2 counts toward the selected total,
    // and the capture shows that GetTotalSize reports the stray index.
    man.AddSelection(2);
    man.AddSelection(7);
    CaptureStderr();
    EXPECT_EQ(man.GetTotalSize(), 5);
    EXPECT_NE(GetCapturedStderr().find(Diag(540)), std::string::npos);
    man.Close();
    EXPECT_EQ(man.GetExtractor(), nullptr);
}

TEST_F(CrateManTest, DamagedDirectoryOpensWithTheEntriesListed)
{
    // Cut the archive inside its second central record: the first stays listed.
    std::string zip = ZipDeclaring({1, 2, 3});
    // The search starts 4 bytes past the first central-directory signature, which finds the second
    // record.
    const size_t second = zip.find("PK\x01\x02", zip.find("PK\x01\x02") + 4);
    // Only 10 bytes of the second record are kept, followed by 40 zero bytes, and then the
    // end-of-central-directory record onward. The directory stays locatable while its second
    // record is unreadable.
    zip = zip.substr(0, second + 10) + std::string(40, '\0') + zip.substr(zip.find("PK\x05\x06"));
    WriteFile(Path("broken.zip"), zip);
    CCrateMan man;
    CaptureStderr();
    const int opened = man.Open(Widen(Path("broken.zip")).c_str(), nullptr);
    GetCapturedStderr();
    ASSERT_EQ(opened, 1);
    EXPECT_EQ(man.IsBroken(), 1);
    EXPECT_NE(man.GetLastError(), 0);
    // Open still succeeds and flags the archive as broken with an error set, listing at least the
    // intact first entry.
    EXPECT_GE(man.GetFileList()->GetCount(), 1);
}

// The error of one open does not linger into the next open or past Close, and
// a ZTK directory that stopped at a bad record counts as damaged like a ZIP one.
TEST_F(CrateManTest, ErrorsAreResetAndStoppedBooksAreDamaged)
{
    SZtkBook book;
    book.entries.push_back({L"p1.png", {1, 2, 3}});
    book.entries.push_back({L"p2.png", {4, 5}});
    std::unique_ptr<CBondChunk> root = ZtkBuildTree(book);
    // Renaming record 1 ends the directory there, so only p1.png remains readable. book.ztk is
    // written from the same book, intact.
    ZtkRecord(*root, 1)->ResetWithId(BondId("FINX"));
    ASSERT_EQ(ZtkWriteTree(*root, Path("cut.ztk").c_str()), 1);
    ASSERT_EQ(ZtkWriteBook(book, Path("book.ztk").c_str()), 1);

    CCrateMan man;
    CaptureStderr();
    // This failed open sets an error that the next successful open of cut.ztk has to replace with
    // its own.
    EXPECT_EQ(man.Open(Widen(Path("missing.zip")).c_str(), nullptr), 0);
    EXPECT_EQ(man.GetLastError(), CRATEERR_CANT_OPEN_FILE);
    EXPECT_EQ(man.Open(Widen(Path("cut.ztk")).c_str(), nullptr), 1);
    GetCapturedStderr();
    EXPECT_EQ(man.IsBroken(), 1);
    EXPECT_EQ(man.GetLastError(), CRATEERR_CORRUPTED_FILE);
    EXPECT_EQ(man.GetFileList()->GetCount(), 1);
    man.Close();
    // Close clears the error. The intact book that follows then opens with no error and is not
    // marked broken.
    EXPECT_EQ(man.GetLastError(), CRATEERR_NONE);
    EXPECT_EQ(man.Open(Widen(Path("book.ztk")).c_str(), nullptr), 1);
    EXPECT_EQ(man.IsBroken(), 0);
    EXPECT_EQ(man.GetLastError(), CRATEERR_NONE);
}
