// razu-tool thumbnail hands over to razu-thumbnail beside it: decoding
// pictures needs the GUI toolkit's libraries (and the codecs'), whose loading
// would cost every other command of razu-tool tens of milliseconds.
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "ToolCommands.h"
#include "ToolCommon.h"

int CommandThumbnail(int argc, char** argv)
{
    char self[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0)
        return UsageError("thumbnail: cannot find where razu-tool lies");
    std::string helper(self, length);
    helper = helper.substr(0, helper.rfind('/') + 1) + "razu-thumbnail";
    std::vector<char*> args = {const_cast<char*>("razu-thumbnail")};
    args.insert(args.end(), argv, argv + argc);
    args.push_back(nullptr);
    execv(helper.c_str(), args.data());
    ReportError(helper, std::string("cannot run: ") + std::strerror(errno));
    return kExitFailed;
}
