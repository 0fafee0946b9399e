// The ZTK extractor: opening, listing, selecting and extracting entries.
#include <zlib.h>

#include <functional>
#include <vector>

#include "ZtkTestBook.h"

namespace {

const char* const kUnBond = "crate/CrateUnBond";

// A memory target that remembers the length of every write.
class BlockRecorder : public CCrateMemIO
{
public:
    // Each write length is recorded before it is passed on to the memory target. This shows how
    // extraction splits an entry into writes.
    int Write(const void* buffer, int length) override
    {
        blocks.push_back(length);
        return CCrateMemIO::Write(buffer, length);
    }
    std::vector<int> blocks;
};

// A sink that records what the extractor reports and may cancel.
class RecordingSink : public ICrateEvent
{
public:
    void OnStartFile(const SCrateFileItem*, int*) override {}
    void OnProgress(int64_t, int*) override {}
    // Completion codes and errors are recorded in order. A null error name is stored as "(none)",
    // and reserved must always be 0.
    void OnCompleteFile(int errorCode) override { completed.push_back(errorCode); }
    void OnError(int errorCode, const wchar_t* name, int reserved) override
    {
        errors.push_back({errorCode, name ? name : L"(none)"});
        EXPECT_EQ(reserved, 0);
    }
    // Queries count from 1, and only the query equal to cancelAtQuery answers cancel. The default
    // of -1 never cancels.
    void OnQueryCancel(int* cancel) override
    {
        ++queries;
        *cancel = queries == cancelAtQuery ? 1 : 0;
    }
    std::vector<int> completed;
    std::vector<std::pair<int, std::wstring>> errors;
    int queries = 0;
    int cancelAtQuery = -1;
};

// ---- opening and extracting

TEST_F(UnBondTest, EveryModeExtractsThePlainBytes)
{
    for (int mode : {0, 1, 2}) {
        // Key byte 0 matters because the fixed-byte mode then XORs with 0xFF instead.
        for (unsigned char keyByte : {0x00, 0x5A}) {
            SCOPED_TRACE(testing::Message() << "mode " << mode << " key " << int(keyByte));
            SZtkBook book = SampleBook(mode);
            book.uuid[8] = keyByte;
            // The entry chunks really hold scrambled bytes in modes 1 and 2.
            std::unique_ptr<CBondChunk> tree = ZtkBuildTree(book);
            // Root child 0 is HEAD, and entry i's data is root child i + 1, so child 1 holds the
            // first entry's stored bytes.
            const CBondChunk* first = tree->GetChild(1);
            EXPECT_EQ(Bytes(first->GetData(), first->GetData() + first->GetDataSize()) == book.entries[0].bytes,
                      mode == 0);

            StderrCapture err;
            ASSERT_EQ(m_unbond.Open(Write(book).c_str()), 1);
            EXPECT_EQ(m_unbond.GetLastError(), CRATEERR_NONE);
            // Books in modes 1 and 2 are still not reported as encrypted, because they extract
            // without any password.
            EXPECT_EQ(m_unbond.IsEncrypted(), 0);
            ASSERT_EQ(m_unbond.GetFileList()->GetCount(), static_cast<int>(book.entries.size()));
            for (size_t i = 0; i < book.entries.size(); ++i) {
                Bytes bytes;
                EXPECT_TRUE(ExtractBytes(static_cast<int>(i), bytes)) << i;
                EXPECT_EQ(bytes, book.entries[i].bytes) << i;
            }
            EXPECT_EQ(err.Take(), "");
        }
    }
}

TEST_F(UnBondTest, EntriesAndBookInformationAreListed)
{
    SZtkBook book = SampleBook();
    std::unique_ptr<CBondChunk> tree = ZtkBuildTree(book);
    // A second tree built from the same book gets the offsets the writer uses. The second entry's
    // record is root child 2, and headerOffset must match its offset.
    ZtkFixOffsets(*tree);
    Write(book);
    ASSERT_EQ(m_unbond.Open(WidePathOf("book.ztk").c_str()), 1);
    const CCrateFileList& list = *m_unbond.GetFileList();
    const SCrateFileItem* second = list.GetItem(1);
    // Both '/' and '\\' separators come out as '\\'. The narrow name is the UTF-8 form of the wide
    // one.
    EXPECT_STREQ(second->fileNameW, L"dir\\p002.bin");
    EXPECT_STREQ(second->fileName, "dir\\p002.bin");
    EXPECT_EQ(second->uncompressedSize, 1);
    EXPECT_EQ(second->headerOffset, static_cast<int64_t>(tree->GetChildOffsetAt(2)));
    EXPECT_EQ(second->crc, crc32(0, book.entries[1].bytes.data(), 1));
    EXPECT_EQ(second->fileTime, 0);
    EXPECT_EQ(second->attributes, 0u);
    EXPECT_EQ(m_unbond.GetBookInfo().title, L"Sample");
    EXPECT_EQ(m_unbond.GetBookInfo().writer, L"Writer");
    EXPECT_EQ(m_unbond.GetBookInfo().hasInfo, 1);
    // Close empties the entry list and the book information.
    m_unbond.Close();
    EXPECT_EQ(m_unbond.GetFileList()->GetCount(), 0);
    EXPECT_EQ(m_unbond.GetBookInfo().title, L"");
}

// Every way an open fails or stops early, with the code and the entries kept.
TEST_F(UnBondTest, DamagedOrUnsupportedBooksAreRefused)
{
    using Alter = std::function<void(CBondChunk&)>;
    // These helpers turn a change to one directory record, or to the HEAD chunk, into an
    // alteration of the whole root that WriteAltered can apply.
    auto record = [](int index, Alter change) { return [=](CBondChunk& root) { change(*ZtkRecord(root, index)); }; };
    auto head = [](Alter change) { return [=](CBondChunk& root) { change(*root.FindChild(BondId("HEAD"))); }; };
    struct Case
    {
        const char* what;
        Alter alter;
        int opened;
        int error;
        int entries;
        int line;
    };
    // Records before a bad one stay listed: a bad third record keeps 2 entries. Some damage still
    // opens but leaves code 256, the corrupted-file code also seen in the stopped-directory test.
    // Zero COMP and PSWD values are accepted.
    const Case cases[] = {
        {"newest version", [](CBondChunk& r) { r.SetPropertyInt(BondId("VERS"), 0x20090113); }, 1, 0, 6, 0},
        {"newer version", [](CBondChunk& r) { r.SetPropertyInt(BondId("VERS"), 0x20090114); }, 0, 512, 0, 106},
        {"mode 3", head([](CBondChunk& h) { h.SetPropertyInt(BondId("ENCR"), 3); }), 0, 512, 0, 135},
        {"third record not FINF", record(2, [](CBondChunk& c) { c.ResetWithId(BondId("FINX")); }), 1, 256, 2, 166},
        {"record without POS4", record(3, [](CBondChunk& c) { c.ResetWithId(BondId("FINF")); c.SetPropertyText(BondId("NAME"), L"x"); }), 1, 256, 3, 171},
        {"record without NAME", record(3, [](CBondChunk& c) { c.ResetWithId(BondId("FINF")); c.SetPropertyInt(BondId("POS4"), 0); }), 1, 256, 3, 171},
        {"POS4 of 8 bytes", record(3, [](CBondChunk& c) { c.SetProperty(BondId("POS4"), "12345678", 8); }), 1, 256, 3, 172},
        {"COMP in the fifth record", record(4, [](CBondChunk& c) { c.SetPropertyInt(BondId("COMP"), 1); }), 0, 512, 4, 190},
        {"PSWD in the fifth record", record(4, [](CBondChunk& c) { c.SetPropertyInt(BondId("PSWD"), 1); }), 0, 512, 4, 198},
        {"COMP and PSWD zero", record(4, [](CBondChunk& c) { c.SetPropertyInt(BondId("COMP"), 0); c.SetPropertyInt(BondId("PSWD"), 0); }), 1, 0, 6, 0},
        {"no LIST", head([](CBondChunk& h) { h.GetChild(0)->ResetWithId(BondId("LIS_")); }), 0, 256, 0, 156},
        {"first child not HEAD", [](CBondChunk& r) { r.GetChild(0)->ResetWithId(BondId("HEAX")); }, 0, 0, 0, 123},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = WriteAltered(SampleBook(), c.alter);
        // A fresh extractor per case keeps one case's entries and error code from carrying into
        // the next.
        CCrateUnBond unbond;
        StderrCapture err;
        EXPECT_EQ(unbond.Open(path.c_str()), c.opened);
        const std::string text = err.Take();
        EXPECT_EQ(unbond.GetLastError(), c.error);
        EXPECT_EQ(unbond.GetFileList()->GetCount(), c.entries);
        if (c.line)
            EXPECT_TRUE(HasDiag(text, kUnBond, c.line)) << text;
        else
            EXPECT_EQ(text, "");
    }
}

TEST_F(UnBondTest, StoppedDirectoryOpensWithOrWithoutFileSize)
{
    for (bool withFileSize : {true, false}) {
        SCOPED_TRACE(withFileSize);
        SZtkBook book = SampleBook();
        book.withFileSize = withFileSize;
        // The bad third record gives the same result whether or not the book carries a file size:
        // it opens with 2 entries, one diagnostic and the corrupted-file code.
        const std::string path = WriteAltered(book, [](CBondChunk& r) { ZtkRecord(r, 2)->ResetWithId(BondId("FINX")); });
        CCrateUnBond unbond;
        StderrCapture err;
        EXPECT_EQ(unbond.Open(path.c_str()), 1);
        EXPECT_EQ(err.Take(), Diag(kUnBond, 166));
        EXPECT_EQ(unbond.GetLastError(), CRATEERR_CORRUPTED_FILE);
        EXPECT_EQ(unbond.GetFileList()->GetCount(), 2);
    }
}

TEST_F(UnBondTest, FileSizeOneByteOffKeepsTheEntriesButFails)
{
    for (int delta : {-1, 1}) {
        std::unique_ptr<CBondChunk> root = ZtkBuildTree(SampleBook());
        ZtkFixOffsets(*root);
        // FSIZ is set after the offsets are fixed, so it is one byte below or above the real
        // total. Either way the open fails, yet all 6 entries stay listed.
        root->SetPropertyInt(BondId("FSIZ"), static_cast<uint32_t>(root->GetTotalSize() + delta));
        ASSERT_TRUE(ZtkWriteRaw(*root, PathOf("off.ztk").c_str()));
        StderrCapture err;
        EXPECT_EQ(m_unbond.Open(PathOf("off.ztk").c_str()), 0);
        EXPECT_EQ(err.Take(), Diag(kUnBond, 235));
        EXPECT_EQ(m_unbond.GetLastError(), CRATEERR_CORRUPTED_FILE);
        EXPECT_EQ(m_unbond.GetFileList()->GetCount(), 6);
    }
}

TEST_F(UnBondTest, ShortFilesAreNotArchivesAndMissingFilesCannotOpen)
{
    const Bytes sixteen = {'Z', 'T', 'K', '0', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    // Every prefix of a header shorter than 16 bytes, the empty file included, is not an archive.
    // The full 16 bytes with nothing after them are a corrupted book instead.
    for (size_t length = 0; length < 16; ++length) {
        WriteFileBytes(PathOf("short.ztk"), Bytes(sixteen.begin(), sixteen.begin() + length));
        StderrCapture err;
        EXPECT_EQ(m_unbond.Open(PathOf("short.ztk").c_str()), 0);
        EXPECT_TRUE(HasDiag(err.Take(), kUnBond, 86));
        EXPECT_EQ(m_unbond.GetLastError(), CRATEERR_NOT_ARCHIVE) << length;
    }
    WriteFileBytes(PathOf("empty.ztk"), sixteen);
    {
        StderrCapture err;
        EXPECT_EQ(m_unbond.Open(PathOf("empty.ztk").c_str()), 0);
        EXPECT_EQ(err.Take(), Diag(kUnBond, 115));
        EXPECT_EQ(m_unbond.GetLastError(), CRATEERR_CORRUPTED_FILE);
    }
    StderrCapture err;
    EXPECT_EQ(m_unbond.Open(PathOf("missing.ztk").c_str()), 0);
    EXPECT_EQ(m_unbond.GetLastError(), CRATEERR_CANT_OPEN_FILE);
    EXPECT_EQ(m_unbond.Open(WidePathOf("missing.ztk").c_str()), 0);
    EXPECT_EQ(m_unbond.GetLastError(), CRATEERR_CANT_OPEN_FILE);
    // Each missing file prints the stream's diagnostic and then the extractor's own, once for the
    // narrow name and once for the wide one.
    EXPECT_EQ(err.Take(), Diag("crate/bond/BondIOStdio", 27) + Diag(kUnBond, 52) +
                              Diag("crate/bond/BondIOStdio", 38) + Diag(kUnBond, 70));
}

TEST_F(UnBondTest, KeyTableModeOpensAsEncryptedAndRefusesEveryEntry)
{
    const std::string keyTable = WriteAltered(SampleBook(), [](CBondChunk& r) {
        r.FindChild(BondId("HEAD"))->SetPropertyInt(BondId("ENCR"), 256);
    }, "keytable.ztk");
    // Mode 256 opens and marks the book and every entry encrypted. Extraction then fails with the
    // invalid-password code after Decode refuses the data.
    ASSERT_EQ(m_unbond.Open(keyTable.c_str()), 1);
    EXPECT_EQ(m_unbond.IsEncrypted(), 1);
    EXPECT_EQ(m_unbond.GetFileList()->GetItem(0)->encrypted, 1);
    Bytes bytes;
    StderrCapture err;
    EXPECT_FALSE(ExtractBytes(0, bytes));
    EXPECT_EQ(err.Take(), Diag("crate/bond/BondEncr", 162) + Diag(kUnBond, 400));
    EXPECT_EQ(m_unbond.GetLastError(), CRATEERR_INVALID_PASSWORD);

    // The same extractor opening a plain book no longer calls it encrypted.
    ASSERT_EQ(m_unbond.Open(Write(SampleBook()).c_str()), 1);
    EXPECT_EQ(m_unbond.IsEncrypted(), 0);
    EXPECT_EQ(m_unbond.GetFileList()->GetItem(0)->encrypted, 0);
}

TEST_F(UnBondTest, EntryOfTenThousandBytesIsReadInBlocks)
{
    ASSERT_EQ(m_unbond.Open(Write(SampleBook(CBondEncr::kCounter)).c_str()), 1);
    BlockRecorder target;
    m_unbond.SetCurrentItem(0);
    ASSERT_EQ(m_unbond.ExtractCurrentItemToStream(&target), 1);
    // The 10000-byte entry is written in blocks of 4096, 4096 and 10000 - 8192 = 1808.
    EXPECT_EQ(target.blocks, (std::vector<int>{4096, 4096, 1808}));
}

TEST_F(UnBondTest, ExtractionFailuresLeaveTheRightCodeAndBytes)
{
    SZtkBook book = SampleBook(CBondEncr::kCounter);
    const Bytes altered = [&] {
        Bytes bytes = book.entries[3].bytes;
        // Entry 3's stored, scrambled byte 4500 is flipped in the tree. Since descrambling XORs
        // each byte on its own, the plain output differs in that same byte, and this copy predicts
        // it.
        bytes[4500] ^= 1;
        return bytes;
    }();
    const std::string path = WriteAltered(book, [&](CBondChunk& root) {
        ZtkRecord(root, 0)->SetPropertyInt(BondId("SIZE"), 0);
        // 0x7FFFFFF0 is beyond the file, and 0x80000000 is 2 GiB.
        ZtkRecord(root, 1)->SetPropertyInt(BondId("SIZE"), 0x7FFFFFF0);
        ZtkRecord(root, 2)->SetPropertyInt(BondId("SIZE"), 0x80000000u);
        CBondChunk* chunk = root.GetChild(4);  // entry 3, still scrambled
        unsigned char* data = static_cast<unsigned char*>(std::malloc(chunk->GetDataSize()));
        std::memcpy(data, chunk->GetData(), chunk->GetDataSize());
        data[4500] ^= 1;
        chunk->SetData(data, chunk->GetDataSize());
        // A SIZE of 100 is below the entry's 300 data bytes. With the CRC of the first 100 bytes,
        // extraction succeeds but prints a diagnostic.
        ZtkRecord(root, 4)->SetPropertyInt(BondId("SIZE"), 100);
        ZtkRecord(root, 4)->SetPropertyInt(BondId("CRC3"), crc32(0, book.entries[4].bytes.data(), 100));
        // Read little-endian, the first four bytes are 0x00002001 = 8193, the entry's real size.
        // The trailing 0xFF bytes are ignored.
        ZtkRecord(root, 5)->SetProperty(BondId("SIZE"), "\x01\x20\x00\x00\xff\xff\xff\xff", 8);
    });
    ASSERT_EQ(m_unbond.Open(path.c_str()), 1);
    struct Case
    {
        const char* what;
        int index;
        bool extracted;
        int error;  // the code afterwards: failures without a code keep the previous one, a success clears it
        int line;
        bool prepared;
    };
    const Case cases[] = {
        {"SIZE 0", 0, false, CRATEERR_NONE, 0, false},
        {"SIZE beyond the file", 1, false, CRATEERR_NONE, 395, false},
        {"SIZE of 2 GiB or more", 2, false, CRATEERR_TOO_LARGE_FOR_MEMORY, 361, false},
        {"altered bytes", 3, false, CRATEERR_CRC_MISMATCH, 414, true},
        {"SIZE below the data size", 4, true, CRATEERR_NONE, 383, true},
        {"SIZE of 8 bytes uses the first 4", 5, true, CRATEERR_NONE, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CCrateMemIO target;
        m_unbond.SetCurrentItem(c.index);
        StderrCapture err;
        EXPECT_EQ(m_unbond.ExtractCurrentItemToStream(&target), c.extracted ? 1 : 0);
        const std::string text = err.Take();
        if (c.line)
            EXPECT_TRUE(HasDiag(text, kUnBond, c.line)) << text;
        else
            EXPECT_EQ(text, "");
        EXPECT_EQ(m_unbond.GetLastError(), c.error);
        // A failure before reading begins leaves the target without a buffer. Later failures leave
        // one.
        EXPECT_EQ(target.GetBuffer() != nullptr, c.prepared);
    }
    // The target keeps the bytes of an entry whose CRC failed.
    Bytes bytes;
    StderrCapture err;
    // Even after a CRC mismatch, the target keeps every byte that was read.
    EXPECT_FALSE(ExtractBytes(3, bytes));
    EXPECT_EQ(bytes, altered);
}

TEST_F(UnBondTest, SelectionByIndexAndWideName)
{
    ASSERT_EQ(m_unbond.Open(Write(SampleBook()).c_str()), 1);
    CCrateMemIO target;
    StderrCapture err;
    // No item is selected yet, index 6 is accepted but is past the last entry, and the narrow
    // lookup of an existing name answers 0. Three diagnostics cover these four failures.
    EXPECT_EQ(m_unbond.ExtractCurrentItemToStream(&target), 0);  // nothing selected yet
    EXPECT_EQ(m_unbond.SetCurrentItem(6), 1);
    EXPECT_EQ(m_unbond.ExtractCurrentItemToStream(&target), 0);
    EXPECT_EQ(m_unbond.SetCurrentItemByName("p003.bin"), 0);
    EXPECT_EQ(m_unbond.SetCurrentItemByName(L"NOPE.BIN"), 0);
    EXPECT_EQ(err.Take(), Diag("crate/CrateDef", 491) + Diag(kUnBond, 267) + Diag(kUnBond, 274));
    // The wide name lookup ignores case and expects '\\' separators.
    EXPECT_EQ(m_unbond.SetCurrentItemByName(L"DIR\\P002.BIN"), 1);
    ASSERT_EQ(m_unbond.ExtractCurrentItemToStream(&target), 1);
    EXPECT_EQ(target.GetSize(), 1);
}

// ---- folders, paths and batches

TEST_F(UnBondTest, UnicodeNamesRoundTripAndExtractIntoFolders)
{
    SZtkBook book = SampleBook();
    // The Korean name uses '/' and the Japanese name uses '\\'. Both are stored with '\\' and
    // extracted into real subfolders.
    book.entries[0].name = L"\uD55C\uAD6D\uC5B4/\uADF8\uB9BC.bin";    // Korean, a folder and a file
    book.entries[1].name = L"\u65E5\u672C\u8A9E\\\u5199\u771F.bin";   // Japanese
    ASSERT_EQ(m_unbond.Open(Write(book).c_str()), 1);
    const SCrateFileItem* korean = m_unbond.GetFileList()->GetItem(0);
    EXPECT_STREQ(korean->fileNameW, L"\uD55C\uAD6D\uC5B4\\\uADF8\uB9BC.bin");
    EXPECT_STREQ(korean->fileName, "\xED\x95\x9C\xEA\xB5\xAD\xEC\x96\xB4\\\xEA\xB7\xB8\xEB\xA6\xBC.bin");
    // The result is released with std::free, and converting the narrow form back gives the same
    // wide name.
    wchar_t* back = NarrowToWideAlloc(korean->fileName, 0);
    EXPECT_STREQ(back, korean->fileNameW);
    std::free(back);
    EXPECT_EQ(m_unbond.SetCurrentItemByName(L"\u65E5\u672C\u8A9E\\\u5199\u771F.BIN"), 1);

    StderrCapture err;
    ASSERT_EQ(m_unbond.ExtractAllToFolder(WidePathOf("out").c_str()), 1);
    EXPECT_EQ(err.Take(), "");
    EXPECT_EQ(ReadFileBytes(PathOf(u8"out/\uD55C\uAD6D\uC5B4/\uADF8\uB9BC.bin")), book.entries[0].bytes);
    EXPECT_EQ(ReadFileBytes(PathOf(u8"out/\u65E5\u672C\u8A9E/\u5199\u771F.bin")), book.entries[1].bytes);
    EXPECT_EQ(ReadFileBytes(PathOf("out/p006.bin")), book.entries[5].bytes);
}

TEST_F(UnBondTest, FolderWithOrWithoutTrailingSeparatorGivesOnePath)
{
    const SZtkBook book = SampleBook();
    ASSERT_EQ(m_unbond.Open(Write(book).c_str()), 1);
    m_unbond.SetCurrentItem(4);
    // "a", "a/" and "b\\" each name one folder, so a trailing '/' or '\\' adds no empty component.
    // The name "sub\\x.bin" creates the subfolder sub.
    for (const std::wstring& folder : {WidePathOf("a"), WidePathOf("a/"), WidePathOf("b\\")}) {
        std::filesystem::remove_all(PathOf("a"));
        std::filesystem::remove_all(PathOf("b"));
        ASSERT_EQ(m_unbond.ExtractCurrentItemToFolder(folder.c_str(), L"sub\\x.bin"), 1);
        const std::string dir = folder.find(L"b\\") != std::wstring::npos ? "b" : "a";
        EXPECT_EQ(ReadFileBytes(PathOf(dir + "/sub/x.bin")), book.entries[4].bytes);
    }
}

TEST_F(UnBondTest, LongPathsWorkUpToTheFileSystemLimit)
{
    ASSERT_EQ(m_unbond.Open(Write(SampleBook()).c_str()), 1);
    m_unbond.SetCurrentItem(1);
    const std::string longFolder = std::string(200, 'd') + "/" + std::string(200, 'e');
    // Two 200-character components under the scratch folder still extract.
    ASSERT_EQ(m_unbond.ExtractCurrentItemToFolder(WidePathOf(longFolder).c_str(), nullptr), 1);
    EXPECT_TRUE(std::filesystem::exists(PathOf(longFolder + "/dir/p002.bin")));

    // A single 5000-character component cannot be created, which gives the can't-create code.
    const std::wstring tooLong = WidePathOf(std::string(5000, 'f'));
    StderrCapture err;
    EXPECT_EQ(m_unbond.ExtractCurrentItemToFolder(tooLong.c_str(), nullptr), 0);
    EXPECT_EQ(err.Take(), Diag(kUnBond, 345));
    EXPECT_EQ(m_unbond.GetLastError(), CRATEERR_CANT_CREATE_FILE);
}

TEST_F(UnBondTest, TraversalInTheFolderOrTheNameIsRefused)
{
    SZtkBook book = SampleBook();
    book.entries[0].name = L"../escape.bin";
    book.entries[1].name = L"..\\escape2.bin";
    ASSERT_EQ(m_unbond.Open(Write(book).c_str()), 1);
    RecordingSink sink;
    m_unbond.SetEvent(&sink);
    const std::wstring inner = WidePathOf("in");
    struct Case
    {
        int index;
        std::wstring folder;
        const wchar_t* name;
    };
    // Entry names starting with ".." in either separator are refused, and so are given names that
    // are absolute or climb out. "sub/./../../x.bin" goes sub, then stays, then back to "in", then
    // escapes it.
    const Case cases[] = {
        {0, inner, nullptr},
        {1, inner, nullptr},
        {4, inner, L"../given.bin"},
        {4, inner, L"/absolute.bin"},
        {4, inner, L"sub/./../../x.bin"},
    };
    for (const Case& c : cases) {
        m_unbond.SetCurrentItem(c.index);
        StderrCapture err;
        EXPECT_EQ(m_unbond.ExtractCurrentItemToFolder(c.folder.c_str(), c.name), 0);
        EXPECT_EQ(err.Take(), Diag(kUnBond, 288));
        EXPECT_EQ(m_unbond.GetLastError(), CRATEERR_INVALID_FOLDER);
    }
    // Each refusal also reaches the sink as a completion with the invalid-folder code. The scratch
    // folder then holds nothing but the book.
    EXPECT_EQ(sink.completed, std::vector<int>(5, CRATEERR_INVALID_FOLDER));
    std::vector<std::string> written;
    for (const auto& each : std::filesystem::recursive_directory_iterator(m_dir))
        written.push_back(each.path().filename().string());
    EXPECT_EQ(written, std::vector<std::string>{"book.ztk"});

    // The folder itself is the caller's choice, ".." and all.
    m_unbond.SetCurrentItem(4);
    // "in/../in" resolves to "in", so ".." in the folder itself is accepted.
    EXPECT_EQ(m_unbond.ExtractCurrentItemToFolder((inner + L"/../in").c_str(), nullptr), 1);
    EXPECT_EQ(ReadFileBytes(PathOf("in/p005.bin")), book.entries[4].bytes);
}

TEST_F(UnBondTest, OutputThatCannotBeCreatedOrWrittenFails)
{
    ASSERT_EQ(m_unbond.Open(Write(SampleBook()).c_str()), 1);
    WriteFileBytes(PathOf("plain"), Bytes(1, 0));
    struct Case
    {
        const char* what;
        int index;
        std::wstring path;
        int error;
        int line;
    };
    // The folder cannot be made where "plain" is a file, and /dev/full cannot be created as an
    // output file. Both cases give the can't-create code.
    const Case cases[] = {
        {"folder under a file", 0, WidePathOf("plain/sub/x.bin"), CRATEERR_CANT_CREATE_FILE, 345},
        {"a device, not a file", 0, L"/dev/full", CRATEERR_CANT_CREATE_FILE, 345},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_unbond.SetCurrentItem(c.index);
        StderrCapture err;
        EXPECT_EQ(m_unbond.ExtractCurrentItemToPath(c.path.c_str()), 0);
        EXPECT_TRUE(HasDiag(err.Take(), kUnBond, c.line));
        EXPECT_EQ(m_unbond.GetLastError(), c.error);
    }
}

TEST_F(UnBondTest, BatchesReportFailuresGoOnAndStopWhenCancelled)
{
    SZtkBook book = SampleBook();
    const std::string path = WriteAltered(book, [](CBondChunk& root) {
        // A stored CRC of 0 makes entry 2, p003.bin, fail its check. The batch still reports
        // success, asks about cancelling once per entry (6 times) and writes the later entries.
        ZtkRecord(root, 2)->SetPropertyInt(BondId("CRC3"), 0);
    });
    ASSERT_EQ(m_unbond.Open(path.c_str()), 1);
    RecordingSink sink;
    m_unbond.SetEvent(&sink);
    StderrCapture err;
    EXPECT_EQ(m_unbond.ExtractAllToFolder(WidePathOf("all").c_str()), 1);
    EXPECT_EQ(sink.queries, 6);
    ASSERT_EQ(sink.errors.size(), 1u);
    EXPECT_EQ(sink.errors[0], std::make_pair(int(CRATEERR_CRC_MISMATCH), std::wstring(L"p003.bin")));
    EXPECT_EQ(ReadFileBytes(PathOf("all/p006.bin")), book.entries[5].bytes);

    const int some[] = {4, 0};
    // Items are taken in the order given: entry 4, then entry 0.
    EXPECT_EQ(m_unbond.ExtractMultiItemsToFolder(some, 2, WidePathOf("some").c_str()), 1);
    EXPECT_EQ(ReadFileBytes(PathOf("some/p005.bin")), book.entries[4].bytes);
    EXPECT_EQ(ReadFileBytes(PathOf("some/p001.bin")), book.entries[0].bytes);

    const int invalid[] = {1, 99, 0};
    // Index 99 fails the whole batch with the invalid-index code, and entry 0 after it is never
    // written.
    EXPECT_EQ(m_unbond.ExtractMultiItemsToFolder(invalid, 3, WidePathOf("invalid").c_str()), 0);
    EXPECT_EQ(m_unbond.GetLastError(), CRATEERR_INVALID_INDEX);
    EXPECT_FALSE(std::filesystem::exists(PathOf("invalid/p001.bin")));

    sink.queries = 0;
    // Cancelling at the second query leaves entries 0 and 1 written and stops before entry 2, with
    // the cancelled code.
    sink.cancelAtQuery = 2;
    EXPECT_EQ(m_unbond.ExtractAllToFolder(WidePathOf("cancel").c_str()), 0);
    EXPECT_EQ(m_unbond.GetLastError(), CRATEERR_CANCELED);
    EXPECT_TRUE(std::filesystem::exists(PathOf("cancel/dir/p002.bin")));
    EXPECT_FALSE(std::filesystem::exists(PathOf("cancel/p003.bin")));
}

}  // namespace
