#pragma once

// What the razu-tool tests share: running the real executable in a fresh
// folder, and the three sample pages.

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "TestFiles.h"

namespace tooltest {

struct SRun
{
    int status;
    std::string out;
    std::string err;
};

struct SPage
{
    const char* name;
    std::string bytes;
};

inline bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

inline std::string Crc(const std::string& bytes)
{
    char text[9];
    std::snprintf(text, sizeof text, "%08lx",
                  crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
    return text;
}

// Three pages, compressible, in the order an archiver is given them.
inline const std::vector<SPage> kPages = {
    {"page1.txt", std::string(3000, 'a') + "one\n"},
    {"page2.txt", std::string(5000, 'b') + "two\n"},
    {"page10.txt", std::string(7000, 'c') + "ten\n"},
};
inline const char kPageNames[] = "page1.txt page2.txt page10.txt";

class ToolTest : public testing::Test
{
protected:
    void SetUp() override
    {
        Sh("mkdir pages");
        for (const SPage& page : kPages)
            WriteFile(Path("pages/") + page.name, page.bytes);
    }

    std::string Path(const std::string& name) const { return m_dir + "/" + name; }

    // A shell command run in the test folder; the test fails when it fails.
    void Sh(const std::string& command)
    {
        ASSERT_EQ(std::system(("cd '" + m_dir + "' && " + command).c_str()), 0) << command;
    }

    // razu-tool run in the test folder with standard input not a terminal.
    SRun Tool(const std::string& args)
    {
        const std::string command = "cd '" + m_dir + "' && '" RAZU_TOOL "' " + args +
                                    " </dev/null >.out 2>.err";
        const int rc = std::system(command.c_str());
        return {WIFEXITED(rc) ? WEXITSTATUS(rc) : -1, ReadFile(Path(".out")), ReadFile(Path(".err"))};
    }

    // book.zip of the pages in their table order; zipOptions "-0" stores them.
    void MakeZip(const std::string& zipOptions = "")
    {
        Sh("cd pages && zip -q -X " + zipOptions + " ../book.zip " + kPageNames);
    }

    CTempDir m_folder;
    const std::string& m_dir = m_folder.Path();
};

// The text an error line of razu-tool carries, as the person sees it.
inline ::testing::AssertionResult HasLine(const std::string& text, const std::string& line)
{
    if (text.find(line + "\n") != std::string::npos)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "no line '" << line << "' in:\n" << text;
}

}  // namespace tooltest
