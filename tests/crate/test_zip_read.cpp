// Reading ZIP directories: archives written by real archivers, then byte
// tables for the records and damage that archivers do not write.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "CrateUnZip.h"
#include "ZipKit.h"

using namespace zipkit;
namespace fs = std::filesystem;

namespace {

// The folder every real archive in these tests is made from.
class SourceTree
{
public:
    // Builds src with two nested folders and one empty folder, then writes the four files.
    // emptydir gets no entry in files, so a listed name missing from files is taken as a folder.
    SourceTree()
    {
        fs::create_directories(Source() + "/sub/deeper");
        fs::create_directories(Source() + "/emptydir");
        // Keys are paths relative to src with '/' separators, the form SourceContent looks names
        // up by. empty.txt holds no bytes, so extraction checks skip it and count only the other
        // three files.
        files = {{"a.txt", Lines(2000)},
                 {"sub/b.bin", RandomBytes(20000, 1)},
                 {"sub/deeper/c.txt", "small\n"},
                 {"empty.txt", ""}};
        for (const auto& file : files)
            WriteFile(Source() + "/" + file.first, file.second);
    }

    std::string Source() const { return dir / "src"; }

    // Runs command in the source folder with OUT standing for the archive made.
    std::string Make(const std::string& command, const std::string& name = "out.zip") const
    {
        // Each archive is written into dir beside src, not inside it, so an archiver run over "."
        // never picks up an earlier archive.
        return MakeArchive(Source(), command, dir / name);
    }

    CTempDir dir;
    // Relative path to content. The constructor fills it once; SourceContent and the extraction
    // checks read it.
    std::map<std::string, std::string> files;
};

// The entry's content as the source tree holds it, by the entry's name.
const std::string* SourceContent(const SourceTree& tree, std::string name)
{
    // The reader lists names with '\\' as the separator, as in "sub\\b.bin" below, so they are
    // turned back to '/' before the lookup.
    for (char& c : name) {
        if (c == '\\')
            c = '/';
    }
    // rfind from position 0 matches only at the front, so one leading "./" is stripped; for
    // example "./a.txt" becomes "a.txt".
    if (name.rfind("./", 0) == 0)
        name.erase(0, 2);
    const auto found = tree.files.find(name);
    // Null for any name not among the files, which callers take to mean a folder entry. Otherwise
    // it is a pointer into the map, valid while tree lives.
    return found == tree.files.end() ? nullptr : &found->second;
}

// Writes bytes to dir/name and returns that path. Repeated calls with the default name overwrite
// the same t.zip each time.
std::string WriteArchive(const CTempDir& dir, const std::string& bytes, const std::string& name = "t.zip")
{
    WriteFile(dir / name, bytes);
    return dir / name;
}

}  // namespace

// ---- real archivers

TEST(ZipRealArchives, ListAsPythonDoesAndExtractTheSourceBytes)
{
    // The same tree written by each archiver: deflated, stored, streamed through a pipe, or by
    // other tools with their own record layouts.
    const struct
    {
        const char* label;
        const char* command;
    } cases[] = {
        {"zip deflate", "zip -q -r -9 OUT ."},
        {"zip stored", "zip -q -r -0 OUT ."},
        {"zip to a pipe (data descriptors)", "zip -q -r - . | cat > OUT"},
        {"bsdtar", "bsdtar --format zip -cf OUT ."},
        {"7z", "7z a -tzip -bso0 -bsp0 OUT ."},
        {"7z stored", "7z a -tzip -mx=0 -bso0 -bsp0 OUT ."},
        {"python zipfile", "python3 -m zipfile -c OUT a.txt sub empty.txt emptydir"},
    };
    // One source tree serves every case. Each case's archive is named after its label so none
    // overwrites another.
    SourceTree tree;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string archive = tree.Make(c.command, std::string(c.label) + ".zip");
        CCrateUnZip zip;
        // Open returns 1 on success. A failed ASSERT returns from the whole test and skips the
        // remaining cases; SCOPED_TRACE names the case that failed.
        ASSERT_EQ(zip.Open(archive.c_str()), 1);
        EXPECT_EQ(zip.GetLastError(), 0);
        // Unprefixed archives must be read through their central directory; false here would mean
        // the reader fell back to scanning local headers.
        EXPECT_TRUE(IsDirectoryMode(zip));
        EXPECT_EQ(OurListing(zip), PythonListing(archive));
        EXPECT_EQ(zip.IsEncrypted(), 0);

        int extracted = 0;
        CCrateFileList* list = zip.GetFileList();
        for (int i = 0; i < list->GetCount(); ++i) {
            const SCrateFileItem* item = list->GetItem(i);
            const std::string* content = SourceContent(tree, item->fileName);
            // An entry is a folder exactly when its name is not one of the source files, so sub,
            // sub/deeper and emptydir must all come back as folders.
            EXPECT_EQ(item->IsFolder(), content == nullptr) << item->fileName;
            // Folders and the empty file have nothing to extract.
            if (!content || content->empty())
                continue;
            std::string bytes;
            EXPECT_TRUE(ExtractToString(zip, i, &bytes)) << item->fileName;
            EXPECT_TRUE(bytes == *content) << item->fileName;
            ++extracted;
        }
        // a.txt, sub/b.bin and sub/deeper/c.txt are the only files with content. A file missing
        // from the archive fails here even if the folder checks passed.
        EXPECT_EQ(extracted, 3);
    }
}

TEST(ZipRealArchives, WidePathOpensTheSameArchive)
{
    SourceTree tree;
    const std::string archive = tree.Make("zip -q -r OUT .");
    // The same file opened through the char and the wchar_t overloads of Open must give identical
    // listings.
    CCrateUnZip narrow, wide;
    ASSERT_EQ(narrow.Open(archive.c_str()), 1);
    ASSERT_EQ(wide.Open(Wide(archive).c_str()), 1);
    EXPECT_EQ(OurListing(wide), OurListing(narrow));
}

TEST(ZipRealArchives, CommentsAreReadAndDropped)
{
    SourceTree tree;
    // zip -z reads the archive comment from standard input and writes it into the existing
    // archive's end record.
    const std::string archive = tree.Make("zip -q -r OUT . && printf 'the archive comment\\n' | zip -q -z OUT");
    const std::string script =
        "import sys, zipfile\n"
        "z = zipfile.ZipFile(sys.argv[1], 'a')\n"
        "for i in z.infolist(): i.comment = b'comment of ' + i.filename.encode()\n"
        "z.close()\n";
    // Reopening in append mode and setting each entry's comment makes zipfile rewrite the central
    // directory on close, now with a comment on every record.
    ASSERT_EQ(RunCommand("python3 -c " + Quote(script) + " " + Quote(archive)), 0);
    CCrateUnZip zip;
    ASSERT_EQ(zip.Open(archive.c_str()), 1);
    // The comments lengthen the end record and every central record, yet the directory must still
    // be found and used.
    EXPECT_TRUE(IsDirectoryMode(zip));
    EXPECT_EQ(OurListing(zip), PythonListing(archive));
}

TEST(ZipRealArchives, UnicodeNamesBecomeWideText)
{
    CTempDir dir;
    const std::string script =
        "import sys, zipfile\n"
        "z = zipfile.ZipFile(sys.argv[1], 'w')\n"
        "z.writestr('\\u65e5\\u672c/\\u30da\\u30fc\\u30b8.txt', b'page')\n"
        "z.writestr('caf\\u00e9.jpg', b'cafe')\n"
        "z.close()\n";
    // Both names are not ASCII, so zipfile stores them as UTF-8 and marks them so in the entry
    // flags.
    ASSERT_EQ(RunCommand("python3 -c " + Quote(script) + " " + Quote(dir / "u.zip")), 0);
    CCrateUnZip zip;
    ASSERT_EQ(zip.Open((dir / "u.zip").c_str()), 1);
    CCrateFileList* list = zip.GetFileList();
    ASSERT_EQ(list->GetCount(), 2);
    // The wide name is decoded from UTF-8 with '/' turned into '\\'. The narrow name keeps the
    // UTF-8 bytes with the same separator change.
    EXPECT_STREQ(list->GetItem(0)->fileNameW, L"\u65e5\u672c\\\u30da\u30fc\u30b8.txt");
    EXPECT_STREQ(list->GetItem(0)->fileName, "\xE6\x97\xA5\xE6\x9C\xAC\\\xE3\x83\x9A\xE3\x83\xBC\xE3\x82\xB8.txt");
    EXPECT_STREQ(list->GetItem(1)->fileNameW, L"caf\u00e9.jpg");

    // A name in an 8-bit code page that is not UTF-8 keeps every byte.
    const std::string legacy = WriteArchive(dir, BuildZip({ZipEntry::Stored("\x81" "ber.txt", "x")}).bytes);
    // Opening another file with the same object replaces the earlier listing, so index 0 is now
    // the legacy entry.
    ASSERT_EQ(zip.Open(legacy.c_str()), 1);
    // Without the UTF-8 mark, a byte that is not valid UTF-8 becomes kRawByteBase plus the byte's
    // value, here kRawByteBase + 0x81, in the wide name.
    EXPECT_EQ(std::wstring(zip.GetFileList()->GetItem(0)->fileNameW), std::wstring{kRawByteBase + 0x81} + L"ber.txt");
    EXPECT_STREQ(zip.GetFileList()->GetItem(0)->fileName, "\x81" "ber.txt");
}

TEST(ZipRealArchives, PrefixedArchivesAreListedFromTheirFirstLocalHeader)
{
    SourceTree tree;
    // Two letters followed by 6000 random bytes from seed 7.
    std::string stub = "MZ" + RandomBytes(6000, 7);
    // Every "PK" becomes "QK", so the prefix holds no false signature. The loop searches again
    // from the start until none is left.
    for (size_t at; (at = stub.find("PK")) != std::string::npos;)
        stub[at] = 'Q';
    const std::string archive = tree.Make("zip -q -r OUT .");
    const struct
    {
        const char* label;
        std::string prefix;
    } cases[] = {{"executable stub", stub}, {"other bytes", Lines(3)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // The prefix shifts every local header while the directory's offsets stay as zip wrote
        // them. The reader must therefore scan, yet still list what Python lists for the
        // unprefixed archive.
        const std::string prefixed = WriteArchive(tree.dir, c.prefix + ReadFile(archive), "prefixed.zip");
        CCrateUnZip zip;
        ASSERT_EQ(zip.Open(prefixed.c_str()), 1);
        EXPECT_FALSE(IsDirectoryMode(zip));
        EXPECT_EQ(OurListing(zip), PythonListing(archive));
        std::string bytes;
        // FindByName takes the reader's form of the name, with '\\' as separator; a negative index
        // would mean no match.
        const int index = zip.GetFileList()->FindByName("sub\\b.bin");
        ASSERT_GE(index, 0);
        EXPECT_TRUE(ExtractToString(zip, index, &bytes));
        EXPECT_TRUE(bytes == tree.files["sub/b.bin"]);
    }
}

TEST(ZipRealArchives, ScanModeStopsAtADataDescriptorWithTheEntriesBefore)
{
    SourceTree tree;
    // Streamed to a pipe, zip cannot seek back, so the sizes follow each entry's data in a data
    // descriptor.
    const std::string archive = tree.Make("zip -q - a.txt sub/b.bin | cat > OUT");
    // The seven-byte prefix forces scan mode, which has only the local headers to go by.
    const std::string prefixed = WriteArchive(tree.dir, "prefix " + ReadFile(archive), "prefixed.zip");
    CCrateUnZip zip;
    int opened = 0;
    const std::string diagnostics = CaptureStderr([&] { opened = zip.Open(prefixed.c_str()); });
    // The first entry's local header says 0 bytes follow, so its data is
    // taken for the next signature.
    EXPECT_EQ(opened, 0);
    EXPECT_TRUE(HasDiagnostic(diagnostics, 343));
    // The stop sets no error code: GetLastError stays 0 although Open returns 0, and the one entry
    // read before it stays listed.
    EXPECT_EQ(zip.GetLastError(), 0);
    ASSERT_EQ(zip.GetFileList()->GetCount(), 1);
    EXPECT_STREQ(zip.GetFileList()->GetItem(0)->fileName, "a.txt");
}

// ---- byte tables

TEST(ZipByteTables, AnArchiveOfOnlyAnEndRecordIsEmpty)
{
    CTempDir dir;
    CCrateUnZip zip;
    // EndRecord takes the entry count, the directory's size and its offset. All three are 0 here,
    // so the file is only an end record and opens with an empty list.
    EXPECT_EQ(zip.Open(WriteArchive(dir, EndRecord(0, 0, 0)).c_str()), 1);
    EXPECT_EQ(zip.GetFileList()->GetCount(), 0);
    EXPECT_EQ(zip.GetLastError(), 0);
}

TEST(ZipByteTables, TinyAndMissingFilesFailWithoutACode)
{
    CTempDir dir;
    CCrateUnZip zip;
    std::string diagnostics = CaptureStderr([&] {
        // Three bytes are too short for any record. Open fails but leaves GetLastError at 0 and
        // reports only through diagnostics 215 and 183.
        EXPECT_EQ(zip.Open(WriteArchive(dir, "PK\x03").c_str()), 0);
        EXPECT_EQ(zip.GetLastError(), 0);
    });
    EXPECT_TRUE(HasDiagnostic(diagnostics, 215));
    EXPECT_TRUE(HasDiagnostic(diagnostics, 183));
    // The same file opened through the wide overload gives diagnostic 198 instead.
    diagnostics = CaptureStderr([&] { EXPECT_EQ(zip.Open(Wide(dir / "t.zip").c_str()), 0); });
    EXPECT_TRUE(HasDiagnostic(diagnostics, 198));
    // dir.Path() names the temporary folder itself, not a file in it.
    diagnostics = CaptureStderr([&] { EXPECT_EQ(zip.Open(dir.Path().c_str()), 0); });  // a folder
    EXPECT_TRUE(HasDiagnostic(diagnostics, 216));
    // A missing file fails with no code; its diagnostics are not captured here.
    EXPECT_EQ(zip.Open((dir / "missing.zip").c_str()), 0);
    EXPECT_EQ(zip.GetLastError(), 0);
}

TEST(ZipByteTables, EndRecordWithoutALocalHeaderInFrontIsNotAnArchive)
{
    CTempDir dir;
    // The zip follows 210000 bytes of 'x'. Its end record still closes the file, but the offsets
    // it holds point into the filler.
    const std::string bytes = std::string(210000, 'x') + BuildZip({ZipEntry::Stored("a", "a")}).bytes;
    CCrateUnZip zip;
    const std::string diagnostics = CaptureStderr([&] { EXPECT_EQ(zip.Open(WriteArchive(dir, bytes).c_str()), 0); });
    EXPECT_TRUE(HasDiagnostic(diagnostics, 267));
    // Although a complete archive lies at the end, Open fails with CRATEERR_NOT_ARCHIVE and
    // diagnostic 267.
    EXPECT_EQ(zip.GetLastError(), CRATEERR_NOT_ARCHIVE);
}

TEST(ZipByteTables, OtherFilesAreNotArchives)
{
    CTempDir dir;
    const struct
    {
        const char* label;
        std::string bytes;
        // Whether diagnostic 343 is expected. The text case expects it and the all-zero case does
        // not, though both end as CRATEERR_NOT_ARCHIVE.
        bool unrecognised;
    } cases[] = {
        {"text", Lines(20), true},
        {"zeros", std::string(100, '\0'), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        CCrateUnZip zip;
        const std::string diagnostics =
            CaptureStderr([&] { EXPECT_EQ(zip.Open(WriteArchive(dir, c.bytes).c_str()), 0); });
        EXPECT_EQ(HasDiagnostic(diagnostics, 343), c.unrecognised);
        EXPECT_EQ(zip.GetLastError(), CRATEERR_NOT_ARCHIVE);
    }
}

TEST(ZipByteTables, DirectoryOffsetOfAllOnesSendsTheReadingToScanMode)
{
    CTempDir dir;
    ZipLayout layout = BuildZip({ZipEntry::Stored("a.txt", "alpha"), ZipEntry::Deflated("b.txt", Lines(50))});
    // Offset 16 of the end record is the 32-bit start of the central directory. All ones lies far
    // past this small file, so the reader scans local headers instead.
    Put32(layout.bytes, layout.endOffset + 16, 0xFFFFFFFF);
    CCrateUnZip zip;
    ASSERT_EQ(zip.Open(WriteArchive(dir, layout.bytes).c_str()), 1);
    EXPECT_FALSE(IsDirectoryMode(zip));
    ASSERT_EQ(zip.GetFileList()->GetCount(), 2);
    std::string bytes;
    // The scan finds the deflated second entry too, and it inflates to its 50 lines.
    EXPECT_TRUE(ExtractToString(zip, 1, &bytes));
    EXPECT_EQ(bytes, Lines(50));
}

TEST(ZipByteTables, ScanModeAddsTheCentralAttributesAtMatchingOffsets)
{
    CTempDir dir;
    const std::string prefix = "stub";
    ZipEntry readOnly = ZipEntry::Stored("r.txt", "r");
    // 0x80000000 is a bit in the high half of the external attributes. The reader must drop it and
    // keep only the read-only and archive flags.
    readOnly.externalAttributes = CRATE_ATTR_READONLY | CRATE_ATTR_ARCHIVE | 0x80000000;
    // BuildZip gets the prefix length as its last argument. Attributes exist only in central
    // records, so the scan must take them from the record whose offset matches each local header.
    const ZipLayout layout = BuildZip({readOnly, ZipEntry::Stored("plain.txt", "p")}, "", prefix.size());
    CCrateUnZip zip;
    ASSERT_EQ(zip.Open(WriteArchive(dir, prefix + layout.bytes).c_str()), 1);
    EXPECT_FALSE(IsDirectoryMode(zip));
    EXPECT_EQ(zip.GetFileList()->GetItem(0)->attributes, uint32_t(CRATE_ATTR_READONLY | CRATE_ATTR_ARCHIVE));
    // plain.txt has no attribute bits set, so 0 comes back, with no default flag added.
    EXPECT_EQ(zip.GetFileList()->GetItem(1)->attributes, 0u);
}

TEST(ZipByteTables, LocalNamesOf299BytesAreReadAnd300AreRefused)
{
    CTempDir dir;
    const std::string name299(299, 'n');
    const std::string name300(300, 'm');
    // Scan mode is forced, as above, by setting the directory offset to all ones.
    for (bool scan : {true, false}) {
        SCOPED_TRACE(scan ? "scan mode" : "directory mode");
        // A 299-byte name is accepted; a 300-byte one is refused wherever a local header is read.
        ZipLayout layout = BuildZip({ZipEntry::Stored(name299, "299"), ZipEntry::Stored(name300, "300")});
        if (scan)
            Put32(layout.bytes, layout.endOffset + 16, 0xFFFFFFFF);
        CCrateUnZip zip;
        int opened = 0;
        CaptureStderr([&] { opened = zip.Open(WriteArchive(dir, layout.bytes).c_str()); });
        std::string bytes;
        if (scan) {
            // In scan mode the refused second local header ends the listing. Open returns 0 and
            // keeps the first entry.
            EXPECT_EQ(opened, 0);
            EXPECT_EQ(zip.GetLastError(), CRATEERR_INVALID_FILENAME);
            ASSERT_EQ(zip.GetFileList()->GetCount(), 1);
        } else {
            // The central directory lists the long name; its local header refuses it.
            EXPECT_EQ(opened, 1);
            ASSERT_EQ(zip.GetFileList()->GetCount(), 2);
            EXPECT_EQ(zip.GetFileList()->GetItem(1)->fileName, name300);
            // The refusal comes only at extraction, when the name is read from the local header,
            // with diagnostic 783.
            const std::string diagnostics = CaptureStderr([&] { EXPECT_FALSE(ExtractToString(zip, 1, &bytes)); });
            EXPECT_TRUE(HasDiagnostic(diagnostics, 783));
            EXPECT_EQ(zip.GetLastError(), CRATEERR_INVALID_FILENAME);
        }
        EXPECT_EQ(zip.GetFileList()->GetItem(0)->fileName, name299);
        // The 299-byte entry extracts in both modes, even after the refusal in directory mode.
        EXPECT_TRUE(ExtractToString(zip, 0, &bytes));
        EXPECT_EQ(bytes, "299");
    }
}

TEST(ZipByteTables, DuplicateNamesAndOffsetsGiveOneEntryPerRecord)
{
    CTempDir dir;
    const ZipEntry entry = ZipEntry::Stored("same.txt", "shared data");
    // One local header at offset 0, shared by two identical central records that both point at it.
    std::string bytes = LocalHeader(entry);
    const uint32_t directory = static_cast<uint32_t>(bytes.size());
    const std::string central = CentralRecord(entry, 0);
    // The directory starts right after the single local header and is two records long.
    bytes += central + central + EndRecord(2, static_cast<uint32_t>(2 * central.size()), directory);
    CCrateUnZip zip;
    ASSERT_EQ(zip.Open(WriteArchive(dir, bytes).c_str()), 1);
    // Two records give two entries, not one merged by name or offset, and each extracts the shared
    // data.
    ASSERT_EQ(zip.GetFileList()->GetCount(), 2);
    for (int i = 0; i < 2; ++i) {
        std::string data;
        EXPECT_TRUE(ExtractToString(zip, i, &data));
        EXPECT_EQ(data, "shared data");
    }
}

TEST(ZipByteTables, DamagedCentralDirectoryOpensInPart)
{
    CTempDir dir;
    const std::vector<ZipEntry> entries = {ZipEntry::Stored("one", "1"), ZipEntry::Stored("two", "2"),
                                           ZipEntry::Stored("three", "3")};
    ZipLayout layout = BuildZip(entries);
    // Index 3 is the last byte of the four-byte signature PK\x01\x02, so the third record no
    // longer reads as one.
    layout.bytes[layout.centralOffsets[2] + 3] = 'X';  // the third record's signature
    CCrateUnZip zip;
    const std::string diagnostics =
        CaptureStderr([&] { EXPECT_EQ(zip.Open(WriteArchive(dir, layout.bytes).c_str()), 0); });
    // Open returns 0 with diagnostic 297. The two records read before the damage stay listed and
    // extractable.
    EXPECT_TRUE(HasDiagnostic(diagnostics, 297));
    ASSERT_EQ(zip.GetFileList()->GetCount(), 2);
    std::string data;
    EXPECT_TRUE(ExtractToString(zip, 1, &data));
    EXPECT_EQ(data, "2");
}

TEST(ZipByteTables, RefusedCentralRecordsAreSkippedWithTheirCode)
{
    CTempDir dir;
    // Lengths above the limit are refused without reading; the next signature
    // is then read where the reader stands, here the next record.
    const struct
    {
        const char* label;
        const char* name;
        // In a central record, offset 30 holds the extra field's length and offset 32 the
        // comment's.
        int field;  // length field patched in the first record, 0 for none
        int code;
    } cases[] = {
        {"comment of 40000 bytes", "gone", 32, CRATEERR_CANT_READ_CENTRAL_HEADER},
        {"extra field of 40000 bytes", "gone", 30, CRATEERR_CANT_READ_CENTRAL_HEADER},
        {"empty name", "", 0, CRATEERR_INVALID_FILENAME},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        ZipLayout layout = BuildZip({ZipEntry::Stored(c.name, "x"), ZipEntry::Stored("kept", "k")});
        // 40000 is above the limit for both the comment and the extra field. The empty-name case
        // needs no patch.
        if (c.field)
            Put16(layout.bytes, layout.centralOffsets[0] + c.field, 40000);
        CCrateUnZip zip;
        CaptureStderr([&] { EXPECT_EQ(zip.Open(WriteArchive(dir, layout.bytes).c_str()), 1); });
        // Open still returns 1: a refused record costs only itself, leaves its code in
        // GetLastError, and "kept" remains the one entry.
        EXPECT_EQ(zip.GetLastError(), c.code);
        ASSERT_EQ(zip.GetFileList()->GetCount(), 1);
        EXPECT_STREQ(zip.GetFileList()->GetItem(0)->fileName, "kept");
    }
}

TEST(ZipByteTables, CentralNameAtTheLimitEndsTheDirectory)
{
    CTempDir dir;
    // A name of 32768 bytes. Unlike an oversized comment or extra field, it ends the directory:
    // Open returns 0 with CRATEERR_CENTRAL_NAME_ALLOC and only "a" is listed.
    const std::string bytes = BuildZip({ZipEntry::Stored("a", "a"), ZipEntry::Stored(std::string(32768, 'n'), "n")}).bytes;
    CCrateUnZip zip;
    const std::string diagnostics = CaptureStderr([&] { EXPECT_EQ(zip.Open(WriteArchive(dir, bytes).c_str()), 0); });
    EXPECT_TRUE(HasDiagnostic(diagnostics, 297));
    EXPECT_EQ(zip.GetLastError(), CRATEERR_CENTRAL_NAME_ALLOC);
    EXPECT_EQ(zip.GetFileList()->GetCount(), 1);
}

TEST(ZipByteTables, FolderEntriesAndAttributes)
{
    CTempDir dir;
    ZipEntry folder = ZipEntry::Stored("pics/", "");
    ZipEntry hidden = ZipEntry::Stored("pics/h.jpg", "h");
    hidden.externalAttributes = CRATE_ATTR_HIDDEN | 0x40;  // bits outside the four are not taken
    ZipEntry marked = ZipEntry::Stored("marked", "");
    marked.externalAttributes = CRATE_ATTR_FOLDER;
    CCrateUnZip zip;
    ASSERT_EQ(zip.Open(WriteArchive(dir, BuildZip({folder, hidden, marked}).bytes).c_str()), 1);
    CCrateFileList* list = zip.GetFileList();
    // A trailing '/' marks a folder. It becomes '\\' like any separator and sets
    // CRATE_ATTR_FOLDER.
    EXPECT_STREQ(list->GetItem(0)->fileName, "pics\\");
    EXPECT_EQ(list->GetItem(0)->attributes, uint32_t(CRATE_ATTR_FOLDER));
    EXPECT_EQ(list->GetItem(1)->attributes, uint32_t(CRATE_ATTR_HIDDEN));
    // The folder attribute alone makes an entry a folder, with no trailing separator needed.
    EXPECT_EQ(list->GetItem(2)->IsFolder(), 1);
}

TEST(ZipByteTables, EntryFieldsComeFromTheRecords)
{
    CTempDir dir;
    ZipEntry late = ZipEntry::Deflated("late.txt", Lines(10));
    late.dosTime = 0x58AF8000;  // 16:00:00, the time word's top bit set
    // Nine bytes of extra field in the central record only, so extraFieldLength is 9 when the
    // directory is read and 0 when the local header is.
    late.centralExtra = std::string("\x55\x54\x05\x00\x01\x00\x00\x00\x00", 9);
    for (bool scan : {false, true}) {
        SCOPED_TRACE(scan ? "scan mode" : "directory mode");
        ZipLayout layout = BuildZip({late});
        if (scan)
            Put32(layout.bytes, layout.endOffset + 16, 0xFFFFFFFF);
        CCrateUnZip zip;
        ASSERT_EQ(zip.Open(WriteArchive(dir, layout.bytes).c_str()), 1);
        const SCrateFileItem* item = zip.GetFileList()->GetItem(0);
        // In both modes the same DOS word must give the same time.
        EXPECT_EQ(item->fileTime, DosTimeToTime(0x58AF8000));
        EXPECT_EQ(item->method, CRATE_METHOD_DEFLATE);
        EXPECT_EQ(item->crc, Crc32(Lines(10)));
        // data holds the entry's bytes as written to the archive, so its length is the compressed
        // size.
        EXPECT_EQ(item->compressedSize, int64_t(late.data.size()));
        EXPECT_EQ(item->uncompressedSize, int64_t(Lines(10).size()));
        // The only entry starts the file, so its local header is at offset 0.
        EXPECT_EQ(item->headerOffset, 0);
        EXPECT_EQ(item->extraFieldLength, scan ? 0 : 9);
    }
}

TEST(ZipByteTables, MethodCodes)
{
    CTempDir dir;
    const struct
    {
        uint16_t zipMethod;
        int code;
    } cases[] = {{0, CRATE_METHOD_STORED}, {8, CRATE_METHOD_DEFLATE}, {9, CRATE_METHOD_DEFLATE},
                 {12, CRATE_METHOD_BZIP2}, {14, CRATE_METHOD_OTHER}, {99, CRATE_METHOD_OTHER}};
    std::vector<ZipEntry> entries;
    for (const auto& c : cases) {
        // The data stays stored whatever method is written, so only the listing is checked, never
        // extraction.
        entries.push_back(ZipEntry::Stored("m" + std::to_string(c.zipMethod), "data"));
        entries.back().method = c.zipMethod;
    }
    CCrateUnZip zip;
    ASSERT_EQ(zip.Open(WriteArchive(dir, BuildZip(entries).bytes).c_str()), 1);
    for (size_t i = 0; i < entries.size(); ++i)
        EXPECT_EQ(zip.GetFileList()->GetItem(static_cast<int>(i))->method, cases[i].code);
}

TEST(ZipByteTables, Zip64RecordsAreSteppedOver)
{
    CTempDir dir;
    const ZipLayout plain = BuildZip({ZipEntry::Stored("a", "alpha")});
    // A 56-byte ZIP64 end record (signature and 52 zeros) and a 20-byte locator go between the
    // directory and the end record. The end record's offset still points at the directory.
    std::string zip64End = std::string("PK\x06\x06", 4) + std::string(52, '\0');
    std::string locator = std::string("PK\x06\x07", 4) + std::string(16, '\0');
    const std::string bytes = plain.bytes.substr(0, plain.endOffset) + zip64End + locator +
                              plain.bytes.substr(plain.endOffset);
    for (const std::string& prefix : {std::string(), std::string("prefix")}) {
        CCrateUnZip zip;
        EXPECT_EQ(zip.Open(WriteArchive(dir, prefix + bytes).c_str()), 1);
        EXPECT_EQ(zip.GetFileList()->GetCount(), 1);
        // Without a prefix the directory is used. With one, every offset is six bytes off, and the
        // scan must step over both ZIP64 records to reach the end record.
        EXPECT_EQ(IsDirectoryMode(zip), prefix.empty());
    }
}

// Little-endian bytes of a value, count bytes long.
std::string LittleEndian(uint64_t value, int count)
{
    // Bytes come least significant first, and static_cast<char> keeps the low eight bits of each
    // shift. For example, value 0x0102 with count 2 gives "\x02\x01".
    std::string bytes;
    for (int i = 0; i < count; ++i)
        bytes += static_cast<char>(value >> (8 * i));
    return bytes;
}

// An archive of more than 5 GiB, sparse on disk: its second entry lies at
// 5 GiB, its third declares 6 GiB, and its directory beyond 4 GiB is found
// through the ZIP64 locator and end record, as 7z, zip and Python write them.
TEST(ZipByteTables, Zip64OffsetsAndSizesBeyond4GiB)
{
    CTempDir dir;
    // 5 << 30 is 5368709120 bytes and 6 << 30 is 6 GiB; both need more than 32 bits.
    const int64_t far = int64_t(5) << 30;
    const int64_t hugeSize = int64_t(6) << 30;
    ZipEntry first = ZipEntry::Stored("first.txt", "first");
    ZipEntry second = ZipEntry::Stored("second.txt", "beyond 4 GiB");
    // A ZIP64 extra field: header ID 1, data size 8, then the 64-bit local header offset. It
    // stands in for the 0xFFFFFFFF this record is written with.
    second.centralExtra = LittleEndian(1, 2) + LittleEndian(8, 2) + LittleEndian(far, 8);
    ZipEntry huge = ZipEntry::Stored("huge.bin", "h");
    huge.uncompressedSize = 0xFFFFFFFF;
    const std::string secondLocal = LocalHeader(second);
    // Sixteen bytes: the 6 GiB uncompressed size first, then the offset. That is the order the
    // ZIP64 format gives the fields a record marks with 0xFFFFFFFF.
    huge.centralExtra = LittleEndian(1, 2) + LittleEndian(16, 2) + LittleEndian(hugeSize, 8) +
                        LittleEndian(far + secondLocal.size(), 8);
    const std::string directory =
        CentralRecord(first, 0) + CentralRecord(second, 0xFFFFFFFF) + CentralRecord(huge, 0xFFFFFFFF);
    // The directory follows the two local headers written at 5 GiB, and the ZIP64 end record
    // follows the directory.
    const int64_t directoryOffset = far + secondLocal.size() + LocalHeader(huge).size();
    const int64_t zip64End = directoryOffset + directory.size();
    // ZIP64 end record: record size 44, versions 45, both disk numbers as one zero, 3 entries on
    // the disk and in all, then the directory's size and offset. Locator: disk 0, the end record's
    // offset, 1 disk. Last, an end record whose fields all say to look in ZIP64.
    const std::string tail =
        std::string("PK\x06\x06", 4) + LittleEndian(44, 8) + LittleEndian(45, 2) + LittleEndian(45, 2) +
        LittleEndian(0, 8) + LittleEndian(3, 8) + LittleEndian(3, 8) + LittleEndian(directory.size(), 8) +
        LittleEndian(directoryOffset, 8) + std::string("PK\x06\x07", 4) + LittleEndian(0, 4) +
        LittleEndian(zip64End, 8) + LittleEndian(1, 4) + EndRecord(0xFFFF, 0xFFFFFFFF, 0xFFFFFFFF);
    const std::string path = dir / "big.zip";
    {
        std::ofstream file(path, std::ios::binary);
        file << LocalHeader(first);
        // Seeking past the end and writing leaves a hole, so the file is over 5 GiB long with
        // little written.
        file.seekp(far);
        file << secondLocal << LocalHeader(huge) << directory << tail;
        ASSERT_TRUE(file.good());
    }
    CCrateUnZip zip;
    ASSERT_EQ(zip.Open(path.c_str()), 1);
    EXPECT_TRUE(IsDirectoryMode(zip));
    ASSERT_EQ(zip.GetFileList()->GetCount(), 3);
    // Offset and size come from the ZIP64 extra fields, not from the 0xFFFFFFFF in the records.
    EXPECT_EQ(zip.GetFileList()->GetItem(1)->headerOffset, far);
    EXPECT_EQ(zip.GetFileList()->GetItem(2)->uncompressedSize, hugeSize);
    std::string bytes;
    EXPECT_TRUE(ExtractToString(zip, 1, &bytes));
    EXPECT_EQ(bytes, "beyond 4 GiB");
    // Memory holds less than 2 GiB: a larger entry is refused, not cut.
    const std::string diagnostics = CaptureStderr([&] { EXPECT_FALSE(ExtractToString(zip, 2, &bytes)); });
    EXPECT_TRUE(HasDiagnostic(diagnostics, 794));
    EXPECT_EQ(zip.GetLastError(), CRATEERR_TOO_LARGE_FOR_MEMORY);
    // Folder extraction takes the current item, here second.txt, and writes it under out by its
    // name.
    zip.SetCurrentItem(1);
    EXPECT_EQ(zip.ExtractCurrentItemToFolder(Wide(dir / "out").c_str(), nullptr), 1);
    EXPECT_EQ(ReadFile(dir / "out/second.txt"), "beyond 4 GiB");
}

// The end record counts the directory's entries (in 16 bits; a ZIP64 end
// record in 64). A directory holding fewer records than counted has lost
// entries: those there are listed and Open fails with code 65. More records
// than counted are taken, since the 16-bit count of an archive of more than
// 65535 entries without ZIP64 records wraps.
TEST(ZipByteTables, DirectoryHoldingFewerEntriesThanCountedIsDamaged)
{
    const struct
    {
        const char* what;
        uint16_t count;       // the end record's
        int64_t zip64Count;   // the ZIP64 end record's; -1 for none
        int opened;
        int error;
    } cases[] = {
        {"as many as counted", 3, -1, 1, CRATEERR_NONE},
        {"fewer than counted", 5, -1, 0, CRATEERR_ENTRIES_MISSING},
        {"more than counted (a wrapped count)", 1, -1, 1, CRATEERR_NONE},
        {"as many as the ZIP64 count", 0xFFFF, 3, 1, CRATEERR_NONE},
        {"fewer than the ZIP64 count", 0xFFFF, int64_t(1) << 40, 0, CRATEERR_ENTRIES_MISSING},
    };
    CTempDir dir;
    const ZipLayout plain =
        BuildZip({ZipEntry::Stored("a", "alpha"), ZipEntry::Stored("b", "beta"), ZipEntry::Stored("c", "gamma")});
    // The directory starts at the first central record.
    const uint32_t directoryOffset = plain.centralOffsets[0];
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string end = plain.bytes.substr(plain.endOffset);
        // Offsets 8 and 10 of the end record are the entry counts on this disk and in all; both
        // get the same value.
        Put16(end, 8, c.count);
        Put16(end, 10, c.count);
        std::string zip64;
        if (c.zip64Count >= 0)
            zip64 = std::string("PK\x06\x06", 4) + LittleEndian(44, 8) + LittleEndian(45, 2) + LittleEndian(45, 2) +
                    LittleEndian(0, 8) + LittleEndian(c.zip64Count, 8) + LittleEndian(c.zip64Count, 8) +
                    LittleEndian(plain.endOffset - directoryOffset, 8) + LittleEndian(directoryOffset, 8) +
                    std::string("PK\x06\x07", 4) + LittleEndian(0, 4) + LittleEndian(plain.endOffset, 8) +
                    LittleEndian(1, 4);
        CCrateUnZip zip;
        CaptureStderr([&] {
            EXPECT_EQ(zip.Open(WriteArchive(dir, plain.bytes.substr(0, plain.endOffset) + zip64 + end).c_str()),
                      c.opened);
        });
        EXPECT_EQ(zip.GetLastError(), c.error);
        // All three records are listed even when the count says 5 or 1 << 40.
        EXPECT_EQ(zip.GetFileList()->GetCount(), 3);
        // GetDeclaredCount gives the ZIP64 count when that record exists. Otherwise it gives the
        // 16-bit count.
        EXPECT_EQ(zip.GetDeclaredCount(), c.zip64Count >= 0 ? c.zip64Count : c.count);
        EXPECT_TRUE(IsDirectoryMode(zip));
    }
}

TEST(ZipByteTables, EndRecordIsFoundBehindItsComment)
{
    CTempDir dir;
    const struct
    {
        size_t commentLength;
        bool directoryMode;
        int opened;
        int code;
    } cases[] = {
        {1000, true, 1, 0},
        {30000, true, 1, 0},
        // Above the comment limit the record is refused, so the archive is
        // scanned, and the scan refuses it too.
        {40000, false, 0, CRATEERR_COMMENT_ALLOC},
        // Beyond the 64 KiB searched the record is not found at all.
        {65535, false, 0, CRATEERR_COMMENT_ALLOC},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.commentLength);
        // The archive comment ends the file, so the end record starts commentLength + 22 bytes
        // from the end. At 65535 that is 65557 bytes, more than the 65536 searched.
        const std::string bytes = BuildZip({ZipEntry::Stored("a", "alpha")}, std::string(c.commentLength, 'c')).bytes;
        CCrateUnZip zip;
        EXPECT_EQ(zip.Open(WriteArchive(dir, bytes).c_str()), c.opened);
        EXPECT_EQ(zip.GetLastError(), c.code);
        // Either way, the one entry is listed.
        ASSERT_EQ(zip.GetFileList()->GetCount(), 1);
        EXPECT_EQ(IsDirectoryMode(zip), c.directoryMode);
    }
}

TEST(ZipByteTables, ScanModeFailures)
{
    CTempDir dir;
    const ZipEntry first = ZipEntry::Stored("first", "1");
    // second's local header is 30 + 6 = 36 bytes. So 0xFFFFFFFF - 36 + 1 is 0xFFFFFFDC, which read
    // as a signed 32-bit seek is -36.
    ZipEntry wrapping = ZipEntry::Stored("second", "2");
    // A size that, cut to a signed 32-bit seek, would lead back to this very header.
    wrapping.compressedSize = 0xFFFFFFFF - (30 + 6) + 1;
    ZipEntry beyond = ZipEntry::Stored("second", "2");
    // 5000 bytes are declared where one is present.
    beyond.compressedSize = 5000;
    ZipEntry longExtra = ZipEntry::Stored("second", "2");
    // 40000 is above the limit for a local extra field.
    longExtra.localExtra = std::string(40000, 'e');
    ZipEntry withExtra = ZipEntry::Stored("second", "2");
    withExtra.localExtra = std::string(20, 'e');
    const struct
    {
        const char* label;
        // The cut records: 5 of a local header's 30 fixed bytes; 33 = 30 + 3 of the 6 name bytes;
        // 40 = 30 + 6 + 4 of the 20 extra bytes; 7 of the end record's 22. PK\x07\x08 is the data
        // descriptor signature.
        std::string bytes;
        int code;
        int diagnostic;  // 0 for none expected
    } cases[] = {
        {"data said to run past the end", "p" + LocalHeader(first) + LocalHeader(wrapping), CRATEERR_CORRUPTED_FILE, 0},
        {"truncated data", "p" + LocalHeader(first) + LocalHeader(beyond), CRATEERR_CORRUPTED_FILE, 0},
        {"zero signature", "p" + LocalHeader(first) + std::string(8, '\0'), CRATEERR_CORRUPTED_FILE, 0},
        {"local extra above the limit", "p" + LocalHeader(first) + LocalHeader(longExtra), CRATEERR_EXTRA_FIELD_ALLOC, 0},
        {"empty local name", "p" + LocalHeader(first) + LocalHeader(ZipEntry::Stored("", "2")), CRATEERR_INVALID_FILENAME, 1085},
        {"short local header", "p" + LocalHeader(first) + "PK\x03\x04\x14", CRATEERR_CANT_READ_LOCAL_HEADER, 0},
        {"name cut short", "p" + LocalHeader(first) + LocalHeader(ZipEntry::Stored("second", "")).substr(0, 33),
         CRATEERR_CANT_READ_FILENAME, 0},
        {"extra field cut short", "p" + LocalHeader(first) + LocalHeader(withExtra).substr(0, 40),
         CRATEERR_CANT_READ_EXTRA_FIELD, 0},
        {"end record cut short", "p" + LocalHeader(first) + "PK\x05\x06\0\0\0", CRATEERR_CANT_READ_END_RECORD, 0},
        {"unknown record", "p" + LocalHeader(first) + "PK\x07\x08" + std::string(12, '\0'), 0, 343},
    };
    // No case has a central directory, and each starts with "p", so the reader scans. The first
    // entry is read before the damage.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        CCrateUnZip zip;
        const std::string diagnostics =
            CaptureStderr([&] { EXPECT_EQ(zip.Open(WriteArchive(dir, c.bytes).c_str()), 0); });
        EXPECT_EQ(zip.GetLastError(), c.code);
        if (c.diagnostic) {
            EXPECT_TRUE(HasDiagnostic(diagnostics, c.diagnostic));
        }
        // Whatever stops the scan, the first entry stays listed and extracts.
        ASSERT_EQ(zip.GetFileList()->GetCount(), 1);
        std::string data;
        EXPECT_TRUE(ExtractToString(zip, 0, &data));
        EXPECT_EQ(data, "1");
    }
}

TEST(ZipByteTables, OffsetsOutsideTheFileAreRefused)
{
    CTempDir dir;
    ZipLayout far = BuildZip({ZipEntry::Stored("a", "alpha"), ZipEntry::Stored("b", "beta")});
    // The second entry's local header offset beyond 2 GiB: cut to 32 bits it
    // would be a seek the stream refuses, leaving the reader on a real header.
    Put32(far.bytes, far.centralOffsets[1] + 42, 0x80000000u + far.localOffsets[1]);
    CCrateUnZip zip;
    // Opening succeeds because only one record's offset is wrong. Entry 0 extracts; entry 1 then
    // fails with 776 and CRATEERR_CORRUPTED_FILE.
    ASSERT_EQ(zip.Open(WriteArchive(dir, far.bytes).c_str()), 1);
    std::string data;
    EXPECT_TRUE(ExtractToString(zip, 0, &data));
    std::string diagnostics = CaptureStderr([&] { EXPECT_FALSE(ExtractToString(zip, 1, &data)); });
    EXPECT_TRUE(HasDiagnostic(diagnostics, 776));
    EXPECT_EQ(zip.GetLastError(), CRATEERR_CORRUPTED_FILE);

    ZipLayout lost = BuildZip({ZipEntry::Stored("a", "alpha")});
    // A directory offset of 0x7FFFFF00, below 2 GiB but beyond this small file.
    Put32(lost.bytes, lost.endOffset + 16, 0x7FFFFF00);
    diagnostics = CaptureStderr([&] { EXPECT_EQ(zip.Open(WriteArchive(dir, lost.bytes).c_str()), 0); });
    // Open fails with 297 and lists nothing, not even "a".
    EXPECT_TRUE(HasDiagnostic(diagnostics, 297));
    EXPECT_EQ(zip.GetFileList()->GetCount(), 0);
}

TEST(ZipByteTables, CloseForgetsTheArchiveAndTheSelection)
{
    CTempDir dir;
    CCrateUnZip zip;
    // The empty first name is refused with its code while "a" is kept, so Open returns 1 with an
    // error set.
    const std::string bytes = BuildZip({ZipEntry::Stored("", "x"), ZipEntry::Stored("a", "a")}).bytes;
    CaptureStderr([&] { EXPECT_EQ(zip.Open(WriteArchive(dir, bytes).c_str()), 1); });
    EXPECT_EQ(zip.GetLastError(), CRATEERR_INVALID_FILENAME);
    zip.SetCurrentItem(0);
    // Close clears the error code and the listing, and drops the item chosen by SetCurrentItem.
    zip.Close();
    EXPECT_EQ(zip.GetLastError(), 0);
    EXPECT_EQ(zip.GetFileList()->GetCount(), 0);
    const std::string diagnostics = CaptureStderr([&] {
        CCrateMemIO memory;
        // With nothing open, extracting the current item returns 0 with diagnostic 792.
        EXPECT_EQ(zip.ExtractCurrentItemToStream(&memory), 0);
    });
    EXPECT_TRUE(HasDiagnostic(diagnostics, 792));
}
