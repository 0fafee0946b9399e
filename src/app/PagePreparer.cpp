/*
 * Runs two worker threads that extract and decode wanted pages of one book, while the GUI thread
 * names the pages and collects the results. Want fills m_queue; a worker moves a job into
 * m_inWork, makes the page with its own reader, then moves it to m_done if it is still wanted and
 * posts EVT_PAGE_PREPARED. Collect moves m_done into m_ready, from which Take hands pages out.
 * m_book is a serial raised by every Close, so jobs and results from an earlier book are
 * recognised and dropped. Password copies are overwritten with zeros before their strings are
 * released.
 */
#include "PagePreparer.h"

#include <algorithm>
#include <cstring>

#include "CrateIO.h"
#include "CrateMan.h"
#include "PixelPool.h"

wxDEFINE_EVENT(EVT_PAGE_PREPARED, wxThreadEvent);

namespace {

// One worker per page of a pair.
constexpr int kWorkers = 2;

}  // namespace

CPagePreparer::CPagePreparer(wxEvtHandler* listener)
    : m_listener(listener), m_pool(std::make_shared<CPixelPool>())
{
    // Started last, so Run sees every member already set up.
    for (int i = 0; i < kWorkers; ++i)
        m_workers.emplace_back([this] { Run(); });
}

CPagePreparer::~CPagePreparer()
{
    {
        const std::lock_guard<std::mutex> hold(m_lock);
        // Set under the lock so a worker testing its wait predicate cannot miss it; a worker
        // finishes the job in hand before it sees the flag.
        m_stop = true;
    }
    m_wake.notify_all();
    for (std::thread& worker : m_workers)
        worker.join();
    std::fill(m_password.begin(), m_password.end(), '\0');
}

void CPagePreparer::Open(const wxString& path)
{
    // Going through Close moves the serial on and drops every ready, queued and finished page of
    // the previous book.
    Close();
    const std::lock_guard<std::mutex> hold(m_lock);
    m_path = path.ToStdWstring();
}

void CPagePreparer::Close()
{
    m_ready.clear();
    const std::lock_guard<std::mutex> hold(m_lock);
    // Jobs still in work keep the old serial: IsWanted then fails and their pages are discarded,
    // and a worker seeing the new serial opens the file again.
    ++m_book;
    m_path.clear();
    std::fill(m_password.begin(), m_password.end(), '\0');
    m_password.clear();
    m_queue.clear();
    m_wanted.clear();
    m_done.clear();
}

void CPagePreparer::SetPassword(const std::string& password)
{
    const std::lock_guard<std::mutex> hold(m_lock);
    std::fill(m_password.begin(), m_password.end(), '\0');
    m_password = password;
}

void CPagePreparer::Want(const std::vector<SWantedPage>& pages, const SPageView& view)
{
    // Finished pages are collected first, so they count as made and are not queued again.
    Collect();
    const auto wanted = [&](const SPreparedPage& ready) {
        return ready.view == view && std::any_of(pages.begin(), pages.end(), [&](const SWantedPage& page) {
                   return page.page == ready.page;
               });
    };
    m_ready.erase(std::remove_if(m_ready.begin(), m_ready.end(),
                                 [&](const SPreparedPage& ready) { return !wanted(ready); }),
                  m_ready.end());
    {
        const std::lock_guard<std::mutex> hold(m_lock);
        // The queue is rebuilt in the order of pages, so workers take the most needed page first.
        m_queue.clear();
        m_wanted.clear();
        for (const SWantedPage& page : pages) {
            const SJob job = {m_book, page, view};
            m_wanted.push_back(job);
            const auto isPage = [&](const SPreparedPage& made) {
                return made.page == page.page && made.view == view;
            };
            // A page made, or in work, for this view is not made again.
            const bool made = std::any_of(m_ready.begin(), m_ready.end(), isPage) ||
                              std::any_of(m_done.begin(), m_done.end(), isPage) ||
                              std::any_of(m_inWork.begin(), m_inWork.end(),
                                          [&](const SJob& work) { return IsSameJob(work, job); });
            if (!made)
                m_queue.push_back(job);
        }
    }
    m_wake.notify_all();
}

void CPagePreparer::Keep(SPreparedPage page)
{
    // A page still numbered -1, as SPreparedPage starts, is not kept.
    if (page.page >= 0)
        m_ready.push_back(std::move(page));
}

bool CPagePreparer::Take(int page, const SPageView& view, SPreparedPage* prepared, bool wait)
{
    Collect();
    if (TakeReady(page, view, prepared))
        return true;
    if (!wait)
        return false;
    {
        std::unique_lock<std::mutex> hold(m_lock);
        // Entry -1 is never read, because IsSameJob compares only book, page and view.
        const SJob wanted = {m_book, {page, -1}, view};
        // Waits only while a worker is making this very page. If the page is merely queued, or not
        // wanted, the wait ends at once and Take returns false.
        m_finished.wait(hold, [&] {
            return std::none_of(m_inWork.begin(), m_inWork.end(),
                                [&](const SJob& work) { return IsSameJob(work, wanted); });
        });
    }
    Collect();
    return TakeReady(page, view, prepared);
}

bool CPagePreparer::TakeReady(int page, const SPageView& view, SPreparedPage* prepared)
{
    for (auto it = m_ready.begin(); it != m_ready.end(); ++it) {
        if (it->page == page && it->view == view) {
            *prepared = std::move(*it);
            m_ready.erase(it);
            return true;
        }
    }
    return false;
}

bool CPagePreparer::IsReady(int page, const SPageView& view) const
{
    return std::any_of(m_ready.begin(), m_ready.end(),
                       [&](const SPreparedPage& ready) { return ready.page == page && ready.view == view; });
}

void CPagePreparer::Collect()
{
    std::vector<SPreparedPage> done;
    {
        const std::lock_guard<std::mutex> hold(m_lock);
        done.swap(m_done);
    }
    for (SPreparedPage& page : done)
        m_ready.push_back(std::move(page));
}

bool CPagePreparer::IsIdle()
{
    const std::lock_guard<std::mutex> hold(m_lock);
    return m_queue.empty() && m_inWork.empty() && m_done.empty();
}

bool CPagePreparer::IsSameJob(const SJob& a, const SJob& b)
{
    return a.book == b.book && a.wanted.page == b.wanted.page && a.view == b.view;
}

bool CPagePreparer::IsWanted(int book, int page, const SPageView& view) const
{
    return book == m_book && std::any_of(m_wanted.begin(), m_wanted.end(), [&](const SJob& job) {
               return job.wanted.page == page && job.view == view;
           });
}

void CPagePreparer::Run()
{
    std::unique_ptr<CCrateMan> crate;
    int openBook = -1;
    std::string givenPassword;
    for (;;) {
        SJob job;
        std::wstring path;
        std::string password;
        {
            std::unique_lock<std::mutex> hold(m_lock);
            m_wake.wait(hold, [this] { return m_stop || !m_queue.empty(); });
            if (m_stop)
                break;
            job = m_queue.front();
            m_queue.erase(m_queue.begin());
            path = m_path;
            password = m_password;
            m_inWork.push_back(job);
        }
        // Each worker reopens its own reader only when the book serial changes. A failed open
        // leaves crate null, and every job of that book then fails.
        if (job.book != openBook) {
            crate.reset(new CCrateMan);
            if (!crate->Open(path.c_str(), nullptr))
                crate.reset();
            openBook = job.book;
            // A newly opened reader has not been given the password yet.
            givenPassword.clear();
        }
        if (crate && !password.empty() && password != givenPassword) {
            crate->GetExtractor()->SetPassword(password.c_str());
            givenPassword = password;
        }
        std::fill(password.begin(), password.end(), '\0');
        SPreparedPage prepared;
        // A failed extraction never reaches m_done and sends no event, so the page is left for the
        // GUI thread.
        const bool made = crate && Prepare(crate->GetExtractor(), job, &prepared);
        bool ready = false;
        {
            const std::lock_guard<std::mutex> hold(m_lock);
            m_inWork.erase(std::find_if(m_inWork.begin(), m_inWork.end(),
                                        [&](const SJob& work) { return IsSameJob(work, job); }));
            if (made && IsWanted(job.book, job.wanted.page, job.view)) {
                m_done.push_back(std::move(prepared));
                ready = true;
            }
        }
        // Sent whether the page was made or not, so a Take waiting on this job always wakes.
        m_finished.notify_all();
        if (ready)
            wxQueueEvent(m_listener, new wxThreadEvent(EVT_PAGE_PREPARED));
    }
    std::fill(givenPassword.begin(), givenPassword.end(), '\0');
}

bool CPagePreparer::Prepare(ICrateExtractor* extractor, const SJob& job, SPreparedPage* prepared)
{
    // Returns true even when decoding fails: ok is then false and reason holds the cause, so the
    // failure is reported without extracting the page again.
    extractor->SetCurrentItem(job.wanted.entry);
    CCrateMemIO bytes;
    if (!extractor->ExtractCurrentItemToStream(&bytes))
        return false;
    prepared->page = job.wanted.page;
    prepared->view = job.view;
    prepared->ok = MakePagePicture(bytes.GetBuffer(), static_cast<int>(bytes.GetSize()), job.view, *m_pool,
                                   &prepared->picture, &prepared->reason);
    return true;
}
