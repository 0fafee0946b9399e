// Preloaded into razu-tool, this stops the process (SIGSTOP, as a debugger
// would) once it has written RAZU_STOP_AFTER bytes in all to files, so that a
// test catches it in the middle of a large file however fast the machine is.
// Both ways the tool writes are covered: write(2) for extracted entries and
// fwrite for books (the C library's own writes underneath are not seen).
#define _GNU_SOURCE
#include <dlfcn.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

static long long g_left = -1;  // bytes still to write before the stop; -1 once stopped or unset

static void Count(long long bytes)
{
    static int started;
    if (!started) {
        started = 1;
        const char* limit = getenv("RAZU_STOP_AFTER");
        g_left = limit ? atoll(limit) : -1;
    }
    if (g_left < 0 || bytes <= 0)
        return;
    g_left -= bytes;
    if (g_left <= 0) {
        g_left = -1;
        raise(SIGSTOP);
    }
}

ssize_t write(int fd, const void* bytes, size_t length)
{
    static ssize_t (*real)(int, const void*, size_t);
    if (!real)
        real = (ssize_t(*)(int, const void*, size_t))dlsym(RTLD_NEXT, "write");
    const ssize_t n = real(fd, bytes, length);
    if (fd > 2)
        Count(n);
    return n;
}

size_t fwrite(const void* bytes, size_t size, size_t count, FILE* file)
{
    static size_t (*real)(const void*, size_t, size_t, FILE*);
    if (!real)
        real = (size_t(*)(const void*, size_t, size_t, FILE*))dlsym(RTLD_NEXT, "fwrite");
    const size_t n = real(bytes, size, count, file);
    if (fileno(file) > 2)
        Count((long long)(n * size));
    return n;
}
