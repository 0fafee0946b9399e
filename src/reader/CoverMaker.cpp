/*
 * Turns a list of book paths into shelf covers on two background threads. Want replaces the shared
 * queue; each worker takes paths from its front under m_lock and does the slow work in Make with
 * the lock released. It then appends the result to m_done and calls m_ready, and Collect swaps
 * m_done out for the window's thread. m_stop, set by the destructor, makes workers drop both the
 * queued paths and any result that finishes after it.
 */
#include "CoverMaker.h"

#include "BookCover.h"
#include "CoverPicture.h"
#include "ThumbnailCache.h"

namespace {

// As many workers as the pages prepared at once for reading: covers are
// decoded the same way.
constexpr int kWorkers = 2;

}  // namespace

CCoverMaker::CCoverMaker(std::function<void()> ready, int size) : m_ready(std::move(ready)), m_size(size)
{
    // Workers start running here, so every member Run touches must already be initialised;
    // m_workers is declared last, which guarantees that.
    for (int i = 0; i < kWorkers; ++i)
        m_workers.emplace_back([this] { Run(); });
}

CCoverMaker::~CCoverMaker()
{
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_stop = true;
        // Because the queue is cleared under the same lock that sets m_stop, a woken worker
        // returns without taking another path.
        m_queue.clear();
    }
    m_wake.notify_all();
    for (std::thread& worker : m_workers)
        worker.join();
}

void CCoverMaker::Want(const std::vector<std::string>& paths)
{
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_queue.assign(paths.begin(), paths.end());
    }
    m_wake.notify_all();
}

std::vector<SShelfCover> CCoverMaker::Collect()
{
    std::lock_guard<std::mutex> hold(m_lock);
    std::vector<SShelfCover> done;
    done.swap(m_done);
    return done;
}

void CCoverMaker::Run()
{
    std::unique_lock<std::mutex> hold(m_lock);
    for (;;) {
        m_wake.wait(hold, [this] { return m_stop || !m_queue.empty(); });
        if (m_stop)
            return;
        SShelfCover book;
        book.path = m_queue.front();
        m_queue.pop_front();
        // The lock is released while Make runs, so Want, Collect and the other worker are not held
        // up by opening and decoding a book.
        hold.unlock();
        Make(&book);
        hold.lock();
        // A cover that finishes after the destructor set m_stop is dropped, so m_ready is never
        // called once destruction has begun.
        if (m_stop)
            return;
        m_done.push_back(std::move(book));
        m_ready();
    }
}

void CCoverMaker::Make(SShelfCover* book) const
{
    CBookCover cover;
    std::string reason;
    book->opened = cover.Open(book->path, &reason);
    if (book->opened) {
        book->title = wxString(cover.GetTitle());
        book->pages = cover.GetPageCount();
        book->ok = ThumbnailCache::Load(book->path, m_size, &book->cover);
    }
    // A failure recorded in the cache fills reason and skips decoding. Only a book that opened and
    // has neither a cached cover nor a cached failure is decoded here.
    if (book->opened && !book->ok && !ThumbnailCache::LoadFailure(book->path, &reason)) {
        CCrateEntryBytes bytes;
        book->ok = cover.Extract(&bytes, &reason) &&
                   MakeCoverPicture(bytes.GetData(), static_cast<int>(bytes.GetSize()), m_size, &book->cover, &reason);
        std::string ignored;
        // A cache that cannot be written only costs making the cover again.
        if (book->ok)
            ThumbnailCache::Store(book->path, m_size, book->cover, &ignored);
        else
            ThumbnailCache::StoreFailure(book->path, reason, &ignored);
    }
    book->reason = wxString::FromUTF8(reason);
}
