// The main window's reading modes: how pages are sized, turned and paired,
// and how turning moves through pairs of pages.
#include <algorithm>

#include <wx/menu.h>

#include "MainFrame.h"
#include "ReadingMemory.h"

void MainFrame::OnFitSize(wxCommandEvent&)
{
    ViewCommand(ID_FIT_SIZE);
}

// A page prepared fitted is decoded again at its real size.
void MainFrame::OnOriginalSize(wxCommandEvent&)
{
    ViewCommand(ID_ORIGINAL_SIZE);
}

void MainFrame::OnViewCommand(wxCommandEvent& event)
{
    ViewCommand(event.GetId());
}

void MainFrame::ViewCommand(int id)
{
    SViewSettings& view = m_settings;
    switch (id) {
    case ID_FIT_SIZE:
    case ID_ORIGINAL_SIZE:
    case ID_FIT_WIDTH:
        view.mode = id == ID_FIT_SIZE ? EViewMode::Fit
                    : id == ID_FIT_WIDTH ? EViewMode::FitWidth
                                         : EViewMode::RealSize;
        view.zoomStep = 0;
        break;
    case ID_ZOOM_IN:
        view.zoomStep = std::min(view.zoomStep + 1, kMaxZoomStep);
        break;
    case ID_ZOOM_OUT:
        view.zoomStep = std::max(view.zoomStep - 1, kMinZoomStep);
        break;
    case ID_ROTATE_RIGHT:
        view.rotation = (view.rotation + 1) % 4;
        break;
    case ID_ROTATE_LEFT:
        view.rotation = (view.rotation + 3) % 4;
        break;
    case ID_TWO_PAGES:
        view.twoPages = !view.twoPages;
        break;
    case ID_RIGHT_TO_LEFT:
        view.rightToLeft = !view.rightToLeft;
        break;
    case ID_PAIR_COVER:
        view.pairCover = !view.pairCover;
        break;
    default:
        return;
    }
    ReadingMemory::SaveView(m_settings);
    const bool canvasFitted = m_shownPair.page < 0 && m_canvas->GetFitMode() == 1;
    ShowSettings(id == ID_FIT_SIZE || id == ID_ORIGINAL_SIZE);
    // A single page fitted is fitted anew by the canvas until its prepared
    // version replaces it; anything else is made for the new view at once.
    const bool refitted = id == ID_FIT_SIZE && (canvasFitted || m_shownPair.page < 0);
    if (m_count <= 0 || m_current < 0 || m_shown.page != m_current) {
        PrepareAround();
    } else if ((id == ID_PAIR_COVER || id == ID_RIGHT_TO_LEFT) && m_settings.twoPages) {
        // The same pages laid out anew.
        m_preparer.Keep(std::move(m_shown));
        m_preparer.Keep(std::move(m_shownPair));
        m_shown = SPreparedPage();
        m_shownPair = SPreparedPage();
        ShowCurrentPage();
    } else if (m_shown.view != CurrentView() && !refitted) {
        ShowCurrentPage();
    } else {
        PrepareAround();
    }
}

void MainFrame::ShowSettings(bool fitAgain)
{
    // The canvas fits a single page itself; every other view is made by the
    // page preparation at its drawn size and shown as it is.
    const bool fits = m_settings.mode == EViewMode::Fit && m_settings.zoomStep == 0 && !m_settings.twoPages;
    m_canvas->SetCentred(m_settings.mode != EViewMode::RealSize || m_settings.zoomStep != 0 ||
                         m_settings.twoPages);
    if (m_canvas->GetFitMode() != (fits ? 1 : 0) || fitAgain)
        m_canvas->SetFitMode(fits ? 1 : 0);
    if (wxMenuBar* bar = GetMenuBar()) {
        bar->Check(ID_TWO_PAGES, m_settings.twoPages);
        bar->Check(ID_RIGHT_TO_LEFT, m_settings.rightToLeft);
        bar->Check(ID_PAIR_COVER, m_settings.pairCover);
    }
}

int MainFrame::ShownCount() const
{
    return m_shownPair.page >= 0 ? 2 : 1;
}

bool MainFrame::PairsWithNext(int index, const SPreparedPage& page) const
{
    return m_settings.twoPages && page.ok && !page.IsSpread() && index + 1 < m_count &&
           (index > 0 || m_settings.pairCover);
}

bool MainFrame::PageIsSpread(int index)
{
    SPreparedPage page;
    if (!TakePage(index, CurrentView(), &page))
        return false;
    const bool spread = page.IsSpread();
    m_preparer.Keep(std::move(page));  // shown soon, most likely
    return spread;
}

int MainFrame::PreviousStart(int index)
{
    const int before = index - 1;
    if (before <= 0 || PageIsSpread(before))
        return std::max(before, 0);
    const int first = before - 1;
    if ((first > 0 || m_settings.pairCover) && !PageIsSpread(first))
        return first;
    return before;
}

void MainFrame::Turn(int direction)
{
    if (!m_settings.twoPages || m_count <= 0 || m_current < 0) {
        GoToPage(m_current + direction);
        return;
    }
    if (direction > 0) {
        // The last pair stays where it is.
        if (m_current + ShownCount() < m_count)
            GoToPage(m_current + ShownCount());
    } else if (m_current > 0) {
        GoToPage(PreviousStart(m_current));
    }
}
