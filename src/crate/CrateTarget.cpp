// Safe writing into a target folder: handles, link refusal, files named once complete.
#include "CrateTarget.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <random>

#include "CrateDef.h"

namespace {

const int kTempAttempts = 100;

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

}  // namespace

// The name is turned into the bytes that will reach the file system first,
// and those bytes are what is split and checked: no wide character can pass
// the checks as one harmless step and become a separator or ".." on disk.
int SplitEntryName(const wchar_t* name, std::vector<std::string>& steps)
{
    steps.clear();
    if (!name)
        return 0;
    std::wstring shown(name);
    for (wchar_t& c : shown) {
        if (IsControlChar(c))
            c = L'_';
    }
    char* narrow = WideToNarrowAlloc(shown.c_str(), 0);
    const std::string bytes = narrow ? narrow : "";
    std::free(narrow);
    if (bytes.empty() || IsSeparator(bytes[0]))
        return 0;
    std::string step;
    for (size_t i = 0; i <= bytes.size(); ++i) {
        if (i < bytes.size() && !IsSeparator(bytes[i])) {
            step += bytes[i];
            continue;
        }
        if (step == "..")
            return 0;
        if (!step.empty() && step != ".")
            steps.push_back(step);
        step.clear();
    }
    return steps.empty() ? 0 : 1;
}

// ---- CCrateFolderHandle

int CCrateFolderHandle::OpenPath(const std::string& path)
{
    if (OpenExisting(path) || errno != ENOENT)
        return m_fd >= 0 ? 1 : 0;
    // Create the missing folders from the first one that exists.
    for (size_t cut = path.find('/', 1);; cut = path.find('/', cut + 1)) {
        const std::string part = path.substr(0, cut);
        if (!part.empty())
            mkdir(part.c_str(), 0755);
        if (cut == std::string::npos)
            break;
    }
    return OpenExisting(path);
}

int CCrateFolderHandle::OpenExisting(const std::string& path)
{
    Close();
    m_fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    return m_fd >= 0 ? 1 : 0;
}

int CCrateFolderHandle::Descend(const std::string& name, int* code)
{
    if (mkdirat(m_fd, name.c_str(), 0755) != 0 && errno != EEXIST) {
        *code = WriteFailureCode(errno, CRATEERR_CANT_CREATE_FOLDER);
        return 0;
    }
    const int next = openat(m_fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (next < 0) {
        struct stat info;
        const bool link = fstatat(m_fd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(info.st_mode);
        *code = link ? CRATEERR_LINK_IN_PATH : CRATEERR_CANT_CREATE_FOLDER;
        return 0;
    }
    Close();
    m_fd = next;
    return 1;
}

void CCrateFolderHandle::Close()
{
    if (m_fd >= 0)
        close(m_fd);
    m_fd = -1;
}

void CCrateFolderHandle::TakeFrom(CCrateFolderHandle& other)
{
    Close();
    m_fd = other.m_fd;
    other.m_fd = -1;
}

int CheckOutputName(int folderFd, const std::string& name, int overwrite)
{
    struct stat info;
    if (fstatat(folderFd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
        return 0;
    if (S_ISLNK(info.st_mode))
        return CRATEERR_LINK_IN_PATH;
    if (S_ISDIR(info.st_mode))
        return CRATEERR_FOLDER_IN_THE_WAY;
    if (!S_ISREG(info.st_mode))
        return CRATEERR_CANT_CREATE_FOLDER;
    return overwrite ? 0 : CRATEERR_FILE_EXISTS;
}

int WriteFailureCode(int error, int fallback)
{
    return error == ENOSPC ? CRATEERR_DISK_FULL : fallback;
}

// ---- named temporaries

namespace {

// The temporary names in use, for a signal handler to remove: a slot is
// filled before it is marked used, and read only when marked.
struct SNamedTemporary
{
    volatile sig_atomic_t used;
    int folderFd;
    char name[32];
};
SNamedTemporary g_namedTemporaries[8];

int RecordName(int folderFd, const char* name)
{
    for (int slot = 0; slot < static_cast<int>(sizeof g_namedTemporaries / sizeof g_namedTemporaries[0]); ++slot) {
        SNamedTemporary& entry = g_namedTemporaries[slot];
        if (entry.used)
            continue;
        entry.folderFd = folderFd;
        std::snprintf(entry.name, sizeof entry.name, "%s", name);
        entry.used = 1;
        return slot;
    }
    return -1;  // not recorded: still removed by its owner
}

std::string TemporaryName()
{
    static std::minstd_rand random(std::random_device{}());
    char name[32];
    std::snprintf(name, sizeof name, ".razu-%08x.part", static_cast<unsigned>(random()));
    return name;
}

std::string ProcFdPath(int fd)
{
    return "/proc/self/fd/" + std::to_string(fd);
}

// Errors of open(O_TMPFILE) that mean the file system cannot make anonymous files.
bool RefusesAnonymous(int error)
{
    return error == EOPNOTSUPP || error == EISDIR || error == EINVAL;
}

}  // namespace

void RemoveNamedTemporaries()
{
    for (SNamedTemporary& entry : g_namedTemporaries) {
        if (entry.used) {
            unlinkat(entry.folderFd, entry.name, 0);
            entry.used = 0;
        }
    }
}

// ---- CCrateTempFile

int CCrateTempFile::Create(int folderFd, mode_t mode)
{
    Abort();
    m_folderFd = folderFd;
    m_fd = openat(folderFd, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
    if (m_fd >= 0)
        return 1;
    return RefusesAnonymous(errno) ? CreateNamed(mode) : 0;
}

int CCrateTempFile::CreateNamed(mode_t mode)
{
    for (int attempt = 0; attempt < kTempAttempts; ++attempt) {
        m_name = TemporaryName();
        m_slot = RecordName(m_folderFd, m_name.c_str());
        m_fd = openat(m_folderFd, m_name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (m_fd >= 0)
            return 1;
        const int error = errno;
        m_name.clear();  // the name was someone else's, or never made
        ForgetName();
        if (error != EEXIST)
            return 0;
    }
    return 0;
}

std::string CCrateTempFile::Path() const
{
    return m_name.empty() ? ProcFdPath(m_fd) : ProcFdPath(m_folderFd) + "/" + m_name;
}

// Links the anonymous file under name; fails (EEXIST) when name exists.
// Through /proc any process may link its own anonymous file; linking the
// descriptor itself (AT_EMPTY_PATH) is the way without /proc, for a
// privileged process.
int CCrateTempFile::LinkAnonymous(const std::string& name)
{
    if (linkat(AT_FDCWD, ProcFdPath(m_fd).c_str(), m_folderFd, name.c_str(), AT_SYMLINK_FOLLOW) == 0)
        return 1;
    if (errno != ENOENT)
        return 0;
    return linkat(m_fd, "", m_folderFd, name.c_str(), AT_EMPTY_PATH) == 0 ? 1 : 0;
}

// Gives the anonymous file a temporary name, from which a rename can
// replace an existing file atomically.
int CCrateTempFile::LinkUnderTemporaryName()
{
    for (int attempt = 0; attempt < kTempAttempts; ++attempt) {
        m_name = TemporaryName();
        m_slot = RecordName(m_folderFd, m_name.c_str());
        if (LinkAnonymous(m_name))
            return 1;
        const int error = errno;
        m_name.clear();
        ForgetName();
        if (error != EEXIST)
            return 0;
    }
    return 0;
}

int CCrateTempFile::Commit(const std::string& name, int overwrite, int* code)
{
    if (!m_name.empty())
        return CommitNamed(name, overwrite, code);
    bool named;
    if (overwrite) {
        named = LinkUnderTemporaryName() &&
                renameat(m_folderFd, m_name.c_str(), m_folderFd, name.c_str()) == 0;
        if (named) {
            m_name.clear();  // it is the file's name now
            ForgetName();
        }
    } else {
        named = LinkAnonymous(name);
        if (!named && errno == EEXIST)
            *code = CRATEERR_FILE_EXISTS;
    }
    if (!named && *code != CRATEERR_FILE_EXISTS)
        *code = WriteFailureCode(errno, CRATEERR_WRITE_FAILED);
    Abort();
    return named ? 1 : 0;
}

int CCrateTempFile::CommitNamed(const std::string& name, int overwrite, int* code)
{
    const bool closed = close(m_fd) == 0;  // a failed close can mean lost bytes
    m_fd = -1;
    bool named = false;
    bool linked = false;  // the temporary name is still there and goes next
    if (closed && overwrite) {
        named = renameat(m_folderFd, m_name.c_str(), m_folderFd, name.c_str()) == 0;
    } else if (closed) {
        // A rename that may not replace fails, atomically, when the name
        // exists; where the file system cannot rename so, a hard link does
        // the same, and without hard links a test comes before the rename.
        named = renameat2(m_folderFd, m_name.c_str(), m_folderFd, name.c_str(), RENAME_NOREPLACE) == 0;
        if (!named && errno == EINVAL)
            named = linked = linkat(m_folderFd, m_name.c_str(), m_folderFd, name.c_str(), 0) == 0;
        if (!named && (errno == EPERM || errno == EOPNOTSUPP) && CheckOutputName(m_folderFd, name, 0) == 0)
            named = renameat(m_folderFd, m_name.c_str(), m_folderFd, name.c_str()) == 0;
        else if (!named && errno == EEXIST)
            *code = CRATEERR_FILE_EXISTS;
    }
    if (!named) {
        if (*code != CRATEERR_FILE_EXISTS)
            *code = WriteFailureCode(errno, CRATEERR_WRITE_FAILED);
        Abort();
        return 0;
    }
    if (!linked) {
        m_name.clear();
        ForgetName();
    }
    Abort();
    return 1;
}

void CCrateTempFile::Abort()
{
    if (m_fd >= 0)
        close(m_fd);
    m_fd = -1;
    if (!m_name.empty())
        unlinkat(m_folderFd, m_name.c_str(), 0);
    m_name.clear();
    ForgetName();
}

void CCrateTempFile::ForgetName()
{
    if (m_slot >= 0)
        g_namedTemporaries[m_slot].used = 0;
    m_slot = -1;
}

void SplitFilePath(const std::string& path, std::string* folder, std::string* name)
{
    const size_t cut = path.find_last_of('/');
    *folder = cut == std::string::npos ? "." : cut == 0 ? "/" : path.substr(0, cut);
    *name = cut == std::string::npos ? path : path.substr(cut + 1);
}

int WriteFileAtomically(const std::string& path, mode_t mode, const std::function<bool(const char* path)>& write,
                        int* code)
{
    std::string folder, name;
    SplitFilePath(path, &folder, &name);
    CCrateFolderHandle target;
    CCrateTempFile file;
    return target.OpenExisting(folder) && file.Create(target.Fd(), mode) && write(file.Path().c_str()) &&
                   file.Commit(name, 1, code)
               ? 1
               : 0;
}

int64_t FreeSpaceAt(const std::string& path)
{
    std::string place = path.empty() ? "." : path;
    struct statvfs info;
    while (statvfs(place.c_str(), &info) != 0) {
        const size_t cut = place.find_last_of('/');
        if (cut == std::string::npos)
            place = ".";
        else if (cut == 0)
            place = "/";
        else
            place.resize(cut);
        if (place == "." || place == "/")
            return statvfs(place.c_str(), &info) == 0 ? static_cast<int64_t>(info.f_bavail) * info.f_frsize : -1;
    }
    return static_cast<int64_t>(info.f_bavail) * static_cast<int64_t>(info.f_frsize);
}
