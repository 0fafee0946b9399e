/*
 * Holds one open book: its crate, page list, current page and settings, while m_preparer makes
 * pages on workers. Open and Close reset all of that state; GoTo and TurnTarget move m_current,
 * Prepare asks the preparer for the pages around it in the current view, and CollectPrepared says
 * when they are ready. TakeCurrentPages then moves them into m_shown and m_shownPair, handing the
 * pages shown before back through Keep. A page whose extraction needs a password prompts inside
 * TakePage.
 */
#include "BookReader.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include <wx/filename.h>

#include "BookPlaces.h"
#include "CrateOpenText.h"
#include "CrateUnBond.h"
#include "PageLayout.h"
#include "PasswordSource.h"

CBookReader::CBookReader(std::function<void()> ready, IPasswordSource* passwords)
    : m_passwords(passwords), m_preparer(std::move(ready))
{
}

bool CBookReader::Open(const wxString& path, int startPage, wxString* failure)
{
    // Closing first means a failed open leaves no earlier book open.
    Close();
    // A single picture opens the folder it lies in as the book, at that picture.
    wxFileName file(path);
    // A folder whose name looks like a picture opens as a book, not as its parent.
    const bool picture = IsPictureName(path.wc_str()) && !wxDirExists(path);
    if (picture)
        file.MakeAbsolute();
    wxString book = picture ? file.GetPath() : path;
    // Trailing slashes go so that BookDisplayName finds the last component; a lone "/" stays.
    while (book.length() > 1 && book.EndsWith("/"))
        book.RemoveLast();
    if (!m_crateMan.Open(book.wc_str(), nullptr)) {
        *failure = wxString::Format("Can't open file:%s\nErr:%d", book, m_crateMan.GetLastError()) + "\n" +
                   CrateOpenFailureText(m_crateMan, book.wc_str());
        return false;
    }
    m_pages.Build(m_crateMan.GetExtractor(), m_crateMan.GetFormat() != CRATE_FORMAT_ZTK);
    m_count = m_pages.GetCount();
    if (picture)
        startPage = std::max(0, m_pages.FindEntry(m_crateMan.GetFileList()->FindByName(file.GetFullName().wc_str())));
    m_path = book;
    m_preparer.Open(book);
    m_current = m_count > 0 ? std::clamp(startPage, 0, m_count - 1) : 0;
    m_fileName = BookDisplayName(book);
    std::string unreadable;
    // A failure with no reason, such as a book with no ComicInfo.xml, prints nothing; only a
    // present but unreadable one is reported.
    if (!ReadComicInfo(m_crateMan.GetExtractor(), &m_comicInfo, &unreadable) && !unreadable.empty())
        std::fprintf(stderr, "razu: %s: ComicInfo.xml is not used: %s\n", static_cast<const char*>(book.utf8_str()),
                     unreadable.c_str());
    return true;
}

void CBookReader::Close()
{
    m_preparer.Close();
    m_shown = SPreparedPage();
    m_shownPair = SPreparedPage();
    m_crateMan.Close();
    m_pages.Clear();
    m_count = 0;
    // -1 marks no open book; Prepare, TakeCurrentPages and CollectPrepared return early on it.
    m_current = -1;
    m_direction = 1;
    m_fileName.clear();
    m_path.clear();
    // Reset so that the next book asks for its password again.
    m_passwordDeclined = false;
    m_comicInfo = SComicInfo();
}

wxString CBookReader::EntryName(int page)
{
    wxString name(m_crateMan.GetFileList()->GetItem(m_pages.GetEntry(page))->fileNameW);
    name.Replace("\\", "/");
    return name;
}

wxString CBookReader::BookNotes()
{
    wxString notes;
    if (m_fileName.empty())
        return notes;
    // A damaged crate reports how many entries it could still read.
    if (m_crateMan.IsBroken())
        notes = wxString::Format("damaged: %d entries could be read", m_crateMan.GetFileList()->GetCount());
    if (m_crateMan.GetFormat() == CRATE_FORMAT_ZTK) {
        const SBondBookInfo& book = static_cast<CCrateUnBond*>(m_crateMan.GetExtractor())->GetBookInfo();
        wxString about(book.title);
        if (!book.writer.empty())
            about += (about.empty() ? "by " : " by ") + wxString(book.writer);
        if (!about.empty())
            notes = notes.empty() ? about : notes + " - " + about;
    }
    const wxString headline(m_comicInfo.Headline());
    if (!headline.empty())
        notes = notes.empty() ? headline : notes + " - " + headline;
    return notes;
}

void CBookReader::SetArea(const wxSize& area, uint32_t background)
{
    m_area = area;
    m_background = background;
}

SPageView CBookReader::CurrentView() const
{
    SPageView view;
    view.mode = m_settings.mode;
    // In RealSize mode the view carries no window area.
    if (view.mode != EViewMode::RealSize)
        view.area = m_area;
    view.zoom = ZoomPercent(m_settings.zoomStep);
    view.rotation = m_settings.rotation;
    view.half = m_settings.twoPages;
    view.background = m_background;
    return view;
}

bool CBookReader::GoTo(int index)
{
    if (m_count <= 0)
        return false;
    // Out-of-range targets are clamped; the same page answers false and keeps m_direction.
    index = std::clamp(index, 0, m_count - 1);
    if (index == m_current)
        return false;
    // m_direction decides on which side Prepare reads further ahead.
    m_direction = index < m_current ? -1 : 1;
    m_current = index;
    return true;
}

int CBookReader::TurnTarget(int direction)
{
    // With one page shown, or no page, this is current plus direction, unclamped; GoTo clamps it.
    if (!m_settings.twoPages || m_count <= 0 || m_current < 0)
        return m_current + direction;
    if (direction > 0)
        return m_current + ShownCount() < m_count ? m_current + ShownCount() : m_current;
    return m_current > 0 ? PreviousStart(m_current) : m_current;
}

bool CBookReader::TakeCurrentPages()
{
    if (m_current < 0 || m_count == 0)
        return false;
    SPreparedPage page;
    SPreparedPage second;
    bool ready = TakePage(m_current, &page);
    if (ready && PairsWithNext(m_current, page)) {
        ready = TakePage(m_current + 1, &second);
        if (!ready) {
            // The first page goes back to the preparer when its partner is not ready; the shown
            // pages are still let go below and false is answered.
            m_preparer.Keep(std::move(page));
        } else if (!second.ok || second.IsSpread() || m_comicInfo.IsDoublePage(m_current + 1)) {
            m_preparer.Keep(std::move(second));
            second = SPreparedPage();
        }
    }
    LetShownGo();
    if (!ready)
        return false;
    m_shown = std::move(page);
    m_shownPair = std::move(second);
    return true;
}

bool CBookReader::PictureOnShow(SPagePicture* picture)
{
    // When the pair cannot be joined, the first page alone is shown and its ok is the answer.
    if (m_shownPair.ok && JoinPages(m_shown.picture, m_shownPair.picture, m_settings.rightToLeft,
                                   m_shown.view.background, Pool(), picture))
        return true;
    *picture = m_shown.picture;
    return m_shown.ok;
}

void CBookReader::LetShownGo()
{
    // Handing pages back lets the preparer reuse them; the fields are then emptied.
    m_preparer.Keep(std::move(m_shown));
    m_preparer.Keep(std::move(m_shownPair));
    m_shown = SPreparedPage();
    m_shownPair = SPreparedPage();
}

bool CBookReader::TakePage(int index, SPreparedPage* page)
{
    // Retries the same page after each password given; stops when Take gives up within
    // m_patienceMs, the error is not a password one, or the reader declines (remembered for the
    // book).
    for (;;) {
        if (!m_preparer.Take({index, m_pages.GetEntry(index)}, CurrentView(), page, m_patienceMs))
            return false;
        const int code = page->extractError;
        const bool needsPassword = code == CRATEERR_PASSWORD_REQUIRED || code == CRATEERR_INVALID_PASSWORD;
        if (!needsPassword || m_passwordDeclined || !AskPassword(code == CRATEERR_INVALID_PASSWORD))
            return true;
    }
}

bool CBookReader::AskPassword(bool wrong)
{
    std::string password;
    if (!m_passwords || !m_passwords->AskPassword(m_fileName, wrong, &password)) {
        m_passwordDeclined = true;
        return false;
    }
    // The page preparation keeps the password while the book is open; the
    // copy here is wiped.
    m_preparer.SetPassword(password);
    // Wipes this copy once the preparer has it.
    std::fill(password.begin(), password.end(), '\0');
    return true;
}

void CBookReader::PrepareAround()
{
    Prepare(EReach::Around);
}

void CBookReader::PrepareShown()
{
    Prepare(EReach::Shown);
}

void CBookReader::PrepareNext()
{
    Prepare(EReach::Next);
}

void CBookReader::Prepare(EReach reach)
{
    if (m_count <= 0 || m_current < 0)
        return;
    const SPageView view = CurrentView();
    std::vector<SWantedPage> wanted;
    const auto want = [&](int page) {
        if (page >= 0 && page < m_count)
            wanted.push_back({page, m_pages.GetEntry(page)});
    };
    // First the pages to show, when they are not on show for this view.
    if (m_shown.page != m_current || m_shown.view != view) {
        want(m_current);
        if (m_settings.twoPages)
            want(m_current + 1);
    }
    // next is the first page after those shown.
    const int next = m_current + ShownCount();
    const auto ahead = [&](int count) {
        for (int i = 0; i < count; ++i)
            want(next + i);
    };
    // Shown asks only for the shown pages; Next adds one more turn ahead.
    if (reach != EReach::Around) {
        if (reach == EReach::Next)
            ahead(ShownCount());
        m_preparer.Want(wanted, view);
        return;
    }
    const auto behind = [&](int count) {
        for (int i = 0; i < count; ++i)
            want(m_current - 1 - i);
    };
    // Pages larger than the window are large: only the next ones are kept
    // beside the shown ones.
    if (view.mode != EViewMode::Fit || view.zoom > 100) {
        ahead(m_settings.twoPages ? 2 : 1);
    } else {
        // A page that takes its worker longer than a quick turn (a large JPEG
        // XR page decoded in full) is ready in time when the pages are made
        // a few turns before they are needed; the pages the reader came from
        // are mostly made already.
        const int further = m_settings.twoPages ? 2 : 3;
        if (m_direction > 0) {
            ahead(further);
            behind(2);
        } else {
            behind(further);
            ahead(2);
        }
    }
    m_preparer.Want(wanted, view);
}

bool CBookReader::CollectPrepared()
{
    // Worker results are collected first, even with no book open.
    m_preparer.Collect();
    if (m_count <= 0 || m_current < 0)
        return false;
    const SPageView view = CurrentView();
    // A new current page is ready once that page is ready in this view.
    if (m_shown.page != m_current)
        return m_preparer.IsReady(m_current, view);
    // On the same page, true only when the view changed and its replacements are ready, the second
    // page checked only when a pair is shown.
    return m_shown.view != view && m_preparer.IsReady(m_current, view) &&
           (m_shownPair.page < 0 || m_preparer.IsReady(m_current + 1, view));
}

int CBookReader::PreviousStart(int index)
{
    const int before = index - 1;
    // Page 0, or a spread just before, starts alone: from index 5 with page 4 a spread, the answer
    // is 4.
    if (before <= 0 || PageIsSpread(before))
        return std::max(before, 0);
    const int first = before - 1;
    // Otherwise the two pages before pair up: from 5, pages 3 and 4 give 3; from 2, page 0 pairs
    // with 1 only with pairCover, else the answer is 1.
    if ((first > 0 || m_settings.pairCover) && !PageIsSpread(first))
        return first;
    return before;
}

bool CBookReader::PairsWithNext(int index, const SPreparedPage& page) const
{
    // The last page never pairs, and the cover pairs only with pairCover.
    return m_settings.twoPages && page.ok && !page.IsSpread() && !m_comicInfo.IsDoublePage(index) && index + 1 < m_count &&
           (index > 0 || m_settings.pairCover);
}

bool CBookReader::PageIsSpread(int index)
{
    // Marked in ComicInfo.xml: known without decoding the page.
    if (m_comicInfo.IsDoublePage(index))
        return true;
    wxSize size;
    if (!m_preparer.PageSize(index, &size)) {
        // Made on a worker (and waited for when patient); shown soon, most
        // likely.
        SPreparedPage page;
        // The page made to learn its size is kept, so it is not decoded twice; a size still
        // unknown counts as not a spread.
        if (TakePage(index, &page))
            m_preparer.Keep(std::move(page));
        if (!m_preparer.PageSize(index, &size))
            return false;
    }
    // Wider than tall as drawn: a quarter turn swaps the sides.
    return m_settings.rotation % 2 ? size.y > size.x : size.x > size.y;
}

std::vector<SWantedPage> CBookReader::Entries(const std::vector<int>& pages)
{
    std::vector<SWantedPage> wanted;
    for (const int page : pages) {
        // Out-of-range pages are dropped rather than looked up.
        if (page >= 0 && page < m_count)
            wanted.push_back({page, m_pages.GetEntry(page)});
    }
    return wanted;
}

void CBookReader::WantThumbnails(const std::vector<int>& pages, const wxSize& box)
{
    // Thumbnails use the default view fitted into box, with no reading mode, zoom or rotation.
    SPageView view;
    view.area = box;
    view.background = m_background;
    m_preparer.WantThumbnails(Entries(pages), view);
}

SPageView CBookReader::StripView(const wxSize& area) const
{
    SPageView view;
    // The strip fits pages to its width, keeping rotation but no zoom.
    view.mode = EViewMode::FitWidth;
    view.area = area;
    view.rotation = m_settings.rotation;
    view.background = m_background;
    return view;
}

void CBookReader::WantPages(const std::vector<int>& pages, const SPageView& view)
{
    m_preparer.Want(Entries(pages), view);
}

bool CBookReader::TakeReadyPage(int page, const SPageView& view, SPreparedPage* prepared)
{
    m_preparer.Collect();
    // The page is taken only once IsReady confirms it, after the collect above.
    return m_preparer.IsReady(page, view) && m_preparer.Take({page, m_pages.GetEntry(page)}, view, prepared);
}
