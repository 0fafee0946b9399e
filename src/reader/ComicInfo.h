#pragma once

#include <cstddef>
#include <string>
#include <vector>

class ICrateExtractor;

// ComicInfo.xml, the metadata file comic-book archives (CBZ, CBR, CB7) carry
// beside their pages: a flat <ComicInfo> element whose children hold the
// book's fields as text, and a <Pages> list of <Page Image="n" .../> records
// describing pages by their 0-based position in the book.
struct SComicInfo
{
    std::wstring title;
    std::wstring series;
    std::wstring number;
    std::wstring writer;
    std::wstring summary;
    // Manga=YesAndRightToLeft: the book is read from right to left.
    bool rightToLeft = false;
    // The page marked Type="FrontCover"; -1 when none is.
    int frontCover = -1;
    // Pages marked DoublePage="true": spreads, ascending.
    std::vector<int> doublePages;

    bool IsDoublePage(int page) const;
    // "Series #Number: Title by Writer", with the parts that are present.
    std::wstring Headline() const;
};

// The file is small text; anything larger is not taken as ComicInfo.xml.
constexpr size_t kMaxComicInfoBytes = 1 << 20;

// Parses the file's bytes (UTF-8). Only the five predefined entities and
// character references are expanded, and document type declarations are
// refused, so no entity can grow the text or reach outside the file. False
// with the reason (and info left empty) when the bytes are not a ComicInfo
// document.
bool ParseComicInfo(const char* data, size_t size, SComicInfo* info, std::string* failure);

// Reads ComicInfo.xml from the archive (the first entry of that name, in any
// folder, without regard to case); false when there is none, or it is too
// large or not a ComicInfo document (failure then says why).
bool ReadComicInfo(ICrateExtractor* extractor, SComicInfo* info, std::string* failure);
