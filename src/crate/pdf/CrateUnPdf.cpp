#include "CrateUnPdf.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "NameText.h"

namespace {

const char* const kSource = "crate/CrateUnPdf";
const SCrateExtractDiag kPdfDiag = {kSource, 859, 863, 815, 846, CRATEERR_CANT_CREATE_OUTPUT, 925};
const int kWriteBlock = 256 * 1024;

// A page's pixel size at kPageDpi, its longer side held at kMaxPageSide.
void PixelSize(double pointsWide, double pointsHigh, int* width, int* height)
{
    double scale = CCrateUnPdf::kPageDpi / 72.0;
    scale = std::min(scale, CCrateUnPdf::kMaxPageSide / std::max(pointsWide, pointsHigh));
    *width = std::max(1, static_cast<int>(std::lround(pointsWide * scale)));
    *height = std::max(1, static_cast<int>(std::lround(pointsHigh * scale)));
}

// The most bytes a PNG of width x height RGB takes: its rows (a filter byte
// each), deflated data never more than 1/16 larger than what it holds (zlib
// stores what it cannot shrink, 5 bytes a 64 KiB block), and chunk headers.
int64_t PngBound(int width, int height)
{
    const int64_t rows = int64_t(height) * (1 + int64_t(width) * 3);
    return rows + rows / 16 + 1024;
}

}  // namespace

CCrateUnPdf::CCrateUnPdf() : CCrateExtractCore(kPdfDiag) {}

CCrateUnPdf::~CCrateUnPdf()
{
    Close();
}

int CCrateUnPdf::Open(const char* path)
{
    return OpenPath(path ? path : "");
}

int CCrateUnPdf::Open(const wchar_t* path)
{
    return OpenPath(path ? NarrowName(path) : "");
}

// Every page is listed, also one that cannot be read: it fails when drawn,
// with its reason, as a damaged entry of an archive does.
int CCrateUnPdf::OpenPath(const std::string& path)
{
    Close();
    std::string reason;
    if (path.empty() || !m_document.Open(path, &reason)) {
        m_lastError = CRATEERR_CORRUPTED_FILE;
        return 0;
    }
    const int count = m_document.PageCount();
    const int digits = std::max(4, static_cast<int>(std::to_string(count).size()));
    m_pages.resize(count);
    for (int i = 0; i < count; ++i) {
        SPage& page = m_pages[i];
        if (!m_document.PageSize(i, &page.width, &page.height, &reason))
            page = SPage();
        std::string number = std::to_string(i + 1);
        number.insert(0, digits - number.size(), '0');
        SCrateFileItem* item = new SCrateFileItem;
        item->SetName(("page " + number + ".png").c_str(), m_codePage);
        item->attributes = CRATE_ATTR_ARCHIVE;
        item->headerOffset = i;  // where the entry's data comes from: its page
        int width = 0, height = 0;
        // A page that cannot be read still declares a size: an empty entry
        // would be taken for no page at all.
        item->uncompressedSize = GetPageSize(i, &width, &height) ? PngBound(width, height) : 1;
        item->compressedSize = item->uncompressedSize;
        m_fileList.Add(item);
    }
    return 1;
}

void CCrateUnPdf::Close()
{
    m_document.Close();
    m_pages.clear();
    m_png.clear();
    ClearEntries();
}

int CCrateUnPdf::SetCurrentItemByName(const char* name)
{
    return SelectFound(name ? m_fileList.FindByName(name) : -1, 760);
}

int CCrateUnPdf::SetCurrentItemByName(const wchar_t* name)
{
    return SelectFound(name ? m_fileList.FindByName(name) : -1, 760);
}

int CCrateUnPdf::GetPagePoints(int index, double* width, double* height) const
{
    if (index < 0 || index >= static_cast<int>(m_pages.size()) || m_pages[index].width <= 0)
        return 0;
    *width = m_pages[index].width;
    *height = m_pages[index].height;
    return 1;
}

int CCrateUnPdf::GetPageSize(int index, int* width, int* height)
{
    double pointsWide = 0, pointsHigh = 0;
    if (!GetPagePoints(index, &pointsWide, &pointsHigh))
        return 0;
    PixelSize(pointsWide, pointsHigh, width, height);
    return 1;
}

int CCrateUnPdf::RenderPage(int index, int width, int height, unsigned char* rgb, const std::atomic<bool>* abandoned,
                            std::string* reason)
{
    return m_document.Draw(index, width, height, rgb, abandoned, reason) ? 1 : 0;
}

// The selected page drawn into a PNG file in memory, before any output exists.
int CCrateUnPdf::OpenCurrentItemData()
{
    m_png.clear();
    const int index = static_cast<int>(m_currentItem->headerOffset);
    int width = 0, height = 0;
    std::string reason;
    if (!GetPageSize(index, &width, &height) || !m_document.DrawPng(index, width, height, &m_png, &reason)) {
        m_lastError = CRATEERR_PAGE_NOT_DRAWN;
        return 0;
    }
    return 1;
}

int CCrateUnPdf::ExtractCurrentItemToStream(ICrateIO* target)
{
    if (!m_currentItem) {
        AssertAt(kSource, 792);
        return 0;
    }
    if (!target || !OpenCurrentItemData())
        return 0;
    if (!target->Prepare(static_cast<int>(m_png.size()))) {
        AssertAt(kSource, 807);
        return 0;
    }
    target->Seek(0, 0);
    return DecodeWithEvents(target, true);
}

int CCrateUnPdf::DecodeCurrentItem(ICrateIO* target, bool)
{
    for (size_t done = 0; done < m_png.size();) {
        const int length = static_cast<int>(std::min<size_t>(m_png.size() - done, kWriteBlock));
        if (!target->Write(m_png.data() + done, length)) {
            m_lastError = CRATEERR_WRITE_FAILED;
            return 0;
        }
        done += length;
        if (!ReportProgress(static_cast<int64_t>(done)))
            return 0;
    }
    return 1;
}
