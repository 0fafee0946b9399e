#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The file a fuzz target hands to an extractor that opens archives by path.
// It lives in memory (one memfd per process) and is rewritten for every
// input, so fuzzing never touches the disk; "/proc/self/fd/N" names it.
// Paths with an extension reach it through symbolic links made once in a
// fresh temporary folder, for readers that look at the file name too.
// Making it also buffers standard error, where the readers' diagnostics go.
class CFuzzFile
{
public:
    // The process's one file; it aborts the process when it cannot be made.
    static CFuzzFile& Get();

    // Replaces the file's contents with size bytes of data.
    void Set(const uint8_t* data, size_t size);

    // A path of the file ending in extension ("" for the bare memfd path).
    const char* Path(const char* extension = "");
    // The same path as wide text (the paths are ASCII).
    const wchar_t* WidePath(const char* extension = "");

private:
    CFuzzFile();
    ~CFuzzFile();
    CFuzzFile(const CFuzzFile&) = delete;
    CFuzzFile& operator=(const CFuzzFile&) = delete;

    int m_fd;
    std::string m_fdPath;
    std::string m_linkFolder;
    std::vector<std::string> m_links;
    std::string m_path;
    std::wstring m_widePath;
};
