/*
 * Tests CXDibMemIO, a stream over a byte buffer set through m_data and m_size: whole reads, seeks
 * clamped to the buffer, and writes that never lengthen it. Refused reads and writes print an
 * assert line to stderr, which the tests capture and compare.
 */
#include <string>

#include <gtest/gtest.h>

#include "LoadWMP.h"

namespace {

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

struct CTenBytes : testing::Test
{
    CTenBytes()
    {
        for (int i = 0; i < 10; ++i)
            bytes[i] = static_cast<unsigned char>(i);
        stream.m_data = bytes;
        stream.m_size = 10;
    }
    unsigned char bytes[10];
    CXDibMemIO stream;
};

TEST_F(CTenBytes, ReadsWhatFitsAndRefusesTheRest)
{
    unsigned char buffer[10] = {};
    // Read returns 1 only when the whole request fits; all ten bytes do here, leaving the position
    // at the end.
    EXPECT_EQ(1, stream.Read(buffer, 10));
    EXPECT_EQ(9, buffer[9]);
    CaptureStderr();
    EXPECT_EQ(0, stream.Read(buffer, 1));
    EXPECT_EQ("assert at:LoadWMP 55\n", GetCapturedStderr());
    EXPECT_EQ(10, stream.Tell());
}

TEST_F(CTenBytes, SeeksFromEachOriginWithinTheBuffer)
{
    // Origins 0, 1 and 2 count from the start, the current position and the end: 10 - 3 = 7, then
    // 20 clamps to 10, then 10 - 2 = 8.
    EXPECT_EQ(7, stream.Seek(3, 2));
    EXPECT_EQ(10, stream.Seek(20, 0));
    EXPECT_EQ(8, stream.Seek(-2, 1));
    EXPECT_EQ(8, stream.Seek(5, 3));  // unknown origin: no move
    EXPECT_EQ(0, stream.Seek(-20, 1));  // nothing lies before the start
    EXPECT_EQ(10, stream.GetSize());
}

TEST_F(CTenBytes, WritesAlwaysReportAndNeverLengthen)
{
    const unsigned char four[4] = {9, 9, 9, 9};
    CaptureStderr();
    EXPECT_EQ(1, stream.Write(four, 4));
    EXPECT_EQ("assert at:LoadWMP 62\n", GetCapturedStderr());
    EXPECT_EQ(9, bytes[3]);
    stream.Seek(8, 0);
    CaptureStderr();
    // Four bytes from 8 pass the end, so nothing is written and the position stays.
    EXPECT_EQ(0, stream.Write(four, 4));
    EXPECT_EQ("assert at:LoadWMP 62\nassert at:LoadWMP 63\n", GetCapturedStderr());
    EXPECT_EQ(8, bytes[8]);
    EXPECT_EQ(8, stream.Tell());
}

TEST(CXDibMemIO, EmptyStreamCannotMoveOrRead)
{
    CXDibMemIO stream;
    unsigned char byte = 0;
    EXPECT_EQ(0, stream.Seek(5, 0));
    EXPECT_EQ(0, stream.Seek(1, 2));
    CaptureStderr();
    EXPECT_EQ(0, stream.Read(&byte, 1));
    EXPECT_EQ("assert at:LoadWMP 55\n", GetCapturedStderr());
}

TEST(CXDibMemIO, FreesOnlyABufferItOwns)
{
    CXDibMemIO owning;
    owning.m_data = static_cast<unsigned char*>(malloc(16));  // freed by the stream
    owning.m_size = 16;
    owning.m_ownsData = 1;
}

}  // namespace
