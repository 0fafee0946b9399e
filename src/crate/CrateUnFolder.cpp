#include "CrateUnFolder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>

#include "CrateFdRangeIO.h"

namespace {

const char* const kSource = "crate/CrateUnFolder";
const SCrateExtractDiag kDiag = {kSource, 0, 0, 0, 0, CRATEERR_CANT_CREATE_OUTPUT, 0};

// Bounds on what a folder may hold as a book: deeper folders and further
// files are left out, so a huge or looping tree cannot exhaust memory.
const int kMaxDepth = 32;
const int kMaxEntries = 100000;

struct DirCloser
{
    void operator()(DIR* dir) const { closedir(dir); }
};

}  // namespace

CCrateUnFolder::CCrateUnFolder() : CCrateExtractCore(kDiag) {}

CCrateUnFolder::~CCrateUnFolder()
{
    Close();
}

int CCrateUnFolder::Open(const wchar_t* path)
{
    return Open(path ? NarrowName(path).c_str() : nullptr);
}

int CCrateUnFolder::Open(const char* path)
{
    Close();
    // The folder the user names is taken as it is, as a target folder is.
    m_rootFd = path ? open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1;
    if (m_rootFd < 0) {
        m_lastError = CRATEERR_CANT_OPEN_FILE;
        return 0;
    }
    ListFolder(m_rootFd, "", 0);
    m_declaredCount = m_fileList.GetCount();
    return 1;
}

void CCrateUnFolder::Close()
{
    CloseFile();
    if (m_rootFd >= 0)
        close(m_rootFd);
    m_rootFd = -1;
    ClearEntries();
}

void CCrateUnFolder::CloseFile()
{
    if (m_fileFd >= 0)
        close(m_fileFd);
    m_fileFd = -1;
}

int CCrateUnFolder::SetCurrentItemByName(const char* name)
{
    return SelectFound(name ? m_fileList.FindByName(name) : -1, 0);
}

int CCrateUnFolder::SetCurrentItemByName(const wchar_t* name)
{
    return SelectFound(name ? m_fileList.FindByName(name) : -1, 0);
}

// Lists the regular files below folderFd (which it does not close), in the
// order the file system gives; the reader sorts pages by name.
int CCrateUnFolder::ListFolder(int folderFd, const std::string& prefix, int depth)
{
    const int listFd = openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    std::unique_ptr<DIR, DirCloser> dir(listFd >= 0 ? fdopendir(listFd) : nullptr);
    if (!dir) {
        if (listFd >= 0)
            close(listFd);
        return 0;
    }
    while (const dirent* found = readdir(dir.get())) {
        const std::string name = found->d_name;
        if (name == "." || name == ".." || m_fileList.GetCount() >= kMaxEntries)
            continue;
        struct stat info;
        if (fstatat(folderFd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (S_ISDIR(info.st_mode) && depth < kMaxDepth) {
            const int sub = openat(folderFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (sub >= 0) {
                ListFolder(sub, prefix + name + "/", depth + 1);
                close(sub);
            }
        } else if (S_ISREG(info.st_mode)) {
            std::unique_ptr<SCrateFileItem> item(new SCrateFileItem);
            if (!item->SetName((prefix + name).c_str(), m_codePage))
                continue;
            item->uncompressedSize = item->compressedSize = info.st_size;
            item->fileTime = static_cast<int32_t>(info.st_mtime);
            m_fileList.Add(item.release());
        }
    }
    return 1;
}

// Opens the selected file by walking its path from the folder, no step a
// link; it must still be a regular file of the listed size.
int CCrateUnFolder::OpenCurrentItemData()
{
    CloseFile();
    if (!m_currentItem || m_rootFd < 0)
        return 0;
    std::string path = m_currentItem->fileName;
    int folderFd = m_rootFd;
    size_t at = 0;
    for (size_t cut; (cut = path.find('\\', at)) != std::string::npos; at = cut + 1) {
        const int next =
            openat(folderFd, path.substr(at, cut - at).c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (folderFd != m_rootFd)
            close(folderFd);
        if (next < 0) {
            m_lastError = CRATEERR_CANT_READ_DATA;
            return 0;
        }
        folderFd = next;
    }
    m_fileFd = openat(folderFd, path.substr(at).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (folderFd != m_rootFd)
        close(folderFd);
    struct stat info;
    if (m_fileFd < 0 || fstat(m_fileFd, &info) != 0 || !S_ISREG(info.st_mode) ||
        info.st_size != m_currentItem->uncompressedSize) {
        CloseFile();
        m_lastError = CRATEERR_CANT_READ_DATA;
        return 0;
    }
    return 1;
}

int CCrateUnFolder::ExtractCurrentItemToStream(ICrateIO* target)
{
    return ExtractReadiedToMemory(target);
}

// The file, opened and its size checked as for extraction, is the entry.
int CCrateUnFolder::LocatePlainBytes(SCratePlainBytes* where)
{
    if (!OpenCurrentItemData())
        return 0;
    *where = {m_fileFd, 0, m_currentItem->uncompressedSize, false, 0};
    return 1;
}

// A file carries no CRC-32: its bytes are taken as they are.
int CCrateUnFolder::DecodeCurrentItem(ICrateIO* target, bool wholeSize)
{
    if (m_fileFd < 0) {
        m_lastError = CRATEERR_CANT_READ_DATA;
        return 0;
    }
    CCrateFdRangeIO source(m_fileFd, 0, m_currentItem->uncompressedSize);
    const int ok = PipePlainData(&source, m_currentItem->uncompressedSize, false, target, wholeSize);
    CloseFile();
    return ok;
}
