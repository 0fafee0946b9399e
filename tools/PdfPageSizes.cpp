/*
 * Builds the page-size line for info by grouping consecutive pages whose formatted size text is
 * the same, so unreadable pages form runs too.
 */
#include "PdfPageSizes.h"

#include <cstdio>

#include "CrateUnPdf.h"

namespace {

std::string SizeText(const CCrateUnPdf& pdf, int page)
{
    double width = 0, height = 0;
    if (!pdf.GetPagePoints(page, &width, &height))
        return "unreadable";
    char text[64];
    std::snprintf(text, sizeof text, "%g x %g pt", width, height);
    return text;
}

std::string RunText(const std::string& size, int first, int last)
{
    return size + (first == last ? " (page " + std::to_string(first + 1) + ")"
                                 : " (pages " + std::to_string(first + 1) + "-" + std::to_string(last + 1) + ")");
}

}  // namespace

std::string PdfPageSizesText(CCrateUnPdf& pdf)
{
    const int count = pdf.GetFileList()->GetCount();
    std::string text;
    int first = 0;
    // Pages are indexed from 0 here and shown from 1: sizes A, A, B give "A (pages 1-2), B (page
    // 3)", and a PDF with no pages gives an empty string.
    for (int page = 1; page <= count; ++page) {
        const std::string size = SizeText(pdf, first);
        if (page < count && SizeText(pdf, page) == size)
            continue;
        text += (text.empty() ? "" : ", ") + RunText(size, first, page - 1);
        first = page;
    }
    return text;
}
