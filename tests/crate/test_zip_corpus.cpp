// The external suite: the ZIP files of another project's regression suite,
// kept beside the repository with what Python's zipfile makes of each.
// Whatever the file, the extractor must neither crash nor hang; where the two
// readers can be compared, they must agree.
#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <algorithm>
#include <map>
#include <set>
#include <sstream>

#include "CrateUnZip.h"
#include "ZipKit.h"

using namespace zipkit;
namespace fs = std::filesystem;

namespace {

const std::string kCorpus = ZIP_CORPUS_DIR;

struct ReferenceEntry
{
    std::string utf8Name;   // hex of the name's UTF-8 bytes
    std::string cp437Name;  // hex of the name in code page 437, "-" when it has none
    int64_t size = 0;
    uint32_t crc = 0;
    int method = 0;
    bool readOk = false;
};

struct ReferenceFile
{
    bool opened = false;
    std::string password;
    std::vector<ReferenceEntry> entries;
};

std::string FromHex(const std::string& hex)
{
    std::string bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return bytes;
}

// The reference, turned by Python into lines of tab-separated fields.
std::map<std::string, ReferenceFile> LoadReference()
{
    const std::string script =
        "import json, sys\n"
        "for f, v in sorted(json.load(open(sys.argv[1])).items()):\n"
        "    print('F\\t%s\\t%d\\t%s' % (f, 'entries' in v, v.get('password', '').encode().hex() or '-'))\n"
        "    for e in v.get('entries', []):\n"
        "        n = e['name'].replace('\\\\', '/')\n"
        "        try: cp = n.encode('cp437').hex()\n"
        "        except UnicodeEncodeError: cp = '-'\n"
        "        print('E\\t%s\\t%s\\t%d\\t%s\\t%d\\t%d' % (n.encode('utf-8', 'surrogatepass').hex(), cp,"
        " e['size'], e['crc'], e['method'], e['read'] == 'ok'))\n";
    std::map<std::string, ReferenceFile> files;
    std::istringstream lines(
        RunOutput("python3 -c " + Quote(script) + " " + Quote(kCorpus + "/reference-python-zipfile.json")));
    ReferenceFile* current = nullptr;
    for (std::string line; std::getline(lines, line);) {
        std::vector<std::string> fields;
        std::istringstream split(line);
        for (std::string field; std::getline(split, field, '\t');)
            fields.push_back(field);
        if (fields.size() == 4 && fields[0] == "F") {
            current = &files[fields[1]];
            current->opened = fields[2] == "1";
            current->password = fields[3] == "-" ? "" : FromHex(fields[3]);
        } else if (fields.size() == 7 && fields[0] == "E" && current) {
            ReferenceEntry entry;
            entry.utf8Name = fields[1];
            entry.cp437Name = fields[2];
            entry.size = static_cast<int64_t>(std::stoull(fields[3]));  // ZIP64 sizes may fill 64 bits
            entry.crc = static_cast<uint32_t>(std::stoul(fields[4], nullptr, 16));
            entry.method = std::stoi(fields[5]);
            entry.readOk = fields[6] == "1";
            current->entries.push_back(entry);
        }
    }
    return files;
}

bool SameEntry(const SCrateFileItem* item, const ReferenceEntry& reference)
{
    const std::string name = NameHex(item);
    // ZIP64 sizes are read; one of 4 EiB or more is held at 4 EiB.
    const int64_t limit = int64_t(1) << 62;
    const bool sameSize = item->uncompressedSize == reference.size ||
                          (item->uncompressedSize == limit && uint64_t(reference.size) >= uint64_t(limit));
    return (name == reference.utf8Name || name == reference.cp437Name) && sameSize && item->crc == reference.crc;
}

// The reference entries an extractor lists: a nameless entry is left out
// (the name setter refuses it, and Open keeps the invalid-name code).
std::vector<ReferenceEntry> Listable(const ReferenceFile& reference)
{
    std::vector<ReferenceEntry> entries;
    for (const ReferenceEntry& entry : reference.entries) {
        if (!entry.utf8Name.empty())
            entries.push_back(entry);
    }
    return entries;
}

bool SameList(CCrateUnZip& zip, const std::vector<ReferenceEntry>& entries)
{
    CCrateFileList* list = zip.GetFileList();
    if (list->GetCount() != static_cast<int>(entries.size()))
        return false;
    for (int i = 0; i < list->GetCount(); ++i) {
        if (!SameEntry(list->GetItem(i), entries[i]))
            return false;
    }
    return true;
}

// Checks every entry the reference reads (or refuses for its method) against
// our extraction of the entry at the same place. The reference's bytes are
// known by their CRC-32, which it checked.
void CheckEntries(CCrateUnZip& zip, const std::vector<ReferenceEntry>& entries, const std::string& password,
                  const CTempDir& scratch)
{
    CCrateFileList* list = zip.GetFileList();
    for (int i = 0; i < list->GetCount(); ++i) {
        const SCrateFileItem* item = list->GetItem(i);
        const ReferenceEntry& expected = entries[i];
        SCOPED_TRACE(item->fileName);
        zip.SetPassword(password.c_str());
        std::string bytes;
        if (expected.method == 99 && password.empty()) {
            // AES, which the reference cannot read: it needs the password.
            EXPECT_FALSE(ExtractToString(zip, i, &bytes));
            EXPECT_EQ(zip.GetLastError(), CRATEERR_PASSWORD_REQUIRED);
        } else if (expected.method != 0 && expected.method != 8 && expected.method != 9) {
            CaptureStderr([&] { EXPECT_FALSE(ExtractToString(zip, i, &bytes)); });
            EXPECT_EQ(zip.GetLastError(), CRATEERR_UNSUPPORTED_METHOD);
        } else if (expected.readOk && !item->IsFolder()) {
            // A file receives the entry's data; memory prepared for the
            // declared size only when the data fills it.
            const std::string path = scratch / "entry";
            zip.SetCurrentItem(i);
            EXPECT_EQ(zip.ExtractCurrentItemToPath(Wide(path).c_str()), 1) << zip.GetLastError();
            const std::string data = ReadFile(path);
            EXPECT_EQ(Crc32(data), expected.crc);
            const bool whole = !data.empty() && static_cast<int64_t>(data.size()) == item->uncompressedSize;
            EXPECT_EQ(ExtractToString(zip, i, &bytes), whole);
            if (whole) {
                EXPECT_TRUE(bytes == data);
            }
        }
    }
}

// Extracts everything into scratch/out; nothing may appear beside it.
void ExtractAllInside(CCrateUnZip& zip, const ReferenceFile& reference, const CTempDir& scratch)
{
    zip.SetPassword(reference.password.c_str());
    int extracted = 0;
    CaptureStderr([&] { extracted = zip.ExtractAllToFolder(Wide(scratch / "out").c_str()); });
    // Declared sizes beyond the free space refuse the whole batch.
    EXPECT_TRUE(extracted == 1 || zip.GetLastError() == CRATEERR_NO_SPACE) << zip.GetLastError();
    for (const std::string& path : ListTree(scratch.Path())) {
        EXPECT_TRUE(path == "out" || path.rfind("out/", 0) == 0 || path == "entry") << path;
    }
}

}  // namespace

TEST(ZipCorpus, EveryFileAgreesWithTheReferenceWhereItCan)
{
    if (!fs::is_directory(kCorpus))
        GTEST_SKIP() << "no corpus at " << kCorpus;
    const std::map<std::string, ReferenceFile> reference = LoadReference();
    ASSERT_FALSE(reference.empty());
    // Readers may disagree where the format is ambiguous: an end record
    // hidden inside the archive comment.
    const std::set<std::string> ambiguous = {"zip-in-archive-comment.zip", "zip64-in-archive-comment.zip"};

    std::vector<std::string> names;
    for (const auto& file : fs::directory_iterator(kCorpus)) {
        if (file.path().extension() == ".zip")
            names.push_back(file.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names.size(), reference.size());

    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const auto found = reference.find(name);
        ASSERT_NE(found, reference.end());
        const ReferenceFile& expected = found->second;
        CCrateUnZip zip;
        int opened = 0;
        CaptureStderr([&] { opened = zip.Open((kCorpus + "/" + name).c_str()); });
        const bool directoryMode = IsDirectoryMode(zip);
        const std::vector<ReferenceEntry> listable = Listable(expected);
        const bool sameList = expected.opened && SameList(zip, listable);
        std::cout << name << ": open " << opened << ", code " << zip.GetLastError() << ", "
                  << (directoryMode ? "directory" : "scan") << " mode, " << zip.GetFileList()->GetCount()
                  << " entries, reference " << (expected.opened ? std::to_string(expected.entries.size()) : "refused")
                  << (sameList ? ", same list" : "") << "\n";
        if (ambiguous.count(name))
            continue;
        if (opened == 1 && directoryMode && expected.opened) {
            EXPECT_TRUE(sameList);
        }
        CTempDir scratch;
        if (sameList)
            CheckEntries(zip, listable, expected.password, scratch);
        ExtractAllInside(zip, expected, scratch);
    }
}

TEST(ZipCorpus, ArchivesOfManyEntriesListAsPythonDoes)
{
    const std::string outer = kCorpus + "/manyfiles-zip.zip";
    if (!fs::exists(outer))
        GTEST_SKIP() << "no corpus at " << kCorpus;
    // Python lists each inner archive and answers its entry count and the
    // CRC-32 of its listing lines.
    const std::string script = std::string(kPythonListing) +
                               "import io, sys, zipfile, zlib\n"
                               "z = zipfile.ZipFile(sys.argv[1])\n"
                               "for i in z.infolist():\n"
                               "    lines = listing(zipfile.ZipFile(io.BytesIO(z.read(i))))\n"
                               "    text = ''.join(line + '\\n' for line in lines)\n"
                               "    print('%s %d %08x' % (i.filename, len(lines), zlib.crc32(text.encode())))\n";
    std::istringstream expected(RunOutput("python3 -c " + Quote(script) + " " + Quote(outer)));

    CTempDir dir;
    CCrateUnZip zip;
    ASSERT_EQ(zip.Open(outer.c_str()), 1);
    ASSERT_EQ(zip.ExtractAllToFolder(Wide(dir.Path()).c_str()), 1);
    int archives = 0;
    for (std::string name, count, crc; expected >> name >> count >> crc; ++archives) {
        SCOPED_TRACE(name);
        CCrateUnZip inner;
        ASSERT_EQ(inner.Open((dir / name).c_str()), 1);
        std::string text;
        for (const std::string& line : OurListing(inner))
            text += line + "\n";
        char digits[16];
        std::snprintf(digits, sizeof digits, "%08x", Crc32(text));
        EXPECT_EQ(std::to_string(inner.GetFileList()->GetCount()), count);
        EXPECT_EQ(digits, crc);
    }
    EXPECT_EQ(archives, 7);
}
