#include <csignal>
#include <cstdlib>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "ChildRun.h"

namespace {

int WriteBytes(int output, size_t count, unsigned char value)
{
    const std::vector<unsigned char> bytes(count, value);
    return write(output, bytes.data(), count) == static_cast<ssize_t>(count) ? 1 : 0;
}

// Reads everything until the child closes its end.
int Drain(CChildPipe& input)
{
    unsigned char byte;
    int got;
    while ((got = input.Read(&byte, 1)) == 1) {
    }
    return got == 0 ? 1 : 0;
}

TEST(RunInChild, HandsTheChildsOutputToTheParent)
{
    std::vector<unsigned char> received(300000);
    const int result = RunInChild([](int output) { return WriteBytes(output, 300000, 7); },
                                  [&received](CChildPipe& input) {
                                      unsigned char more;
                                      return input.Read(received.data(), received.size()) == 1 &&
                                             input.Read(&more, 1) == 0;
                                  },
                                  10000);
    EXPECT_EQ(1, result);
    EXPECT_EQ(std::vector<unsigned char>(300000, 7), received);
}

TEST(RunInChild, AnswersWhatEitherSideAnswered)
{
    EXPECT_EQ(1, RunInChild([](int) { return 1; }, Drain, 10000));
    EXPECT_EQ(0, RunInChild([](int) { return 0; }, Drain, 10000));
    EXPECT_EQ(0, RunInChild([](int) { return 1; }, [](CChildPipe&) { return 0; }, 10000));
}

// A child still writing when its output is turned down is stopped at once.
TEST(RunInChild, ReceiverCanTurnTheOutputDown)
{
    const int result = RunInChild([](int output) { return WriteBytes(output, 5 << 20, 1); },
                                  [](CChildPipe& input) {
                                      unsigned char start[10];
                                      return input.Read(start, sizeof start) == 1 ? 0 : 1;
                                  },
                                  60000);
    EXPECT_EQ(0, result);
}

// The parent lives on whatever happens to the child: a crash, an abort, an exit
// that is not the work's answer, a hang while writing or after closing its
// output, or an end in the middle of what it was sending.
TEST(RunInChild, CrashAbortExitAndHangAreBroken)
{
    const std::function<int(int)> works[] = {
        [](int) { return raise(SIGSEGV); },
        [](int) -> int { std::abort(); },
        [](int) -> int { _exit(0); },
        [](int) {
            pause();
            return 1;
        },
        [](int output) {
            close(output);
            pause();
            return 1;
        },
        [](int output) -> int {
            WriteBytes(output, 5, 1);
            raise(SIGSEGV);
            return 1;
        },
    };
    for (const auto& work : works) {
        EXPECT_EQ(-1, RunInChild(work,
                                 [](CChildPipe& input) {
                                     unsigned char whole[10];
                                     return input.Read(whole, sizeof whole) == 1 ? 1 : 0;
                                 },
                                 300));
    }
}

}  // namespace
