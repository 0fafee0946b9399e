#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <wx/event.h>

#include "PagePicture.h"

class CPixelPool;
class ICrateExtractor;

// Sent to the listener (from the worker thread) when a prepared page is
// ready to collect.
wxDECLARE_EVENT(EVT_PAGE_PREPARED, wxThreadEvent);

// A page made ready for one view: its picture, or why it cannot be shown.
struct SPreparedPage
{
    int page = -1;
    SPageView view;
    bool ok = false;
    SPagePicture picture;
    wxString reason;  // why the picture could not be decoded

    // A page wider than it is tall as drawn: a spread, shown alone in
    // two-page mode.
    bool IsSpread() const { return ok && picture.image.GetWidth() > picture.image.GetHeight(); }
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
// There are two workers, so both pages of a pair are made at once. The
// pages wanted are named by the GUI thread, which also collects the results:
// every toolkit picture crosses between the threads once, under the lock, and
// is never used by both. An entry the worker cannot extract (a password not
// known yet, a damaged entry) is left for the GUI thread, which asks for the
// password and reports the failure. Every operation is for the GUI thread.
class CPagePreparer
{
public:
    explicit CPagePreparer(wxEvtHandler* listener);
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
    // Moves out the prepared page for page and view, after waiting for it when
    // the worker is making it and wait is true; false when it is not ready.
    bool Take(int page, const SPageView& view, SPreparedPage* prepared, bool wait = true);
    // True when the page for view is prepared and collected.
    bool IsReady(int page, const SPageView& view) const;
    // Takes in the pages the worker finished (on EVT_PAGE_PREPARED).
    void Collect();
    // True when nothing is queued, in work or waiting to be collected.
    bool IsIdle();
    // The pool that lends picture memory to the pages of both threads.
    CPixelPool& Pool() { return *m_pool; }

private:
    struct SJob
    {
        int book;  // the serial of the book it belongs to
        SWantedPage wanted;
        SPageView view;
    };

    void Run();
    // Moves the ready page for page and view out of m_ready; GUI thread.
    bool TakeReady(int page, const SPageView& view, SPreparedPage* prepared);
    // Whether two jobs make the same page of the same book for the same view.
    static bool IsSameJob(const SJob& a, const SJob& b);
    // Whether a page for view is still wanted; under m_lock.
    bool IsWanted(int book, int page, const SPageView& view) const;
    // Extracts and decodes one page with the worker's own reader; false when
    // the entry could not be extracted.
    bool Prepare(ICrateExtractor* extractor, const SJob& job, SPreparedPage* prepared);

    wxEvtHandler* m_listener;  // not owned
    std::shared_ptr<CPixelPool> m_pool;
    std::vector<SPreparedPage> m_ready;  // GUI thread only

    // Shared with the worker, under m_lock.
    std::mutex m_lock;
    std::condition_variable m_wake;      // work queued, or stop
    std::condition_variable m_finished;  // a job in work is done
    std::wstring m_path;
    std::string m_password;
    int m_book = 0;
    std::vector<SJob> m_queue;
    std::vector<SJob> m_wanted;
    std::vector<SPreparedPage> m_done;
    std::vector<SJob> m_inWork;  // one per worker making a page
    bool m_stop = false;

    std::vector<std::thread> m_workers;  // last: started when everything above is ready
};
