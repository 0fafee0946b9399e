#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "PagePicture.h"

class CPixelPool;
class ICrateExtractor;

// A page made ready for one view: its picture, or why it cannot be shown.
struct SPreparedPage
{
    int page = -1;
    SPageView view;
    bool ok = false;
    SPagePicture picture;
    wxString reason;  // why the picture could not be extracted or decoded
    int extractError = 0;  // the archive's error code when the entry could not be extracted

    // A page wider than it is tall as drawn: a spread, shown alone in
    // two-page mode.
    bool IsSpread() const { return ok && picture.size.x > picture.size.y; }
};

// A page wanted: its position in the book and its archive entry.
struct SWantedPage
{
    int page;
    int entry;
};

// Prepares pages of the open book before they are shown: extracts, decodes
// and fits them on worker threads, each with an archive reader of its own
// (the extractors are not shared between threads) opened on the same file.
// There are two workers, so both pages of a pair are made at once. The pages
// wanted are named by the window's thread, which also collects the results:
// a page crosses between the threads once, under the lock, as plain pixels.
// An entry that cannot be extracted (a password not known yet, a damaged
// entry) comes back with the archive's error code, so the window's thread can
// ask for the password. Work no longer wanted is abandoned: a JPEG XR decode
// is ended by killing the codec's process (each worker has its own), so the
// page on screen never waits for it; any other decode is left to finish and
// its result dropped. Work on a book no longer open is never waited for: its
// worker, which owns what it uses, is let go and a new one takes its place.
// Every operation is for the window's thread.
class CPagePreparer
{
public:
    // ready is called from a worker thread, never after the preparer is
    // destroyed, when a prepared page is ready to collect.
    explicit CPagePreparer(std::function<void()> ready);
    ~CPagePreparer();
    CPagePreparer(const CPagePreparer&) = delete;
    CPagePreparer& operator=(const CPagePreparer&) = delete;

    // The book at path is open; every page of another book is let go.
    void Open(const wxString& path);
    void Close();
    // The book's password, once the reader gave it.
    void SetPassword(const std::string& password);
    // The pages to have ready for view, most needed first. Prepared pages and
    // work that are not among them are let go.
    void Want(const std::vector<SWantedPage>& pages, const SPageView& view);
    // A page shown until now, kept while it is wanted.
    void Keep(SPreparedPage page);
    // Moves out the prepared page for view; false when it is not ready. A page
    // neither prepared nor in work is queued first, and when every worker is
    // busy with other pages, the least needed of them is put back in the queue
    // to free a worker for it; one in work is waited for at most waitMs.
    bool Take(const SWantedPage& page, const SPageView& view, SPreparedPage* prepared, int waitMs = 0);
    // True when the page for view is prepared and collected.
    bool IsReady(int page, const SPageView& view) const;
    // The picture of the page prepared for view, left in place (its pixels
    // shared); false when the page is not ready or cannot be shown.
    bool ReadyPicture(int page, const SPageView& view, SPagePicture* picture) const;
    // The real size of a page of the open book, as the workers found it in
    // the page's picture for whatever view they made it; false while no
    // worker has made the page. Sizes stay known when the view changes, so
    // pages need not be made again to know their shape.
    bool PageSize(int page, wxSize* size) const;
    // Takes in the pages the workers finished (after ready was called).
    void Collect();
    // True when no page is queued, in work or waiting to be collected
    // (thumbnails not counted).
    bool IsIdle();

    // The thumbnails to make, in the order given (the ones on screen first),
    // each a page made for view (a small box). They are made behind every
    // page wanted for reading and by one worker at a time, so the other is
    // always free for the page the reader turns to. Thumbnails queued before
    // and not among pages are let go.
    void WantThumbnails(const std::vector<SWantedPage>& pages, const SPageView& view);
    // Moves out the thumbnails made since the last call (ready was called for
    // each).
    std::vector<SPreparedPage> TakeThumbnails();
    // The pool that lends picture memory to the pages of every thread.
    CPixelPool& Pool() { return *m_pool; }

    // The number of workers still running, of every preparer, also those let
    // go with their work; the program ends without waiting for them.
    static int RunningWorkers();
    // Waits up to ms milliseconds for every running worker to end; true when
    // none is left.
    static bool WaitForRunningWorkers(int ms);

private:
    struct SShared;
    struct SJob
    {
        int book;  // the serial of the book it belongs to
        SWantedPage wanted;
        SPageView view;
        int worker;  // the worker making it; -1 while queued
        // Set once the page is no longer wanted (its book closed, or other
        // pages or another view wanted instead): its result is dropped, and a
        // JPEG XR decode for it ends at once.
        std::shared_ptr<std::atomic<bool>> abandoned;
        bool thumbnail = false;
    };

    // A worker's loop; it owns the state it shares with the preparer.
    static void Run(std::shared_ptr<SShared> shared, int worker);
    // Starts a worker with a new number.
    void StartWorker();
    // Moves the ready page for page and view out of m_ready.
    bool TakeReady(int page, const SPageView& view, SPreparedPage* prepared);
    // Whether two jobs make the same page of the same book for the same view.
    static bool IsSameJob(const SJob& a, const SJob& b);
    // Extracts and decodes one page with the worker's own reader.
    static void Prepare(ICrateExtractor* extractor, const SJob& job, CPixelPool& pool, SPreparedPage* prepared);

    std::shared_ptr<CPixelPool> m_pool;
    std::vector<SPreparedPage> m_ready;
    std::shared_ptr<SShared> m_shared;
    struct SWorker
    {
        int number;
        std::thread thread;
    };
    std::vector<SWorker> m_workers;
    int m_nextWorker = 0;
};
