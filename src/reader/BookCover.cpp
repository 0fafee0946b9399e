/*
 * Opens a book through its crate, builds the reader-ordered page list and reads ComicInfo.xml to
 * pick the cover page and title. Open must succeed first, since GetTitle and Extract read the
 * crate and page list it filled. GetTitle falls back from the ComicInfo title to a ZTK book's own
 * title, then to the file name; Extract points the extractor at the cover's entry and lets bytes
 * take it.
 */
#include "BookCover.h"

#include "ComicInfo.h"
#include "CrateDef.h"
#include "CrateOpenText.h"
#include "CrateUnBond.h"

bool CBookCover::Open(const std::string& path, std::string* reason)
{
    m_path = path;
    const std::wstring wide = NarrowToWideString(path);
    if (!m_crateMan.Open(wide.c_str(), nullptr)) {
        *reason = CrateOpenFailureText(m_crateMan, wide.c_str());
        return false;
    }
    // In the reader's order, which ComicInfo.xml's page numbers count in.
    m_pages.Build(m_crateMan.GetExtractor(), m_crateMan.GetFormat() != CRATE_FORMAT_ZTK);
    // A ComicInfo.xml that cannot be read only leaves the first page as the
    // cover and the book's own title.
    SComicInfo info;
    std::string unreadable;
    if (ReadComicInfo(m_crateMan.GetExtractor(), &info, &unreadable)) {
        // An out-of-range frontCover falls back to page 0: frontCover 12 in a 10-page book gives
        // the first page.
        m_coverPage = info.frontCover >= 0 && info.frontCover < m_pages.GetCount() ? info.frontCover : 0;
        m_comicTitle = info.title;
    }
    return true;
}

std::wstring CBookCover::GetTitle()
{
    if (!m_comicTitle.empty())
        return m_comicTitle;
    if (m_crateMan.GetFormat() == CRATE_FORMAT_ZTK) {
        const std::wstring& title = static_cast<CCrateUnBond*>(m_crateMan.GetExtractor())->GetBookInfo().title;
        if (!title.empty())
            return title;
    }
    // With no slash, rfind gives npos and npos + 1 wraps to 0, so the whole path is the name.
    return NarrowToWideString(m_path.substr(m_path.rfind('/') + 1));
}

bool CBookCover::Extract(CCrateEntryBytes* bytes, std::string* reason)
{
    if (m_pages.GetCount() == 0) {
        *reason = "the book holds no pictures";
        return false;
    }
    ICrateExtractor* extractor = m_crateMan.GetExtractor();
    if (!extractor->SetCurrentItem(m_pages.GetEntry(m_coverPage)) || !bytes->Take(extractor)) {
        // A code of 0 means the extractor named no error, so a general reason is given instead.
        const int code = extractor->GetLastError();
        *reason = std::string("the first page cannot be extracted: ") +
                  (code ? CrateErrorText(code) : "it cannot be read");
        return false;
    }
    return true;
}
