#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include "HelperProcess.h"
#include "TestPictures.h"

namespace {

constexpr const char* kRole = "razu-test-helper";

// The helper this test program is when started as kRole: the request's first
// byte says what to do (crash, abort, exit, hang, die at once: S, A, X, H, K,
// the last one leaving a sanitizer no time to report); R answers the
// first bytes of the shared descriptor 4, W writes a line to standard error;
// every other request is echoed.
size_t ServeTestRequest(const unsigned char* request, size_t size, unsigned char* answer)
{
    switch (request[0]) {
    case 'S':
        raise(SIGSEGV);
        break;
    case 'A':
        std::abort();
    case 'X':
        _exit(0);
    case 'H':
        pause();
        break;
    case 'K':
        raise(SIGKILL);
        break;
    case 'R':
        return pread(4, answer, 8, 0) == 8 ? 8 : 1;
    case 'W':
        std::fputs("the helper speaks\n", stderr);
        break;
    }
    std::memcpy(answer, request, size);
    return size;
}

__attribute__((constructor)) void ServeTestHelper(int argc, char** argv, char**)
{
    ServeIfHelper(argc, argv, kRole, ServeTestRequest);
}

std::string Call(CHelperProcess& helper, const std::string& request, int timeLimitMs = 20000)
{
    char answer[kHelperMessageBytes];
    const int length = helper.Call(request.data(), request.size(), answer, timeLimitMs);
    return length < 0 ? "(broken)" : std::string(answer, length);
}

// One process serves request after request, with the shared descriptors, and
// goes with its owner.
TEST(HelperProcess, ServesRequestsInOneLastingProcess)
{
    const int shared = memfd_create("shared", MFD_CLOEXEC);
    ASSERT_EQ(8, write(shared, "in-share", 8));
    pid_t pid = 0;
    {
        CHelperProcess helper(kRole, {shared});
        EXPECT_EQ(0, helper.ProcessId());
        EXPECT_EQ("echo", Call(helper, "echo"));
        pid = helper.ProcessId();
        EXPECT_NE(0, pid);
        EXPECT_EQ(std::string(kHelperMessageBytes, 'e'), Call(helper, std::string(kHelperMessageBytes, 'e')));
        EXPECT_EQ("in-share", Call(helper, "R"));
        EXPECT_EQ(pid, helper.ProcessId());
    }
    EXPECT_NE(0, kill(pid, 0));  // ended and reaped
    close(shared);
}

// Whatever ends a request without an answer (a crash, an abort, an exit, a
// hang) is a broken call; the next request gets a new process.
TEST(HelperProcess, CrashAbortExitAndHangAreBrokenAndReplaced)
{
    CHelperProcess helper(kRole, {});
    for (const char* request : {"S", "A", "X", "H"}) {
        SCOPED_TRACE(request);
        EXPECT_EQ("ok", Call(helper, "ok"));
        const pid_t before = helper.ProcessId();
        testing::internal::CaptureStderr();  // a sanitizer's report of the crash
        EXPECT_EQ("(broken)", Call(helper, request, 300));
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(0, helper.ProcessId());
        EXPECT_EQ("again", Call(helper, "again"));
        EXPECT_NE(before, helper.ProcessId());
    }
}

// The helper writes to the standard error its caller has at each request.
TEST(HelperProcess, WritesToTheCallersStandardError)
{
    CHelperProcess helper(kRole, {});
    EXPECT_EQ("ok", Call(helper, "ok"));
    for (int round = 0; round < 2; ++round) {
        testing::internal::CaptureStderr();
        EXPECT_EQ("W", Call(helper, "W"));
        EXPECT_EQ("the helper speaks\n", testing::internal::GetCapturedStderr());
    }
}

// This process's open descriptors.
int OpenDescriptors()
{
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        (void)entry;
        ++count;
    }
    return count;
}

// The memory this process holds (resident set), in bytes.
long ResidentBytes()
{
    std::ifstream statm("/proc/self/statm");
    long size = 0, resident = 0;
    statm >> size >> resident;
    return resident * sysconf(_SC_PAGESIZE);
}

// A helper crashing request after request is replaced every time and leaves
// nothing behind: no descriptor, no process (not even a zombie), and no
// memory that grows with the number of crashes.
TEST(HelperProcess, TwoHundredCrashesInARowLeaveNothingBehind)
{
    CHelperProcess helper(kRole, {});
    const auto crash = [&helper] { EXPECT_EQ("(broken)", Call(helper, "K")); };
    for (int i = 0; i < 20; ++i)  // what the first crashes set up once
        crash();
    const int descriptors = OpenDescriptors();
    const long memory = ResidentBytes();
    for (int i = 0; i < 200; ++i)
        crash();
    EXPECT_EQ(OpenDescriptors(), descriptors);
    EXPECT_EQ(ChildProcesses().size(), 0u);
    EXPECT_LT(ResidentBytes() - memory, 4L << 20);
    EXPECT_EQ("alive", Call(helper, "alive"));
    EXPECT_EQ(ChildProcesses().size(), 1u);
}

// A call abandoned while its helper hangs ends without waiting for the time
// limit, and the helper is killed and reaped.
TEST(HelperProcess, AbandonedCallKillsItsHelper)
{
    CHelperProcess helper(kRole, {});
    EXPECT_EQ("ok", Call(helper, "ok"));
    const pid_t pid = helper.ProcessId();
    std::atomic<bool> abandoned{false};
    std::thread abandon([&abandoned] {
        usleep(200000);
        abandoned = true;
    });
    char answer[kHelperMessageBytes];
    EXPECT_EQ(-1, helper.Call("H", 1, answer, 600000, &abandoned));
    abandon.join();
    EXPECT_EQ(0, helper.ProcessId());
    EXPECT_NE(0, kill(pid, 0));  // ended and reaped
    EXPECT_EQ("again", Call(helper, "again"));
}

}  // namespace
