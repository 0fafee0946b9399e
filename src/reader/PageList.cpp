// Which entries of an archive are pages, and their reading order.
#include "PageList.h"

#include <algorithm>
#include <cwchar>
#include <cwctype>

#include "CrateExtractor.h"
#include "NaturalOrder.h"
#include "PictureHeader.h"

namespace {

// Extensions of the picture formats the viewer decodes.
const wchar_t* const kPictureExtensions[] = {
    L"jpg", L"jpeg", L"jpe", L"jfif", L"png", L"gif", L"bmp", L"dib", L"tif", L"tiff",
    L"webp", L"avif", L"jxl", L"jxr", L"wdp", L"hdp", L"pnm", L"ppm", L"pgm", L"pbm",
    L"pcx", L"tga", L"ico", L"iff", L"xpm",
};

// Entries without an extension are read to look for a picture signature only
// up to this size.
const int64_t kSniffLimit = 64 * 1024 * 1024;

enum EKind
{
    KIND_OTHER,
    KIND_PICTURE,
    KIND_UNNAMED,  // no extension: the bytes tell
};

// Compares character by character after towlower. The strings are equal only when both end
// together, so "jpgx" does not match "jpg".
bool EqualsNoCase(const wchar_t* a, const wchar_t* b)
{
    for (; *a && *b; ++a, ++b) {
        if (std::towlower(*a) != std::towlower(*b))
            return false;
    }
    return *a == *b;
}

EKind KindOfName(const wchar_t* name)
{
    const int length = SafeWcsLen(name);
    // Paths use backslashes as separators; a name ending in one is a folder.
    if (length == 0 || name[length - 1] == L'\\')
        return KIND_OTHER;
    // Hidden files and folders, and the resource forks macOS archivers add.
    const wchar_t* component = name;
    for (const wchar_t* p = name;; ++p) {
        if (*p == L'\\' || *p == 0) {
            // Any component starting with a dot is excluded, including "..". "__MACOSX" must match
            // exactly in case and length, so "__MACOSX2" is still read.
            if (*component == L'.' || (p - component == 8 && std::wcsncmp(component, L"__MACOSX", 8) == 0))
                return KIND_OTHER;
            if (*p == 0)
                break;
            component = p + 1;
        }
    }
    // The dot is looked for only in the last component, so "a.b\\page" counts as having no
    // extension.
    const wchar_t* dot = std::wcsrchr(component, L'.');
    if (!dot)
        return KIND_UNNAMED;
    for (const wchar_t* extension : kPictureExtensions) {
        if (EqualsNoCase(dot + 1, extension))
            return KIND_PICTURE;
    }
    return KIND_OTHER;
}

bool BeginsWithPicture(ICrateExtractor* extractor, int index, const SCrateFileItem& item)
{
    // Encrypted entries and entries over the sniff limit are never read, so without an extension
    // they are not pages.
    if (item.encrypted || item.uncompressedSize > kSniffLimit)
        return false;
    CCrateMemIO bytes;
    SPictureHeader header;
    // The whole entry is extracted into memory just to read its header, which is why the size
    // limit matters.
    return extractor->SetCurrentItem(index) && extractor->ExtractCurrentItemToStream(&bytes) &&
           ReadPictureHeader(bytes.GetBuffer(), static_cast<size_t>(bytes.GetSize()), &header);
}

}  // namespace

bool IsPictureName(const wchar_t* name)
{
    return KindOfName(name) == KIND_PICTURE;
}

int CPageList::FindEntry(int entry) const
{
    const auto found = std::find(m_entries.begin(), m_entries.end(), entry);
    // Linear search: the position in m_entries is the page number.
    return found == m_entries.end() ? -1 : static_cast<int>(found - m_entries.begin());
}

void CPageList::Build(ICrateExtractor* extractor, bool naturalOrder)
{
    m_entries.clear();
    // A null extractor or file list leaves the list empty.
    const CCrateFileList* list = extractor ? extractor->GetFileList() : nullptr;
    if (!list)
        return;
    for (int i = 0; i < list->GetCount(); ++i) {
        const SCrateFileItem* item = list->GetItem(i);
        if (item->IsFolder())
            continue;
        const EKind kind = KindOfName(item->fileNameW);
        if (kind == KIND_PICTURE || (kind == KIND_UNNAMED && BeginsWithPicture(extractor, i, *item)))
            m_entries.push_back(i);
    }
    if (naturalOrder) {
        // stable_sort keeps the archive's order among names NaturalLess treats as equal. Without
        // naturalOrder, the archive's order stands as it is.
        std::stable_sort(m_entries.begin(), m_entries.end(), [list](int a, int b) {
            return NaturalLess(list->GetItem(a)->fileNameW, list->GetItem(b)->fileNameW);
        });
    }
}
