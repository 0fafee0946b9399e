#pragma once

// Shared pieces of the archive tests: running the
// real archivers, ZIP records built byte by byte for the cases no archiver
// writes, a recording event sink and small extraction helpers.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "CrateEvent.h"
#include "CrateUnZip.h"
#include "TestFiles.h"

namespace zipkit {

// Runs a shell command; its exit status (0 for success).
int RunCommand(const std::string& command);
// Runs a shell command and answers what it wrote on standard output.
std::string RunOutput(const std::string& command);
// Single-quotes text for the shell.
std::string Quote(const std::string& text);
// Runs an archiver's command line in folder, with OUT standing for archive
// (quoted); expects it to succeed and answers archive.
std::string MakeArchive(const std::string& folder, const std::string& command, const std::string& archive);

bool FileExists(const std::string& path);
// Every path below folder (files and folders), relative to it, sorted.
std::vector<std::string> ListTree(const std::string& folder);
// Deterministic pseudo-random bytes.
std::string RandomBytes(size_t count, unsigned seed);
// Text that deflates well.
std::string Lines(int count);
uint32_t Crc32(const std::string& bytes);
// Raw deflate data (no zlib header) of bytes.
std::string RawDeflate(const std::string& bytes);

std::wstring Wide(const std::string& utf8);
std::string Narrow(const wchar_t* wide);

void Put16(std::string& bytes, size_t at, uint16_t value);
void Put32(std::string& bytes, size_t at, uint32_t value);
uint32_t Get32(const std::string& bytes, size_t at);

// One entry of a ZIP built byte by byte; every field can be set to anything.
struct ZipEntry
{
    static ZipEntry Stored(const std::string& name, const std::string& content);
    static ZipEntry Deflated(const std::string& name, const std::string& content);

    std::string name;
    std::string data;  // the bytes after the local header, as stored
    uint16_t method = 0;
    uint16_t flags = 0;
    uint32_t dosTime = 0x58AF63C0;  // 2024-05-15 12:30:00
    uint32_t crc = 0;
    uint32_t compressedSize = 0;
    uint32_t uncompressedSize = 0;
    std::string localExtra;
    std::string centralExtra;
    std::string comment;
    uint32_t externalAttributes = 0;
};

std::string LocalHeader(const ZipEntry& entry);  // header, name, extra and data
std::string CentralRecord(const ZipEntry& entry, uint32_t localOffset);
std::string EndRecord(uint16_t count, uint32_t directorySize, uint32_t directoryOffset,
                      const std::string& comment = "");

// A whole archive and where its parts lie.
struct ZipLayout
{
    std::string bytes;
    std::vector<uint32_t> localOffsets;
    std::vector<uint32_t> centralOffsets;
    uint32_t endOffset = 0;
};
// base: where the archive will start in its file (a prefix in front of it);
// the offsets written into the records count from the file's start.
ZipLayout BuildZip(const std::vector<ZipEntry>& entries, const std::string& comment = "", uint32_t base = 0);

// Records every event as one line of text; can cancel at a chosen event.
class RecordingSink : public ICrateEvent
{
public:
    void OnStartFile(const SCrateFileItem* item, int* cancel) override;
    void OnProgress(int64_t bytesWritten, int* cancel) override;
    void OnCompleteFile(int errorCode) override;
    void OnError(int errorCode, const wchar_t* entryName, int reserved) override;
    void OnQueryCancel(int* cancel) override;

    std::vector<std::string> events;
    std::string cancelAt;  // "start", "progress" or "query": the kind of event that cancels
};

// What standard error received while fn ran.
std::string CaptureStderr(const std::function<void()>& fn);
// True when the text holds the diagnostic line of crate/CrateUnZip at line.
bool HasDiagnostic(const std::string& text, int line);

// Extracts entry index into memory; false when the extraction answered 0.
bool ExtractToString(CCrateUnZip& zip, int index, std::string* bytes);
// Tries five wrong passwords on entry index, each of which must fail;
// answers how many failed as a wrong password, before giving memory anything
// (the rest passed the password check by chance and failed on the data).
int WrongPasswordsCaught(CCrateUnZip& zip, int index);

// Python's zipfile view of an archive, one entry per line:
// name (hex of its UTF-8), size, crc (8 hex digits), method, flags, tab-separated.
std::vector<std::string> PythonListing(const std::string& archive);
// Python source of the function listing(z) that makes those lines from a ZipFile.
extern const char* const kPythonListing;
// The same view of an opened extractor's list, names with '\\' shown as '/'.
std::vector<std::string> OurListing(CCrateUnZip& zip);
// An entry's narrow name as hex of its bytes, '\\' shown as '/'.
std::string NameHex(const SCrateFileItem* item);
// True when the archive was listed from its central directory: scan mode
// learns every entry's data offset while listing, directory mode none.
bool IsDirectoryMode(CCrateUnZip& zip);

}  // namespace zipkit
