#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ZtkWriter.h"

// The files razu-tool pack puts into a book: found below a folder without
// following symbolic links, and read page by page while the book is written.

// A file to pack: its path inside the folder, which names its entry, and its
// size when it was listed.
struct SPackFile
{
    std::string path;
    uint32_t size;
};

// Lists the regular files below the folder open as folderFd (which stays the
// caller's) in natural order of their paths: a run of digits compares by its
// value, so page2 comes before page10. Whatever cannot be packed (a symbolic
// link, a path too long, a file that is not regular, unreadable or of 2 GiB
// or more, a folder that cannot be read) is named on standard error under
// shownFolder and counted in skipped. False when folderFd cannot be read.
bool ListPackFiles(int folderFd, const std::string& shownFolder, std::vector<SPackFile>& files, int& skipped);

// The listed files as the pages of a book, read through folderFd (which stays
// the caller's). A file that cannot be opened or read, or whose length is no
// longer the listed size, fails its page.
class CPackPages : public IZtkPageSource
{
public:
    CPackPages(int folderFd, const std::vector<SPackFile>& files) : m_folderFd(folderFd), m_files(files) {}
    ~CPackPages() override { ClosePage(); }
    CPackPages(const CPackPages&) = delete;
    CPackPages& operator=(const CPackPages&) = delete;

    bool OpenPage(int index) override;
    bool ReadPage(unsigned char* bytes, uint32_t length) override;
    bool ClosePage() override;

    // The path inside the folder of the page that failed, and why.
    const std::string& FailedPath() const { return m_files[m_index].path; }
    const std::string& Failure() const { return m_failure; }

private:
    bool Fail(const std::string& why);

    int m_folderFd;
    const std::vector<SPackFile>& m_files;
    int m_index = 0;
    int m_fd = -1;
    std::string m_failure;
};
