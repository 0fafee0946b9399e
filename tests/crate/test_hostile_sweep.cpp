// Every small archive of every kind, cut at every length and with every byte
// flipped, through the archive manager as the viewer uses it: open, list, and
// extract each entry into memory. Each input must fail or succeed cleanly: no
// crash, no entry reported as extracted unless it holds its declared size and
// CRC-32, no more entries than the file has room for, and a heap that stays
// within a bound set by the file's size.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "CrateMan.h"
#include "HeapMeter.h"
#include "ZtkWriter.h"
#include "ZipKit.h"

namespace {

using zipkit::Crc32;

// Fixed costs (search and copy buffers) plus what the data could produce:
// deflate data yields at most 1032 bytes per byte.
int64_t HeapBound(size_t fileSize)
{
    // For example, a 1000-byte input may peak at 2097152 + 1032000 = 3129152 bytes.
    return 2 * 1024 * 1024 + 1032 * static_cast<int64_t>(fileSize);
}

// More positions than this are sampled (with a fixed seed) rather than all tried.
const size_t kMaxPositions = 4096;

struct SFixture
{
    std::string name;
    std::string bytes;
    // The password is also given to every damaged copy of the fixture, so the encrypted inputs are
    // decrypted as far as their damage allows.
    const char* password;  // given to Open, or none
    // Backslash names match what the manager lists. A ZTK entry written as "sub/c.txt" is looked
    // up as "sub\\c.txt".
    std::map<std::string, std::string> contents;  // entry name ('\\' separated) to its bytes
};

struct SCounts
{
    int64_t inputs = 0;
    int64_t opened = 0;
    int64_t broken = 0;  // opened with a partial list
    int64_t refused = 0;
    int64_t entries = 0;
    int64_t extracted = 0;
    int64_t failures = 0;  // extractions that failed cleanly
    // This is the largest heapmeter peak over all inputs, not a sum.
    int64_t peak = 0;
};

// Standard error silenced while a sweep prints its thousands of diagnostics.
class QuietStderr
{
public:
    QuietStderr() : m_saved(dup(2))
    {
        // Flushing before the redirect sends text already buffered to the real stderr rather than
        // to /dev/null.
        std::fflush(stderr);
        // Descriptor 2 is pointed at /dev/null, and the extra descriptor is closed so that only fd
        // 2 holds it. m_saved keeps the original descriptor for the destructor.
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 2);
        close(null);
    }
    ~QuietStderr()
    {
        // Output buffered while quiet is flushed into /dev/null before the original descriptor is
        // put back.
        std::fflush(stderr);
        dup2(m_saved, 2);
        close(m_saved);
    }

private:
    int m_saved;
};

std::vector<size_t> Positions(size_t size)
{
    std::vector<size_t> positions;
    // Small files are tried at every position from 0 to size − 1. A cut therefore never keeps the
    // whole file, which CheckWhole covers instead.
    if (size <= kMaxPositions) {
        for (size_t i = 0; i < size; ++i)
            positions.push_back(i);
        return positions;
    }
    // A fixed seed makes a failing position repeatable. For a 10000-byte file, 4096 positions are
    // drawn in [0, 9999], and they may repeat.
    std::mt19937 random(20240515);
    for (size_t i = 0; i < kMaxPositions; ++i)
        positions.push_back(random() % size);
    return positions;
}

class HostileSweep : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // The directory and texts are static, so they are made once and shared by both sweeps in
        // the suite.
        s_dir = new CTempDir;
        const std::string pages = *s_dir / "pages";
        zipkit::RunCommand("mkdir -p " + zipkit::Quote(pages + "/sub"));
        s_a = std::string();
        // a.txt is 8 lines of 19 bytes, 152 bytes in all. b.bin is 48 random bytes from seed 5.
        for (int i = 0; i < 8; ++i)
            s_a += "razu hostile sweep\n";
        s_b = zipkit::RandomBytes(48, 5);
        s_c = "in a folder\n";
        WriteFile(pages + "/a.txt", s_a);
        WriteFile(pages + "/b.bin", s_b);
        WriteFile(pages + "/sub/c.txt", s_c);
    }
    static void TearDownTestSuite()
    {
        delete s_dir;
        s_dir = nullptr;
    }

    static SFixture Zip(const std::string& name, const std::string& command, const char* password,
                        std::map<std::string, std::string> contents)
    {
        const std::string archive = *s_dir / (name + ".zip");
        // The command runs in the pages directory through zipkit::MakeArchive. Only the resulting
        // bytes are kept, so later writes to the archive path do not matter.
        zipkit::MakeArchive(*s_dir / "pages", command, archive);
        return {name, ReadFile(archive), password, std::move(contents)};
    }

    static SFixture Book(const std::string& name, int mode, bool withFileSize)
    {
        SZtkBook book;
        book.mode = mode;
        book.uuid[8] = 0x3C;
        book.withFileSize = withFileSize;
        book.texts = {{BondId("TITL"), L"Sweep"}, {BondId("WRTR"), L"razu"}};
        // The name "sub/c.txt" is stored with a slash, and the contents below expect the manager
        // to list it with a backslash.
        book.entries = {{L"a.txt", {s_a.begin(), s_a.end()}},
                        {L"sub/c.txt", {s_c.begin(), s_c.end()}},
                        {L"b.bin", {s_b.begin(), s_b.end()}}};
        const std::string path = *s_dir / (name + ".ztk");
        EXPECT_TRUE(ZtkWriteBook(book, path.c_str()));
        return {name, ReadFile(path), nullptr, {{"a.txt", s_a}, {"sub\\c.txt", s_c}, {"b.bin", s_b}}};
    }

    // Opens, lists and extracts one input; problems are added to problems.
    void RunInput(const SFixture& fixture, const std::string& bytes, const std::string& extension,
                  SCounts& counts, std::vector<std::string>& problems, const std::string& what)
    {
        // Every input overwrites the same file. The extension is kept because format detection may
        // depend on it.
        const std::string path = *s_dir / ("input" + extension);
        WriteFile(path, bytes);
        const std::wstring widePath(path.begin(), path.end());
        ++counts.inputs;
        // The meter starts before the manager exists, and the block scope destroys the manager
        // before Peak is read. The heap used by opening, extracting and tearing down is therefore
        // all measured.
        heapmeter::Start();
        {
            CCrateMan manager;
            const int opened = manager.Open(widePath.c_str(), fixture.password);
            if (opened != 1) {
                // Only 0 and 1 are accepted answers. Any other value is recorded as a problem, but
                // it still counts as a refusal.
                if (opened != 0)
                    problems.push_back(what + ": Open answered " + std::to_string(opened));
                ++counts.refused;
            } else {
                ++counts.opened;
                counts.broken += manager.IsBroken();
                ExtractAll(manager, bytes.size(), counts, problems, what);
            }
        }
        const int64_t peak = heapmeter::Peak();
        counts.peak = std::max(counts.peak, peak);
        if (peak > HeapBound(bytes.size()))
            problems.push_back(what + ": heap peak " + std::to_string(peak));
    }

    void ExtractAll(CCrateMan& manager, size_t fileSize, SCounts& counts, std::vector<std::string>& problems,
                    const std::string& what)
    {
        CCrateFileList* list = manager.GetFileList();
        ICrateExtractor* extractor = manager.GetExtractor();
        // A successful Open has to provide both a list and an extractor, or nothing can be
        // extracted.
        if (!list || !extractor) {
            problems.push_back(what + ": open without a list");
            return;
        }
        const int count = list->GetCount();
        // Each entry needs at least 16 bytes of file, so a 320-byte input may list at most 20
        // entries.
        if (count < 0 || static_cast<size_t>(count) > fileSize / 16)
            problems.push_back(what + ": " + std::to_string(count) + " entries listed");
        for (int i = 0; i < count; ++i) {
            const SCrateFileItem* item = list->GetItem(i);
            ++counts.entries;
            CCrateMemIO target;
            extractor->SetCurrentItem(i);
            // A failed extraction is counted and skipped. Only a reported success is checked.
            if (!extractor->ExtractCurrentItemToStream(&target)) {
                ++counts.failures;
                continue;
            }
            ++counts.extracted;
            const std::string bytes(reinterpret_cast<const char*>(target.GetBuffer()),
                                    static_cast<size_t>(target.GetSize()));
            // A success has to match both the declared size and the CRC-32 from the list, so wrong
            // bytes cannot pass as an extraction.
            if (static_cast<int64_t>(bytes.size()) != item->uncompressedSize || Crc32(bytes) != item->crc)
                problems.push_back(what + ": entry " + std::to_string(i) + " extracted to other bytes");
        }
    }

    // The fixture itself opens whole and every entry extracts to its bytes.
    void CheckWhole(const SFixture& fixture, const std::string& extension)
    {
        SCOPED_TRACE(fixture.name);
        const std::string path = *s_dir / ("whole" + extension);
        WriteFile(path, fixture.bytes);
        const std::wstring widePath(path.begin(), path.end());
        CCrateMan manager;
        ASSERT_EQ(manager.Open(widePath.c_str(), fixture.password), 1);
        EXPECT_EQ(manager.IsBroken(), 0);
        CCrateFileList* list = manager.GetFileList();
        int files = 0;
        for (int i = 0; i < list->GetCount(); ++i) {
            const SCrateFileItem* item = list->GetItem(i);
            // Entries of size zero are skipped, so only those with bytes count toward the
            // contents.
            if (item->uncompressedSize == 0)
                continue;  // folders and empty files are not extracted to memory
            ++files;
            const auto expected = fixture.contents.find(item->fileName);
            ASSERT_NE(expected, fixture.contents.end()) << item->fileName;
            CCrateMemIO target;
            manager.GetExtractor()->SetCurrentItem(i);
            ASSERT_EQ(manager.GetExtractor()->ExtractCurrentItemToStream(&target), 1) << item->fileName;
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(target.GetBuffer()),
                                  static_cast<size_t>(target.GetSize())),
                      expected->second);
        }
        // The count of extracted entries has to equal the contents map, so an entry missing from
        // the listing also fails.
        EXPECT_EQ(files, static_cast<int>(fixture.contents.size()));
    }

    // Every cut and every flipped byte of every fixture.
    SCounts Sweep(const std::vector<SFixture>& fixtures, const std::string& extension)
    {
        SCounts counts;
        for (const SFixture& fixture : fixtures) {
            // The intact fixture has to open and extract correctly first. Otherwise failures of
            // its damaged copies would prove nothing.
            CheckWhole(fixture, extension);
            std::vector<std::string> problems;
            {
                QuietStderr quiet;
                for (size_t length : Positions(fixture.bytes.size()))
                    RunInput(fixture, fixture.bytes.substr(0, length), extension, counts, problems,
                             "cut at " + std::to_string(length));
                for (size_t at : Positions(fixture.bytes.size())) {
                    std::string flipped = fixture.bytes;
                    // XOR with 0xFF inverts every bit of the byte, so the byte always changes.
                    flipped[at] = static_cast<char>(flipped[at] ^ 0xFF);
                    RunInput(fixture, flipped, extension, counts, problems, "byte " + std::to_string(at) + " flipped");
                }
            }
            // The streamed message is evaluated only when the expectation fails, so
            // problems.front() is reached only while problems holds at least one entry.
            EXPECT_TRUE(problems.empty()) << fixture.name << ": " << problems.size() << " problems, first: "
                                          << problems.front();
        }
        return counts;
    }

    static void Report(const char* reader, const SCounts& c)
    {
        std::printf("%s sweep: %lld inputs; %lld opened (%lld with a partial list), %lld refused; "
                    "%lld entries listed, %lld extracted, %lld extractions failed cleanly; heap peak %lld bytes\n",
                    reader, static_cast<long long>(c.inputs), static_cast<long long>(c.opened),
                    static_cast<long long>(c.broken), static_cast<long long>(c.refused),
                    static_cast<long long>(c.entries), static_cast<long long>(c.extracted),
                    static_cast<long long>(c.failures), static_cast<long long>(c.peak));
    }

    static CTempDir* s_dir;
    static std::string s_a, s_b, s_c;
};

CTempDir* HostileSweep::s_dir = nullptr;
std::string HostileSweep::s_a, HostileSweep::s_b, HostileSweep::s_c;

TEST_F(HostileSweep, ZtkBooksOfEveryMode)
{
    const std::vector<SFixture> books = {
        Book("plain", CBondEncr::kNone, true),
        Book("fixed-byte", CBondEncr::kFixedByte, true),
        Book("counter", CBondEncr::kCounter, true),
        Book("counter-without-size", CBondEncr::kCounter, false),
    };
    const SCounts counts = Sweep(books, ".ztk");
    Report("ZTK", counts);
    // Requiring both a successful and a cleanly failed extraction shows that the sweep went
    // through both paths, not just refusals.
    EXPECT_GT(counts.extracted, 0);
    EXPECT_GT(counts.failures, 0);
}

TEST_F(HostileSweep, ZipArchivesOfEveryKind)
{
    const std::map<std::string, std::string> ab = {{"a.txt", s_a}, {"b.bin", s_b}};
    // The entry read from a pipe is named "-", and it holds the bytes of a.txt.
    const std::map<std::string, std::string> piped = {{"-", s_a}};
    const std::vector<SFixture> archives = {
        Zip("stored", "zip -q -X -0 OUT a.txt b.bin", nullptr, ab),
        Zip("deflate", "zip -q -X -9 OUT a.txt b.bin", nullptr, ab),
        Zip("encrypted", "zip -q -X -P razu OUT a.txt b.bin", "razu", ab),
        // Read from a pipe, zip writes data descriptors (general-purpose bit 3).
        Zip("descriptor", "zip -q -X - - < a.txt > OUT", nullptr, piped),
        Zip("encrypted-descriptor", "zip -q -X -P razu - - < a.txt > OUT", "razu", piped),
        Zip("comment", "zip -q -X OUT a.txt b.bin && echo 'an archive comment' | zip -q -z OUT", nullptr, ab),
        // Behind a self-extractor's stub; the offsets are the archive's own.
        Zip("prefix", "zip -q -X -9 plain.zip a.txt b.bin && { printf 'MZ a stub in front\\n'; cat plain.zip; } > OUT",
            nullptr, ab),
        Zip("7z-encrypted", "7z a -tzip -bd -prazu -mem=ZipCrypto OUT a.txt b.bin", "razu", ab),
        Zip("bsdtar", "bsdtar -c --format zip -f OUT a.txt b.bin", nullptr, ab),
        Zip("python-folder", "python3 -m zipfile -c OUT a.txt sub", nullptr, {{"a.txt", s_a}, {"sub\\c.txt", s_c}}),
    };
    const SCounts counts = Sweep(archives, ".zip");
    Report("ZIP", counts);
    EXPECT_GT(counts.extracted, 0);
    EXPECT_GT(counts.failures, 0);
}

}  // namespace
