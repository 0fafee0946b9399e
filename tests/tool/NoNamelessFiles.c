// Preloaded into razu-tool, this makes every file system look like one that
// cannot make nameless files (vfat, older NFS): open and openat with
// O_TMPFILE fail with EOPNOTSUPP, as they do there, and everything else goes
// to the C library.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>

typedef int (*OpenAt)(int, const char*, int, ...);

static int Refuse(int flags)
{
    if ((flags & O_TMPFILE) != O_TMPFILE)
        return 0;
    errno = EOPNOTSUPP;
    return 1;
}

int openat(int folder, const char* path, int flags, ...)
{
    va_list args;
    va_start(args, flags);
    const mode_t mode = va_arg(args, mode_t);
    va_end(args);
    if (Refuse(flags))
        return -1;
    static OpenAt real;
    if (!real)
        real = (OpenAt)dlsym(RTLD_NEXT, "openat");
    return real(folder, path, flags, mode);
}

int openat64(int folder, const char* path, int flags, ...)
{
    va_list args;
    va_start(args, flags);
    const mode_t mode = va_arg(args, mode_t);
    va_end(args);
    if (Refuse(flags))
        return -1;
    static OpenAt real;
    if (!real)
        real = (OpenAt)dlsym(RTLD_NEXT, "openat64");
    return real(folder, path, flags, mode);
}
