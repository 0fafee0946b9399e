// Books streamed page by page: the same file as one written from memory,
// and the refusals and failures of a stream.
#include <cstring>

#include "BondIOStdio.h"
#include "ZtkTestBook.h"

namespace {

// The entries of a book as a page source; each page may claim more or fewer
// bytes than it holds, or fail to open.
class MemoryPages : public IZtkPageSource
{
public:
    explicit MemoryPages(const std::vector<SZtkEntry>& entries) : m_entries(entries) {}

    bool OpenPage(int index) override
    {
        m_page = &m_entries[index].bytes;
        m_at = 0;
        opened.push_back(index);
        return index != failToOpen;
    }
    bool ReadPage(unsigned char* bytes, uint32_t length) override
    {
        if (m_at + length > m_page->size())
            return false;
        std::memcpy(bytes, m_page->data() + m_at, length);
        m_at += length;
        return true;
    }
    bool ClosePage() override { return m_at == m_page->size(); }

    int failToOpen = -1;
    std::vector<int> opened;

private:
    const std::vector<SZtkEntry>& m_entries;
    const Bytes* m_page = nullptr;
    size_t m_at = 0;
};

std::vector<SZtkPage> PagesOf(const SZtkBook& book)
{
    std::vector<SZtkPage> pages;
    for (const SZtkEntry& entry : book.entries)
        pages.push_back({entry.name, static_cast<uint32_t>(entry.bytes.size())});
    return pages;
}

class ZtkStreamTest : public UnBondTest
{
protected:
    EZtkStreamResult Stream(const SZtkBookHead& head, const std::vector<SZtkPage>& pages, IZtkPageSource& source,
                            const std::string& name = "streamed.ztk")
    {
        CBondIOStdio io;
        EXPECT_TRUE(io.OpenWrite(PathOf(name).c_str()));
        const EZtkStreamResult result = ZtkStreamBook(head, pages, source, io);
        EXPECT_TRUE(io.Close());
        return result;
    }

    Bytes FileBytes(const std::string& name)
    {
        const std::string text = ReadFile(PathOf(name));
        return Bytes(text.begin(), text.end());
    }
};

// Pages of every size around the streaming block and the reader's block,
// an empty one among them, in every scrambling mode: the streamed file is
// byte for byte the one written from memory, and reads back.
TEST_F(ZtkStreamTest, StreamedBookIsTheBookWrittenFromMemory)
{
    for (int mode : {CBondEncr::kNone, CBondEncr::kFixedByte, CBondEncr::kCounter}) {
        SCOPED_TRACE(mode);
        SZtkBook book = SampleBook(mode);
        book.entries.push_back({L"empty", {}});
        book.entries.push_back({L"two blocks and one byte", PatternBytes(2 * 65536 + 1, 99)});
        ASSERT_TRUE(ZtkWriteBook(book, PathOf("memory.ztk").c_str()));
        MemoryPages source(book.entries);
        ASSERT_EQ(Stream(book, PagesOf(book), source), kZtkStreamWritten);
        EXPECT_EQ(FileBytes("streamed.ztk"), FileBytes("memory.ztk"));

        ASSERT_EQ(m_unbond.Open(PathOf("streamed.ztk").c_str()), 1);
        ASSERT_EQ(m_unbond.GetFileList()->GetCount(), static_cast<int>(book.entries.size()));
        for (size_t i = 0; i < book.entries.size(); ++i) {
            Bytes bytes;
            if (!book.entries[i].bytes.empty()) {  // an empty entry has nothing to extract
                EXPECT_TRUE(ExtractBytes(static_cast<int>(i), bytes)) << i;
            }
            EXPECT_EQ(bytes, book.entries[i].bytes) << i;
        }
    }
}

// A page that cannot be opened, that ends before its size or runs past it
// fails the stream at that page, and no page after it is read.
TEST_F(ZtkStreamTest, PageThatDoesNotMatchItsSizeFailsTheStream)
{
    const SZtkBook book = SampleBook();
    const struct
    {
        const char* what;
        int failToOpen;
        int64_t sizeChange;  // of page 2's declared size
    } cases[] = {
        {"cannot be opened", 2, 0},
        {"shorter than declared", -1, +1},
        {"longer than declared", -1, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<SZtkPage> pages = PagesOf(book);
        pages[2].size = static_cast<uint32_t>(pages[2].size + c.sizeChange);
        MemoryPages source(book.entries);
        source.failToOpen = c.failToOpen;
        StderrCapture quiet;  // the chunk writer reports its failed steps
        EXPECT_EQ(Stream(book, pages, source), kZtkStreamPageFailed);
        EXPECT_EQ(source.opened, (std::vector<int>{0, 1, 2}));
    }
}

// Refusals come before anything is read or written: a book of 2 GiB or more
// (its offsets are 32-bit signed values), a mode no reader can undo.
TEST_F(ZtkStreamTest, RefusedBooksWriteNothing)
{
    SZtkBookHead head;
    const std::vector<SZtkPage> huge = {{L"a", 0x40000000u}, {L"b", 0x3FFFFFFFu}};
    const std::vector<SZtkPage> small = {{L"a", 1}};
    const struct
    {
        const char* what;
        int mode;
        const std::vector<SZtkPage>& pages;
        EZtkStreamResult result;
    } cases[] = {
        {"2 GiB or more", CBondEncr::kNone, huge, kZtkStreamTooLarge},
        {"key-table mode", CBondEncr::kKeyTable, small, kZtkStreamBadMode},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        head.mode = c.mode;
        const std::vector<SZtkEntry> none;
        MemoryPages source(none);
        EXPECT_EQ(Stream(head, c.pages, source), c.result);
        EXPECT_TRUE(source.opened.empty());
        EXPECT_EQ(ReadFile(PathOf("streamed.ztk")), "");
    }
}

}  // namespace
