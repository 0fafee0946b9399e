/*
 * Backs the fuzz input with one in-memory file per process, made on the first Get, rewritten for
 * each input, and reachable by its /proc/self/fd path or through lazily made symbolic links that
 * carry an extension. The destructor unlinks those links and removes their folder before closing
 * the descriptor.
 */
#include "FuzzFile.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace {

[[noreturn]] void Fail(const char* what)
{
    std::perror(what);
    std::abort();
}

}  // namespace

CFuzzFile& CFuzzFile::Get()
{
    static CFuzzFile file;
    return file;
}

CFuzzFile::CFuzzFile() : m_fd(memfd_create("razu-fuzz-input", 0))
{
    if (m_fd < 0)
        Fail("memfd_create");
    m_fdPath = "/proc/self/fd/" + std::to_string(m_fd);
    // The readers' diagnostic lines, a write each on an unbuffered standard
    // error, would cost more than the reading itself; nobody reads them here.
    static char diagnostics[1 << 16];
    std::setvbuf(stderr, diagnostics, _IOFBF, sizeof diagnostics);
}

CFuzzFile::~CFuzzFile()
{
    for (const std::string& link : m_links)
        unlink(link.c_str());
    if (!m_linkFolder.empty())
        rmdir(m_linkFolder.c_str());
    close(m_fd);
}

void CFuzzFile::Set(const uint8_t* data, size_t size)
{
    // Truncating first drops the tail a longer earlier input left behind.
    if (ftruncate(m_fd, 0) != 0)
        Fail("ftruncate");
    for (size_t done = 0; done < size;) {
        // pwrite may write less than asked, so the loop resumes at the offset done; 10 of 30 bytes
        // written leaves 20 to write at offset 10.
        const ssize_t n = pwrite(m_fd, data + done, size - done, static_cast<off_t>(done));
        if (n <= 0)
            Fail("pwrite");
        done += static_cast<size_t>(n);
    }
}

const char* CFuzzFile::Path(const char* extension)
{
    if (!*extension)
        return m_fdPath.c_str();
    if (m_linkFolder.empty()) {
        char pattern[] = "/tmp/razu-fuzz-XXXXXX";  // no dot: the extension is the link's own
        if (!mkdtemp(pattern))
            Fail("mkdtemp");
        m_linkFolder = pattern;
    }
    m_path = m_linkFolder + "/input" + extension;
    // A link made for this extension earlier is reused, so each is recorded once for removal.
    if (access(m_path.c_str(), F_OK) != 0) {
        if (symlink(m_fdPath.c_str(), m_path.c_str()) != 0)
            Fail("symlink");
        m_links.push_back(m_path);
    }
    return m_path.c_str();
}

const wchar_t* CFuzzFile::WidePath(const char* extension)
{
    const std::string path = Path(extension);
    m_widePath.assign(path.begin(), path.end());
    return m_widePath.c_str();
}
