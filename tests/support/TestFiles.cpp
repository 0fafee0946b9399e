/*
 * Gives each test its own temporary folder, removed along with its contents when the CTempDir is
 * destroyed. Also provides one-call helpers that read or write a whole file as a string or a byte
 * vector. Write failures are both returned and reported as a failed test, while read failures just
 * yield an empty result.
 */
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

CTempDir::CTempDir()
{
    // mkdtemp replaces the trailing XXXXXX in the buffer itself, so the string then holds the
    // created folder's name.
    std::string pattern = (std::filesystem::temp_directory_path() / "razu-test-XXXXXX").string();
    if (mkdtemp(pattern.data()))
        m_path = pattern;
    else
        ADD_FAILURE() << "no temporary folder";
}

CTempDir::~CTempDir()
{
    // This overload reports errors through the code instead of throwing, so a failed removal
    // cannot throw out of the destructor.
    std::error_code ignored;
    if (!m_path.empty())
        std::filesystem::remove_all(m_path, ignored);
}

namespace {

bool WriteBytes(const std::string& path, const char* bytes, size_t size)
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(bytes, static_cast<std::streamsize>(size));
    // The file is closed before its state is checked so that a failure while flushing buffered
    // bytes is also caught.
    file.close();
    if (!file)
        ADD_FAILURE() << "cannot write " << path;
    return static_cast<bool>(file);
}

}  // namespace

bool WriteFile(const std::string& path, const std::string& bytes)
{
    return WriteBytes(path, bytes.data(), bytes.size());
}

bool WriteFileBytes(const std::string& path, const std::vector<unsigned char>& bytes)
{
    return WriteBytes(path, reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

std::string ReadFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    // A file that cannot be opened yields no bytes, so the result is an empty string.
    return std::string(std::istreambuf_iterator<char>(file), {});
}

std::vector<unsigned char> ReadFileBytes(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(file), {});
}
