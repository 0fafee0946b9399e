#pragma once

#include <vector>

#include "CrateExtract.h"
#include "CratePageSource.h"
#include "PdfDocument.h"

// A PDF document as a book: each page is an entry, "page 0001.png" and on,
// in the document's order. Extracted, a page is drawn by MuPDF at
// kPageDpi into a PNG file; the viewer has it drawn at the size it shows
// it instead (ICratePageSource). Entries declare the most bytes their PNG
// can take, since its real size is known only once the page is drawn.
class CCrateUnPdf : public CCrateExtractCore, public ICratePageSource
{
public:
    CCrateUnPdf();
    ~CCrateUnPdf() override;
    CCrateUnPdf(const CCrateUnPdf&) = delete;
    CCrateUnPdf& operator=(const CCrateUnPdf&) = delete;

    int Open(const char* path) override;
    int Open(const wchar_t* path) override;
    void Close() override;
    int SetCurrentItemByName(const char* name) override;
    int SetCurrentItemByName(const wchar_t* name) override;
    int ExtractCurrentItemToStream(ICrateIO* target) override;
    void SetPassword(const char*) override {}  // password-protected PDFs are refused
    int IsEncrypted() override { return 0; }

    int GetPageSize(int index, int* width, int* height) override;
    int RenderPage(int index, int width, int height, unsigned char* rgb, const std::atomic<bool>* abandoned,
                   std::string* reason) override;

    // The page's size in points (1/72 inch); 0 when the page cannot be read.
    int GetPagePoints(int index, double* width, double* height) const;

    // Pages are drawn at this resolution, their longer side at most
    // kMaxPageSide pixels (a poster-sized page would take gigabytes).
    static const int kPageDpi = 150;
    static const int kMaxPageSide = 8192;

protected:
    int OpenCurrentItemData() override;
    int DecodeCurrentItem(ICrateIO* target, bool wholeSize) override;
    // Pages are drawn, not stored: no two share data.
    int GetDataRange(int, int64_t*, int64_t*) override { return 0; }

private:
    int OpenPath(const std::string& path);

    struct SPage
    {
        double width = 0;  // points; 0 when the page cannot be read
        double height = 0;
    };

    CPdfDocument m_document;
    std::vector<SPage> m_pages;
    std::vector<unsigned char> m_png;  // the readied entry, drawn
};
