// razu-tool: lists, checks, reads and extracts ZIP, ZTK, RAR, 7z and tar
// archives from a terminal, and packs a folder of pages into a ZTK book.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Diag.h"
#include "ToolCommands.h"
#include "ToolCommon.h"

namespace {

const char kUsage[] =
    "Usage: razu-tool COMMAND [OPTIONS] ARGUMENTS\n"
    "Lists, tests, reads and extracts ZIP, ZTK, RAR, 7z and tar archives (list and\n"
    "info also folders); packs ZTK books.\n"
    "\n"
    "Commands:\n"
    "  list [--password-file F] ARCHIVE\n"
    "      one line per entry: index, size, CRC-32 and name, separated by tabs\n"
    "  info ARCHIVE\n"
    "      format, entry count, total size, encryption and a book's information\n"
    "  test [--password-file F] ARCHIVE\n"
    "      reads every entry, checks its CRC-32 and reports the ones that fail\n"
    "  cat [--password-file F] ARCHIVE INDEX\n"
    "      writes the bytes of entry INDEX (from 0) to standard output\n"
    "  extract [--password-file F] [--overwrite] ARCHIVE FOLDER\n"
    "      extracts every entry into FOLDER; an existing file is replaced only\n"
    "      with --overwrite\n"
    "  pack [--scramble 0|1|2] [--title T] [--isbn I] [--writer W] [--publisher P]\n"
    "       [--date D] [--genre G] [--rights R] [--link L] [--maker M]\n"
    "       [--comment C] [--owner O] FOLDER OUT.ztk\n"
    "      writes a ZTK book of the files in FOLDER and its subfolders, in\n"
    "      natural order of their paths\n"
    "  thumbnail [--size N] BOOK OUT.png\n"
    "      writes the book's cover (its first page) as a PNG whose longer side is\n"
    "      N pixels (default 256; a smaller cover keeps its size), with the\n"
    "      desktop's thumbnail keys Thumb::URI and Thumb::MTime\n"
    "\n"
    "A password is never given on the command line: --password-file F reads the\n"
    "first line of F; without it razu-tool asks for one, without echo, when an\n"
    "entry needs it and standard input is a terminal.\n"
    "\n"
    "--verbose, with any command, also shows the archive layer's \"assert at:\"\n"
    "lines.\n"
    "\n"
    "Exit status: 0 success, 1 failure, 2 usage error; 128 + the signal's number\n"
    "when extract or pack is interrupted (130 SIGINT, 143 SIGTERM, 129 SIGHUP).\n";

struct SCommand
{
    const char* name;
    int (*run)(int argc, char** argv);
};

const SCommand kCommands[] = {
    {"list", CommandList}, {"info", CommandInfo},       {"test", CommandTest},
    {"cat", CommandCat},   {"extract", CommandExtract}, {"pack", CommandPack},
#if RAZU_THUMBNAIL
    {"thumbnail", CommandThumbnail},
#endif
};

bool AsksForHelp(int argc, char** argv)
{
    for (int i = 1; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0)
            return true;
    }
    return false;
}

}  // namespace

int main(int argc, char** argv)
{
    // Entry times are converted with mktime, which without TZ looks at
    // /etc/localtime again on every call: one system call per entry of a
    // listing. Naming that same file once spares them and changes no time.
    setenv("TZ", ":/etc/localtime", 0);
    // The archive layer's numbered check lines are for whoever debugs it; a
    // person sees the one-line errors.
    SetAssertOutput(TakeFlag(argc, argv, "--verbose") ? 1 : 0);
    // A file-size limit is a failed write of one entry, not the end of the
    // process (which would leave a temporary file behind).
    std::signal(SIGXFSZ, SIG_IGN);
    if (AsksForHelp(argc, argv)) {
        std::fputs(kUsage, stdout);
        return kExitOk;
    }
    if (argc < 2)
        return UsageError("no command given");
    for (const SCommand& command : kCommands) {
        if (std::strcmp(argv[1], command.name) == 0) {
            const int status = command.run(argc - 2, argv + 2);
            if (std::fflush(stdout) != 0) {
                std::fputs("razu-tool: cannot write to standard output\n", stderr);
                return kExitFailed;
            }
            return status;
        }
    }
    return UsageError(std::string("unknown command '") + argv[1] + "'");
}
