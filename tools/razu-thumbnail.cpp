// razu-thumbnail: the thumbnail command of razu-tool, in a program of its own
// because it decodes pictures with the viewer's picture layer. razu-tool
// thumbnail runs it with the command's arguments.
#include <cstdio>

#include "Diag.h"
#include "ToolCommands.h"
#include "ToolCommon.h"

int main(int argc, char** argv)
{
    SetAssertOutput(TakeFlag(argc, argv, "--verbose") ? 1 : 0);
    return CommandThumbnailHere(argc - 1, argv + 1);
}
