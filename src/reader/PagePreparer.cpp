#include "PagePreparer.h"

#include <algorithm>
#include <chrono>

#include "CrateDef.h"
#include "CrateIO.h"
#include "CrateMan.h"
#include "CratePageSource.h"
#include "PageFailure.h"
#include "PixelPool.h"

namespace {

// One worker per page of a pair.
constexpr int kWorkers = 2;

std::atomic<int> g_runningWorkers{0};

void Wipe(std::string& secret)
{
    std::fill(secret.begin(), secret.end(), '\0');
    secret.clear();
}

}  // namespace

// What the preparer shares with its workers, under lock. Every worker holds
// it too, so one let go with its work still finds it after the preparer is
// gone.
struct CPagePreparer::SShared
{
    std::function<void()> ready;  // emptied when the preparer goes
    std::shared_ptr<CPixelPool> pool;
    std::mutex lock;
    std::condition_variable wake;      // work queued, or stop
    std::condition_variable finished;  // a job in work is done
    std::wstring path;
    std::string password;
    int book = 0;
    std::vector<SJob> queue;
    std::vector<SJob> wanted;
    std::vector<SPreparedPage> done;
    std::map<int, wxSize> sizes;  // the real size of every page made of the open book
    std::vector<SJob> inWork;  // one per worker making a page
    std::vector<int> letGo;    // workers that end after their job
    std::vector<SJob> thumbnails;  // queued behind every page, the first wanted first
    std::vector<SPreparedPage> thumbnailsDone;
    bool stop = false;

    bool IsWanted(const SJob& job) const
    {
        // A thumbnail stays wanted while its book is open.
        if (job.thumbnail)
            return !stop && job.book == book && !*job.abandoned;
        return !stop && job.book == book && !*job.abandoned && std::any_of(wanted.begin(), wanted.end(), [&](const SJob& want) {
                   return IsSameJob(want, job);
               });
    }
    // Whether the job is queued or in work and not abandoned.
    bool IsPending(const SJob& job) const
    {
        const auto same = [&](const SJob& other) { return IsSameJob(other, job) && !*other.abandoned; };
        return std::any_of(queue.begin(), queue.end(), same) || std::any_of(inWork.begin(), inWork.end(), same);
    }
    // One worker at a time makes thumbnails, so the other is free for a page.
    bool CanMakeThumbnail() const
    {
        return !thumbnails.empty() &&
               std::none_of(inWork.begin(), inWork.end(), [](const SJob& job) { return job.thumbnail; });
    }
    // Abandons the work no longer wanted.
    void AbandonUnwanted()
    {
        for (const SJob& job : inWork) {
            if (!IsWanted(job))
                job.abandoned->store(true);
        }
    }
    // Frees a worker for the page just put first in the queue when every
    // worker is busy with other pages of the open book, so the page asked for
    // never waits for a page made ahead: the least needed page in work (a
    // thumbnail, else the one wanted last) is abandoned, which ends a JPEG XR
    // decode at once, and queued again behind the page asked for.
    void MakeRoomForFirst()
    {
        const auto rank = [&](const SJob& job) {
            const auto place = std::find_if(wanted.begin(), wanted.end(),
                                            [&](const SJob& want) { return IsSameJob(want, job); });
            return job.thumbnail ? wanted.size() + 1 : static_cast<size_t>(place - wanted.begin());
        };
        const SJob* least = nullptr;
        int busy = 0;
        for (const SJob& job : inWork) {
            if (job.book != book || *job.abandoned)
                continue;
            ++busy;
            if (!least || rank(job) > rank(*least))
                least = &job;
        }
        if (busy < kWorkers || queue.empty())
            return;
        least->abandoned->store(true);
        SJob again = *least;
        again.worker = -1;
        again.abandoned = std::make_shared<std::atomic<bool>>(false);
        if (again.thumbnail)
            thumbnails.insert(thumbnails.begin(), again);
        else
            queue.insert(queue.begin() + 1, again);
    }
};

CPagePreparer::CPagePreparer(std::function<void()> ready)
    : m_pool(std::make_shared<CPixelPool>()), m_shared(std::make_shared<SShared>())
{
    m_shared->ready = std::move(ready);
    m_shared->pool = m_pool;
    for (int i = 0; i < kWorkers; ++i)
        StartWorker();
}

CPagePreparer::~CPagePreparer()
{
    std::vector<int> busy;
    {
        const std::lock_guard<std::mutex> hold(m_shared->lock);
        m_shared->stop = true;
        m_shared->ready = nullptr;
        m_shared->AbandonUnwanted();
        Wipe(m_shared->password);
        m_shared->queue.clear();
        m_shared->done.clear();
        m_shared->thumbnails.clear();
        m_shared->thumbnailsDone.clear();
        for (const SJob& job : m_shared->inWork)
            busy.push_back(job.worker);
    }
    m_shared->wake.notify_all();
    // Idle workers end at once; busy ones are not waited for.
    for (SWorker& worker : m_workers) {
        if (std::find(busy.begin(), busy.end(), worker.number) != busy.end())
            worker.thread.detach();
        else
            worker.thread.join();
    }
}

int CPagePreparer::RunningWorkers()
{
    return g_runningWorkers.load();
}

bool CPagePreparer::WaitForRunningWorkers(int ms)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (g_runningWorkers.load() > 0 && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return g_runningWorkers.load() == 0;
}

void CPagePreparer::StartWorker()
{
    const int number = m_nextWorker++;
    ++g_runningWorkers;
    m_workers.push_back({number, std::thread(Run, m_shared, number)});
}

void CPagePreparer::Open(const wxString& path)
{
    Close();
    const std::lock_guard<std::mutex> hold(m_shared->lock);
    m_shared->path = path.ToStdWstring();
}

void CPagePreparer::Close()
{
    m_ready.clear();
    std::vector<int> busy;
    {
        const std::lock_guard<std::mutex> hold(m_shared->lock);
        ++m_shared->book;
        m_shared->AbandonUnwanted();
        m_shared->path.clear();
        Wipe(m_shared->password);
        m_shared->queue.clear();
        m_shared->wanted.clear();
        m_shared->done.clear();
        m_shared->sizes.clear();
        m_shared->thumbnails.clear();
        m_shared->thumbnailsDone.clear();
        for (const SJob& job : m_shared->inWork)
            busy.push_back(job.worker);
        m_shared->letGo.insert(m_shared->letGo.end(), busy.begin(), busy.end());
    }
    // The workers busy with the closed book are let go; new ones take their
    // places, so the next book's pages wait for none of that work.
    for (const int number : busy) {
        const auto worker = std::find_if(m_workers.begin(), m_workers.end(),
                                         [&](const SWorker& w) { return w.number == number; });
        if (worker == m_workers.end())
            continue;  // let go with an earlier book
        worker->thread.detach();
        m_workers.erase(worker);
        StartWorker();
    }
}

void CPagePreparer::SetPassword(const std::string& password)
{
    const std::lock_guard<std::mutex> hold(m_shared->lock);
    Wipe(m_shared->password);
    m_shared->password = password;
}

void CPagePreparer::Want(const std::vector<SWantedPage>& pages, const SPageView& view)
{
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
        const std::lock_guard<std::mutex> hold(m_shared->lock);
        m_shared->queue.clear();
        m_shared->wanted.clear();
        for (const SWantedPage& page : pages) {
            const SJob job = {m_shared->book, page, view, -1, std::make_shared<std::atomic<bool>>(false)};
            m_shared->wanted.push_back(job);
            const auto isPage = [&](const SPreparedPage& made) {
                return made.page == page.page && made.view == view;
            };
            // A page made, or in work, for this view is not made again.
            const bool made = std::any_of(m_ready.begin(), m_ready.end(), isPage) ||
                              std::any_of(m_shared->done.begin(), m_shared->done.end(), isPage) ||
                              m_shared->IsPending(job);
            if (!made)
                m_shared->queue.push_back(job);
        }
        m_shared->AbandonUnwanted();
    }
    m_shared->wake.notify_all();
}

void CPagePreparer::Keep(SPreparedPage page)
{
    if (page.page >= 0)
        m_ready.push_back(std::move(page));
}

bool CPagePreparer::Take(const SWantedPage& page, const SPageView& view, SPreparedPage* prepared, int waitMs)
{
    Collect();
    if (TakeReady(page.page, view, prepared))
        return true;
    {
        std::unique_lock<std::mutex> hold(m_shared->lock);
        const SJob job = {m_shared->book, page, view, -1, std::make_shared<std::atomic<bool>>(false)};
        if (!m_shared->IsPending(job)) {
            m_shared->queue.insert(m_shared->queue.begin(), job);
            if (!m_shared->IsWanted(job))
                m_shared->wanted.push_back(job);
            m_shared->MakeRoomForFirst();
            m_shared->wake.notify_one();
        }
        if (waitMs <= 0 ||
            !m_shared->finished.wait_for(hold, std::chrono::milliseconds(waitMs),
                                         [&] { return !m_shared->IsPending(job); }))
            return false;
    }
    Collect();
    return TakeReady(page.page, view, prepared);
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

bool CPagePreparer::ReadyPicture(int page, const SPageView& view, SPagePicture* picture) const
{
    for (const SPreparedPage& ready : m_ready) {
        if (ready.page == page && ready.view == view && ready.ok) {
            *picture = ready.picture;
            return true;
        }
    }
    return false;
}

bool CPagePreparer::PageSize(int page, wxSize* size) const
{
    const std::lock_guard<std::mutex> hold(m_shared->lock);
    const auto known = m_shared->sizes.find(page);
    if (known == m_shared->sizes.end())
        return false;
    *size = known->second;
    return true;
}

void CPagePreparer::Collect()
{
    std::vector<SPreparedPage> done;
    {
        const std::lock_guard<std::mutex> hold(m_shared->lock);
        done.swap(m_shared->done);
    }
    for (SPreparedPage& page : done)
        m_ready.push_back(std::move(page));
}

bool CPagePreparer::IsIdle()
{
    const std::lock_guard<std::mutex> hold(m_shared->lock);
    // Work let go with a closed book no longer counts.
    const int book = m_shared->book;
    return m_shared->queue.empty() && m_shared->done.empty() &&
           std::none_of(m_shared->inWork.begin(), m_shared->inWork.end(),
                        [&](const SJob& job) { return job.book == book && !job.thumbnail; });
}

void CPagePreparer::WantThumbnails(const std::vector<SWantedPage>& pages, const SPageView& view)
{
    {
        const std::lock_guard<std::mutex> hold(m_shared->lock);
        m_shared->thumbnails.clear();
        for (const SWantedPage& page : pages) {
            SJob job = {m_shared->book, page, view, -1, std::make_shared<std::atomic<bool>>(false)};
            job.thumbnail = true;
            const bool inWork = std::any_of(m_shared->inWork.begin(), m_shared->inWork.end(),
                                            [&](const SJob& work) { return IsSameJob(work, job); });
            if (!inWork)
                m_shared->thumbnails.push_back(std::move(job));
        }
    }
    m_shared->wake.notify_all();
}

std::vector<SPreparedPage> CPagePreparer::TakeThumbnails()
{
    std::vector<SPreparedPage> made;
    const std::lock_guard<std::mutex> hold(m_shared->lock);
    made.swap(m_shared->thumbnailsDone);
    return made;
}

bool CPagePreparer::IsSameJob(const SJob& a, const SJob& b)
{
    return a.book == b.book && a.wanted.page == b.wanted.page && a.view == b.view && a.thumbnail == b.thumbnail;
}

void CPagePreparer::Run(std::shared_ptr<SShared> shared, int worker)
{
    std::unique_ptr<CCrateMan> crate;
    int openBook = -1;
    std::string givenPassword;
    for (bool letGo = false; !letGo;) {
        SJob job;
        std::wstring path;
        std::string password;
        {
            std::unique_lock<std::mutex> hold(shared->lock);
            shared->wake.wait(hold, [&] {
                return shared->stop || !shared->queue.empty() || shared->CanMakeThumbnail();
            });
            if (shared->stop)
                break;
            // Pages first; thumbnails only when no page waits.
            std::vector<SJob>& from = shared->queue.empty() ? shared->thumbnails : shared->queue;
            job = from.front();
            from.erase(from.begin());
            job.worker = worker;
            path = shared->path;
            password = shared->password;
            shared->inWork.push_back(job);
        }
        if (job.book != openBook) {
            crate.reset(new CCrateMan);
            if (!crate->Open(path.c_str(), nullptr))
                crate.reset();
            openBook = job.book;
            Wipe(givenPassword);
        }
        if (crate && !password.empty() && password != givenPassword) {
            crate->GetExtractor()->SetPassword(password.c_str());
            givenPassword = password;
        }
        Wipe(password);
        SPreparedPage prepared;
        prepared.page = job.wanted.page;
        prepared.view = job.view;
        if (crate)
            Prepare(crate->GetExtractor(), job, *shared->pool, &prepared);
        else
            prepared.reason = PageFailureText(EPageFailure::UnreadableBook);
        {
            const std::lock_guard<std::mutex> hold(shared->lock);
            shared->inWork.erase(std::find_if(shared->inWork.begin(), shared->inWork.end(),
                                              [&](const SJob& work) { return work.worker == worker; }));
            // The size is kept even when the page itself is no longer wanted.
            if (prepared.ok && job.book == shared->book)
                shared->sizes[job.wanted.page] = prepared.picture.fullSize;
            if (shared->IsWanted(job)) {
                (job.thumbnail ? shared->thumbnailsDone : shared->done).push_back(std::move(prepared));
                if (shared->ready)
                    shared->ready();
            }
            const auto mine = std::find(shared->letGo.begin(), shared->letGo.end(), worker);
            letGo = mine != shared->letGo.end();
            if (letGo)
                shared->letGo.erase(mine);
        }
        shared->finished.notify_all();
    }
    Wipe(givenPassword);
    crate.reset();
    --g_runningWorkers;
}

void CPagePreparer::Prepare(ICrateExtractor* extractor, const SJob& job, CPixelPool& pool,
                            SPreparedPage* prepared)
{
    // A document's page is drawn at the size it is shown at, not extracted.
    if (ICratePageSource* document = dynamic_cast<ICratePageSource*>(extractor)) {
        prepared->ok = MakeDrawnPagePicture(*document, job.wanted.entry, job.view, pool, &prepared->picture,
                                            &prepared->reason, job.abandoned.get());
        return;
    }
    extractor->SetCurrentItem(job.wanted.entry);
    // An empty entry is refused by the extractor without an error code of its
    // own: the reason is told here.
    const SCrateFileItem* item = extractor->GetFileList()->GetItem(job.wanted.entry);
    if (item && item->uncompressedSize == 0) {
        prepared->reason = PageFailureText(EPageFailure::EmptyEntry);
        return;
    }
    CCrateMemIO bytes;
    if (!extractor->ExtractCurrentItemToStream(&bytes)) {
        prepared->extractError = extractor->GetLastError();
        prepared->reason = prepared->extractError != CRATEERR_NONE ? wxString(CrateErrorText(prepared->extractError))
                                                                   : PageFailureText(EPageFailure::UnreadableEntry);
        return;
    }
    // A page no longer wanted once extracted is not decoded: its result would
    // be dropped.
    if (*job.abandoned)
        return;
    prepared->ok = MakePagePicture(bytes.GetBuffer(), static_cast<int>(bytes.GetSize()), job.view, pool,
                                   &prepared->picture, &prepared->reason, job.abandoned.get());
}
