// Extracting every entry of a 64 MiB book into memory, for the scrambling
// modes 0, 1 and 2, next to a baseline that reads the same entry bytes from
// the same file and runs zlib's crc32 over them (goal: at least 80% of the
// baseline's rate); and opening books of 10,000 and 100,000 entries, whose
// cost should grow linearly. The books are written once per run into a
// temporary folder.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <map>
#include <string>

#include "CrateUnBond.h"
#include "ZtkWriter.h"

namespace {

const int kBigEntries = 256;
const size_t kBigEntrySize = 256 * 1024;  // 256 entries of 256 KiB: 64 MiB
const size_t kSmallEntrySize = 64;

// The temporary folder of the books, removed when the program ends. A plain
// array, not a string, so that it still exists when the exit handler runs.
char g_scratch[] = "/tmp/razu-bench-XXXXXX";

void RemoveScratch()
{
    std::filesystem::remove_all(g_scratch);
}

std::string ScratchFolder()
{
    static const bool made = [] {
        if (!mkdtemp(g_scratch)) {
            std::perror("razu-bench: cannot create a temporary folder");
            std::exit(1);
        }
        std::atexit(RemoveScratch);
        return true;
    }();
    (void)made;
    return g_scratch;
}

// A book of count entries of size bytes each, written on first use.
std::string BookPath(int mode, int count, size_t size)
{
    static std::map<std::string, bool> written;
    const std::string path = ScratchFolder() + "/book-" + std::to_string(mode) + "-" + std::to_string(count) + ".ztk";
    if (!written[path]) {
        SZtkBook book;
        book.mode = mode;
        book.uuid[8] = 0x6D;
        uint32_t state = 12345;
        for (int i = 0; i < count; ++i) {
            SZtkEntry entry;
            entry.name = L"pages/page" + std::to_wstring(i) + L".jxr";
            entry.bytes.resize(size);
            for (auto& b : entry.bytes) {
                state = state * 1103515245u + 12345u;
                b = static_cast<unsigned char>(state >> 16);
            }
            book.entries.push_back(std::move(entry));
        }
        written[path] = ZtkWriteBook(book, path.c_str()) == 1;
    }
    return path;
}

// The calling thread's CPU time in seconds: other processes on the machine
// do not count against either side of the comparison.
double ThreadSeconds()
{
    timespec now;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// Extracts every entry into one memory stream; the bytes extracted, or -1.
int64_t ExtractAll(CCrateUnBond& unbond, CCrateMemIO& target)
{
    int64_t bytes = 0;
    for (int i = 0; i < unbond.GetFileList()->GetCount(); ++i) {
        unbond.SetCurrentItem(i);
        if (!unbond.ExtractCurrentItemToStream(&target))
            return -1;
        bytes += target.GetSize();
    }
    return bytes;
}

// The baseline: the same entry bytes read from the same file with standard
// I/O in the same 4096-byte blocks, with zlib's crc32 over them; -1 on a
// short read.
int64_t ReadAndCrcAll(std::FILE* file, const CCrateFileList& list)
{
    unsigned char block[4096];
    int64_t bytes = 0;
    for (int i = 0; i < list.GetCount(); ++i) {
        const SCrateFileItem& item = *list.GetItem(i);
        std::fseek(file, static_cast<long>(item.headerOffset + 16), SEEK_SET);  // the chunk's data area
        uLong crc = crc32(0, Z_NULL, 0);
        for (int64_t left = item.uncompressedSize; left > 0;) {
            const size_t length = left < 4096 ? static_cast<size_t>(left) : 4096;
            if (std::fread(block, 1, length, file) != length)
                return -1;
            crc = crc32(crc, block, static_cast<uInt>(length));
            left -= static_cast<int64_t>(length);
        }
        benchmark::DoNotOptimize(crc);
        bytes += item.uncompressedSize;
    }
    return bytes;
}

// Each iteration runs the baseline and the extraction one after the other, so
// both see the same machine; the counters give both rates and their ratio.
void BM_ExtractAllToMemory(benchmark::State& state)
{
    const std::string path = BookPath(static_cast<int>(state.range(0)), kBigEntries, kBigEntrySize);
    CCrateUnBond unbond;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file || !unbond.Open(path.c_str())) {
        state.SkipWithError("cannot open the book");
        if (file)
            std::fclose(file);
        return;
    }
    CCrateMemIO target;
    int64_t bytes = 0;
    double extractSeconds = 0, baselineSeconds = 0;
    for (auto _ : state) {
        const double start = ThreadSeconds();
        const int64_t read = ReadAndCrcAll(file, *unbond.GetFileList());
        const double middle = ThreadSeconds();
        const int64_t extracted = ExtractAll(unbond, target);
        const double end = ThreadSeconds();
        if (read < 0 || extracted != read) {
            state.SkipWithError("reading or extraction failed");
            break;
        }
        bytes += extracted;
        baselineSeconds += middle - start;
        extractSeconds += end - middle;
    }
    std::fclose(file);
    if (extractSeconds > 0 && baselineSeconds > 0) {
        state.counters["extract_MB/s"] = static_cast<double>(bytes) / 1e6 / extractSeconds;
        state.counters["baseline_MB/s"] = static_cast<double>(bytes) / 1e6 / baselineSeconds;
        state.counters["percent"] = 100.0 * baselineSeconds / extractSeconds;
    }
}
BENCHMARK(BM_ExtractAllToMemory)->ArgName("mode")->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

void BM_OpenBook(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    const std::string path = BookPath(0, count, kSmallEntrySize);
    for (auto _ : state) {
        CCrateUnBond unbond;
        if (!unbond.Open(path.c_str()) || unbond.GetFileList()->GetCount() != count) {
            state.SkipWithError("cannot open the book");
            return;
        }
    }
    state.counters["us/entry"] =
        benchmark::Counter(static_cast<double>(count) / 1e6, benchmark::Counter::kIsIterationInvariantRate |
                                                                 benchmark::Counter::kInvert);
}
BENCHMARK(BM_OpenBook)->ArgName("entries")->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
