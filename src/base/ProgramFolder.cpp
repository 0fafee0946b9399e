/*
 * Derives the program's folder from the /proc/self/exe link.
 */
#include "ProgramFolder.h"

#include <unistd.h>

std::string ProgramFolder()
{
    char self[4096];
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0)
        return std::string();
    const std::string path(self, length);
    // Without a '/', npos + 1 wraps to 0: empty.
    return path.substr(0, path.rfind('/') + 1);
}
