// razu-tool extract: the whole archive into a folder.
#include <unistd.h>

#include "ExtractProgress.h"
#include "ToolArchive.h"
#include "ToolCommands.h"
#include "ToolInterrupt.h"

int CommandExtract(int argc, char** argv)
{
    // Taken out first: it has no value, and ParseToolArgs would reject it as an unknown option.
    const bool overwrite = TakeFlag(argc, argv, "--overwrite");
    SToolArgs args;
    int status = kExitOk;
    if (!ParseCommandArgs("extract", "ARCHIVE FOLDER", 2, argc, argv, {kPasswordFile}, args, status))
        return status;
    CToolArchive archive(args.positional[0]);
    if (!archive.OpenForEveryEntry(args.Option(kPasswordFile)))
        return kExitFailed;
    ICrateExtractor* extractor = archive.Extractor();
    int first = 0, second = 0;
    // Checked before anything is written, so a refused archive leaves the folder untouched.
    if (extractor->FindSharedData(&first, &second)) {
        archive.Fail("entries " + std::to_string(first) + " and " + std::to_string(second) +
                     " share data: refused as a possible archive bomb");
        return kExitFailed;
    }
    extractor->SetOverwrite(overwrite ? 1 : 0);
    CCrateMan& manager = archive.Manager();
    CExtractProgress progress(archive.Path(), *archive.List(), manager.GetTotalSize(),
                              isatty(STDERR_FILENO) != 0);
    manager.SetEvent(&progress);
    const std::wstring folder = NarrowToWideString(args.positional[1]);
    // Lives until the function returns, covering the extraction and the reporting after it.
    CToolInterrupt interrupt;
    const int finished = manager.ExtractToFolder(folder.c_str());
    // Cleared before Finish because progress is local to this function and the manager keeps the
    // pointer.
    manager.SetEvent(nullptr);
    progress.Finish();
    // Checked before finished, so an interrupted run reports how many entries were extracted and
    // exits with 128 + the signal even when extraction also reported failure.
    if (CToolInterrupt::Signal()) {
        archive.Fail("interrupted by " + CToolInterrupt::SignalName() + ": " +
                     std::to_string(progress.Extracted()) + " of " + std::to_string(archive.List()->GetCount()) +
                     " entries extracted");
        return CToolInterrupt::ExitStatus();
    }
    if (!finished) {
        const int code = extractor->GetLastError();
        if (code == CRATEERR_DISK_FULL)
            return kExitFailed;  // the entry's error line said so
        archive.Fail(code == CRATEERR_NO_SPACE ? CodeText(code) : "extraction stopped: " + CodeText(code));
        return kExitFailed;
    }
    const int damaged = archive.ReportDamage();
    // Damage is reported only after a finished extraction; it fails the run just as a failed entry
    // does.
    return (progress.Failed() || damaged) ? kExitFailed : kExitOk;
}
