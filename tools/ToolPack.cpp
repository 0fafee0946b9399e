// razu-tool pack: a ZTK book of a folder's files, in natural order of paths.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <random>

#include "CrateDef.h"
#include "CrateTarget.h"
#include "NaturalOrder.h"
#include "ToolCommands.h"
#include "ToolCommon.h"
#include "ToolInterrupt.h"
#include "ZtkWriter.h"

namespace {

// Entry offsets and sizes of a book are 32-bit signed values.
const int64_t kMaxBookBytes = INT32_MAX;

bool ReadWholeFile(const std::string& path, std::vector<unsigned char>& bytes)
{
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return false;
    unsigned char block[65536];
    size_t n;
    bool ok = true;
    while (ok && (n = std::fread(block, 1, sizeof block, file)) > 0) {
        ok = bytes.size() + n <= static_cast<size_t>(kMaxBookBytes);
        bytes.insert(bytes.end(), block, block + n);
    }
    ok = ok && !std::ferror(file);
    std::fclose(file);
    return ok;
}

// Adds the paths, relative to root, of the regular files in root/relative and
// its subfolders (a link to a file counts, a link to a folder is not entered,
// so no loop can form).
bool CollectFiles(const std::string& root, const std::string& relative, std::vector<std::string>& names)
{
    const std::string folder = relative.empty() ? root : root + "/" + relative;
    DIR* dir = opendir(folder.c_str());
    if (!dir)
        return false;
    bool ok = true;
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        const std::string path = relative.empty() ? name : relative + "/" + name;
        struct stat info;
        if (lstat((root + "/" + path).c_str(), &info) != 0)
            continue;
        if (S_ISDIR(info.st_mode))
            ok = CollectFiles(root, path, names) && ok;
        else if (stat((root + "/" + path).c_str(), &info) == 0 && S_ISREG(info.st_mode))
            names.push_back(path);
    }
    closedir(dir);
    return ok;
}

// The paths of the files to pack, relative to folder, in natural order of
// the whole path.
bool ListFiles(const std::string& folder, std::vector<std::string>& names)
{
    if (!CollectFiles(folder, "", names))
        return false;
    std::sort(names.begin(), names.end(),
              [](const std::string& a, const std::string& b) { return NaturalLess(a.c_str(), b.c_str()); });
    return true;
}

// Whether the file out would lie in folder or below it (its parent folder,
// resolved, is folder or inside it).
bool IsInside(const std::string& out, const std::string& folder)
{
    const size_t cut = out.find_last_of('/');
    const std::string parent = cut == std::string::npos ? "." : cut == 0 ? "/" : out.substr(0, cut);
    char resolvedParent[PATH_MAX], resolvedFolder[PATH_MAX];
    if (!realpath(parent.c_str(), resolvedParent) || !realpath(folder.c_str(), resolvedFolder))
        return false;
    const std::string p = std::string(resolvedParent) + "/";
    const std::string f = std::string(resolvedFolder) + "/";
    return p.compare(0, f.size(), f) == 0;
}

// Writes the book as a nameless file in out's folder and names it out only
// once complete, so neither a failure nor an interruption (even SIGKILL)
// leaves half a book behind or spoils a file of that name.
bool WriteBookAtomically(const SZtkBook& book, const std::string& out)
{
    const size_t cut = out.find_last_of('/');
    const std::string folder = cut == std::string::npos ? "." : cut == 0 ? "/" : out.substr(0, cut);
    const int folderFd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd < 0)
        return false;
    CCrateTempFile file;
    int code = CRATEERR_NONE;
    const bool written = file.Create(folderFd, 0666) && ZtkWriteBook(book, file.Path().c_str()) &&
                         !CToolInterrupt::Signal() && file.Commit(out.substr(cut + 1), 1, &code);
    file.Abort();
    close(folderFd);
    return written;
}

void RandomBytes(unsigned char (&bytes)[16])
{
    std::random_device source;
    for (unsigned char& b : bytes)
        b = static_cast<unsigned char>(source());
}

}  // namespace

int CommandPack(int argc, char** argv)
{
    std::vector<std::string> names = {"--scramble"};
    for (const SZtkBookText& field : kZtkBookTexts)
        names.push_back(std::string("--") + field.key);
    SToolArgs args;
    int status = kExitOk;
    if (!ParseCommandArgs("pack", "FOLDER OUT.ztk", 2, argc, argv, names, args, status))
        return status;

    SZtkBook book;
    if (const std::string* scramble = args.Option("--scramble")) {
        if (*scramble != "0" && *scramble != "1" && *scramble != "2")
            return UsageError("pack: --scramble takes 0, 1 or 2, not '" + *scramble + "'");
        book.mode = std::stoi(*scramble);
    }
    for (const SZtkBookText& field : kZtkBookTexts) {
        const std::string* value = args.Option(std::string("--") + field.key);
        if (value && !value->empty())
            book.texts.emplace_back(field.id, NarrowToWideString(*value));
    }
    RandomBytes(book.guid);
    RandomBytes(book.uuid);

    const std::string& folder = args.positional[0];
    const std::string& out = args.positional[1];
    if (IsInside(out, folder)) {
        ReportError(out, "refused: the book would be written inside the folder being packed");
        return kExitFailed;
    }
    std::vector<std::string> files;
    if (!ListFiles(folder, files)) {
        ReportError(folder, "cannot read the folder");
        return kExitFailed;
    }
    if (files.empty()) {
        ReportError(folder, "no files to pack");
        return kExitFailed;
    }
    int64_t total = 0;
    for (const std::string& name : files) {
        SZtkEntry entry;
        entry.name = NarrowToWideString(name);
        if (!ReadWholeFile(folder + "/" + name, entry.bytes)) {
            ReportError(folder + "/" + name, "cannot read the file, or it is 2 GiB or more");
            return kExitFailed;
        }
        total += static_cast<int64_t>(entry.bytes.size());
        if (total > kMaxBookBytes) {
            ReportError(folder, "the files add up to 2 GiB or more, too much for one book");
            return kExitFailed;
        }
        book.entries.push_back(std::move(entry));
    }
    CToolInterrupt interrupt;
    if (!WriteBookAtomically(book, out)) {
        if (CToolInterrupt::Signal()) {
            ReportError(out, "interrupted by " + CToolInterrupt::SignalName() + ": the book was not written");
            return CToolInterrupt::ExitStatus();
        }
        ReportError(out, "cannot write the book");
        return kExitFailed;
    }
    return kExitOk;
}
