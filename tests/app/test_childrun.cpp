#include <csignal>
#include <cstdlib>
#include <cstring>

#include <gtest/gtest.h>
#include <unistd.h>

#include "ChildRun.h"

namespace {

TEST(RunInChild, HandsTheChildsOutputToTheParent)
{
    CChildOutput output;
    const int result = RunInChild(
        [](CChildOutput& out) {
            unsigned char* data = out.Resize(100000);
            if (!data)
                return 0;
            std::memset(data + 99990, 7, 10);
            return 1;
        },
        10000, output);
    ASSERT_EQ(1, result);
    ASSERT_EQ(100000u, output.Size());
    EXPECT_EQ(0, output.Data()[0]);
    EXPECT_EQ(7, output.Data()[99999]);
}

TEST(RunInChild, ReportsWhatTheWorkAnswered)
{
    CChildOutput output;
    EXPECT_EQ(0, RunInChild([](CChildOutput&) { return 0; }, 10000, output));
    EXPECT_EQ(1, RunInChild([](CChildOutput&) { return 1; }, 10000, output));
    EXPECT_EQ(nullptr, output.Data());  // nothing was written
}

// The parent lives on whatever happens to the child.
TEST(RunInChild, CrashAbortExitAndHangAreBroken)
{
    const std::function<int(CChildOutput&)> works[] = {
        [](CChildOutput&) { return raise(SIGSEGV); },
        [](CChildOutput&) -> int { std::abort(); },
        [](CChildOutput&) -> int { _exit(0); },
        [](CChildOutput&) {
            pause();
            return 1;
        },
    };
    for (const auto& work : works) {
        CChildOutput output;
        EXPECT_EQ(-1, RunInChild(work, 300, output));
        EXPECT_EQ(nullptr, output.Data());
    }
}

TEST(CChildOutput, CanBeFilledInTheCallingProcess)
{
    CChildOutput output;
    unsigned char* data = output.Resize(10);
    ASSERT_NE(nullptr, data);
    data[9] = 1;
    EXPECT_EQ(data, output.Data());
    EXPECT_EQ(10u, output.Size());
    EXPECT_EQ(nullptr, output.Resize(20));  // sized once
}

}  // namespace
