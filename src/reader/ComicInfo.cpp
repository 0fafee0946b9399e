/*
 * Reads a book's ComicInfo.xml into an SComicInfo. ReadComicInfo looks for the first archive entry
 * named comicinfo.xml (in any case, in any folder), checks its declared size, extracts it into
 * memory and passes the bytes to ParseComicInfo. Parse uses a small XML reader: CXmlCursor splits
 * the document into text, skipped declarations and comments, CDATA sections and tags. Parse keeps
 * a stack of the open element names, turns the text of the root's direct children into fields, and
 * turns Page tags under Pages into the cover and double-page numbers. Any broken or refused markup
 * fails the whole file with a reason in words, and the info is left empty.
 */
#include "ComicInfo.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <cwctype>
#include <map>
#include <string>

#include "CrateExtractor.h"
#include "CrateIO.h"
#include "NameText.h"

namespace {

// Elements nest only two levels deep in ComicInfo.xml; a little slack for
// writers that add their own, and a bound for hostile ones.
constexpr int kMaxDepth = 16;

// One tag as CXmlCursor::Tag reads it, with its attribute values already unescaped. closing and
// selfClosing are never both set, because "/>" is only accepted on an opening tag.
struct STag
{
    std::string name;
    std::map<std::string, std::string> attributes;
    bool closing = false;      // </name>
    bool selfClosing = false;  // <name ... />
};

// Appends the UTF-8 form of a code point; false for one XML does not allow.
bool AppendCodePoint(unsigned long cp, std::string* out)
{
    // Zero, values above 0x10FFFF and the surrogate range are refused. Example: 0xE9 is below
    // 0x800, so it becomes two bytes: 0xC0|(0xE9>>6) = 0xC3, then 0x80|(0xE9&0x3F) = 0xA9.
    if (cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return false;
    if (cp < 0x80) {
        *out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        *out += static_cast<char>(0xC0 | (cp >> 6));
        *out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        *out += static_cast<char>(0xE0 | (cp >> 12));
        *out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        *out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        *out += static_cast<char>(0xF0 | (cp >> 18));
        *out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        *out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        *out += static_cast<char>(0x80 | (cp & 0x3F));
    }
    return true;
}

// Expands the references of raw text: the five predefined entities and
// character references, nothing else.
bool Unescape(const std::string& raw, std::string* out, std::string* failure)
{
    static const struct
    {
        const char* name;
        char value;
    } kEntities[] = {{"lt", '<'}, {"gt", '>'}, {"amp", '&'}, {"quot", '"'}, {"apos", '\''}};
    out->clear();
    for (size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] != '&') {
            *out += raw[i];
            continue;
        }
        // The reference runs to the first ';' after the '&'. More than 12 characters up to it
        // counts as unclosed, so a stray '&' cannot swallow a long stretch of text. "&#x10FFFF;"
        // spans 9.
        const size_t end = raw.find(';', i);
        if (end == std::string::npos || end - i > 12) {
            *failure = "a reference without its closing ';'";
            return false;
        }
        const std::string name = raw.substr(i + 1, end - i - 1);
        bool known = false;
        // A lone "#" falls through to the entity table and is refused. Only a lowercase 'x' marks
        // hex. The isxdigit test on the first digit rejects a sign or leading space that strtoul
        // would otherwise accept. "&#65;" and "&#x41;" both give 'A'.
        if (name.size() > 1 && name[0] == '#') {
            const bool hex = name[1] == 'x';
            const std::string digits = name.substr(hex ? 2 : 1);
            char* stop = nullptr;
            const unsigned long cp = std::strtoul(digits.c_str(), &stop, hex ? 16 : 10);
            known = !digits.empty() && *stop == '\0' && std::isxdigit(static_cast<unsigned char>(digits[0])) &&
                    AppendCodePoint(cp, out);
        } else {
            for (const auto& entity : kEntities) {
                if (name == entity.name) {
                    *out += entity.value;
                    known = true;
                }
            }
        }
        if (!known) {
            *failure = "unknown reference &" + name + ";";
            return false;
        }
        // The loop's ++i then resumes just after the ';'.
        i = end;
    }
    return true;
}

// Any byte with the high bit set counts as a name character, so UTF-8 names pass through without
// being decoded.
bool IsNameChar(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.' || c == ':' ||
           (c & 0x80);
}

// Reads the markup document piece by piece: text between tags, and tags.
class CXmlCursor
{
public:
    CXmlCursor(const char* data, size_t size) : m_text(data, size) {}

    bool AtEnd() const { return m_pos >= m_text.size(); }
    // Reads m_pos unchecked: callers must test AtEnd first, as Parse does.
    bool AtTag() const { return m_text[m_pos] == '<'; }

    // The raw text up to the next tag.
    std::string Text()
    {
        // find gives npos when no '<' follows; min turns that into the end of the text.
        const size_t end = std::min(m_text.find('<', m_pos), m_text.size());
        std::string text = m_text.substr(m_pos, end - m_pos);
        m_pos = end;
        return text;
    }

    // Skips what carries no content (declarations, comments); a CDATA
    // section is read as text. False when the markup is broken or refused.
    bool SkipOrCData(bool* skipped, std::string* cdata, std::string* failure)
    {
        *skipped = true;
        // Skip reports true once it has recognised the opener, even if the closer is missing;
        // failure then says so. This test depends on failure being empty on entry, as
        // ParseComicInfo leaves it. Any other "<!" is refused after the CDATA test, so no document
        // type declaration, and so no entity definition, is ever read.
        if (Skip("<?", "?>", failure) || Skip("<!--", "-->", failure))
            return failure->empty();
        if (m_text.compare(m_pos, 9, "<![CDATA[") == 0) {
            const size_t end = m_text.find("]]>", m_pos);
            if (end == std::string::npos) {
                *failure = "an unclosed CDATA section";
                return false;
            }
            *cdata = m_text.substr(m_pos + 9, end - m_pos - 9);
            m_pos = end + 3;
            return true;
        }
        if (m_text.compare(m_pos, 2, "<!") == 0) {
            *failure = "a document type declaration, which is not accepted";
            return false;
        }
        *skipped = false;
        return true;
    }

    // Precondition: the cursor is at '<'. It reads the name, then attributes until '>' or "/>".
    // Example: <Page Image="3" Type="FrontCover"/> gives the name Page, two attributes and
    // selfClosing.
    bool Tag(STag* tag, std::string* failure)
    {
        ++m_pos;  // '<'
        tag->closing = Peek() == '/';
        if (tag->closing)
            ++m_pos;
        tag->name = Name();
        if (tag->name.empty())
            return Fail("a tag without a name", failure);
        for (;;) {
            SkipSpace();
            if (AtEnd())
                return Fail("an unclosed tag", failure);
            if (Peek() == '>') {
                ++m_pos;
                return true;
            }
            // On a closing tag, "/>" is not taken here; it falls to the next check and is refused.
            if (Peek() == '/' && !tag->closing && m_text.compare(m_pos, 2, "/>") == 0) {
                tag->selfClosing = true;
                m_pos += 2;
                return true;
            }
            if (tag->closing)
                return Fail("a closing tag with attributes", failure);
            const std::string name = Name();
            SkipSpace();
            if (name.empty() || Peek() != '=')
                return Fail("a broken attribute in <" + tag->name + ">", failure);
            ++m_pos;
            SkipSpace();
            const char quote = Peek();
            // The value must be quoted, and it runs to the next matching quote.
            const size_t end = quote == '"' || quote == '\'' ? m_text.find(quote, m_pos + 1) : std::string::npos;
            if (end == std::string::npos)
                return Fail("an attribute value without quotes", failure);
            std::string value;
            if (!Unescape(m_text.substr(m_pos + 1, end - m_pos - 1), &value, failure))
                return false;
            // A repeated attribute name keeps only its last value.
            tag->attributes[name] = value;
            m_pos = end + 1;
        }
    }

private:
    char Peek() const { return AtEnd() ? '\0' : m_text[m_pos]; }

    void SkipSpace()
    {
        while (!AtEnd() && std::isspace(static_cast<unsigned char>(m_text[m_pos])))
            ++m_pos;
    }

    std::string Name()
    {
        const size_t start = m_pos;
        while (!AtEnd() && IsNameChar(m_text[m_pos]))
            ++m_pos;
        return m_text.substr(start, m_pos - start);
    }

    // Skips from open to close when the cursor is at open; failure is set
    // when close is missing.
    bool Skip(const char* open, const char* close, std::string* failure)
    {
        if (m_text.compare(m_pos, std::strlen(open), open) != 0)
            return false;
        const size_t end = m_text.find(close, m_pos + std::strlen(open));
        if (end == std::string::npos)
            *failure = std::string("an unclosed ") + open;
        m_pos = end == std::string::npos ? m_text.size() : end + std::strlen(close);
        return true;
    }

    static bool Fail(const std::string& reason, std::string* failure)
    {
        *failure = reason;
        return false;
    }

    std::string m_text;
    size_t m_pos = 0;
};

// A page number of the Pages list; -1 when it is none.
int PageNumber(const std::string& text)
{
    char* stop = nullptr;
    const long page = std::strtol(text.c_str(), &stop, 10);
    // The whole text must parse, and the number must be in [0, 2^24). "12" gives 12; "12a" and ""
    // give -1. strtol still accepts leading white space or a '+'.
    return !text.empty() && *stop == '\0' && page >= 0 && page < (1 << 24) ? static_cast<int>(page) : -1;
}

// The text without the white space around it.
std::string Trimmed(const std::string& text)
{
    const char* const kSpace = " \t\n\r\v\f";
    const size_t start = text.find_first_not_of(kSpace);
    return start == std::string::npos ? std::string() : text.substr(start, text.find_last_not_of(kSpace) - start + 1);
}

bool IsTrue(const std::string& text)
{
    const std::string word = Trimmed(text);
    // Matches "true" in any case after trimming, so " True " counts but "1" and "yes" do not. Only
    // a is lowered, since the literal is already lowercase.
    return word.size() == 4 && std::equal(word.begin(), word.end(), "true",
                                          [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
}

// The wide text of UTF-8 text; false when the bytes are not UTF-8.
bool WideText(const std::string& text, std::wstring* wide)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    wide->clear();
    for (size_t i = 0; i < text.size();) {
        uint32_t c = 0;
        i += ReadNameChar(bytes + i, static_cast<int>(text.size() - i), &c);
        // Any code at or above kRawByteBase refuses the whole text.
        if (c >= static_cast<uint32_t>(kRawByteBase))
            return false;
        *wide += static_cast<wchar_t>(c);
    }
    return true;
}

// A Page without a valid Image number is ignored. The first FrontCover wins. Double pages are
// appended in document order and sorted at the end of Parse.
void TakePage(const STag& page, SComicInfo* info)
{
    const auto attribute = [&](const char* name) {
        const auto found = page.attributes.find(name);
        return found == page.attributes.end() ? std::string() : found->second;
    };
    const int number = PageNumber(attribute("Image"));
    if (number < 0)
        return;
    if (attribute("Type") == "FrontCover" && info->frontCover < 0)
        info->frontCover = number;
    if (IsTrue(attribute("DoublePage")))
        info->doublePages.push_back(number);
}

// Stores the text of a field of the root element.
void TakeField(const std::string& field, const std::wstring& text, SComicInfo* info)
{
    // Field names are matched case-sensitively; unknown fields are ignored, and a repeated field
    // keeps its last text.
    const struct
    {
        const char* name;
        std::wstring SComicInfo::*member;
    } kFields[] = {{"Title", &SComicInfo::title},
                   {"Series", &SComicInfo::series},
                   {"Number", &SComicInfo::number},
                   {"Writer", &SComicInfo::writer},
                   {"Summary", &SComicInfo::summary}};
    for (const auto& f : kFields) {
        if (field == f.name)
            info->*f.member = text;
    }
    // Only the exact value YesAndRightToLeft sets right-to-left; "Yes" leaves it false.
    if (field == "Manga")
        info->rightToLeft = text == L"YesAndRightToLeft";
}

}  // namespace

bool SComicInfo::IsDoublePage(int page) const
{
    // Relies on doublePages being sorted, as Parse leaves them.
    return std::binary_search(doublePages.begin(), doublePages.end(), page);
}

// Joins whichever parts exist. Series "S", number "3", title "T" and writer "W" give "S #3: T by
// W"; with only a number and a writer, the result is "#3 by W".
std::wstring SComicInfo::Headline() const
{
    std::wstring line = series;
    if (!number.empty())
        line += (line.empty() ? L"#" : L" #") + number;
    if (!title.empty())
        line += (line.empty() ? L"" : L": ") + title;
    if (!writer.empty())
        line += (line.empty() ? L"by " : L" by ") + writer;
    return line;
}

namespace {

bool Parse(const char* data, size_t size, SComicInfo* info, std::string* failure)
{
    // The size is checked before the bytes are copied into the cursor.
    if (size > kMaxComicInfoBytes) {
        *failure = "it holds " + std::to_string(size) + " bytes, more than ComicInfo.xml ever needs";
        return false;
    }
    // data may be null when size is 0; the empty text then fails as not being a ComicInfo.
    CXmlCursor cursor(size ? data : "", size);
    std::vector<std::string> open;  // the elements the cursor is inside
    std::string text;               // the text of the current field
    bool rootSeen = false;
    while (!cursor.AtEnd()) {
        if (!cursor.AtTag()) {
            std::string raw = cursor.Text();
            std::string plain;
            if (!Unescape(raw, &plain, failure))
                return false;
            text += plain;
            continue;
        }
        bool skipped = false;
        std::string cdata;
        if (!cursor.SkipOrCData(&skipped, &cdata, failure))
            return false;
        text += cdata;
        if (skipped)
            continue;
        STag tag;
        if (!cursor.Tag(&tag, failure))
            return false;
        if (tag.closing) {
            // A closing tag must match the innermost open element.
            if (open.empty() || open.back() != tag.name) {
                *failure = "</" + tag.name + "> closes no open element";
                return false;
            }
            // A depth of two means the element is a direct child of the root. Closing Pages also
            // reaches TakeField, which ignores it.
            if (open.size() == 2) {
                std::wstring field;
                if (!WideText(Trimmed(text), &field)) {
                    *failure = "<" + tag.name + "> holds text that is not UTF-8";
                    return false;
                }
                TakeField(tag.name, field, info);
            }
            open.pop_back();
            continue;
        }
        // Only one top-level element is allowed, and it must be ComicInfo.
        if (open.empty()) {
            if (rootSeen || tag.name != "ComicInfo") {
                *failure = "the document is not a <ComicInfo>";
                return false;
            }
            rootSeen = true;
        }
        // Root > Pages > Page, whether or not the Page tag is self-closing.
        if (open.size() == 2 && open.back() == "Pages" && tag.name == "Page")
            TakePage(tag, info);
        if (tag.selfClosing)
            continue;
        // Self-closing tags never count towards the depth bound, since they are never pushed.
        if (open.size() >= static_cast<size_t>(kMaxDepth)) {
            *failure = "elements nested too deeply";
            return false;
        }
        open.push_back(tag.name);
        // Each opening tag starts the text afresh, so a field gets only the text gathered after
        // its last nested opening tag.
        text.clear();
    }
    if (!rootSeen || !open.empty()) {
        *failure = rootSeen ? "the document ends inside <" + open.back() + ">"
                            : "the document is not a <ComicInfo>";
        return false;
    }
    // Sorted for IsDoublePage's binary search; duplicates are kept.
    std::sort(info->doublePages.begin(), info->doublePages.end());
    return true;
}

// Whether an entry is named ComicInfo.xml, in any folder, in any case.
bool IsComicInfoName(const wchar_t* path)
{
    const wchar_t* const kName = L"comicinfo.xml";
    // Only a backslash cuts off the folder. "Extras\ComicInfo.XML" matches; "ComicInfo.xml.bak"
    // does not.
    const wchar_t* name = std::wcsrchr(path, L'\\');
    name = name ? name + 1 : path;
    size_t i = 0;
    for (; name[i] && kName[i]; ++i) {
        if (std::towlower(name[i]) != static_cast<wint_t>(kName[i]))
            return false;
    }
    return name[i] == 0 && kName[i] == 0;
}

}  // namespace

// The info is reset before parsing, and again on failure.
bool ParseComicInfo(const char* data, size_t size, SComicInfo* info, std::string* failure)
{
    *info = SComicInfo();
    failure->clear();
    if (Parse(data, size, info, failure))
        return true;
    *info = SComicInfo();  // nothing of a refused file is taken
    return false;
}

// Only the first matching entry is read, whatever the outcome. With no such entry, or no
// extractor, it returns false with failure left empty, which tells "no file" apart from "a broken
// file".
bool ReadComicInfo(ICrateExtractor* extractor, SComicInfo* info, std::string* failure)
{
    *info = SComicInfo();
    failure->clear();
    CCrateFileList* list = extractor ? extractor->GetFileList() : nullptr;
    for (int i = 0; list && i < list->GetCount(); ++i) {
        const SCrateFileItem* item = list->GetItem(i);
        if (!IsComicInfoName(item->fileNameW))
            continue;
        // The declared size is checked before anything is extracted, the
        // extracted size again after.
        if (item->uncompressedSize < 0 || item->uncompressedSize > static_cast<int64_t>(kMaxComicInfoBytes)) {
            *failure = "ComicInfo.xml is larger than such a file ever is";
            return false;
        }
        CCrateMemIO bytes;
        // The item must be selected before it is extracted.
        extractor->SetCurrentItem(i);
        if (!extractor->ExtractCurrentItemToStream(&bytes)) {
            *failure = "ComicInfo.xml cannot be extracted (error " + std::to_string(extractor->GetLastError()) + ")";
            return false;
        }
        return ParseComicInfo(reinterpret_cast<const char*>(bytes.GetBuffer()), static_cast<size_t>(bytes.GetSize()),
                              info, failure);
    }
    return false;
}
