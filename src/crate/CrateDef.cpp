// The entry record and list, error texts, times and path routines of the archive layer.
#include "CrateDef.h"

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <cwchar>
#include <cwctype>
#include <string>

namespace {

// Source tag passed with a number to AssertAt, so each diagnostic names this file and the spot it
// came from.
const char* const kSource = "crate/CrateDef";

// Both separators count: entry names use the backslash and disk paths the slash.
bool IsSeparator(wchar_t c) { return c == L'/' || c == L'\\'; }

// Longest path the folder routines build, in wide characters.
const int kMaxPathChars = 4095;

}  // namespace

// A code with no case here, including the unused values between the listed ones, gets "unknown
// error". Two different codes, cannot-create-file and cannot-create-output, share one text.
const char* CrateErrorText(int code)
{
    switch (code) {
    case CRATEERR_NONE: return "no error";
    case CRATEERR_CANT_OPEN_FILE: return "cannot open the file";
    case CRATEERR_CANT_READ_SIGNATURE: return "cannot read a record signature";
    case CRATEERR_CANT_READ_LOCAL_HEADER: return "cannot read a local header";
    case CRATEERR_INVALID_FILENAME: return "invalid entry name";
    case CRATEERR_CANT_READ_FILENAME: return "cannot read an entry name";
    case CRATEERR_EXTRA_FIELD_ALLOC: return "cannot allocate an extra field";
    case CRATEERR_CANT_READ_EXTRA_FIELD: return "cannot read an extra field";
    case CRATEERR_CANT_READ_CENTRAL_HEADER: return "cannot read a central directory record";
    case CRATEERR_CENTRAL_NAME_ALLOC: return "cannot allocate a central directory name";
    case CRATEERR_COMMENT_ALLOC: return "cannot allocate the archive comment";
    case CRATEERR_CANT_READ_END_RECORD: return "cannot read the end of central directory";
    case CRATEERR_CANT_READ_DATA: return "cannot read compressed data";
    case CRATEERR_INFLATE_FAILED: return "damaged compressed data";
    case CRATEERR_CANCELED: return "cancelled";
    case CRATEERR_CRC_MISMATCH: return "CRC mismatch";
    case CRATEERR_UNSUPPORTED_METHOD: return "unsupported compression method";
    case CRATEERR_PASSWORD_REQUIRED: return "password required";
    case CRATEERR_INVALID_PASSWORD: return "wrong password or undecodable entry";
    case CRATEERR_WRITE_FAILED: return "write failed";
    case CRATEERR_CANT_CREATE_FILE: return "cannot create the output file";
    case CRATEERR_INVALID_FOLDER: return "unsafe target path";
    case CRATEERR_CANT_CREATE_FOLDER: return "cannot create a folder";
    case CRATEERR_CANT_CREATE_OUTPUT: return "cannot create the output file";
    case CRATEERR_INVALID_INDEX: return "invalid entry index";
    case CRATEERR_FILE_EXISTS: return "exists";
    case CRATEERR_LINK_IN_PATH: return "refused: a symbolic link is in the way";
    case CRATEERR_SHARED_DATA: return "entries share data: refused as a possible archive bomb";
    case CRATEERR_NO_SPACE: return "refused: not enough free space in the target folder";
    case CRATEERR_DUPLICATE_NAME: return "refused: an earlier entry has the same name";
    case CRATEERR_TOO_LARGE_FOR_MEMORY: return "too large to extract into memory (2 GiB or more)";
    case CRATEERR_NAME_TOO_LONG: return "refused: a name in the path is longer than the file system allows (255 bytes)";
    case CRATEERR_FOLDER_IN_THE_WAY: return "refused: a folder is in the way";
    case CRATEERR_DISK_FULL: return "no space left on device";
    case CRATEERR_ENTRIES_MISSING: return "damaged archive: the directory lists fewer entries than declared";
    case CRATEERR_AUTH_FAILED: return "the data fails its authentication code (damaged or altered)";
    case CRATEERR_PAGE_NOT_DRAWN: return "the page cannot be drawn (damaged PDF page)";
    case CRATEERR_LINK_ENTRY: return "refused: a link or special file is never extracted";
    case CRATEERR_SPOOL_FULL: return "too large to keep in the temporary folder";
    case CRATEERR_CORRUPTED_FILE: return "damaged archive";
    case CRATEERR_NOT_ARCHIVE: return "not an archive";
    case CRATEERR_NOT_SUPPORTED: return "unsupported archive feature";
    default: return "unknown error";
    }
}

// ---- SCrateFileItem

int SCrateFileItem::SetName(const char* name, int codePage)
{
    // A null or empty name is refused before anything is freed, so the entry keeps the name it
    // had.
    if (!name || !*name) {
        AssertAt(kSource, 121);
        return 0;
    }
    // The narrow copy leads: separators become backslashes and a trailing CR is trimmed before the
    // wide form is derived from it, so both forms name the same path.
    std::free(fileName);
    std::free(fileNameW);
    fileNameW = nullptr;
    fileName = strdup(name);
    if (fileName) {
        for (char* p = fileName; *p; ++p) {
            if (*p == '/')
                *p = '\\';
        }
        TrimTrailingCR(fileName);
        fileNameW = NarrowToWideAlloc(fileName, codePage);
    }
    // Either copy failing answers 0. Whatever pointers were made stay in the entry and are
    // released by FreeBuffers or the destructor.
    if (!fileName || !fileNameW) {
        AssertAt(kSource, 132);
        return 0;
    }
    return 1;
}

int SCrateFileItem::SetName(const wchar_t* name, int codePage)
{
    if (!name || !*name) {
        AssertAt(kSource, 138);
        return 0;
    }
    std::free(fileName);
    std::free(fileNameW);
    fileName = nullptr;
    // Mirrors the narrow overload with the roles swapped: here the wide copy is the one normalized
    // and the narrow one is derived from it.
    fileNameW = wcsdup(name);
    if (fileNameW) {
        for (wchar_t* p = fileNameW; *p; ++p) {
            if (*p == L'/')
                *p = L'\\';
        }
        TrimTrailingCR(fileNameW);
        fileName = WideToNarrowAlloc(fileNameW, codePage);
    }
    if (!fileName || !fileNameW) {
        AssertAt(kSource, 149);
        return 0;
    }
    return 1;
}

void SCrateFileItem::AllocExtraField(int length)
{
    std::free(extraField);
    // The old buffer always goes. A length of zero or less, or a failed malloc, leaves a null
    // buffer with length 0, so the length never describes memory that is not there. New contents
    // are not initialized.
    extraField = length > 0 ? static_cast<unsigned char*>(std::malloc(length)) : nullptr;
    extraFieldLength = extraField ? length : 0;
}

void SCrateFileItem::FreeBuffers()
{
    std::free(fileName);
    std::free(fileNameW);
    std::free(extraField);
    // Pointers are nulled so a later FreeBuffers or the destructor frees nothing twice.
    fileName = nullptr;
    fileNameW = nullptr;
    extraField = nullptr;
    extraFieldLength = 0;
}

// ---- CCrateFileList

SCrateFileItem* CCrateFileList::GetItem(int index) const
{
    // An out-of-range index answers null after its diagnostic; ExtractMultiItemsToFolder calls
    // this only for that diagnostic.
    if (index < 0 || index >= m_count) {
        AssertAt(kSource, 491);
        return nullptr;
    }
    return m_items[index];
}

int CCrateFileList::FindByName(const wchar_t* name) const
{
    for (int i = 0; i < m_count; ++i) {
        // The first entry that matches, ignoring case, wins; -1 when none does. Entries without a
        // wide name are skipped, and name must not be null.
        const wchar_t* a = m_items[i]->fileNameW;
        const wchar_t* b = name;
        if (!a)
            continue;
        // The walk stops at the first difference or at a's terminator. The names match only if the
        // stopping characters agree: "A\\B" against "a\\b" stops at both terminators and matches,
        // while "a" against "ab" stops at 0 against 'b' and does not.
        while (*a && std::towlower(*a) == std::towlower(*b))
            ++a, ++b;
        if (std::towlower(*a) == std::towlower(*b))
            return i;
    }
    return -1;
}

int CCrateFileList::FindByName(const char* name) const
{
    for (int i = 0; i < m_count; ++i) {
        if (m_items[i]->fileName && CompareNoCase(m_items[i]->fileName, name) == 0)
            return i;
    }
    return -1;
}

void CCrateFileList::Add(SCrateFileItem* item)
{
    if (!item) {
        AssertAt(kSource, 399);
        return;
    }
    if (!m_items) {
        // The first Add makes 1024 zeroed slots at once.
        m_items = static_cast<SCrateFileItem**>(std::calloc(1024, sizeof(SCrateFileItem*)));
        if (!m_items) {
            AssertAt(kSource, 412);
            delete item;
            return;
        }
        m_capacity = 1024;
    }
    if (m_count == m_capacity) {
        // Doubling past INT_MAX wraps. The grown > m_capacity test then skips realloc and takes
        // the failure path.
        const int grown = m_capacity * 2;
        SCrateFileItem** items = static_cast<SCrateFileItem**>(
            grown > m_capacity ? std::realloc(m_items, sizeof(SCrateFileItem*) * grown) : nullptr);
        if (!items) {
            AssertAt(kSource, 412);
            // On every failure the list deletes the item, so the caller never touches it again
            // after Add.
            delete item;
            return;
        }
        m_items = items;
        m_capacity = grown;
    }
    m_items[m_count++] = item;
}

void CCrateFileList::Clear()
{
    for (int i = 0; i < m_count; ++i)
        delete m_items[i];  // the destructor frees the entry's buffers
    std::free(m_items);
    m_items = nullptr;
    m_capacity = 0;
    m_count = 0;
}

// ---- times

int32_t DosTimeToTime(uint32_t v)
{
    // Archives made in one go share their stamps, and mktime consults the
    // time zone on every call: remember the last conversion.
    thread_local uint32_t lastStamp = 0;
    // Cached per thread and keyed on the raw stamp. known tells a cached stamp of 0 apart from an
    // empty cache.
    thread_local int32_t lastTime = 0;
    thread_local bool known = false;
    if (known && v == lastStamp)
        return lastTime;

    std::tm t{};
    // -1 lets mktime decide whether daylight saving applies to that local time.
    t.tm_isdst = -1;
    // DOS layout: bits 0-4 are seconds halved, 5-10 minutes, 11-15 hours, 16-20 day, 21-24 month
    // from 1, and 25-31 years since 1980. A seconds field of 31 gives 62, which mktime carries
    // into the next minute.
    t.tm_sec = static_cast<int>(v & 0x1F) * 2;
    t.tm_min = static_cast<int>((v >> 5) & 0x3F);
    t.tm_hour = static_cast<int>((v >> 11) & 0x1F);
    t.tm_mday = static_cast<int>((v >> 16) & 0x1F);
    t.tm_mon = static_cast<int>((v >> 21) & 0x0F) - 1;
    t.tm_year = static_cast<int>(v >> 25) + 80;
    // The six-bit minutes field can hold up to 63. Only minutes are clamped; other out-of-range
    // fields are left to mktime's normalization.
    if (t.tm_min > 59)
        t.tm_min = 59;
    lastStamp = v;
    // A failed mktime gives -1, which is cached and returned like any other result. The time_t is
    // cut to 32 bits.
    lastTime = static_cast<int32_t>(std::mktime(&t));
    known = true;
    return lastTime;
}

// The 8-byte entry time of a ZTK directory record has no known layout;
// entries carry no time rather than a wrong one.
int32_t FileTimeToTime(const void*)
{
    return 0;
}

// ---- paths

int IsSafePath(const wchar_t* path)
{
    // Refused only where ".." is directly followed by a slash or a backslash; every other path
    // answers 1.
    if (std::wcsstr(path, L"../") || std::wcsstr(path, L"..\\")) {
        AssertAt(kSource, 234);
        return 0;
    }
    return 1;
}

int GetPathAttributes(const wchar_t* path)
{
    // Converted to the file system's bytes. An empty conversion or a failed stat answers -1.
    const std::string name = NarrowName(path);
    struct stat st;
    if (name.empty() || stat(name.c_str(), &st) != 0)
        return -1;
    // stat follows links. Only regular files and folders get attribute bits; any other kind of
    // file answers -1.
    if (S_ISREG(st.st_mode))
        return CRATE_ATTR_ARCHIVE;
    if (S_ISDIR(st.st_mode))
        return CRATE_ATTR_FOLDER;
    return -1;
}

int IsExistingFolder(const wchar_t* path)
{
    const int attributes = GetPathAttributes(path);
    return (attributes != -1 && (attributes & CRATE_ATTR_FOLDER)) ? 1 : 0;
}

int MakeFolders(const wchar_t* path)
{
    std::wstring chain(path);
    // The last step is taken as a file name and dropped. When the only separator is the path's
    // first character, nothing is dropped.
    const size_t cut = chain.find_last_of(L"/\\");
    if (cut != std::wstring::npos && cut > 0)
        chain.resize(cut);

    std::wstring working;
    size_t start = 0;
    while (start < chain.size()) {
        size_t end = chain.find_first_of(L"/\\", start);
        if (end == std::wstring::npos)
            end = chain.size();
        if (end > start) {
            // A leading slash is added only when the given path starts with a separator, so
            // relative paths stay relative. Empty steps from doubled separators are skipped by the
            // end > start test.
            const bool first = working.empty();
            if (!first || IsSeparator(path[0]))
                working += L'/';
            working.append(chain, start, end - start);
            // Building stops once the prefix passes kMaxPathChars; the final check then decides
            // the result.
            if (working.size() > static_cast<size_t>(kMaxPathChars))
                break;
            if (!IsExistingFolder(working.c_str()))
                mkdir(NarrowName(working.c_str()).c_str(), 0755);
        }
        start = end + 1;
    }

    std::wstring given(path);
    for (wchar_t& c : given) {
        if (c == L'\\')
            c = L'/';
    }
    // The answer is whether the whole given path, last step included, is now a folder. For
    // "a/b/c.txt" the routine creates a and a/b, then asks whether "a/b/c.txt" is a folder.
    return IsExistingFolder(given.c_str());
}
