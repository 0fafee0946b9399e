/*
 * Helpers for the archive tests: shell runners that answer exit status or output, a zlib CRC and
 * raw deflate, little-endian byte writers, and builders that lay out a ZIP from ZipEntry values.
 * BuildZip joins the builders: all local records first, then one central record per entry pointing
 * back at its local record, then the end record, keeping each part's offset so a test can patch
 * bytes afterwards with Put16 and Put32. RecordingSink turns extractor callbacks into text lines.
 * The remaining helpers extract a CCrateUnZip entry into memory, compare its listing with Python's
 * zipfile, or tell scan mode from directory mode.
 */
#include "ZipKit.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

namespace fs = std::filesystem;

namespace zipkit {

int RunCommand(const std::string& command)
{
    // std::system answers a wait status, not an exit code; when the shell was ended by a signal,
    // WIFEXITED is false and -1 comes back, so a crash never reads as success.
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string RunOutput(const std::string& command)
{
    std::string output;
    // popen runs the command through the shell; when it cannot start, the answer is empty, the
    // same as a command that printed nothing.
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return output;
    char buffer[4096];
    size_t n;
    // Reads until fread answers 0 at the end of the stream; pclose's status is not kept, so
    // callers see only the text.
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        output.append(buffer, n);
    pclose(pipe);
    return output;
}

std::string Quote(const std::string& text)
{
    std::string quoted = "'";
    // A single quote cannot appear inside single quotes, so each one closes the quoting, adds an
    // escaped quote and reopens: it's becomes 'it'\''s'.
    for (char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

std::string MakeArchive(const std::string& folder, const std::string& command, const std::string& archive)
{
    std::string line = command;
    // Each search starts again from the beginning, so every OUT is replaced: "zip -q OUT a.txt"
    // becomes zip -q '<archive>' a.txt.
    for (size_t at; (at = line.find("OUT")) != std::string::npos;)
        line.replace(at, 3, Quote(archive));
    // The braces group the whole command line so both its output streams are silenced; EXPECT
    // rather than ASSERT lets the test go on and still answer archive, with the line printed on
    // failure.
    EXPECT_EQ(RunCommand("cd " + Quote(folder) + " && { " + line + "; } >/dev/null 2>&1"), 0) << line;
    return archive;
}

bool FileExists(const std::string& path)
{
    struct stat st;
    // lstat does not follow a symbolic link, so a dangling link still counts as existing.
    return lstat(path.c_str(), &st) == 0;
}

std::vector<std::string> ListTree(const std::string& folder)
{
    std::vector<std::string> paths;
    // With the error_code form a missing or unreadable folder gives an empty list instead of an
    // exception.
    std::error_code ignored;
    for (const auto& entry : fs::recursive_directory_iterator(folder, ignored))
        paths.push_back(fs::relative(entry.path(), folder).string());
    // Sorted so the list does not depend on the order the file system returns entries in.
    std::sort(paths.begin(), paths.end());
    return paths;
}

std::string RandomBytes(size_t count, unsigned seed)
{
    // The standard fixes mt19937's sequence for a seed, so the same seed gives the same bytes on
    // every platform.
    std::mt19937 generator(seed);
    std::string bytes(count, '\0');
    for (char& c : bytes)
        c = static_cast<char>(generator() & 0xFF);
    return bytes;
}

std::string Lines(int count)
{
    std::string text;
    for (int i = 1; i <= count; ++i)
        text += "line " + std::to_string(i) + " of the test text\n";
    return text;
}

uint32_t Crc32(const std::string& bytes)
{
    // Starting from 0 gives the plain CRC-32 of the bytes, the value ZIP records store.
    return static_cast<uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
}

std::string RawDeflate(const std::string& bytes)
{
    z_stream stream{};
    // A negative window size makes zlib write raw deflate without its header and trailer, the form
    // ZIP keeps under method 8.
    deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    // deflateBound is an upper bound for all the input, so one deflate call with Z_FINISH
    // suffices; out is then cut to total_out.
    std::string out(deflateBound(&stream, bytes.size()), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    stream.avail_in = static_cast<uInt>(bytes.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

std::wstring Wide(const std::string& utf8)
{
    return NarrowToWideString(utf8);
}

std::string Narrow(const wchar_t* wide)
{
    // A null name gives "(none)" so an OnError event line shows that no name came.
    if (!wide)
        return "(none)";
    // The converted text is freed with std::free here; a null answer becomes an empty string.
    char* narrow = WideToNarrowAlloc(wide, 0);
    std::string text = narrow ? narrow : "";
    std::free(narrow);
    return text;
}

void Put16(std::string& bytes, size_t at, uint16_t value)
{
    // Little-endian, low byte first: Put16(bytes, 0, 0x1234) writes 0x34 then 0x12. The bytes must
    // already exist; nothing is appended.
    bytes[at] = static_cast<char>(value & 0xFF);
    bytes[at + 1] = static_cast<char>(value >> 8);
}

void Put32(std::string& bytes, size_t at, uint32_t value)
{
    // Low half first, so the four bytes are in little-endian order.
    Put16(bytes, at, static_cast<uint16_t>(value & 0xFFFF));
    Put16(bytes, at + 2, static_cast<uint16_t>(value >> 16));
}

uint32_t Get32(const std::string& bytes, size_t at)
{
    uint32_t value = 0;
    // Reads from the highest byte down, shifting each in: bytes 78 56 34 12 give 0x12345678, the
    // reverse of Put32.
    for (int i = 3; i >= 0; --i)
        value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

namespace {

std::string Le16(uint16_t value)
{
    std::string bytes(2, '\0');
    Put16(bytes, 0, value);
    return bytes;
}

std::string Le32(uint32_t value)
{
    std::string bytes(4, '\0');
    Put32(bytes, 0, value);
    return bytes;
}

// The fields a local header and a central record share, from "version needed" on.
std::string SharedFields(const ZipEntry& e, const std::string& extra)
{
    // Name and extra lengths are cut to 16 bits; extra is passed in because the local and central
    // records can carry different extras.
    return Le16(20) + Le16(e.flags) + Le16(e.method) + Le32(e.dosTime) + Le32(e.crc) +
           Le32(e.compressedSize) + Le32(e.uncompressedSize) + Le16(static_cast<uint16_t>(e.name.size())) +
           Le16(static_cast<uint16_t>(extra.size()));
}

}  // namespace

ZipEntry ZipEntry::Stored(const std::string& name, const std::string& content)
{
    ZipEntry entry;
    entry.name = name;
    entry.data = content;
    entry.crc = Crc32(content);
    entry.compressedSize = static_cast<uint32_t>(content.size());
    entry.uncompressedSize = static_cast<uint32_t>(content.size());
    return entry;
}

ZipEntry ZipEntry::Deflated(const std::string& name, const std::string& content)
{
    // Built on Stored so crc and uncompressedSize describe the original content; only data and
    // compressedSize then describe the deflated bytes.
    ZipEntry entry = Stored(name, content);
    entry.method = 8;
    entry.data = RawDeflate(content);
    entry.compressedSize = static_cast<uint32_t>(entry.data.size());
    return entry;
}

std::string LocalHeader(const ZipEntry& entry)
{
    // The data follows the name and local extra directly, sized by compressedSize from the shared
    // fields.
    return "PK\x03\x04" + SharedFields(entry, entry.localExtra) + entry.name + entry.localExtra + entry.data;
}

std::string CentralRecord(const ZipEntry& entry, uint32_t localOffset)
{
    // Comment length, two zero 16-bit fields, external attributes and the local record's offset
    // follow the shared fields; name, central extra and comment close the record.
    return "PK\x01\x02" + Le16(0x031E) + SharedFields(entry, entry.centralExtra) +
           Le16(static_cast<uint16_t>(entry.comment.size())) + Le16(0) + Le16(0) +
           Le32(entry.externalAttributes) + Le32(localOffset) + entry.name + entry.centralExtra + entry.comment;
}

std::string EndRecord(uint16_t count, uint32_t directorySize, uint32_t directoryOffset, const std::string& comment)
{
    // The disk numbers are 0 and count is written both as this disk's and as the total, so the
    // archive is always a single-disk one.
    return std::string("PK\x05\x06", 4) + Le16(0) + Le16(0) + Le16(count) + Le16(count) + Le32(directorySize) +
           Le32(directoryOffset) + Le16(static_cast<uint16_t>(comment.size())) + comment;
}

ZipLayout BuildZip(const std::vector<ZipEntry>& entries, const std::string& comment, uint32_t base)
{
    ZipLayout layout;
    for (const ZipEntry& entry : entries) {
        // localOffsets count from the start of layout.bytes; base is added only to the offsets
        // written into the records.
        layout.localOffsets.push_back(static_cast<uint32_t>(layout.bytes.size()));
        layout.bytes += LocalHeader(entry);
    }
    // The central directory starts right after the last local record.
    const uint32_t directoryOffset = static_cast<uint32_t>(layout.bytes.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        layout.centralOffsets.push_back(static_cast<uint32_t>(layout.bytes.size()));
        // With base 100, an entry at layout offset 0 is recorded at 100, its position once a
        // 100-byte prefix is put in front.
        layout.bytes += CentralRecord(entries[i], base + layout.localOffsets[i]);
    }
    layout.endOffset = static_cast<uint32_t>(layout.bytes.size());
    // The directory size is the span from the first central record to the end record.
    layout.bytes += EndRecord(static_cast<uint16_t>(entries.size()), layout.endOffset - directoryOffset,
                              base + directoryOffset, comment);
    return layout;
}

void RecordingSink::OnStartFile(const SCrateFileItem* item, int* cancel)
{
    // The sink only ever sets *cancel to 1, never back to 0.
    events.push_back("start " + std::string(item->fileName));
    if (cancelAt == "start")
        *cancel = 1;
}

void RecordingSink::OnProgress(int64_t bytesWritten, int* cancel)
{
    events.push_back("progress " + std::to_string(bytesWritten));
    if (cancelAt == "progress")
        *cancel = 1;
}

void RecordingSink::OnCompleteFile(int errorCode)
{
    // Completion cannot cancel; it only records the error code.
    events.push_back("complete " + std::to_string(errorCode));
}

void RecordingSink::OnError(int errorCode, const wchar_t* entryName, int reserved)
{
    // The name goes through Narrow, so a null name is recorded as "(none)".
    events.push_back("error " + std::to_string(errorCode) + " " + Narrow(entryName) + " " +
                     std::to_string(reserved));
}

void RecordingSink::OnQueryCancel(int* cancel)
{
    events.push_back("query");
    if (cancelAt == "query")
        *cancel = 1;
}

std::string CaptureStderr(const std::function<void()>& fn)
{
    // Standard error is redirected until GetCapturedStderr, so all fn writes there is caught,
    // including diagnostic lines.
    testing::internal::CaptureStderr();
    fn();
    return testing::internal::GetCapturedStderr();
}

bool HasDiagnostic(const std::string& text, int line)
{
    return text.find("assert at:crate/CrateUnZip " + std::to_string(line) + "\n") != std::string::npos;
}

bool ExtractToString(CCrateUnZip& zip, int index, std::string* bytes)
{
    // A fresh memory stream for each call, so bytes hold only this extraction; they are assigned
    // even on failure so the caller sees what was written.
    CCrateMemIO memory;
    zip.SetCurrentItem(index);
    const int ok = zip.ExtractCurrentItemToStream(&memory);
    bytes->assign(reinterpret_cast<const char*>(memory.GetBuffer()), static_cast<size_t>(memory.GetSize()));
    // Only an answer of exactly 1 counts as success.
    return ok == 1;
}

int WrongPasswordsCaught(CCrateUnZip& zip, int index)
{
    int caught = 0;
    for (const char* wrong : {"wrong", "Secret", "secret2", "s", "another one"}) {
        zip.SetPassword(wrong);
        std::string bytes;
        EXPECT_FALSE(ExtractToString(zip, index, &bytes)) << wrong;
        // Only a failure reported as a wrong password counts, and then nothing may have reached
        // memory.
        if (zip.GetLastError() == CRATEERR_INVALID_PASSWORD) {
            EXPECT_EQ(bytes.size(), 0u) << wrong;
            ++caught;
        }
    }
    return caught;
}

const char* const kPythonListing =
    "def listing(z):\n"
    "    return ['%s\\t%d\\t%08x\\t%d\\t%d' % (i.filename.encode('utf-8').hex(), i.file_size, i.CRC,"
    " i.compress_type, i.flag_bits) for i in z.infolist()]\n";

std::vector<std::string> PythonListing(const std::string& archive)
{
    // The listing function and a short main that prints one line per entry of the archive given as
    // the first argument.
    const std::string script = std::string(kPythonListing) +
                               "import sys, zipfile\n"
                               "print('\\n'.join(listing(zipfile.ZipFile(sys.argv[1]))))\n";
    std::vector<std::string> lines;
    // Both the script and the path are quoted for the shell; if python3 fails, the output and so
    // the list are empty.
    std::istringstream output(RunOutput("python3 -c " + Quote(script) + " " + Quote(archive)));
    for (std::string line; std::getline(output, line);)
        lines.push_back(line);
    return lines;
}

std::string NameHex(const SCrateFileItem* item)
{
    std::string hex;
    char digits[4];
    for (const char* p = item->fileName; *p; ++p) {
        // Each byte is printed as unsigned so bytes above 0x7F give two hex digits; "a\b" gives
        // 612f62.
        std::snprintf(digits, sizeof digits, "%02x", static_cast<unsigned char>(*p == '\\' ? '/' : *p));
        hex += digits;
    }
    return hex;
}

std::vector<std::string> OurListing(CCrateUnZip& zip)
{
    // The extractor's codes 0, 1 and 2 map to ZIP method numbers; code 1, for example, is shown as
    // 8.
    static const int kZipMethod[] = {0, 8, 12};  // by method code; 153 stays as it is
    std::vector<std::string> lines;
    CCrateFileList* list = zip.GetFileList();
    for (int i = 0; i < list->GetCount(); ++i) {
        const SCrateFileItem* item = list->GetItem(i);
        char crc[16];
        std::snprintf(crc, sizeof crc, "%08x", item->crc);
        const int method = item->method < 3 ? kZipMethod[item->method] : item->method;
        // Fields in the order and format of kPythonListing, so the two vectors compare line by
        // line.
        lines.push_back(NameHex(item) + "\t" + std::to_string(item->uncompressedSize) + "\t" + crc + "\t" +
                        std::to_string(method) + "\t" + std::to_string(item->flags));
    }
    return lines;
}

bool IsDirectoryMode(CCrateUnZip& zip)
{
    CCrateFileList* list = zip.GetFileList();
    for (int i = 0; i < list->GetCount(); ++i) {
        // Any entry with a nonzero data offset means scan mode; an empty list answers true.
        if (list->GetItem(i)->dataOffset != 0)
            return false;
    }
    return true;
}

}  // namespace zipkit
