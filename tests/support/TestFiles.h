#pragma once

// Files for tests of every layer: a temporary folder of a test's own, and
// whole files written and read in one call.

#include <string>
#include <vector>

// A fresh folder under the system's temporary folder, removed with its contents.
class CTempDir
{
public:
    CTempDir();
    ~CTempDir();
    CTempDir(const CTempDir&) = delete;
    CTempDir& operator=(const CTempDir&) = delete;
    const std::string& Path() const { return m_path; }
    std::string File(const std::string& name) const { return m_path + "/" + name; }
    std::string operator/(const std::string& name) const { return File(name); }

private:
    std::string m_path;
};

// Write the whole file, replacing it; a failure is also a failed test.
bool WriteFile(const std::string& path, const std::string& bytes);
bool WriteFileBytes(const std::string& path, const std::vector<unsigned char>& bytes);
// The whole file; empty when it cannot be read.
std::string ReadFile(const std::string& path);
std::vector<unsigned char> ReadFileBytes(const std::string& path);
