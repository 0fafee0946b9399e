// Preloaded into razu-tool, this makes every file system look like one that
// cannot make nameless files (vfat, older NFS): openat with O_TMPFILE fails
// with EOPNOTSUPP, as it does there, and everything else goes to the C
// library. Both names of the call are covered (openat64 is what code built
// with 64-bit file offsets calls).
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>

typedef int (*OpenAt)(int, const char*, int, ...);

static int Forward(const char* symbol, OpenAt* real, int folder, const char* path, int flags, mode_t mode)
{
    if ((flags & O_TMPFILE) == O_TMPFILE) {
        errno = EOPNOTSUPP;
        return -1;
    }
    if (!*real)
        *real = (OpenAt)dlsym(RTLD_NEXT, symbol);
    return (*real)(folder, path, flags, mode);
}

int openat(int folder, const char* path, int flags, ...)
{
    static OpenAt real;
    va_list args;
    va_start(args, flags);
    const mode_t mode = va_arg(args, mode_t);  // present only with O_CREAT or O_TMPFILE; unused otherwise
    va_end(args);
    return Forward("openat", &real, folder, path, flags, mode);
}

int openat64(int folder, const char* path, int flags, ...)
{
    static OpenAt real;
    va_list args;
    va_start(args, flags);
    const mode_t mode = va_arg(args, mode_t);
    va_end(args);
    return Forward("openat64", &real, folder, path, flags, mode);
}
