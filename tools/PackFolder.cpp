#include "PackFolder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

#include "CrateDef.h"
#include "NaturalOrder.h"
#include "ToolCommon.h"

namespace {

// The longest entry name a book's "NAME" text holds, in UTF-16 units.
const size_t kMaxNameUnits = (kZtkTextCapacity * 4 - 4) / 2;

// Whether the path can be opened again below the folder (the kernel takes
// paths shorter than PATH_MAX) and stored as an entry name.
bool PathFits(const std::string& path)
{
    if (path.size() >= PATH_MAX)
        return false;
    size_t units = 0;
    for (wchar_t c : NarrowToWideString(path))
        units += c > 0xFFFF ? 2 : 1;
    return units <= kMaxNameUnits;
}

class CFolderWalk
{
public:
    CFolderWalk(const std::string& shownFolder, std::vector<SPackFile>& files, int& skipped)
        : m_shownFolder(shownFolder), m_files(files), m_skipped(skipped)
    {
    }

    // Adds the files of the folder open as fd (taken over) whose path inside
    // the packed folder is relative, and of its subfolders. Entries are
    // examined relative to their folder's descriptor, never by a whole path,
    // so no depth is too deep to be seen and reported.
    bool Walk(int fd, const std::string& relative)
    {
        DIR* dir = fdopendir(fd);
        if (!dir) {
            close(fd);
            return false;
        }
        while (const dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..")
                Take(dirfd(dir), name, relative.empty() ? name : relative + "/" + name);
        }
        closedir(dir);
        return true;
    }

private:
    void Take(int parent, const std::string& name, const std::string& path)
    {
        struct stat info;
        if (fstatat(parent, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
            return Skip(path, std::strerror(errno));
        if (S_ISLNK(info.st_mode))
            return Skip(path, "a symbolic link (links are not followed)");
        if (!PathFits(path))
            return Skip(path, "the path is too long");
        if (S_ISDIR(info.st_mode)) {
            const int sub = openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (sub < 0 || !Walk(sub, path))
                Skip(path, std::string("cannot read the folder: ") + std::strerror(errno));
            return;
        }
        if (!S_ISREG(info.st_mode))
            return Skip(path, "not a regular file");
        if (static_cast<uint64_t>(info.st_size) > kZtkMaxBookBytes)
            return Skip(path, "2 GiB or more, too large for a book");
        const int fd = openat(parent, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            return Skip(path, std::string("cannot read the file: ") + std::strerror(errno));
        close(fd);
        m_files.push_back({path, static_cast<uint32_t>(info.st_size)});
    }

    void Skip(const std::string& path, const std::string& why)
    {
        ReportError(m_shownFolder + "/" + path, "skipped: " + why);
        ++m_skipped;
    }

    const std::string& m_shownFolder;
    std::vector<SPackFile>& m_files;
    int& m_skipped;
};

}  // namespace

bool ListPackFiles(int folderFd, const std::string& shownFolder, std::vector<SPackFile>& files, int& skipped)
{
    const int fd = fcntl(folderFd, F_DUPFD_CLOEXEC, 0);
    if (fd < 0 || !CFolderWalk(shownFolder, files, skipped).Walk(fd, ""))
        return false;
    std::sort(files.begin(), files.end(),
              [](const SPackFile& a, const SPackFile& b) { return NaturalLess(a.path.c_str(), b.path.c_str()); });
    return true;
}

bool CPackPages::OpenPage(int index)
{
    ClosePage();
    m_index = index;
    m_fd = openat(m_folderFd, m_files[index].path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    return m_fd >= 0 || Fail(std::string("cannot read the file: ") + std::strerror(errno));
}

bool CPackPages::ReadPage(unsigned char* bytes, uint32_t length)
{
    while (length > 0) {
        const ssize_t n = read(m_fd, bytes, length);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return Fail(std::string("cannot read the file: ") + std::strerror(errno));
        if (n == 0)
            return Fail("the file changed while it was packed");
        bytes += n;
        length -= static_cast<uint32_t>(n);
    }
    return true;
}

// A page ends where the file does: one more byte means the file grew.
bool CPackPages::ClosePage()
{
    if (m_fd < 0)
        return true;
    unsigned char more;
    ssize_t n;
    while ((n = read(m_fd, &more, 1)) < 0 && errno == EINTR) {
    }
    close(m_fd);
    m_fd = -1;
    return n == 0 || Fail(n > 0 ? "the file changed while it was packed"
                                : std::string("cannot read the file: ") + std::strerror(errno));
}

bool CPackPages::Fail(const std::string& why)
{
    m_failure = why;
    return false;
}
