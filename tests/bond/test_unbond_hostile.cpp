// The ZTK extractor against damaged and crafted books: every one fails
// cleanly, without reading or writing out of bounds or allocating more than
// the file holds.
#include "ZtkTestBook.h"

namespace {

SZtkBook TinyBook(int mode, bool withFileSize)
{
    SZtkBook book;
    book.mode = mode;
    book.uuid[8] = 0x3C;
    book.withFileSize = withFileSize;
    book.texts = {{BondId("TITL"), L"T"}};
    book.entries = {{L"a", PatternBytes(40, 1)}, {L"b/c", PatternBytes(3, 2)}, {L"d", PatternBytes(25, 3)}};
    return book;
}

// Each prefix of a book either fails to open or lists entries that extract
// to their exact bytes or fail.
TEST_F(UnBondTest, EveryTruncationFailsCleanly)
{
    for (bool withFileSize : {true, false}) {
        const SZtkBook book = TinyBook(CBondEncr::kCounter, withFileSize);
        const Bytes whole = ReadFileBytes(Write(book, "whole.ztk"));
        for (size_t length = 0; length < whole.size(); ++length) {
            SCOPED_TRACE(testing::Message() << "FSIZ " << withFileSize << ", " << length << " bytes");
            WriteFileBytes(PathOf("cut.ztk"), Bytes(whole.begin(), whole.begin() + length));
            CCrateUnBond unbond;
            StderrCapture err;
            const int opened = unbond.Open(PathOf("cut.ztk").c_str());
            if (withFileSize) {
                EXPECT_EQ(opened, 0);
            }
            int extracted = 0;
            for (int i = 0; i < unbond.GetFileList()->GetCount(); ++i) {
                CCrateMemIO target;
                unbond.SetCurrentItem(i);
                if (unbond.ExtractCurrentItemToStream(&target)) {
                    ++extracted;
                    EXPECT_EQ(Bytes(target.GetBuffer(), target.GetBuffer() + target.GetSize()), book.entries[i].bytes);
                }
            }
            EXPECT_LT(extracted, 3);  // the last entry's bytes are never all there
        }
    }
}

// Books with crafted sizes in "HEAD": deep nesting, and lengths far beyond
// the file for a property value, a child area and a data area.
TEST_F(UnBondTest, CraftedHeadsAreRefused)
{
    struct Case
    {
        const char* what;
        Bytes head;
    };
    Bytes deep;
    const int levels = 100000;
    for (int i = 0; i < levels; ++i)
        PutHeader(deep, i == 0 ? "HEAD" : "NEST", 0, static_cast<uint32_t>(16 * (levels - 1 - i)), 0);
    Bytes hugeValue;
    PutHeader(hugeValue, "HEAD", 8, 0, 0);
    PutU32(hugeValue, BondId("TITL"));
    PutU32(hugeValue, 0x7FFFFFF0);
    Bytes hugeChildren, hugeData;
    PutHeader(hugeChildren, "HEAD", 0, 0xFFFFFFF0u, 0);
    PutHeader(hugeData, "HEAD", 0, 0, 0xFFFFFFF0u);
    const Case cases[] = {{"deep nesting", deep}, {"huge value", hugeValue}, {"huge children", hugeChildren}, {"huge data", hugeData}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes file;
        PutHeader(file, "ZTK0", 0, static_cast<uint32_t>(c.head.size()), 0);
        file.insert(file.end(), c.head.begin(), c.head.end());
        file.resize(file.size() + 64, 0x5A);
        WriteFileBytes(PathOf("crafted.ztk"), file);
        CCrateUnBond unbond;
        StderrCapture err;
        EXPECT_EQ(unbond.Open(PathOf("crafted.ztk").c_str()), 0);
        EXPECT_TRUE(HasDiag(err.Take(), "crate/CrateUnBond", 123));
        EXPECT_EQ(unbond.GetFileList()->GetCount(), 0);
    }
}

// A directory record pointing outside the file, and an entry chunk whose
// child area claims far more than the file holds.
TEST_F(UnBondTest, CraftedEntryChunksFailTheirExtraction)
{
    const SZtkBook book = TinyBook(CBondEncr::kNone, false);
    std::unique_ptr<CBondChunk> root = ZtkBuildTree(book);
    ZtkFixOffsets(*root);
    ZtkRecord(*root, 1)->SetPropertyInt(BondId("POS4"), 0x7FFFFFF0);
    const std::string path = PathOf("crafted.ztk");
    ASSERT_TRUE(ZtkWriteRaw(*root, path.c_str()));
    ASSERT_EQ(m_unbond.Open(path.c_str()), 1);
    const size_t entry2 = static_cast<size_t>(m_unbond.GetFileList()->GetItem(2)->headerOffset);
    Bytes bytes = ReadFileBytes(path);
    for (int i = 0; i < 4; ++i)
        bytes[entry2 + 8 + i] = 0xEE;
    WriteFileBytes(path, bytes);

    ASSERT_EQ(m_unbond.Open(path.c_str()), 1);
    struct Case
    {
        int index;
        int line;
    };
    for (const Case& c : {Case{1, 395}, Case{2, 380}}) {
        SCOPED_TRACE(c.index);
        CCrateMemIO target;
        m_unbond.SetCurrentItem(c.index);
        StderrCapture err;
        EXPECT_EQ(m_unbond.ExtractCurrentItemToStream(&target), 0);
        EXPECT_TRUE(HasDiag(err.Take(), "crate/CrateUnBond", c.line));
    }
    Bytes first;
    EXPECT_TRUE(ExtractBytes(0, first));
    EXPECT_EQ(first, book.entries[0].bytes);
}

}  // namespace
