#include "FuzzExtract.h"

#include <zlib.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <filesystem>
#include <set>
#include <string>

#include "CrateFdOutIO.h"
#include "SizeSum.h"

namespace {

// The passwords of the encrypted seed archives: the project's own ("razu")
// and those of the external ZIP suite.
const char* const kPasswords[] = {"razu", "foo", "1234", "1", "crypt"};

const uint16_t kFlagDataDescriptor = 0x0008;

[[noreturn]] void Broken(const char* what, int index)
{
    std::fprintf(stderr, "entry %d: %s\n", index, what);
    std::abort();
}

uint32_t Crc(const unsigned char* bytes, int64_t length)
{
    return static_cast<uint32_t>(crc32(0, bytes, static_cast<uInt>(length)));
}

int Extract(ICrateExtractor& extractor, int index, CCrateMemIO& target)
{
    extractor.SetCurrentItem(index);
    const int extracted = extractor.ExtractCurrentItemToStream(&target);
    if (!extracted)
        return 0;
    const SCrateFileItem* item = extractor.GetFileList()->GetItem(index);
    if (target.GetSize() != static_cast<uint32_t>(item->uncompressedSize) || target.Tell() != target.GetSize())
        Broken("extracted, but not to its size", index);
    if (Crc(target.GetBuffer(), target.GetSize()) != item->crc)
        Broken("extracted, but not to its CRC-32", index);
    return 1;
}

// A password is needed: the first that passes the entry's check decides.
int ExtractWithPasswords(ICrateExtractor& extractor, int index, CCrateMemIO& target)
{
    for (const char* password : kPasswords) {
        extractor.SetPassword(password);
        if (Extract(extractor, index, target))
            return 1;
        if (extractor.GetLastError() != CRATEERR_INVALID_PASSWORD)
            return 0;
    }
    return 0;
}

// Gives the entry the CRC-32 of the bytes it produced. A ZIP entry encrypted
// without a data descriptor takes its password check byte from the old CRC;
// marking it as written with a descriptor moves that byte to the local time.
void AcceptProducedBytes(SCrateFileItem& item, CCrateMemIO& target)
{
    if (item.encrypted && !(item.flags & kFlagDataDescriptor)) {
        item.flags |= kFlagDataDescriptor;
        item.localDosTime = (item.localDosTime & ~0xFF00u) | ((item.crc >> 24) << 8);
    }
    item.crc = Crc(target.GetBuffer(), target.Tell());
}

// Every entry once more as a stream of any length, as razu-tool test and cat
// read them: an answer of success may not have written more than the entry
// declares.
void StreamEveryEntry(ICrateExtractor& extractor)
{
    static const int sink = open("/dev/null", O_WRONLY | O_CLOEXEC);
    const CCrateFileList* list = extractor.GetFileList();
    for (int i = 0; i < list->GetCount(); ++i) {
        extractor.SetCurrentItem(i);
        CCrateFdOutIO output(sink, 4096);
        if (extractor.ExtractCurrentItemToOutput(&output) &&
            output.GetSize() > list->GetItem(i)->uncompressedSize)
            Broken("streamed more than its size", i);
    }
}

// The archive into a folder of its own, when it is no bomb and small: the
// refusals, the walk below the folder and the temporary files. A temporary
// file left behind is a finding.
void ExtractToAFolder(ICrateExtractor& extractor)
{
    int first = 0, second = 0;
    const int shared = extractor.FindSharedData(&first, &second);
    const int count = extractor.GetFileList()->GetCount();
    if (shared && (first < 0 || second <= first || second >= count))
        Broken("shares data with an entry not listed", second);
    uint64_t total = 0;
    for (int i = 0; i < count; ++i)
        AddSize(total, EntrySize(extractor.GetFileList()->GetItem(i)->uncompressedSize));
    if (shared || count > 64 || total > (1 << 20))
        return;
    static const std::string folder = "/tmp/razu-fuzz-out-" + std::to_string(getpid());
    const std::wstring wide(folder.begin(), folder.end());
    extractor.ExtractAllToFolder(wide.c_str());
    // A temporary name that no entry's own name accounts for was left behind.
    std::set<std::string> entryNames;
    for (int i = 0; i < count; ++i) {
        const char* name = extractor.GetFileList()->GetItem(i)->fileName;
        const std::string text = name ? name : "";
        entryNames.insert(text.substr(text.find_last_of("\\/") + 1));
    }
    std::error_code error;
    for (const auto& file : std::filesystem::recursive_directory_iterator(folder, error)) {
        const std::string name = file.path().filename().string();
        const bool temporary = name.size() == 19 && name.rfind(".razu-", 0) == 0 && name.find(".part") == 14;
        if (file.is_regular_file() && temporary && !entryNames.count(name))
            Broken("left a temporary file", 0);
    }
    std::filesystem::remove_all(folder, error);
}

}  // namespace

void ExtractEveryEntry(ICrateExtractor& extractor)
{
    CCrateFileList* list = extractor.GetFileList();
    if (!list)
        return;
    // One target for the whole run: its buffer only grows, so big entries do
    // not cost a fresh mapping of memory each.
    static CCrateMemIO target;
    for (int i = 0; i < list->GetCount(); ++i) {
        SCrateFileItem* item = list->GetItem(i);
        if (!item)
            Broken("listed, but not there", i);
        if (item->fileNameW)
            extractor.SetCurrentItemByName(item->fileNameW);
        target.Seek(0, 0);  // nothing of this entry written yet
        extractor.SetPassword(nullptr);
        if (Extract(extractor, i, target))
            continue;
        if (extractor.GetLastError() == CRATEERR_PASSWORD_REQUIRED && ExtractWithPasswords(extractor, i, target))
            continue;
        if (extractor.GetLastError() == CRATEERR_CRC_MISMATCH && target.Tell() == target.GetSize()) {
            AcceptProducedBytes(*item, target);
            Extract(extractor, i, target);
        }
    }
    extractor.SetPassword(nullptr);
    StreamEveryEntry(extractor);
    ExtractToAFolder(extractor);
}
