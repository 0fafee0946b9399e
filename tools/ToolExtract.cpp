// razu-tool extract: the whole archive into a folder.
#include <unistd.h>

#include "ExtractProgress.h"
#include "ToolArchive.h"
#include "ToolCommands.h"

int CommandExtract(int argc, char** argv)
{
    SToolArgs args;
    int status = kExitOk;
    if (!ParseCommandArgs("extract", "ARCHIVE FOLDER", 2, argc, argv, {kPasswordFile}, args, status))
        return status;
    CToolArchive archive(args.positional[0]);
    if (!archive.OpenForEveryEntry(args.Option(kPasswordFile)))
        return kExitFailed;
    CCrateMan& manager = archive.Manager();
    CExtractProgress progress(archive.Path(), *archive.List(), manager.GetTotalSize(),
                              isatty(STDERR_FILENO) != 0);
    // The ZIP extractor forgets its sink when it opens, so it is set now.
    manager.SetEvent(&progress);
    const std::wstring folder = WidePath(args.positional[1]);
    const int finished = manager.ExtractToFolder(folder.c_str());
    manager.SetEvent(nullptr);
    progress.Finish();
    if (!finished) {
        archive.Fail("extraction stopped: " + CodeText(archive.Extractor()->GetLastError()));
        return kExitFailed;
    }
    return progress.Failed() ? kExitFailed : kExitOk;
}
