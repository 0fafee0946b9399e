#include "BookCover.h"

#include <memory>

#include "CrateDef.h"
#include "CrateIO.h"
#include "CrateOpenText.h"
#include "CrateUnBond.h"
#include "PageDecoder.h"
#include "PageFailure.h"
#include "PagePicture.h"
#include "PixelPool.h"

namespace {

// A page larger than size either way is fitted into a square of size, so its
// longer side becomes size; a smaller one keeps its real size.
SPageView CoverView(const unsigned char* data, int length, int size)
{
    SPageView view;
    view.background = 0xFFFFFF;
    SPictureHeader header;
    wxString ignored;
    if (CheckPageHeader(data, length, &header, &ignored) && header.width <= size && header.height <= size) {
        view.mode = EViewMode::RealSize;
    } else {
        view.mode = EViewMode::Fit;
        view.area = wxSize(size, size);
    }
    return view;
}

}  // namespace

bool CBookCover::Open(const std::string& path, wxString* reason)
{
    m_path = path;
    const std::wstring wide = NarrowToWideString(path);
    if (!m_crateMan.Open(wide.c_str(), nullptr)) {
        *reason = wxString::FromUTF8(CrateOpenFailureText(m_crateMan, wide.c_str()));
        return false;
    }
    m_pages.Build(m_crateMan.GetExtractor(), m_crateMan.GetFormat() == CRATE_FORMAT_ZIP);
    return true;
}

wxString CBookCover::GetTitle()
{
    if (m_crateMan.GetFormat() == CRATE_FORMAT_ZTK) {
        const std::wstring& title = static_cast<CCrateUnBond*>(m_crateMan.GetExtractor())->GetBookInfo().title;
        if (!title.empty())
            return wxString(title);
    }
    const std::wstring wide = NarrowToWideString(m_path.substr(m_path.rfind('/') + 1));
    return wxString(wide);
}

bool CBookCover::Make(int size, SThumbnailPng* cover, wxString* reason)
{
    if (m_pages.GetCount() == 0) {
        *reason = "the book holds no pictures";
        return false;
    }
    ICrateExtractor* extractor = m_crateMan.GetExtractor();
    CCrateMemIO bytes;
    if (!extractor->SetCurrentItem(m_pages.GetEntry(0)) || !extractor->ExtractCurrentItemToStream(&bytes)) {
        const int code = extractor->GetLastError();
        *reason = "the first page cannot be extracted: " +
                  (code ? wxString(CrateErrorText(code)) : PageFailureText(EPageFailure::UnreadableEntry));
        return false;
    }
    const unsigned char* data = bytes.GetBuffer();
    const int length = static_cast<int>(bytes.GetSize());
    const auto pool = std::make_shared<CPixelPool>();
    SPagePicture picture;
    if (!MakePagePicture(data, length, CoverView(data, length, size), *pool, &picture, reason)) {
        *reason = "the first page cannot be decoded: " + *reason;
        return false;
    }
    cover->width = picture.size.x;
    cover->height = picture.size.y;
    cover->rgba.resize(size_t(cover->width) * cover->height * 4);
    const unsigned char* rgb = picture.pixels.get();
    for (size_t i = 0, count = size_t(cover->width) * cover->height; i < count; ++i) {
        cover->rgba[i * 4] = rgb[i * 3];
        cover->rgba[i * 4 + 1] = rgb[i * 3 + 1];
        cover->rgba[i * 4 + 2] = rgb[i * 3 + 2];
        cover->rgba[i * 4 + 3] = 0xFF;
    }
    return true;
}
