// Extracting ZIP entries: passwords, methods, the CRC and size checks, the
// event sink, and extraction into files and folders.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "CrateUnZip.h"
#include "ZipKit.h"

using namespace zipkit;
namespace fs = std::filesystem;

namespace {

// The commands below spell out the same word inside their -P and -p options, so the two must
// change together.
const std::string kPassword = "secret";

// A memory target that records the time and attributes it is given and can
// refuse to be prepared.
class RecordingMemIO : public CCrateMemIO
{
public:
    // When refusePrepare is set, Prepare returns 0 without calling the base class, so the
    // extractor meets a target that will not take the entry; otherwise the base class sizes the
    // memory.
    int Prepare(int size) override { return refusePrepare ? 0 : CCrateMemIO::Prepare(size); }
    // Each call appends rather than overwrites, so a test can tell one call from none or several,
    // as the failed entry in TimeAndAttributesGoToTheTarget needs.
    int SetTime(int32_t time) override
    {
        times.push_back(time);
        return 0;
    }
    // Records every attribute value the extractor hands over, so the tests can compare it with the
    // entry's external attributes and see which bits survive.
    int SetAttributes(int attributes) override
    {
        attributeCalls.push_back(attributes);
        return 0;
    }

    // Set by a test before extraction; left false, the base class behaviour is kept.
    bool refusePrepare = false;
    std::vector<int32_t> times;
    std::vector<int> attributeCalls;
};

// Files in a folder from which the archivers make their archives.
class ZipExtract : public testing::Test
{
protected:
    // Every test starts from a.txt, 3000 lines of text, and b.bin, 600000 bytes; Source rereads
    // them as the reference for each extraction.
    void SetUp() override
    {
        fs::create_directories(dir / "src");
        WriteFile(dir / "src/a.txt", Lines(3000));
        WriteFile(dir / "src/b.bin", RandomBytes(600000, 2));  // three stored blocks
    }

    // Runs an archiver command over the src folder. The commands name files relative to src and
    // call the archive OUT; the returned path goes straight to Open.
    std::string Make(const std::string& command, const std::string& name = "out.zip")
    {
        return MakeArchive(dir / "src", command, dir / name);
    }

    // Writes hand-built archive bytes under dir and returns the path. With the default name a
    // second Write in one test replaces the first, so AllButSomeExtensions passes t2.zip.
    std::string Write(const std::string& bytes, const std::string& name = "t.zip")
    {
        WriteFile(dir / name, bytes);
        return dir / name;
    }

    // Reads an original file back from src, the reference every extracted result is compared with.
    std::string Source(const std::string& name) { return ReadFile(dir / ("src/" + name)); }

    CTempDir dir;
};

int IndexOf(CCrateUnZip& zip, const char* name)
{
    return zip.GetFileList()->FindByName(name);
}

}  // namespace

// ---- passwords

TEST_F(ZipExtract, TraditionalEncryptionWithEitherCheckByte)
{
    // Each case stores the same two files with traditional encryption; dataDescriptor records
    // whether the archiver sets flag bit 3, which the loop checks on every listed item.
    const struct
    {
        const char* label;
        const char* command;
        bool dataDescriptor;  // general-purpose bit 3: the check byte comes from the time
    } cases[] = {
        {"zip -P", "zip -q -P secret OUT a.txt b.bin", true},
        {"zip -P to a pipe", "zip -q -P secret - a.txt b.bin | cat > OUT", true},
        {"7z", "7z a -tzip -psecret -bso0 -bsp0 OUT a.txt b.bin", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string archive = Make(c.command);
        CCrateUnZip zip;
        zip.SetPassword(kPassword.c_str());  // before Open: kept
        ASSERT_EQ(zip.Open(archive.c_str()), 1);
        EXPECT_EQ(zip.IsEncrypted(), 1);
        ASSERT_EQ(zip.GetFileList()->GetCount(), 2);
        std::string bytes;
        EXPECT_TRUE(ExtractToString(zip, 0, &bytes));
        // With the password cleared, every encrypted entry fails with CRATEERR_PASSWORD_REQUIRED
        // instead of being tried without a key.
        zip.SetPassword(nullptr);
        for (int i = 0; i < 2; ++i) {
            const SCrateFileItem* item = zip.GetFileList()->GetItem(i);
            EXPECT_EQ(item->encrypted, 1);
            // flags & 8 tests bit 3 of the general-purpose flags: zip sets it whether it writes a
            // file or a pipe, 7z does not.
            EXPECT_EQ((item->flags & 8) != 0, c.dataDescriptor);
            EXPECT_FALSE(ExtractToString(zip, i, &bytes));
            EXPECT_EQ(zip.GetLastError(), CRATEERR_PASSWORD_REQUIRED);
        }

        // A wrong password fails; the check byte catches all but about one in 256.
        EXPECT_GE(WrongPasswordsCaught(zip, 0), 4);

        // Extracting both entries twice in a row shows that one decryption leaves nothing behind
        // that would spoil the next read of the same entry.
        zip.SetPassword(kPassword.c_str());
        for (int pass = 0; pass < 2; ++pass) {  // the stored header stays encrypted: twice the same
            for (const char* name : {"a.txt", "b.bin"}) {
                EXPECT_TRUE(ExtractToString(zip, IndexOf(zip, name), &bytes)) << name;
                EXPECT_TRUE(bytes == Source(name)) << name;
            }
        }
    }
}

// Eight bytes, "MZ stub ", are put before a finished archive, shifting every offset. Entries must
// still be found and decrypted, but an entry written with a data descriptor ends the scan after
// it.
TEST_F(ZipExtract, EncryptedEntriesOfPrefixedArchivesDecrypt)
{
    const struct
    {
        const char* label;
        const char* command;
        int listed;  // a data descriptor ends the scan after the first entry
    } cases[] = {
        {"7z", "7z a -tzip -psecret -bso0 -bsp0 OUT a.txt b.bin", 2},
        {"zip -P", "zip -q -P secret OUT a.txt b.bin", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string prefixed = Write("MZ stub " + ReadFile(Make(c.command)), "prefixed.zip");
        CCrateUnZip zip;
        // Open's stderr output is captured and dropped and its result is not asserted; the listed
        // count is what the test checks.
        CaptureStderr([&] { zip.Open(prefixed.c_str()); });
        ASSERT_EQ(zip.GetFileList()->GetCount(), c.listed);
        zip.SetPassword(kPassword.c_str());
        for (int i = 0; i < c.listed; ++i) {
            const SCrateFileItem* item = zip.GetFileList()->GetItem(i);
            std::string bytes;
            EXPECT_TRUE(ExtractToString(zip, i, &bytes)) << zip.GetLastError();
            EXPECT_TRUE(bytes == Source(item->fileName)) << item->fileName;
        }
    }
}

// A 600-character password must be used whole. Its 511-character prefix counts as a wrong
// password, so if the key were cut to 511 characters or fewer, both calls would use the same key
// and the test could not pass.
TEST_F(ZipExtract, PasswordsOfAnyLengthWork)
{
    const std::string password(600, 'p');
    const std::string archive = Make("7z a -tzip -p" + password + " -bso0 -bsp0 OUT a.txt");
    CCrateUnZip zip;
    ASSERT_EQ(zip.Open(archive.c_str()), 1);
    std::string bytes;
    zip.SetPassword(password.c_str());
    EXPECT_TRUE(ExtractToString(zip, 0, &bytes));
    EXPECT_TRUE(bytes == Source("a.txt"));
    zip.SetPassword(password.substr(0, 511).c_str());
    EXPECT_FALSE(ExtractToString(zip, 0, &bytes));
    // An empty password counts as none: the error is CRATEERR_PASSWORD_REQUIRED, not a failed
    // check.
    zip.SetPassword("");
    EXPECT_FALSE(ExtractToString(zip, 0, &bytes));
    EXPECT_EQ(zip.GetLastError(), CRATEERR_PASSWORD_REQUIRED);
}

// ---- methods

TEST_F(ZipExtract, UnsupportedMethodsFailAsSuch)
{
    // In each case Open succeeds and lists the entry, but extraction fails with
    // CRATEERR_UNSUPPORTED_METHOD; diagnostic is the number the test expects in the captured
    // stderr.
    const struct
    {
        const char* label;
        const char* command;
        int diagnostic;
    } cases[] = {
        {"BZIP2", "7z a -tzip -mm=BZip2 -bso0 -bsp0 OUT a.txt", 1043},
        // AES itself is read; the method inside it decides.
        {"LZMA inside AES", "7z a -tzip -mem=AES256 -mm=LZMA -psecret -bso0 -bsp0 OUT a.txt", 1049},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        CCrateUnZip zip;
        ASSERT_EQ(zip.Open(Make(c.command, std::string(c.label) + ".zip").c_str()), 1);
        // The empty password and the right one give the same failure and the same events, so the
        // outcome does not depend on the password.
        for (const char* password : {"", "secret"}) {
            zip.SetPassword(password);
            RecordingSink sink;
            zip.SetEvent(&sink);
            std::string bytes;
            const std::string diagnostics = CaptureStderr([&] { EXPECT_FALSE(ExtractToString(zip, 0, &bytes)); });
            EXPECT_TRUE(HasDiagnostic(diagnostics, c.diagnostic));
            EXPECT_EQ(zip.GetLastError(), CRATEERR_UNSUPPORTED_METHOD);
            // The sink sees a start and then a completion with a nonzero code, and no progress at
            // all.
            EXPECT_EQ(sink.events, (std::vector<std::string>{"start a.txt", "complete 25"}));
        }
    }
}

// Each case builds one entry with BuildZip and damages it in one way; Open must succeed and
// extraction fail with the given code. Nonzero central sizes are written into the central
// directory header at offset 20, the compressed size, and offset 24, the uncompressed size, as the
// ZIP format places them.
TEST_F(ZipExtract, DamagedDataFailsWithItsCode)
{
    const std::string text = Lines(400);
    ZipEntry alteredStored = ZipEntry::Stored("stored", text);
    // Flipping the lowest bit of byte 100 keeps every size intact, so only the CRC can catch it;
    // bytes 0 to 99 stay right, which the check at the end relies on.
    alteredStored.data[100] ^= 1;
    ZipEntry shortDeflate = ZipEntry::Deflated("deflate", text);
    // Halving the compressed size gives the inflater only the first half of the deflate stream.
    shortDeflate.compressedSize /= 2;  // the stream ends before its end
    ZipEntry garbage = ZipEntry::Deflated("garbage", text);
    // Bytes of 0xFF keep the size but do not form a valid deflate stream.
    garbage.data = std::string(garbage.data.size(), '\xFF');
    ZipEntry missingStored = ZipEntry::Stored("stored", text);
    ZipEntry missingDeflate = ZipEntry::Deflated("deflate", text);
    // The last two cases claim 100000 bytes in the central header for entries holding far fewer.
    // Stored data with both sizes raised ends in a CRC mismatch; deflate data with only the
    // compressed size raised cannot be read.
    const struct
    {
        const char* label;
        ZipEntry entry;
        uint32_t centralCompressedSize;    // 0 to keep the entry's
        uint32_t centralUncompressedSize;  // 0 to keep the entry's
        int code;
    } cases[] = {
        {"altered stored data", alteredStored, 0, 0, CRATEERR_CRC_MISMATCH},
        {"deflate data cut short", shortDeflate, 0, 0, CRATEERR_INFLATE_FAILED},
        {"not deflate data", garbage, 0, 0, CRATEERR_INFLATE_FAILED},
        {"stored data past the end", missingStored, 100000, 100000, CRATEERR_CRC_MISMATCH},
        {"deflate data past the end", missingDeflate, 100000, 0, CRATEERR_CANT_READ_DATA},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        ZipLayout layout = BuildZip({c.entry});
        if (c.centralCompressedSize)
            Put32(layout.bytes, layout.centralOffsets[0] + 20, c.centralCompressedSize);
        if (c.centralUncompressedSize)
            Put32(layout.bytes, layout.centralOffsets[0] + 24, c.centralUncompressedSize);
        CCrateUnZip zip;
        ASSERT_EQ(zip.Open(Write(layout.bytes).c_str()), 1);
        std::string bytes;
        EXPECT_FALSE(ExtractToString(zip, 0, &bytes));
        EXPECT_EQ(zip.GetLastError(), c.code);
        // For the altered stored entry the first 100 bytes are already in the output when the CRC
        // fails; the cases with patched sizes are skipped.
        if (c.code == CRATEERR_CRC_MISMATCH && !c.centralCompressedSize) {
            // The data is written before the CRC is compared.
            EXPECT_EQ(bytes.substr(0, 100), text.substr(0, 100));
        }
    }
}

// Each entry declares a size its data does not match. It is extracted to memory with
// ExtractToString and then to a file in out; streamCode and fileCode record where the two targets
// differ.
TEST_F(ZipExtract, TheDeclaredSizeBoundsTheOutput)
{
    const std::string zeros(1 << 20, '\0');
    ZipEntry bomb = ZipEntry::Deflated("bomb.bin", zeros);
    // One MiB of zeros, 1048576 bytes once inflated, far outgrows the declared 1000, so the write
    // fails for both targets.
    bomb.uncompressedSize = 1000;
    ZipEntry longStored = ZipEntry::Stored("long.bin", zeros.substr(0, 20000));
    // 20000 stored bytes against a declared 100: both targets report a CRC mismatch, not a write
    // failure.
    longStored.uncompressedSize = 100;
    ZipEntry trailing = ZipEntry::Stored("trailing.txt", "abc");
    trailing.data = "abcXYZ";  // bytes past the declared size are not the entry's
    trailing.compressedSize = 6;
    ZipEntry shortDeflate = ZipEntry::Deflated("short.txt", Lines(100));
    // The entry declares 50 bytes more than its data holds. Memory prepared for the declared count
    // is left short and fails, while the file keeps what was inflated and passes its CRC.
    shortDeflate.uncompressedSize += 50;  // the CRC matches the data there is
    ZipEntry shortStored = ZipEntry::Stored("short.bin", "abc");
    // Same with stored data: 3 bytes against a declared 10, and out/short.bin ends up holding abc.
    shortStored.uncompressedSize = 10;
    const struct
    {
        ZipEntry entry;
        int streamCode;  // 0: the extraction succeeds
        int fileCode;
    } cases[] = {
        {bomb, CRATEERR_WRITE_FAILED, CRATEERR_WRITE_FAILED},
        {longStored, CRATEERR_CRC_MISMATCH, CRATEERR_CRC_MISMATCH},
        {trailing, 0, 0},
        // Memory prepared for the declared size must be filled; a file holds
        // the data there is, checked by its CRC.
        {shortDeflate, CRATEERR_CRC_MISMATCH, 0},
        {shortStored, CRATEERR_CRC_MISMATCH, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry.name);
        CCrateUnZip zip;
        ASSERT_EQ(zip.Open(Write(BuildZip({c.entry}).bytes).c_str()), 1);
        std::string bytes;
        EXPECT_EQ(ExtractToString(zip, 0, &bytes), c.streamCode == 0);
        EXPECT_EQ(zip.GetLastError(), c.streamCode);

        // The same entry is then written to the out folder, which every case shares, so earlier
        // cases' files stay there for the checks after the loop.
        zip.SetCurrentItem(0);
        const std::string out = dir / "out";
        EXPECT_EQ(zip.ExtractCurrentItemToFolder(Wide(out).c_str(), nullptr), c.fileCode == 0);
        EXPECT_EQ(zip.GetLastError(), c.fileCode);
        // A failed entry leaves no file behind.
        EXPECT_EQ(fs::exists(out + "/" + c.entry.name), c.fileCode == 0);
    }
    // Only the three declared bytes of trailing.txt are written, though six were stored.
    EXPECT_EQ(ReadFile(dir / "out/trailing.txt"), "abc");
    EXPECT_EQ(ReadFile(dir / "out/short.bin"), "abc");
}

// Entries that are listed but refused by the stream path: one without a name, an empty one, a
// folder, and one declaring 0x80000000 bytes. The last part shows that a target refusing Prepare
// also ends the extraction.
TEST_F(ZipExtract, EntriesThatCannotGoToAStream)
{
    ZipEntry huge = ZipEntry::Stored("huge", "x");
    huge.uncompressedSize = 0x80000000u;
    CCrateUnZip zip;
    const std::string bytes = BuildZip({ZipEntry::Stored("", "x"), ZipEntry::Stored("empty", ""),
                                        ZipEntry::Stored("folder/", ""), huge, ZipEntry::Stored("a", "a")})
                                  .bytes;
    CaptureStderr([&] { ASSERT_EQ(zip.Open(Write(bytes).c_str()), 1); });
    // Open succeeds with the nameless entry in the list but leaves CRATEERR_INVALID_FILENAME as
    // the last error, which is checked before any extraction runs.
    ASSERT_EQ(zip.GetLastError(), CRATEERR_INVALID_FILENAME);  // left by the nameless entry
    std::string data;
    for (const char* name : {"empty", "folder\\"}) {
        EXPECT_FALSE(ExtractToString(zip, IndexOf(zip, name), &data)) << name;
        EXPECT_EQ(zip.GetLastError(), CRATEERR_INVALID_FILENAME) << name;
    }
    // 0x80000000 is 2147483648, one more than the largest 32-bit int, the type Prepare takes;
    // extraction fails and diagnostic 794 is expected.
    std::string diagnostics = CaptureStderr([&] { EXPECT_FALSE(ExtractToString(zip, IndexOf(zip, "huge"), &data)); });
    EXPECT_TRUE(HasDiagnostic(diagnostics, 794));

    // A normal one-byte entry, so the refused Prepare is the only cause of the 0 result.
    RecordingMemIO refusing;
    refusing.refusePrepare = true;
    zip.SetCurrentItem(IndexOf(zip, "a"));
    diagnostics = CaptureStderr([&] { EXPECT_EQ(zip.ExtractCurrentItemToStream(&refusing), 0); });
    EXPECT_TRUE(HasDiagnostic(diagnostics, 807));
}

// The target must get the entry's DOS time, converted with DosTimeToTime, and its attributes
// without CRATE_ATTR_ARCHIVE; a failing CRC withholds the time but not the attributes.
TEST_F(ZipExtract, TimeAndAttributesGoToTheTarget)
{
    ZipEntry readOnly = ZipEntry::Stored("ro.txt", "read only");
    readOnly.externalAttributes = CRATE_ATTR_READONLY | CRATE_ATTR_HIDDEN | CRATE_ATTR_ARCHIVE;
    ZipEntry broken = readOnly;
    broken.name = "broken.txt";
    // Flipping one CRC bit makes broken.txt fail after its data is read.
    broken.crc ^= 1;
    CCrateUnZip zip;
    ASSERT_EQ(zip.Open(Write(BuildZip({readOnly, broken}).bytes).c_str()), 1);
    RecordingMemIO target;
    zip.SetCurrentItem(0);
    EXPECT_EQ(zip.ExtractCurrentItemToStream(&target), 1);
    EXPECT_EQ(target.times, std::vector<int32_t>{DosTimeToTime(readOnly.dosTime)});
    // Of the three bits set, only read-only and hidden reach SetAttributes, in a single call.
    EXPECT_EQ(target.attributeCalls, std::vector<int>{CRATE_ATTR_READONLY | CRATE_ATTR_HIDDEN});

    RecordingMemIO failed;
    zip.SetCurrentItem(1);
    EXPECT_EQ(zip.ExtractCurrentItemToStream(&failed), 0);
    EXPECT_TRUE(failed.times.empty());
    // Attributes arrive even for the failed entry; only the time is withheld.
    EXPECT_EQ(failed.attributeCalls, std::vector<int>{CRATE_ATTR_READONLY | CRATE_ATTR_HIDDEN});
}

// ---- selection

TEST_F(ZipExtract, SelectionByIndexAndName)
{
    CCrateUnZip zip;
    // A mixed-case path, and a UTF-8 name whose É and é are two-byte sequences.
    const std::string bytes =
        BuildZip({ZipEntry::Stored("Pics/One.JPG", "one"), ZipEntry::Stored("\xC3\x89t\xC3\xA9.txt", "summer")}).bytes;
    ASSERT_EQ(zip.Open(Write(bytes).c_str()), 1);
    CCrateMemIO memory;
    std::string diagnostics = CaptureStderr([&] {
        // Index 5 is past the two entries, yet SetCurrentItem reports 1. Each extraction after it
        // returns 0 with its own diagnostic, and nothing is written at x.
        EXPECT_EQ(zip.SetCurrentItem(5), 1);
        EXPECT_EQ(zip.ExtractCurrentItemToStream(&memory), 0);
        EXPECT_EQ(zip.ExtractCurrentItemToPath(Wide(dir / "x").c_str()), 0);
        EXPECT_EQ(zip.ExtractCurrentItemToFolder(Wide(dir.Path()).c_str(), nullptr), 0);
    });
    for (int line : {792, 815, 859})
        EXPECT_TRUE(HasDiagnostic(diagnostics, line)) << line;
    EXPECT_FALSE(FileExists(dir / "x"));

    // Lookup ignores ASCII case and takes backslash for slash, so PICS\one.jpg finds Pics/One.JPG.
    EXPECT_EQ(zip.SetCurrentItemByName("PICS\\one.jpg"), 1);
    EXPECT_EQ(zip.ExtractCurrentItemToStream(&memory), 1);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(memory.GetBuffer()), 3), "one");
    // The wide name is Été with TXT in capitals: the accented letters match exactly and only the
    // ASCII extension differs in case.
    EXPECT_EQ(zip.SetCurrentItemByName(L"\u00c9t\u00e9.TXT"), 1);
    EXPECT_EQ(zip.ExtractCurrentItemToStream(&memory), 1);
    EXPECT_EQ(memory.GetSize(), 6);

    // Only ASCII letters match without case: é (C3 A9) is not É (C3 89).
    diagnostics = CaptureStderr([&] { EXPECT_EQ(zip.SetCurrentItemByName("\xC3\xA9t\xC3\xA9.txt"), 0); });
    EXPECT_TRUE(HasDiagnostic(diagnostics, 760));
    // After the failed lookup the previous entry, six bytes long, is still current.
    EXPECT_EQ(zip.ExtractCurrentItemToStream(&memory), 1);  // the selection is kept
    EXPECT_EQ(memory.GetSize(), 6);
}

// ---- events

TEST_F(ZipExtract, EventsFollowTheData)
{
    // b.bin is stored without compression (-0) and a.txt deflated at -9, both added to one archive
    // by two zip runs.
    const std::string archive = Make("zip -q -0 OUT b.bin && zip -q -9 OUT a.txt");
    CCrateUnZip zip;
    ASSERT_EQ(zip.Open(archive.c_str()), 1);
    RecordingSink sink;
    zip.SetEvent(&sink);
    std::string bytes;
    ASSERT_TRUE(ExtractToString(zip, IndexOf(zip, "b.bin"), &bytes));
    // Stored data comes out in blocks of 262144 bytes: 600000 = 2 × 262144 + 75712, so progress
    // reports the running totals 262144, 524288 and 600000, then completion carries 0.
    EXPECT_EQ(sink.events, (std::vector<std::string>{"start b.bin", "progress 262144", "progress 524288",
                                                      "progress 600000", "complete 0"}));

    sink.events.clear();
    ASSERT_TRUE(ExtractToString(zip, IndexOf(zip, "a.txt"), &bytes));
    ASSERT_GE(sink.events.size(), 3u);
    EXPECT_EQ(sink.events.front(), "start a.txt");
    // For the deflated entry the number of events depends on the inflater, so only the ends and
    // the last total, the full size, are fixed.
    EXPECT_EQ(sink.events[sink.events.size() - 2], "progress " + std::to_string(Source("a.txt").size()));
    EXPECT_EQ(sink.events.back(), "complete 0");
    int64_t last = 0;
    for (size_t i = 1; i + 1 < sink.events.size(); ++i) {
        // substr(9) skips the nine characters of "progress " to reach the running byte count.
        const int64_t count = std::stoll(sink.events[i].substr(9));
        EXPECT_GE(count, last);
        EXPECT_LE(count - last, 256 * 1024);  // one event per output block
        last = count;
    }
}

TEST_F(ZipExtract, TheSinkCancels)
{
    const std::string archive = Make("zip -q -0 OUT b.bin a.txt");
    // Cancelling at start stops before any data and sends no completion; cancelling at the first
    // progress still sends a completion with a nonzero code. Either way CRATEERR_CANCELED is left
    // and the target gets no time.
    const struct
    {
        const char* at;
        std::vector<std::string> events;
    } cases[] = {
        {"start", {"start b.bin"}},
        {"progress", {"start b.bin", "progress 262144", "complete 23"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.at);
        CCrateUnZip zip;
        ASSERT_EQ(zip.Open(archive.c_str()), 1);
        RecordingSink sink;
        sink.cancelAt = c.at;
        zip.SetEvent(&sink);
        RecordingMemIO target;
        zip.SetCurrentItem(0);
        EXPECT_EQ(zip.ExtractCurrentItemToStream(&target), 0);
        EXPECT_EQ(zip.GetLastError(), CRATEERR_CANCELED);
        EXPECT_EQ(sink.events, c.events);
        EXPECT_TRUE(target.times.empty());
    }

    CCrateUnZip zip;
    ASSERT_EQ(zip.Open(archive.c_str()), 1);
    RecordingSink sink;
    // query comes after each entry of a batch, so cancelling there stops ExtractAllToFolder after
    // b.bin, the only file written.
    sink.cancelAt = "query";
    zip.SetEvent(&sink);
    EXPECT_EQ(zip.ExtractAllToFolder(Wide(dir / "out").c_str()), 0);
    EXPECT_EQ(zip.GetLastError(), CRATEERR_CANCELED);
    EXPECT_EQ(sink.events.back(), "query");
    EXPECT_EQ(ListTree(dir / "out"), std::vector<std::string>{"b.bin"});
}

// ---- files and folders

TEST_F(ZipExtract, AllEntriesToAFolderRebuildTheTree)
{
    // Nested folders and an empty one make the rebuilt tree hold folders that contain only
    // folders, and one that contains nothing.
    fs::create_directories(dir / "src/sub/deeper");
    fs::create_directories(dir / "src/emptydir");
    WriteFile(dir / "src/sub/deeper/c.txt", "deep");
    const std::string archive = Make("zip -q -r OUT .");
    // The same folder spelled without and with a trailing slash must give the same tree.
    for (const std::string& folder : {dir / "out", dir / "out2/"}) {
        SCOPED_TRACE(folder);
        CCrateUnZip zip;
        ASSERT_EQ(zip.Open(archive.c_str()), 1);
        RecordingSink sink;
        zip.SetEvent(&sink);
        EXPECT_EQ(zip.ExtractAllToFolder(Wide(folder).c_str()), 1);
        EXPECT_EQ(ListTree(folder), ListTree(dir / "src"));
        for (const char* name : {"a.txt", "b.bin", "sub/deeper/c.txt"})
            EXPECT_TRUE(ReadFile(folder + "/" + name) == Source(name)) << name;
        // rfind with position 0 is a prefix test: no event may start with error.
        for (const std::string& event : sink.events)
            EXPECT_NE(event.rfind("error", 0), 0u) << event;
    }
}

TEST_F(ZipExtract, OneEntryToAFolderOrAPath)
{
    CCrateUnZip zip;
    ASSERT_EQ(zip.Open(Make("zip -q OUT a.txt").c_str()), 1);
    zip.SetCurrentItem(0);
    // A trailing slash on the folder is accepted, a new name with a subfolder creates f2/new, and
    // a full path creates its missing folders p and q.
    EXPECT_EQ(zip.ExtractCurrentItemToFolder(Wide(dir / "f1/").c_str(), nullptr), 1);
    EXPECT_EQ(zip.ExtractCurrentItemToFolder(Wide(dir / "f2").c_str(), L"new/name.txt"), 1);
    EXPECT_EQ(zip.ExtractCurrentItemToPath(Wide(dir / "p/q/r.txt").c_str()), 1);
    for (const char* path : {"f1/a.txt", "f2/new/name.txt", "p/q/r.txt"})
        EXPECT_TRUE(ReadFile(dir / path) == Source("a.txt")) << path;

    // A file where a folder should be: the output cannot be created.
    const std::string diagnostics = CaptureStderr(
        [&] { EXPECT_EQ(zip.ExtractCurrentItemToPath(Wide(dir / "src/a.txt/x.txt").c_str()), 0); });
    // src/a.txt is a file, so there is no folder for x.txt to go in; diagnostic 846 and
    // CRATEERR_CANT_CREATE_OUTPUT are expected.
    EXPECT_TRUE(HasDiagnostic(diagnostics, 846));
    EXPECT_EQ(zip.GetLastError(), CRATEERR_CANT_CREATE_OUTPUT);
}

TEST_F(ZipExtract, FolderEntriesCreateTheirFolder)
{
    CCrateUnZip zip;
    ASSERT_EQ(zip.Open(Write(BuildZip({ZipEntry::Stored("pics/", "")}).bytes).c_str()), 1);
    zip.SetCurrentItem(0);
    // Paths longer than 300 characters are created whole, not cut.
    const std::string deep = dir / (std::string(200, 'd') + "/" + std::string(200, 'e'));
    // dir plus two 200-character parts makes a path of more than 400 characters, and pics must
    // appear at its very end.
    EXPECT_EQ(zip.ExtractCurrentItemToFolder(Wide(deep).c_str(), nullptr), 1);
    EXPECT_TRUE(fs::is_directory(deep + "/pics"));
    // For a folder entry the given path is the folder to make, so x/y becomes a folder, not a
    // file.
    EXPECT_EQ(zip.ExtractCurrentItemToPath(Wide(dir / "x/y").c_str()), 1);
    EXPECT_TRUE(fs::is_directory(dir / "x/y"));

    // src/a.txt already exists as a file, so no folder can be made there.
    EXPECT_EQ(zip.ExtractCurrentItemToFolder(Wide(dir / "src/a.txt").c_str(), nullptr), 0);
    EXPECT_EQ(zip.GetLastError(), CRATEERR_CANT_CREATE_FOLDER);
}

// python3's zipfile writes names that climb out of the target. Each must be refused while
// ExtractAllToFolder still returns 1 and writes ok.txt.
TEST_F(ZipExtract, PathsLeavingTheFolderAreRefused)
{
    const std::string script =
        "import sys, zipfile\n"
        "z = zipfile.ZipFile(sys.argv[1], 'w')\n"
        "for n in ['../evil1.txt', 'safe/../../evil2.txt', '..\\\\evil3.txt', 'ok.txt', '../up/']:\n"
        "    z.writestr(n, b'payload')\n"
        "z.close()\n";
    // Four backslashes in the C++ literal become two in the Python source, which Python reads as
    // one, so the third name holds a single backslash.
    ASSERT_EQ(RunCommand("python3 -c " + Quote(script) + " " + Quote(dir / "evil.zip")), 0);
    fs::create_directories(dir / "box");
    CCrateUnZip zip;
    ASSERT_EQ(zip.Open((dir / "evil.zip").c_str()), 1);
    RecordingSink sink;
    zip.SetEvent(&sink);
    std::string diagnostics;
    diagnostics = CaptureStderr([&] { EXPECT_EQ(zip.ExtractAllToFolder(Wide(dir / "box/out").c_str()), 1); });
    EXPECT_TRUE(HasDiagnostic(diagnostics, 863));
    // Nothing lands outside out: box holds only out and ok.txt.
    EXPECT_EQ(ListTree(dir / "box"), (std::vector<std::string>{"out", "out/ok.txt"}));
    // Each refused entry gives one error event with code 51, its name with backslash separators,
    // and 0; a set is compared so the events' order does not matter.
    const std::set<std::string> errors = {"error 51 ..\\evil1.txt 0", "error 51 safe\\..\\..\\evil2.txt 0",
                                          "error 51 ..\\evil3.txt 0", "error 51 ..\\up\\ 0"};
    std::set<std::string> seen;
    for (const std::string& event : sink.events) {
        if (event.rfind("error", 0) == 0)
            seen.insert(event);
    }
    EXPECT_EQ(seen, errors);

    // The folder is the caller's choice, ".." and all; only entry names are tested.
    zip.SetCurrentItem(IndexOf(zip, "ok.txt"));
    // ".." inside the folder argument, with slashes or backslashes, is accepted; the final tree
    // shows the files in box/x and box/y.
    for (const std::string& folder : {dir / "box/out/../x", dir / "box\\..\\box\\y"}) {
        EXPECT_EQ(zip.ExtractCurrentItemToFolder(Wide(folder).c_str(), nullptr), 1) << folder;
        EXPECT_EQ(zip.GetLastError(), CRATEERR_NONE);
    }
    diagnostics = CaptureStderr([&] {
        // A new name is tested like an entry name: leading ".." is refused, with diagnostic 863.
        EXPECT_EQ(zip.ExtractCurrentItemToFolder(Wide(dir / "box").c_str(), L"../name.txt"), 0);
    });
    EXPECT_TRUE(HasDiagnostic(diagnostics, 863));

    // A name longer than a path can be is refused, not cut.
    const std::wstring longName(5000, L'n');
    // 5000 characters are more than a path can hold; the call fails with the same diagnostic
    // rather than writing a shortened name.
    diagnostics = CaptureStderr(
        [&] { EXPECT_EQ(zip.ExtractCurrentItemToFolder(Wide(dir / "box").c_str(), longName.c_str()), 0); });
    EXPECT_TRUE(HasDiagnostic(diagnostics, 863));
    // The final tree shows that neither refused name left a file.
    EXPECT_EQ(ListTree(dir / "box"), (std::vector<std::string>{"out", "out/ok.txt", "x", "x/ok.txt", "y", "y/ok.txt"}));
}

// One bad entry among three: ExtractAllToFolder reports it through the sink, goes on to the next,
// and still returns 1.
TEST_F(ZipExtract, BatchesReportFailuresAndGoOn)
{
    ZipEntry bad = ZipEntry::Stored("bad.txt", "bad");
    bad.crc ^= 1;
    const std::vector<ZipEntry> entries = {ZipEntry::Stored("one.txt", "1"), bad, ZipEntry::Stored("three.txt", "3")};
    CCrateUnZip zip;
    RecordingSink sink;
    zip.SetEvent(&sink);  // before Open: kept
    ASSERT_EQ(zip.Open(Write(BuildZip(entries).bytes).c_str()), 1);
    EXPECT_EQ(zip.ExtractAllToFolder(Wide(dir / "all").c_str()), 1);
    // Each entry gives start, progress with its size, completion and then query; the bad entry's
    // completion is nonzero and an error event follows it.
    EXPECT_EQ(sink.events,
              (std::vector<std::string>{"start one.txt", "progress 1", "complete 0", "query", "start bad.txt",
                                        "progress 3", "complete 24", "error 24 bad.txt 0", "query",
                                        "start three.txt", "progress 1", "complete 0", "query"}));
    EXPECT_EQ(ListTree(dir / "all"), (std::vector<std::string>{"one.txt", "three.txt"}));  // no damaged file

    // Indices may come in any order; 2 before 0 still writes both files.
    const int picked[] = {2, 0};
    EXPECT_EQ(zip.ExtractMultiItemsToFolder(picked, 2, Wide(dir / "multi").c_str()), 1);
    EXPECT_EQ(ListTree(dir / "multi"), (std::vector<std::string>{"one.txt", "three.txt"}));

    // Index 7 is past the three entries.
    const int invalid[] = {0, 7};
    const std::string diagnostics = CaptureStderr(
        [&] { EXPECT_EQ(zip.ExtractMultiItemsToFolder(invalid, 2, Wide(dir / "invalid").c_str()), 0); });
    EXPECT_TRUE(HasDiagnostic(diagnostics, 925));
    EXPECT_EQ(zip.GetLastError(), CRATEERR_INVALID_INDEX);
    EXPECT_FALSE(fs::exists(dir / "invalid"));  // every index is checked before anything is written
}

TEST_F(ZipExtract, AllButSomeExtensions)
{
    const std::vector<ZipEntry> entries = {ZipEntry::Stored("a.JPG", "a"), ZipEntry::Stored("b.png", "b"),
                                           ZipEntry::Stored("c.txt", "c"), ZipEntry::Stored("d", "d")};
    CCrateUnZip zip;
    ASSERT_EQ(zip.Open(Write(BuildZip(entries).bytes).c_str()), 1);
    // Extensions form a semicolon list matched without case, so .jpg skips a.JPG and .PNG skips
    // b.png; d, with no extension, is written.
    EXPECT_EQ(zip.ExtractAllExceptExtensions(Wide(dir / "out").c_str(), ".jpg;.PNG"), 1);
    EXPECT_EQ(ListTree(dir / "out"), (std::vector<std::string>{"c.txt", "d"}));

    // The first failure ends the batch.
    ZipEntry bad = ZipEntry::Stored("bad.txt", "bad");
    bad.crc ^= 1;
    // The same object opens a second archive, t2.zip, in place of the first.
    ASSERT_EQ(zip.Open(Write(BuildZip({bad, ZipEntry::Stored("c.txt", "c")}).bytes, "t2.zip").c_str()), 1);
    // Unlike ExtractAllToFolder, this batch stops at its failing first entry and returns 0, so
    // c.txt is never written.
    EXPECT_EQ(zip.ExtractAllExceptExtensions(Wide(dir / "out2").c_str(), ".jpg"), 0);
    EXPECT_EQ(ListTree(dir / "out2"), std::vector<std::string>{});  // and leaves no damaged file
}
