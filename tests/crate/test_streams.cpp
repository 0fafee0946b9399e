// The memory and file byte streams.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "CrateIO.h"
#include "CrateIOStdio.h"
#include "TestFiles.h"
#include "TestText.h"

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

namespace {

// testing::TempDir() ends with a separator, so the name is appended directly. The process id keeps
// runs that happen at the same time from sharing files.
std::string TempPath(const std::string& name)
{
    return testing::TempDir() + "razu_streams_" + std::to_string(getpid()) + "_" + name;
}

}  // namespace

// Without Prepare there is no buffer. Write fails with its diagnostic, Seek stays at 0, the size
// is 0, the stream is at EOF and the buffer is null.
TEST(MemIO, UnpreparedStreamHoldsNothing)
{
    CCrateMemIO io;
    CaptureStderr();
    EXPECT_EQ(io.Write("x", 1), 0);
    EXPECT_EQ(GetCapturedStderr(), Diag("crate/CrateIO", 66));
    EXPECT_EQ(io.Seek(5, 0), 0);
    EXPECT_EQ(io.GetSize(), 0);
    EXPECT_EQ(io.IsEOF(), 1);
    EXPECT_EQ(io.GetBuffer(), nullptr);
}

// Prepare fixes the capacity: writes of 60 and 40 bytes fill it exactly, and the 101st byte is
// refused with a diagnostic.
TEST(MemIO, WritesFillExactlyThePreparedSize)
{
    CCrateMemIO io;
    std::vector<char> bytes(100, 'a');
    ASSERT_EQ(io.Prepare(100), 1);
    EXPECT_EQ(io.Write(bytes.data(), 60), 1);
    EXPECT_EQ(io.Write(bytes.data(), 40), 1);
    CaptureStderr();
    EXPECT_EQ(io.Write(bytes.data(), 1), 0);
    EXPECT_EQ(GetCapturedStderr(), Diag("crate/CrateIO", 68));
    EXPECT_EQ(io.IsEOF(), 1);
    EXPECT_EQ(io.GetSize(), 100);
}

// A smaller Prepare keeps the same buffer pointer, sets the size to 50 and moves the position back
// to 0.
TEST(MemIO, SmallerPrepareReusesTheBuffer)
{
    CCrateMemIO io;
    ASSERT_EQ(io.Prepare(100), 1);
    unsigned char* buffer = io.GetBuffer();
    io.Seek(30, 0);
    ASSERT_EQ(io.Prepare(50), 1);
    EXPECT_EQ(io.GetBuffer(), buffer);
    EXPECT_EQ(io.GetSize(), 50);
    EXPECT_EQ(io.Tell(), 0);
}

// Preparing zero bytes fails, and the stream stays unable to take writes.
TEST(MemIO, PrepareZeroOnFreshStreamFails)
{
    CCrateMemIO io;
    CaptureStderr();
    EXPECT_EQ(io.Prepare(0), 0);
    EXPECT_EQ(GetCapturedStderr(), Diag("crate/CrateIO", 107));
    EXPECT_EQ(io.Write("x", 1), 0);
}

TEST(MemIO, SeekOriginsAndClamping)
{
    struct Case
    {
        int64_t offset;
        int origin;
        int64_t expected;
        bool clamped;
    };
    // Origin 0 counts from the start, 1 from the current position and 2 back from the end. For
    // example, -5 from the end gives 105, which is clamped to 100 with a diagnostic. The cases run
    // in order from position 40, so -10 from current follows the seek to 40 and gives 30.
    const Case cases[] = {
        {0, 2, 100, false}, {10, 2, 90, false}, {-5, 2, 100, true},
        {101, 0, 100, true}, {40, 0, 40, false}, {-10, 1, 30, false},
    };
    CCrateMemIO io;
    ASSERT_EQ(io.Prepare(100), 1);
    io.Seek(40, 0);
    for (const Case& c : cases) {
        CaptureStderr();
        EXPECT_EQ(io.Seek(c.offset, c.origin), c.expected) << c.offset << "," << c.origin;
        EXPECT_EQ(GetCapturedStderr(), c.clamped ? Diag("crate/CrateIO", 88) : "");
    }
}

TEST(MemIO, ReadAcrossTheEndFailsWhole)
{
    CCrateMemIO io;
    ASSERT_EQ(io.Prepare(10), 1);
    ASSERT_EQ(io.Write("0123456789", 10), 1);
    io.Seek(6, 0);
    char out[8] = {};
    CaptureStderr();
    // Bytes 6 to 10 would run past a size of 10. The read fails whole, copies nothing and leaves
    // the position at 6, while 4 bytes fit exactly.
    EXPECT_EQ(io.Read(out, 5), 0);
    EXPECT_EQ(GetCapturedStderr(), Diag("crate/CrateIO", 59));
    EXPECT_EQ(io.Tell(), 6);
    EXPECT_EQ(io.Read(out, 4), 1);
    EXPECT_EQ(std::string(out, 4), "6789");
}

TEST(FileIO, ReadingMeasuresAndStopsAtTheEnd)
{
    const std::string path = TempPath("read.bin");
    WriteFile(path, "hello world");
    CCrateStdFileIO io;
    ASSERT_EQ(io.OpenRead(path.c_str()), 1);
    EXPECT_EQ(io.Tell(), 0);
    EXPECT_EQ(io.GetSize(), 11);
    char out[16];
    EXPECT_EQ(io.Read(out, 5), 1);
    EXPECT_EQ(io.IsEOF(), 0);
    // Only 6 bytes remain, so asking for 10 fails and sets EOF.
    EXPECT_EQ(io.Read(out, 10), 0);
    EXPECT_EQ(io.IsEOF(), 1);
    CaptureStderr();
    EXPECT_EQ(io.SetTime(1), 0);
    EXPECT_EQ(GetCapturedStderr(), Diag("crate/CrateIOStdio", 146));
    std::remove(path.c_str());
}

TEST(FileIO, WritingRefusesReads)
{
    const std::string path = TempPath("write.bin");
    CCrateStdFileIO io;
    ASSERT_EQ(io.OpenWrite(path.c_str()), 1);
    CaptureStderr();
    EXPECT_EQ(io.Tell(), -1);
    char out[4];
    EXPECT_EQ(io.Read(out, 1), 0);
    EXPECT_EQ(io.SetTime(1), 0);
    // The three refusals print exactly these two diagnostics, in this order.
    EXPECT_EQ(GetCapturedStderr(), Diag("crate/CrateIOStdio", 111) + Diag("crate/CrateIOStdio", 79));
    EXPECT_EQ(io.Write("abcd", 4), 1);
    // After Close, a second stream opened for reading sees the 4 written bytes.
    io.Close();
    CCrateStdFileIO reader;
    ASSERT_EQ(reader.OpenRead(path.c_str()), 1);
    EXPECT_EQ(reader.GetSize(), 4);
    std::remove(path.c_str());
}

TEST(FileIO, MissingFileFailsWithItsDiagnostic)
{
    CCrateStdFileIO io;
    CaptureStderr();
    EXPECT_EQ(io.OpenRead("/nonexistent/razu/file"), 0);
    EXPECT_EQ(io.OpenRead(L"/nonexistent/razu/file"), 0);
    // The narrow and wide overloads each fail with their own diagnostic. Close on a stream that
    // never opened still returns 1.
    EXPECT_EQ(GetCapturedStderr(), Diag("crate/CrateIOStdio", 27) + Diag("crate/CrateIOStdio", 38));
    EXPECT_EQ(io.Close(), 1);
}

TEST(FileIO, WidePathsOpenForWritingAndReading)
{
    const std::string prefix = TempPath("");  // ASCII
    const std::string narrow = prefix + "\xEC\xB1\x85_\xE6\x9C\xAC.bin";  // Korean and Japanese
    // The prefix is ASCII, so widening it byte by byte gives the same characters.
    const std::wstring wide = std::wstring(prefix.begin(), prefix.end()) + L"\uCC45_\u672C.bin";
    CCrateStdFileIO writer;
    ASSERT_EQ(writer.OpenWrite(wide.c_str()), 1);
    EXPECT_EQ(writer.Write("page", 4), 1);
    writer.Close();
    CCrateStdFileIO reader;
    ASSERT_EQ(reader.OpenRead(narrow.c_str()), 1);  // the same file under its UTF-8 name
    EXPECT_EQ(reader.GetSize(), 4);
    std::remove(narrow.c_str());
}
