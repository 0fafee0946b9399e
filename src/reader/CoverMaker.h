#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <wx/string.h>

#include "ThumbnailPng.h"

// What a shelf shows of one book, as a worker found it.
struct SShelfCover
{
    std::string path;  // as asked for
    bool opened = false;  // the book opened: title and pages are known
    wxString title;
    int pages = 0;
    bool ok = false;  // cover holds the cover
    SThumbnailPng cover;
    wxString reason;  // why the book or its cover cannot be shown
};

// Makes the covers of books on worker threads, so a shelf is usable at once:
// each book is opened for its title and pages, and its cover taken from the
// desktop's thumbnail cache (see ThumbnailCache) or, when missing or stale,
// decoded at a reduced size and stored there for the next time and for the
// file manager; a cover that cannot be made is recorded there too, and not
// tried again until the book changes. Results cross to the window's thread as
// plain pixels. Every operation is for the window's thread.
class CCoverMaker
{
public:
    // ready is called from a worker thread, never after the maker is
    // destroyed, when a cover is ready to collect; size is the thumbnail
    // size covers are made at.
    CCoverMaker(std::function<void()> ready, int size);
    // Work queued is dropped; covers in work are finished first.
    ~CCoverMaker();
    CCoverMaker(const CCoverMaker&) = delete;
    CCoverMaker& operator=(const CCoverMaker&) = delete;

    // The books to make covers of, in order; replaces what is still queued.
    void Want(const std::vector<std::string>& paths);
    // Moves out the covers finished since the last call.
    std::vector<SShelfCover> Collect();

private:
    void Run();
    void Make(SShelfCover* book) const;

    std::function<void()> m_ready;
    const int m_size;
    std::mutex m_lock;
    std::condition_variable m_wake;
    std::deque<std::string> m_queue;
    std::vector<SShelfCover> m_done;
    bool m_stop = false;
    std::vector<std::thread> m_workers;
};
