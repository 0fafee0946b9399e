/*
 * Keeps the spool as a descriptor to a file with no name. Create picks the folder, makes the file
 * there and caps the budget by that folder's free space. Append writes at m_size with pwrite, so
 * it does not depend on the descriptor's position. Truncate drops the tail that a failed entry
 * left. m_size is the only record of the bytes held, and Fits checks each new entry against it.
 */
#include "EntrySpool.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string>

#include "CrateTarget.h"

namespace {

// Room left free beside the spool for everything else on the file system.
const int64_t kFreeMargin = 256LL * 1024 * 1024;

int MakeNameless(const std::string& folder)
{
    const int fd = open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    // Only the errors that O_TMPFILE gives where nameless files are not supported lead to the
    // named fallback; a valid descriptor, or any other failure, is returned as it is.
    if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != ENOENT))
        return fd;
    // No nameless files there: a private name, removed at once.
    std::string name = folder + "/.razu-spool-XXXXXX";
    const int named = mkostemp(&name[0], O_CLOEXEC);
    // The name is removed at once, and the open descriptor keeps the file alive until it is
    // closed.
    if (named >= 0)
        unlink(name.c_str());
    return named;
}

}  // namespace

int CEntrySpool::Create(const char* folder, int64_t budget)
{
    Close();
    std::string place = folder && *folder ? folder : "";
    if (place.empty()) {
        const char* tmp = std::getenv("TMPDIR");
        place = tmp && *tmp ? tmp : "/tmp";
    }
    m_fd = MakeNameless(place);
    if (m_fd < 0)
        return 0;
    const int64_t free = FreeSpaceAt(place);
    // Example: with a budget of 16 GiB and 10 GiB free, the budget becomes 10 GiB minus the 256
    // MiB margin. If less than the margin is free it becomes 0, and a negative free-space result
    // leaves the budget as given.
    m_budget = free < 0 ? budget : std::min(budget, std::max<int64_t>(0, free - kFreeMargin));
    m_size = 0;
    return 1;
}

void CEntrySpool::Close()
{
    if (m_fd >= 0)
        close(m_fd);
    m_fd = -1;
    m_size = 0;
}

int CEntrySpool::Append(const void* data, int length)
{
    if (!Fits(length)) {
        errno = ENOSPC;
        return 0;
    }
    const char* bytes = static_cast<const char*>(data);
    for (int done = 0; done < length;) {
        const ssize_t n = pwrite(m_fd, bytes + done, length - done, m_size + done);
        // An interrupted write is retried, and a short write carries on from where it stopped.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return 0;
        done += static_cast<int>(n);
    }
    // The size grows only after every byte is written, so a failed Append leaves m_size unchanged
    // and the next Append writes over any partial bytes.
    m_size += length;
    return 1;
}

void CEntrySpool::Truncate(int64_t offset)
{
    // This only shrinks the file: an offset at or past the size, or a failed ftruncate, leaves
    // m_size as it was.
    if (offset < m_size && ftruncate(m_fd, offset) == 0)
        m_size = offset;
}
