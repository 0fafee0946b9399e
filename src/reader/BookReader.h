#pragma once

#include <cstdint>
#include <functional>

#include <wx/gdicmn.h>
#include <wx/string.h>

#include "ComicInfo.h"
#include "CrateMan.h"
#include "PageList.h"
#include "PagePreparer.h"
#include "ViewSettings.h"

class IPasswordSource;

// The open book as the viewer reads it, without a window: the archive and
// its pages, the page on show (with the page beside it in two-page mode),
// turning through pairs and spreads, and the pages prepared ahead. The
// window tells it the size of the area pages are drawn in, shows the pages
// it holds and asks it where a turn leads. Every operation is for the
// window's thread.
class CBookReader
{
public:
    // ready is called from a worker thread when a prepared page is ready to
    // collect (see CollectPrepared); passwords is asked for the password of
    // an encrypted entry.
    CBookReader(std::function<void()> ready, IPasswordSource* passwords);

    // Closes what is open and opens the book at path on page startPage
    // (brought into the book); false with the reason in words when the
    // archive cannot be opened, the reader then closed.
    bool Open(const wxString& path, int startPage, wxString* failure);
    void Close();

    // The book as given, and its display name: the path's last component (a
    // path with a slash is cut only there, one without at its last backslash).
    const wxString& GetPath() const { return m_path; }
    const wxString& GetFileName() const { return m_fileName; }
    int GetCount() const { return m_count; }
    // The page on show; -1 while no book is open.
    int GetCurrent() const { return m_current; }
    // The entry name of a page as a reader knows paths, with slashes.
    wxString EntryName(int page);
    // What the second status field tells about the whole book: that it is
    // damaged, its title and writer.
    wxString BookNotes();
    // The book's ComicInfo.xml; empty fields when it has none.
    const SComicInfo& ComicInfo() const { return m_comicInfo; }

    const SViewSettings& GetSettings() const { return m_settings; }
    void SetSettings(const SViewSettings& settings) { m_settings = settings; }
    // The area pages are drawn in, and its background as wxColour::GetRGB
    // gives it.
    void SetArea(const wxSize& area, uint32_t background);
    // What pages are made for now: the settings and the area.
    SPageView CurrentView() const;

    // Moves to page index, brought into the book; false when it is the page
    // already on show (or no page is).
    bool GoTo(int index);
    // Where one step in the reading direction leads (1 forward, -1 back): by
    // the pages on show, or back to the start of the pair before; in
    // two-page mode the last pair stays where it is.
    int TurnTarget(int direction);
    // The step (1 forward, -1 back) of a turn towards the right side of the
    // book, or towards its left: forward is to the right unless reading
    // right to left.
    int StepTowards(bool right) const { return right != m_settings.rightToLeft ? 1 : -1; }

    // Takes the current page (with the next one beside it when they pair)
    // into the pages on show, once prepared for the current view; the pages
    // on show until now are kept for turning back. False while either is
    // being prepared (then nothing is on show), or when the book has no page.
    bool TakeCurrentPages();
    // The pages on show: page -1 when none; the second is the page beside
    // the first.
    const SPreparedPage& Shown() const { return m_shown; }
    const SPreparedPage& ShownPair() const { return m_shownPair; }
    // The picture of the pages on show: a pair side by side in reading order
    // (the earlier page on the right when reading right to left), or the
    // page alone; false when the page cannot be shown (Shown().reason says
    // why).
    bool PictureOnShow(SPagePicture* picture);
    // The number of pages on show: 2 when a pair is.
    int ShownCount() const { return m_shownPair.page >= 0 ? 2 : 1; }
    // Lets the pages on show go to be shown anew (laid out another way),
    // kept for turning back.
    void LetShownGo();
    // True when the current page is shown (or why it cannot be), not being
    // prepared.
    bool IsCurrentShown() const { return m_current < 0 || m_count == 0 || m_shown.page == m_current; }

    // Has the pages around the current ones prepared: the next (two in
    // two-page mode); in fit mode, where pages are small, three pages (two in
    // two-page mode) ahead in the way the reader last went and two the other
    // way, those ahead first, so pages turned quickly are made before they
    // are turned to. First of all the pages on show themselves when they were
    // made for another view.
    void PrepareAround();
    // Asks for the pages to show alone, when they are not on show for this
    // view: while the window comes up, nothing takes the processor from them.
    void PrepareShown();
    // Asks for the pages to show and those of the next turn: while the first
    // page goes to the screen, one worker makes the page turned to first and
    // the other processor is left to the toolkit.
    void PrepareNext();
    // Takes in the pages the workers finished; true when the current pages
    // are to be shown now: they are being prepared and the current one is
    // ready, or they are on show made for another view and their new
    // versions are ready.
    bool CollectPrepared();
    // True when the page is prepared for the current view, ready to show.
    bool IsPageReady(int page) { return m_preparer.IsReady(page, CurrentView()); }
    // The picture of a page prepared for the current view and not on show,
    // its pixels shared; false while it is not ready or cannot be shown.
    bool ReadyPicture(int page, SPagePicture* picture) const
    {
        return m_preparer.ReadyPicture(page, CurrentView(), picture);
    }
    // True when no page is being prepared or waits to be shown.
    bool IsIdle() { return m_preparer.IsIdle(); }
    // The pool that lends picture memory to the pages.
    CPixelPool& Pool() { return m_preparer.Pool(); }
    // How long a page in work is waited for before it is taken as being
    // prepared; 0 (never waiting) unless set.
    void SetPatience(int ms) { m_patienceMs = ms; }

    // Thumbnails and the continuous strip: pages made for views of their own
    // beside the pages on show.
    // Has thumbnails of the pages made, in the order given, fitted into box.
    void WantThumbnails(const std::vector<int>& pages, const wxSize& box);
    // The thumbnails made since the last call.
    std::vector<SPreparedPage> TakeThumbnails() { return m_preparer.TakeThumbnails(); }
    // The view of the continuous strip in area: every page at the area's
    // width, turned as the settings say.
    SPageView StripView(const wxSize& area) const;
    // Has the pages prepared for view, most needed first, instead of the
    // pages around the current one.
    void WantPages(const std::vector<int>& pages, const SPageView& view);
    // Moves out a page prepared for view; false while it is not ready.
    bool TakeReadyPage(int page, const SPageView& view, SPreparedPage* prepared);
    // The real size of a page as the workers found it; false while unknown.
    bool PageSize(int page, wxSize* size) const { return m_preparer.PageSize(page, size); }

private:
    // The page at index prepared for the current view; false while it is
    // being prepared. A page whose entry needs the password is asked for it
    // and made again.
    bool TakePage(int index, SPreparedPage* page);
    // How far around the pages to show the pages asked for reach.
    enum class EReach { Shown, Next, Around };
    void Prepare(EReach reach);
    // Asks for the password (again when wrong) and hands it to the page
    // preparation; false when none is given.
    bool AskPassword(bool wrong);
    // Where the pages before index begin: a pair, or a page alone (the cover,
    // a spread, or a page before a spread).
    int PreviousStart(int index);
    // Whether page (at index) is shown with the next one beside it.
    bool PairsWithNext(int index, const SPreparedPage& page) const;
    // Whether the page at index is a spread, known from its size; a page
    // whose size is not known yet is asked for and taken for a single page.
    bool PageIsSpread(int index);
    // The pages with their archive entries; pages outside the book are left out.
    std::vector<SWantedPage> Entries(const std::vector<int>& pages);

    IPasswordSource* m_passwords;  // not owned
    CCrateMan m_crateMan;
    CPageList m_pages;
    wxString m_path;
    wxString m_fileName;
    int m_count = 0;
    int m_current = -1;
    int m_direction = 1;  // the way the reader last went: 1 forward, -1 back
    SViewSettings m_settings;
    wxSize m_area;
    uint32_t m_background = 0;
    // No password was given: pages that need it show why, without asking
    // again until another book is opened.
    bool m_passwordDeclined = false;
    SComicInfo m_comicInfo;
    SPreparedPage m_shown;      // the page on show, kept for turning back to it
    SPreparedPage m_shownPair;  // the page beside it; none (page -1) when alone
    int m_patienceMs = 0;
    // Last, so its workers stop before anything else of the reader goes.
    CPagePreparer m_preparer;
};
