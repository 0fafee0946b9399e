#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Writing extracted entries into a target folder so that nothing is written
// outside it and no existing file is lost. The folder the user names is
// opened once (following links there is the user's choice); every step below
// it is made relative to that handle with links refused, and each file is
// written nameless in its final folder and named only once complete.

// Splits an entry name into the on-disk names of its steps ('\\' and '/'
// separate them; "." and empty steps are dropped). Control characters are
// replaced by '_'. 0 when the name is absolute, climbs with "..", or leaves
// no step.
int SplitEntryName(const wchar_t* name, std::vector<std::string>& steps);

// An open folder handle; closed by the destructor.
class CCrateFolderHandle
{
public:
    CCrateFolderHandle() {}
    ~CCrateFolderHandle() { Close(); }
    CCrateFolderHandle(const CCrateFolderHandle&) = delete;
    CCrateFolderHandle& operator=(const CCrateFolderHandle&) = delete;

    // Opens the folder a path names, creating it and its parents when missing.
    int OpenPath(const std::string& path);
    // Opens the folder a path names when it exists.
    int OpenExisting(const std::string& path);
    // Moves to (creating) the sub folder name of the open folder, refusing a
    // symbolic link there. 0 with code CRATEERR_LINK_IN_PATH,
    // CRATEERR_DISK_FULL or CRATEERR_CANT_CREATE_FOLDER.
    int Descend(const std::string& name, int* code);
    int Fd() const { return m_fd; }
    void Close();
    // Takes over the handle other holds, closing its own.
    void TakeFrom(CCrateFolderHandle& other);

private:
    int m_fd = -1;
};

// What stands at name in folder fd, for a file about to be written there: 0
// nothing (or a regular file that overwrite allows replacing), else the
// refusal code (CRATEERR_LINK_IN_PATH, CRATEERR_FILE_EXISTS,
// CRATEERR_FOLDER_IN_THE_WAY, or CRATEERR_CANT_CREATE_FOLDER for anything
// else that is not a file).
int CheckOutputName(int folderFd, const std::string& name, int overwrite);

// The code of a failed write or creation in the target folder, by errno:
// CRATEERR_DISK_FULL for ENOSPC, else fallback.
int WriteFailureCode(int error, int fallback);

// A new file written in its final folder that gets its name only once
// complete. It is made anonymous (O_TMPFILE): until it is linked under its
// name it has none, so a process ended in any way, even by SIGKILL, leaves
// nothing behind. Where the file system cannot make anonymous files, the
// file has a hidden temporary name instead, which Abort and the destructor
// remove, and RemoveNamedTemporaries from a signal handler.
class CCrateTempFile
{
public:
    CCrateTempFile() {}
    ~CCrateTempFile() { Abort(); }
    CCrateTempFile(const CCrateTempFile&) = delete;
    CCrateTempFile& operator=(const CCrateTempFile&) = delete;

    // mode: the permissions a new file of the name would get (the umask applies).
    int Create(int folderFd, mode_t mode = 0644);
    int Fd() const { return m_fd; }
    // A path that opens this same file, for writers that take a path.
    std::string Path() const;
    // Gives the file its name: replacing an existing file only with
    // overwrite (atomically), else failing with CRATEERR_FILE_EXISTS. 0 with
    // code set (CRATEERR_DISK_FULL or CRATEERR_WRITE_FAILED otherwise). The
    // file is closed either way.
    int Commit(const std::string& name, int overwrite, int* code);
    void Abort();

private:
    int CreateNamed(mode_t mode);
    int LinkAnonymous(const std::string& name);
    int LinkUnderTemporaryName();
    int CommitNamed(const std::string& name, int overwrite, int* code);
    void ForgetName();

    int m_folderFd = -1;
    int m_fd = -1;
    std::string m_name;  // the temporary name, while the file has one
    int m_slot = -1;     // its place among the named temporaries
};

// The folder a file path lies in ("." for a bare name, "/" for a name at the
// root) and the file's own name, after the last '/'.
void SplitFilePath(const std::string& path, std::string* folder, std::string* name);

// Writes a new file at path as a CCrateTempFile: write fills it through the
// path it is given, and only when write answers true is the file named path,
// replacing a file of that name. 0 when the folder cannot be opened, the
// file cannot be made, write fails or naming fails (code set then).
int WriteFileAtomically(const std::string& path, mode_t mode, const std::function<bool(const char* path)>& write,
                        int* code);

// Removes every temporary name of a file being written. Safe in a signal
// handler (SIGINT, SIGTERM, SIGHUP): only unlinkat on recorded names.
void RemoveNamedTemporaries();

// Bytes free for an unprivileged writer in the file system of path, or of
// its nearest existing parent; -1 when unknown.
int64_t FreeSpaceAt(const std::string& path);
