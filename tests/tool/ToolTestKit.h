#pragma once

// What the razu-tool tests share: running the real executable in a fresh
// folder, files written and read there, and the three sample pages.

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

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

inline std::string ReadFile(const std::string& path)
{
    std::string bytes;
    if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
        char block[65536];
        for (size_t n; (n = std::fread(block, 1, sizeof block, f)) > 0;)
            bytes.append(block, n);
        std::fclose(f);
    }
    return bytes;
}

inline void WriteFile(const std::string& path, const std::string& bytes)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr) << path;
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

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
        char folder[] = "/tmp/razu-tool-test-XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        m_dir = folder;
        Sh("mkdir pages");
        for (const SPage& page : kPages)
            WriteFile(Path("pages/") + page.name, page.bytes);
    }

    void TearDown() override { std::system(("rm -rf '" + m_dir + "'").c_str()); }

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

    std::string m_dir;
};

// The text an error line of razu-tool carries, as the person sees it.
inline ::testing::AssertionResult HasLine(const std::string& text, const std::string& line)
{
    if (text.find(line + "\n") != std::string::npos)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "no line '" << line << "' in:\n" << text;
}

}  // namespace tooltest
