#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Writing extracted entries into a target folder so that nothing is written
// outside it and no existing file is lost. The folder the user names is
// opened once (following links there is the user's choice); every step below
// it is made relative to that handle with links refused, and each file is
// written under a temporary name in its final folder and renamed over its
// name only once complete.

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
    // Moves to (creating) the sub folder name of the open folder, refusing a
    // symbolic link there. 0 with code CRATEERR_LINK_IN_PATH or
    // CRATEERR_CANT_CREATE_FOLDER.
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
// refusal code (CRATEERR_LINK_IN_PATH, CRATEERR_FILE_EXISTS, or
// CRATEERR_CANT_CREATE_FOLDER for a folder).
int CheckOutputName(int folderFd, const std::string& name, int overwrite);

// A file written under a temporary name in its final folder. Removed by the
// destructor unless committed.
class CCrateTempFile
{
public:
    CCrateTempFile() {}
    ~CCrateTempFile() { Abort(); }
    CCrateTempFile(const CCrateTempFile&) = delete;
    CCrateTempFile& operator=(const CCrateTempFile&) = delete;

    int Create(int folderFd);
    int Fd() const { return m_fd; }
    // Closes the file and gives it its name: replacing an existing file only
    // with overwrite, else failing with CRATEERR_FILE_EXISTS. 0 with code set.
    int Commit(const std::string& name, int overwrite, int* code);
    void Abort();

private:
    int m_folderFd = -1;
    int m_fd = -1;
    std::string m_name;
};

// Bytes free for an unprivileged writer in the file system of path, or of
// its nearest existing parent; -1 when unknown.
int64_t FreeSpaceAt(const std::string& path);
