// razu-tool pack: a ZTK book of a folder's files, in natural order of paths.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <random>

#include "BondIOStdio.h"
#include "CrateDef.h"
#include "CrateTarget.h"
#include "PackFolder.h"
#include "ToolCommands.h"
#include "ToolCommon.h"
#include "ToolInterrupt.h"
#include "ZtkWriter.h"

namespace {

// Whether the file out would lie in folder or below it (its parent folder,
// resolved, is folder or inside it).
bool IsInside(const std::string& out, const std::string& folder)
{
    std::string parent, name;
    SplitFilePath(out, &parent, &name);
    char resolvedParent[PATH_MAX], resolvedFolder[PATH_MAX];
    // When either folder cannot be resolved the answer is false, and the later open or write
    // reports the problem.
    if (!realpath(parent.c_str(), resolvedParent) || !realpath(folder.c_str(), resolvedFolder))
        return false;
    // The trailing '/' keeps "/a/bc" from counting as inside "/a/b".
    const std::string p = std::string(resolvedParent) + "/";
    const std::string f = std::string(resolvedFolder) + "/";
    return p.compare(0, f.size(), f) == 0;
}

// Streams the files, read through folderFd, into the book out.
int PackFiles(const SZtkBookHead& book, int folderFd, const std::string& folder,
              const std::vector<SPackFile>& files, const std::string& out)
{
    std::vector<SZtkPage> pages;
    for (const SPackFile& file : files)
        pages.push_back({NarrowToWideString(file.path), file.size});
    CPackPages source(folderFd, files);
    // Stays kZtkStreamWriteFailed when OpenWrite fails, which leads to "cannot write the book".
    EZtkStreamResult result = kZtkStreamWriteFailed;
    CToolInterrupt interrupt;
    // Written nameless and named only once complete, so neither a failure nor
    // an interruption (even SIGKILL) leaves half a book behind or spoils a
    // file of that name.
    int code = CRATEERR_NONE;
    const bool written = WriteFileAtomically(out, 0666,
                                             [&](const char* path) {
                                                 CBondIOStdio io;
                                                 if (!io.OpenWrite(path))
                                                     return false;
                                                 result = ZtkStreamBook(book, pages, source, io);
                                                 // Close runs whatever the stream result; checking
                                                 // Signal makes an interrupted but complete write
                                                 // count as failed, so the temporary is never given
                                                 // the name.
                                                 return io.Close() && result == kZtkStreamWritten &&
                                                        !CToolInterrupt::Signal();
                                             },
                                             &code);
    if (written)
        return kExitOk;
    // Checked first, so an interruption is reported as such whatever result the stream left.
    if (CToolInterrupt::Signal()) {
        ReportError(out, "interrupted by " + CToolInterrupt::SignalName() + ": the book was not written");
        return CToolInterrupt::ExitStatus();
    }
    if (result == kZtkStreamTooLarge)
        ReportError(folder, "the files add up to 2 GiB or more, too much for one book");
    else if (result == kZtkStreamPageFailed)
        ReportError(folder + "/" + source.FailedPath(), source.Failure() + "; the book was not written");
    else
        ReportError(out, "cannot write the book");
    return kExitFailed;
}

void RandomBytes(unsigned char (&bytes)[16])
{
    // Each byte keeps the low 8 bits of one draw.
    std::random_device source;
    for (unsigned char& b : bytes)
        b = static_cast<unsigned char>(source());
}

}  // namespace

int CommandPack(int argc, char** argv)
{
    // "--scramble" plus one "--<key>" option for each book text field.
    std::vector<std::string> names = {"--scramble"};
    for (const SZtkBookText& field : kZtkBookTexts)
        names.push_back(std::string("--") + field.key);
    SToolArgs args;
    int status = kExitOk;
    if (!ParseCommandArgs("pack", "FOLDER OUT.ztk", 2, argc, argv, names, args, status))
        return status;

    SZtkBookHead book;
    if (const std::string* scramble = args.Option("--scramble")) {
        // Only these three strings pass, so std::stoi below cannot throw.
        if (*scramble != "0" && *scramble != "1" && *scramble != "2")
            return UsageError("pack: --scramble takes 0, 1 or 2, not '" + *scramble + "'");
        book.mode = std::stoi(*scramble);
    }
    for (const SZtkBookText& field : kZtkBookTexts) {
        const std::string* value = args.Option(std::string("--") + field.key);
        // An empty value is left out, the same as an absent option.
        if (value && !value->empty())
            book.texts.emplace_back(field.id, NarrowToWideString(*value));
    }
    // Fresh identifiers on every run, so packing the same folder twice gives two different books.
    RandomBytes(book.guid);
    RandomBytes(book.uuid);

    const std::string& folder = args.positional[0];
    const std::string& out = args.positional[1];
    // Checked before listing, so the book can never be among the files it packs.
    if (IsInside(out, folder)) {
        ReportError(out, "refused: the book would be written inside the folder being packed");
        return kExitFailed;
    }
    // The same descriptor serves both listing and reading, so the files read are the ones listed
    // in the folder that was opened.
    const int folderFd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    std::vector<SPackFile> files;
    int skipped = 0;
    if (folderFd < 0 || !ListPackFiles(folderFd, folder, files, skipped)) {
        ReportError(folder, "cannot read the folder");
        if (folderFd >= 0)
            close(folderFd);
        return kExitFailed;
    }
    // Stays kExitFailed when the folder holds no files to pack.
    status = kExitFailed;
    if (files.empty())
        ReportError(folder, "no files to pack");
    else
        status = PackFiles(book, folderFd, folder, files, out);
    close(folderFd);
    // What was skipped was named while the folder was listed.
    if (status == kExitOk && skipped > 0) {
        ReportError(folder, "files not packed: " + std::to_string(skipped));
        return kExitFailed;
    }
    return status;
}
