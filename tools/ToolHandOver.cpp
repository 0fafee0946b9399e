/*
 * Runs a sibling executable in place of razu-tool, finding it next to the running program through
 * /proc/self/exe and starting it with execv.
 */
#include "ToolHandOver.h"

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "ToolCommands.h"
#include "ToolCommon.h"

int HandOver(const char* program, int argc, char** argv)
{
    char self[PATH_MAX];
    // readlink writes no terminating zero, so the length builds the string. "/usr/bin/razu-tool"
    // becomes "/usr/bin/razu-thumbnail"; when readlink fails the path is empty, rfind answers
    // npos, npos + 1 wraps to 0, and program is looked for in the current folder.
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    std::string path = length > 0 ? std::string(self, length) : std::string();
    path = path.substr(0, path.rfind('/') + 1) + program;
    std::vector<char*> args = {const_cast<char*>(program)};
    args.insert(args.end(), argv, argv + argc);
    args.push_back(nullptr);
    execv(path.c_str(), args.data());
    // execv returns only when it failed, with errno set.
    ReportError(path, std::string("cannot run: ") + std::strerror(errno));
    return kExitFailed;
}

// razu-tool's thumbnail command lives in razu-thumbnail: decoding pictures
// needs libraries whose loading would slow every other command.
int CommandThumbnail(int argc, char** argv)
{
    return HandOver("razu-thumbnail", argc, argv);
}
