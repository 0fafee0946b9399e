// The commands that read an archive: list, info, test and cat.
#include <fcntl.h>
#include <unistd.h>

#include <cinttypes>
#include <cstdio>

#include "CrateUnBond.h"
#include "CrateUnPdf.h"
#include "PdfPageSizes.h"
#include "CrateFdOutIO.h"
#include "SizeSum.h"
#include "ToolArchive.h"
#include "ToolCommands.h"

namespace {

// Why an entry could not be extracted.
std::string FailureText(int code)
{
    // Code 0 means the extractor gave no cause.
    return code ? CodeText(code) : "cannot be extracted";
}

}  // namespace

int CommandList(int argc, char** argv)
{
    SToolArgs args;
    int status = kExitOk;
    if (!ParseCommandArgs("list", "ARCHIVE", 1, argc, argv, {kPasswordFile}, args, status))
        return status;
    CToolArchive archive(args.positional[0]);
    // Open only: nothing is asked for a password, and a damaged archive lists what could be listed
    // and still answers kExitOk.
    if (!archive.Open())
        return kExitFailed;
    const CCrateFileList* list = archive.List();
    for (int i = 0; i < list->GetCount(); ++i) {
        const SCrateFileItem* item = list->GetItem(i);
        // Tab-separated index, size, CRC-32 as eight hex digits, and printable name.
        std::printf("%d\t%" PRIu64 "\t%08" PRIx32 "\t%s\n", i, EntrySize(item->uncompressedSize), item->crc,
                    PrintableName(item->fileNameW).c_str());
    }
    return kExitOk;
}

int CommandInfo(int argc, char** argv)
{
    SToolArgs args;
    int status = kExitOk;
    if (!ParseCommandArgs("info", "ARCHIVE", 1, argc, argv, {}, args, status))
        return status;
    CToolArchive archive(args.positional[0]);
    if (!archive.Open())
        return kExitFailed;
    CCrateMan& manager = archive.Manager();
    std::printf("format: %s\n", CrateFormatName(manager.GetFormat()));
    std::printf("entries: %d\n", archive.List()->GetCount());
    // A sum that does not fit in 64 bits is shown as the largest that does.
    const uint64_t size = manager.GetTotalSize();
    std::printf("size: %" PRIu64 "%s\n", size, size == UINT64_MAX ? " or more" : "");
    std::printf("encrypted: %s\n", manager.IsEncrypted() ? "yes" : "no");
    if (manager.GetFormat() == CRATE_FORMAT_ZTK) {
        // Relies on a ZTK archive's extractor being a CCrateUnBond.
        const SBondBookInfo& book = static_cast<CCrateUnBond*>(archive.Extractor())->GetBookInfo();
        for (const SZtkBookText& field : kZtkBookTexts) {
            // field.text is a member pointer selecting this field's string in the book
            // information.
            const std::wstring& text = book.*field.text;
            if (!text.empty())
                std::printf("%s: %s\n", field.key, PrintableName(text.c_str()).c_str());
        }
    }
    if (manager.GetFormat() == CRATE_FORMAT_PDF) {
        CCrateUnPdf* pdf = static_cast<CCrateUnPdf*>(archive.Extractor());
        std::printf("pages: %d\npage sizes: %s\n", archive.List()->GetCount(), PdfPageSizesText(*pdf).c_str());
    }
    return kExitOk;
}

int CommandTest(int argc, char** argv)
{
    SToolArgs args;
    int status = kExitOk;
    if (!ParseCommandArgs("test", "ARCHIVE", 1, argc, argv, {kPasswordFile}, args, status))
        return status;
    CToolArchive archive(args.positional[0]);
    if (!archive.OpenForEveryEntry(args.Option(kPasswordFile)))
        return kExitFailed;
    ICrateExtractor* extractor = archive.Extractor();
    const CCrateFileList* list = archive.List();
    // Entries are checked as they stream by, in constant memory whatever their size.
    const int sink = open("/dev/null", O_WRONLY | O_CLOEXEC);
    int failed = 0;
    for (int i = 0; i < list->GetCount(); ++i) {
        const SCrateFileItem* item = list->GetItem(i);
        // Folders and empty entries hold no bytes to check.
        if (item->IsFolder() || item->uncompressedSize == 0)
            continue;
        extractor->SetCurrentItem(i);
        // A fresh output for each entry, given the entry's expected size.
        CCrateFdOutIO discard(sink, item->uncompressedSize);
        if (!extractor->ExtractCurrentItemToOutput(&discard)) {
            ++failed;
            archive.Fail(EntryLabel(i, item->fileNameW) + ": " + FailureText(extractor->GetLastError()));
        }
    }
    if (sink >= 0)
        close(sink);
    // The count includes folders and empty entries: 10 entries, 2 of them folders, with one bad
    // entry prints "10 entries, 1 failed".
    std::printf("%d entries, %d failed\n", list->GetCount(), failed);
    // Damage is checked after the test, so the entries that were listed are all tested first.
    const int damaged = archive.ReportDamage();
    return (failed || damaged) ? kExitFailed : kExitOk;
}

int CommandCat(int argc, char** argv)
{
    SToolArgs args;
    int status = kExitOk;
    if (!ParseCommandArgs("cat", "ARCHIVE INDEX", 2, argc, argv, {kPasswordFile}, args, status))
        return status;
    const std::string& indexText = args.positional[1];
    char* end = nullptr;
    // strtol skips leading spaces and takes a sign, so " 3", "+3" and "07" all mean 3; "3x", ""
    // and "-1" are refused.
    const long index = std::strtol(indexText.c_str(), &end, 10);
    if (indexText.empty() || *end || index < 0 || index > INT32_MAX)
        return UsageError("cat: INDEX must be an entry number, not '" + indexText + "'");
    CToolArchive archive(args.positional[0]);
    // Open without a password, so the index and folder checks come before any password is asked
    // for, and only an encrypted entry needs one.
    if (!archive.Open())
        return kExitFailed;
    const CCrateFileList* list = archive.List();
    if (index >= list->GetCount()) {
        archive.Fail("no entry " + indexText + " (" + std::to_string(list->GetCount()) + " entries)");
        return kExitFailed;
    }
    const SCrateFileItem* item = list->GetItem(static_cast<int>(index));
    const std::string label = EntryLabel(static_cast<int>(index), item->fileNameW);
    if (item->IsFolder()) {
        archive.Fail(label + ": is a folder");
        return kExitFailed;
    }
    if (!archive.SupplyPassword(args.Option(kPasswordFile), item->encrypted != 0))
        return kExitFailed;
    // Checked after SupplyPassword, so a password is still needed for an empty encrypted entry.
    if (item->uncompressedSize == 0)
        return kExitOk;  // nothing to write
    ICrateExtractor* extractor = archive.Extractor();
    CCrateFdOutIO out(STDOUT_FILENO);
    extractor->SetCurrentItem(static_cast<int>(index));
    // A wrong password or an unreadable entry fails before the first byte;
    // damage found in the data (its CRC-32 is known only at the end) comes
    // after bytes went out, and the error line says so.
    const int extracted = extractor->ExtractCurrentItemToOutput(&out);
    // Closed before the result is checked, so the bytes already written count in GetSize below.
    const int written = out.Close();
    if (!extracted) {
        const std::string damage =
            out.GetSize() > 0 ? "; the bytes written to standard output are not the entry's" : "";
        archive.Fail(label + ": " + FailureText(extractor->GetLastError()) + damage);
        return kExitFailed;
    }
    if (!written) {
        archive.Fail(label + ": cannot write to standard output");
        return kExitFailed;
    }
    return kExitOk;
}
