#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include "ChildRun.h"

namespace {

constexpr const char* kRole = "razu-test-helper";

// The helper this test program is when started as kRole: the request's first
// byte says what to do (crash, abort, exit, hang: S, A, X, H); R answers the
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

}  // namespace
