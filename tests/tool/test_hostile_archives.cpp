// razu-tool on hostile and awkward archives, one table row each: the archive
// and the state of the target are made in code (by zip, 7z, Python's zipfile
// and the project's ZTK writer), the command runs, and its status, its error
// line and the files afterwards are checked. Nothing may appear outside the
// target, no existing file may be lost, and no temporary file may stay.
#include <memory>

#include "NameText.h"
#include "ToolTestKit.h"
#include "ZtkWriter.h"

namespace {

using namespace tooltest;

// Python helpers the setups share.
const char kPython[] =
    "import os, struct, sys, warnings, zipfile, zlib\n"
    "warnings.simplefilter('ignore')  # duplicate names are made on purpose\n"
    "def patch(path, old, new):\n"
    "    data = open(path, 'rb').read()\n"
    "    assert old in data, old\n"
    "    open(path, 'wb').write(data.replace(old, new, 1))\n"
    "def stored(path, name, data):\n"
    "    with zipfile.ZipFile(path, 'w') as z:\n"
    "        z.writestr(name, data)\n"
    // Stored entries (name, then name.1, name.2...) whose central records
    // declare `declared` bytes each in a ZIP64 extra field.
    "def declared(path, name, data, size, count=1):\n"
    "    locals, central, crc = b'', b'', zlib.crc32(data)\n"
    "    for i in range(count):\n"
    "        n = (name if i == 0 else '%s.%d' % (name, i)).encode()\n"
    "        extra = struct.pack('<HHQ', 1, 8, size)\n"
    "        central += struct.pack('<IHHHHHHIIIHHHHHII', 0x02014b50, 45, 45, 0, 0, 0, 0, crc, len(data),\n"
    "                               0xFFFFFFFF, len(n), len(extra), 0, 0, 0, 0, len(locals)) + n + extra\n"
    "        locals += struct.pack('<IHHHHHIIIHH', 0x04034b50, 45, 0, 0, 0, 0, crc, len(data), len(data), len(n), 0)\n"
    "        locals += n + data\n"
    "    end = struct.pack('<IHHHHIIH', 0x06054b50, 0, 0, count, count, len(central), len(locals), 0)\n"
    "    open(path, 'wb').write(locals + central + end)\n"
    // Keeps the first `keep` central records; the end record still counts them all.
    "def drop_records(path, keep):\n"
    "    data = open(path, 'rb').read()\n"
    "    end = data.rindex(b'PK\\x05\\x06')\n"
    "    start = at = struct.unpack_from('<I', data, end + 16)[0]\n"
    "    for _ in range(keep):\n"
    "        at += 46 + sum(struct.unpack_from('<HHH', data, at + 28))\n"
    "    tail = bytearray(data[end:])\n"
    "    struct.pack_into('<I', tail, 12, at - start)\n"
    "    open(path, 'wb').write(data[:at] + bytes(tail))\n"
    "def four_entries(path):\n"
    "    with zipfile.ZipFile(path, 'w') as z:\n"
    "        for name in 'abcd':\n"
    "            z.writestr(name + '.txt', name)\n"
    // A password other than right whose decrypted encryption header passes
    // the entry's one-byte check, so the data itself must show it is wrong.
    "def wrong_password(path, right):\n"
    "    data = open(path, 'rb').read()\n"
    "    flags, time = struct.unpack_from('<H', data, 6)[0], struct.unpack_from('<H', data, 10)[0]\n"
    "    crc = struct.unpack_from('<I', data, 14)[0]\n"
    "    name_length, extra_length = struct.unpack_from('<HH', data, 26)\n"
    "    header = data[30 + name_length + extra_length:][:12]\n"
    "    check = (time >> 8) if flags & 8 else (crc >> 24)\n"
    "    for i in range(100000):\n"
    "        candidate = b'w%d' % i\n"
    "        if candidate != right and zipfile._ZipDecrypter(candidate)(header)[11] == check:\n"
    "            return candidate\n"
    // The first entry's data cut to half by its compressed size, in its local
    // header and central record.
    "def halve_data(path):\n"
    "    data = bytearray(open(path, 'rb').read())\n"
    "    end = data.rindex(b'PK\\x05\\x06')\n"
    "    central = struct.unpack_from('<I', data, end + 16)[0]\n"
    "    size = struct.unpack_from('<I', data, 18)[0] // 2\n"
    "    struct.pack_into('<I', data, 18, size)\n"
    "    struct.pack_into('<I', data, central + 20, size)\n"
    "    open(path, 'wb').write(data)\n"
    // Flips the first entry's last data byte before its 10-byte trailer: the
    // last encrypted byte of an AES entry, covered by its authentication code.
    "def flip_last_encrypted(path):\n"
    "    data = bytearray(open(path, 'rb').read())\n"
    "    name_length, extra_length = struct.unpack_from('<HH', data, 26)\n"
    "    size = struct.unpack_from('<I', data, 18)[0]\n"
    "    data[30 + name_length + extra_length + size - 11] ^= 1\n"
    "    open(path, 'wb').write(data)\n"
    // The first central record again under another name of the same length:
    // two entries naming one local header.
    "def twin_record(path, name, twin):\n"
    "    data = open(path, 'rb').read()\n"
    "    end = data.rindex(b'PK\\x05\\x06')\n"
    "    start = struct.unpack_from('<I', data, end + 16)[0]\n"
    "    record = data[start:end]\n"
    "    twin_record = record.replace(name, twin, 1)\n"
    "    tail = bytearray(data[end:])\n"
    "    struct.pack_into('<HHI', tail, 8, 2, 2, 2 * len(record))\n"
    "    open(path, 'wb').write(data[:end] + twin_record + bytes(tail))\n"
    // A tar archive of (name, kind, value) members: 'file' with its bytes,
    // 'symlink' or 'hardlink' with its target.
    "def tar_members(path, members, mode='w'):\n"
    "    import io, tarfile\n"
    "    with tarfile.open(path, mode) as t:\n"
    "        for name, kind, value in members:\n"
    "            info = tarfile.TarInfo(name)\n"
    "            if kind == 'file':\n"
    "                info.size = len(value)\n"
    "                t.addfile(info, io.BytesIO(value))\n"
    "                continue\n"
    "            info.type = tarfile.SYMTYPE if kind == 'symlink' else tarfile.LNKTYPE\n"
    "            info.linkname = value\n"
    "            t.addfile(info)\n"
    // A tar header declaring size bytes (base-256 past 8 GiB), then one block.
    "def tar_declared(path, name, size):\n"
    "    import tarfile\n"
    "    info = tarfile.TarInfo(name)\n"
    "    info.size = size\n"
    "    open(path, 'wb').write(info.tobuf(format=tarfile.GNU_FORMAT) + b'x' * 512)\n";

// A marker no expected content in the table equals; the check loop compares by value to decide
// between checking absence and reading the file.
const char kAbsent[] = "\x01" "absent";

struct SFile
{
    // Relative to the test folder, as the checks run after the command.
    const char* path;
    std::string bytes;  // kAbsent: no such file
};

// One row of the table: the setup builds the archive and the folders, the command runs, and every
// field below is then checked.
struct SCase
{
    // Shown through SCOPED_TRACE, so a failing check names its row.
    const char* what;
    std::string setup;    // shell commands; "py:" lines run as Python with the helpers
    std::string command;  // razu-tool's arguments, or a whole command line with RAZU
    // The expected exit status of the whole command line; -1, a process ended by a signal, never
    // matches.
    int status;
    std::string err;      // a line standard error must hold ("" when it must be empty)
    std::string out;      // what standard output must hold, when given
    // Each file is checked after the run, either for its exact bytes or for not existing.
    std::vector<SFile> files;
};

// Adds to ToolTest the parts of a row: running the setup, running a command line with the tool in
// it, finding temporary files and writing altered books.
class HostileArchives : public ToolTest
{
protected:
    // Runs the setup: shell lines as they are, "py:" lines as one Python script.
    void MakeArchive(const std::string& setup)
    {
        // Shell lines and Python lines are collected apart; all shell lines run before any Python,
        // whatever their order in the setup.
        std::string shell, python;
        size_t start = 0;
        while (start < setup.size()) {
            size_t end = setup.find('\n', start);
            // The last line needs no trailing newline: end then falls to the text's end.
            if (end == std::string::npos)
                end = setup.size();
            const std::string line = setup.substr(start, end - start);
            // rfind from position 0 tests only for the "py:" prefix.
            if (line.rfind("py:", 0) == 0)
                python += line.substr(3) + "\n";
            else if (!line.empty())
                shell += line + "\n";
            start = end + 1;
        }
        if (!shell.empty())
            Sh(shell);
        if (!python.empty()) {
            // The helpers come first, so py: lines can call stored, patch, declared and the
            // others; the script runs in the test folder, so relative paths such as 'a.zip' land
            // there.
            WriteFile(Path("setup.py"), std::string(kPython) + python);
            Sh("python3 setup.py");
        }
    }

    // A command line with RAZU standing for razu-tool, or razu-tool's arguments.
    SRun Run(const std::string& command)
    {
        std::string line = command;
        // A plain argument list gets the placeholder in front, so "list a.zip" and "prlimit
        // --fsize=4096 RAZU extract ..." both end with the tool where it belongs.
        if (line.find("RAZU") == std::string::npos)
            line = "RAZU " + line;
        // Every placeholder is replaced, so a row may run the tool twice, as "RAZU pack e e.ztk &&
        // RAZU extract e.ztk out".
        for (size_t at; (at = line.find("RAZU")) != std::string::npos;)
            line.replace(at, 4, "'" RAZU_TOOL "'");
        // The redirections bind to the last command of the line: in "RAZU pack deep b.ztk
        // 2>/dev/null; RAZU list b.ztk" only list's output and status reach the checks.
        const int rc = std::system(("cd '" + m_dir + "' && " + line + " </dev/null >.out 2>.err").c_str());
        return {WIFEXITED(rc) ? WEXITSTATUS(rc) : -1, ReadFile(Path(".out")), ReadFile(Path(".err"))};
    }

    // Temporary files of extraction or packing still in the test folder.
    std::string LeftoverFiles()
    {
        // With -o and no -print, find prints every match of either name; matches show as "./name"
        // lines, so an empty file means nothing stayed. The whole test folder is searched.
        std::system(("cd '" + m_dir + "' && find . -name '.razu-*' -o -name '*.ztk.*' > .found").c_str());
        return ReadFile(Path(".found"));
    }

    // A three-page book; alter changes its tree, before its offsets are set
    // (alterOffsets false) or after, when they are written as alter left them.
    void WriteBook(const std::string& name, bool alterOffsets, void (*alter)(CBondChunk&))
    {
        // Entries p0.txt, p1.txt and p2.txt of 100, 101 and 102 bytes of 'a', 'b' and 'c'; the cut
        // book's row expects p0.txt as 100 bytes of 'a'.
        SZtkBook book;
        for (int i = 0; i < 3; ++i)
            book.entries.push_back({L"p" + std::to_wstring(i) + L".txt", std::vector<unsigned char>(100 + i, 'a' + i)});
        std::unique_ptr<CBondChunk> root = ZtkBuildTree(book);
        // Offsets are fixed before alter only when they are to be written raw, so what alter sets
        // in them survives in the file.
        if (alterOffsets)
            ZtkFixOffsets(*root);
        alter(*root);
        // An ASSERT in a void helper ends only the helper; the calling test goes on.
        ASSERT_TRUE(alterOffsets ? ZtkWriteRaw(*root, Path(name).c_str()) : ZtkWriteTree(*root, Path(name).c_str()));
    }
};

TEST_F(HostileArchives, EachGivesItsSoundOutcome)
{
    // The same 600 bytes go to 7z's -p and into the password file, so the file's whole length is
    // the password.
    const std::string password600(600, 'k');
    // 100 lines of 12 bytes, 1200 in all: what the force_zip64 row writes through Python, so the
    // extracted file can be compared with it.
    std::string hello;
    for (int i = 0; i < 100; ++i)
        hello += "hello zip64\n";

    // In the size rows each entry declares 2^62 = 4611686018427387904 bytes: three make
    // 13835058055282163712, which fits in an unsigned 64-bit count but not a signed one, and four
    // make 2^64, one past 18446744073709551615, so info shows that largest value with "or more".
    // All those entries hold the single byte x, hence one CRC on every line. Rows whose setup is
    // empty use the two books the loop writes before each row.
    const SCase cases[] = {
        {"a symbolic link in the entry's path is not followed",
         "mkdir -p target elsewhere && ln -s ../elsewhere target/link\n"
         "py:z = zipfile.ZipFile('a.zip', 'w'); z.writestr('link/x.txt', 'out'); z.writestr('ok.txt', 'ok'); z.close()",
         "extract a.zip target", 1,
         "razu-tool: a.zip: entry 0 'link/x.txt': refused: a symbolic link is in the way (code 57)", "",
         {{"elsewhere/x.txt", kAbsent}, {"target/ok.txt", "ok"}}},
        {"a symbolic link at the file's own path is not followed, even with --overwrite",
         "mkdir target elsewhere && printf victim > elsewhere/victim && ln -s ../elsewhere/victim target/a.txt\n"
         "py:stored('a.zip', 'a.txt', 'evil')",
         "extract --overwrite a.zip target", 1,
         "razu-tool: a.zip: entry 0 'a.txt': refused: a symbolic link is in the way (code 57)", "",
         {{"elsewhere/victim", "victim"}}},
        {"a symbolic link entry becomes a file holding the link's text",
         "ln -s /etc/passwd lnk && zip -q -y a.zip lnk && rm lnk", "extract a.zip out", 0, "", "",
         {{"out/lnk", "/etc/passwd"}}},
        {"an existing file is kept without --overwrite",
         "mkdir out && printf old > out/a.txt\npy:stored('a.zip', 'a.txt', 'new')", "extract a.zip out", 1,
         "razu-tool: a.zip: entry 0 'a.txt': exists (use --overwrite)", "", {{"out/a.txt", "old"}}},
        {"--overwrite replaces an existing file",
         "mkdir out && printf old > out/a.txt\npy:stored('a.zip', 'a.txt', 'new')", "extract --overwrite a.zip out",
         0, "", "", {{"out/a.txt", "new"}}},
        {"an existing file is kept when the data fails its CRC",
         "mkdir out && printf old > out/a.txt\n"
         "py:stored('a.zip', 'a.txt', 'new data'); patch('a.zip', b'new data', b'NEW data')",
         "extract --overwrite a.zip out", 1, "razu-tool: a.zip: entry 0 'a.txt': CRC mismatch (code 24)", "",
         {{"out/a.txt", "old"}}},
        {"an existing file is kept when a wrong password passes the one-byte check",
         "mkdir out && printf old > out/a.txt && seq 1 3000 > a.txt && zip -q -P right a.zip a.txt && rm a.txt\n"
         "py:open('wrong', 'wb').write(wrong_password('a.zip', b'right'))",
         "extract --overwrite --password-file wrong a.zip out", 1, "razu-tool: a.zip: entry 0 'a.txt': ", "",
         {{"out/a.txt", "old"}}},
        {"an existing file is kept when the data is cut short",
         "mkdir out && printf old > out/a.txt\n"
         "py:z = zipfile.ZipFile('a.zip', 'w', zipfile.ZIP_DEFLATED); z.writestr('a.txt', os.urandom(5000)); z.close()\n"
         "py:halve_data('a.zip')",
         "extract --overwrite a.zip out", 1, "razu-tool: a.zip: entry 0 'a.txt': damaged compressed data (code 22)", "",
         {{"out/a.txt", "old"}}},
        {"an existing file is kept when writing fails (a file size limit, like a full disk)",
         "mkdir out && printf old > out/big.bin\npy:stored('a.zip', 'big.bin', b'b' * 100000)",
         "prlimit --fsize=4096 RAZU extract --overwrite a.zip out", 1,
         "razu-tool: a.zip: entry 0 'big.bin': write failed (code 48)", "", {{"out/big.bin", "old"}}},
        {"cat writes nothing when the password check fails",
         "seq 1 3000 > a.txt && 7z a -tzip -pright -bso0 -bsp0 a.zip a.txt && rm a.txt && printf wrong > wrong",
         "cat --password-file wrong a.zip 0", 1,
         "razu-tool: a.zip: entry 0 'a.txt': wrong password or undecodable entry (code 33)", "", {}},
        {"an AES-256 entry by 7z extracts with the password from a file",
         "printf hidden > a.txt && 7z a -tzip -mem=AES256 -pright -bso0 -bsp0 a.zip a.txt && rm a.txt && printf right > pw",
         "extract --password-file pw a.zip out", 0, "", "", {{"out/a.txt", "hidden"}}},
        {"a wrong password for an AES entry writes nothing",
         "printf hidden > a.txt && 7z a -tzip -mem=AES128 -pright -bso0 -bsp0 a.zip a.txt && rm a.txt && printf wrong > pw",
         "extract --password-file pw a.zip out", 1,
         "razu-tool: a.zip: entry 0 'a.txt': wrong password or undecodable entry (code 33)", "",
         {{"out/a.txt", kAbsent}}},
        {"an existing file is kept when AES data fails its authentication code",
         "mkdir out && printf old > out/a.txt && seq 1 3000 > a.txt && "
         "7z a -tzip -mem=AES256 -pright -bso0 -bsp0 a.zip a.txt && rm a.txt && printf right > pw\n"
         "py:flip_last_encrypted('a.zip')",
         "extract --overwrite --password-file pw a.zip out", 1,
         "razu-tool: a.zip: entry 0 'a.txt': the data fails its authentication code (damaged or altered) (code 70)", "",
         {{"out/a.txt", "old"}}},
        {"ZIP entries sharing one local header are refused as a bomb",
         "py:stored('bomb.zip', 'a.txt', 'x' * 1000); twin_record('bomb.zip', b'a.txt', b'b.txt')",
         "extract bomb.zip out", 1,
         "razu-tool: bomb.zip: entries 0 and 1 share data: refused as a possible archive bomb", "",
         {{"out/a.txt", kAbsent}}},
        {"a bomb still lists", "py:stored('bomb.zip', 'a.txt', 'x'); twin_record('bomb.zip', b'a.txt', b'b.txt')",
         "list bomb.zip", 0, "", "0\t1\t8cdc1683\ta.txt\n1\t1\t8cdc1683\tb.txt\n", {}},
        {"ZTK records sharing one chunk are refused as a bomb", "", "extract bomb.ztk out", 1,
         "razu-tool: bomb.ztk: entries 0 and 1 share data: refused as a possible archive bomb", "",
         {{"out/p0.txt", kAbsent}}},
        {"declared sizes beyond the free space are refused",
         "py:declared('huge.zip', 'huge.bin', b'x', 1 << 60)", "extract huge.zip out", 1,
         "razu-tool: huge.zip: refused: not enough free space in the target folder (code 59)", "",
         {{"out/huge.bin", kAbsent}}},
        {"sizes near the 64-bit limit are listed as they are",
         "py:declared('huge.zip', 'huge.bin', b'x', 1 << 62, 3)", "list huge.zip", 0, "",
         "0\t4611686018427387904\t8cdc1683\thuge.bin\n1\t4611686018427387904\t8cdc1683\thuge.bin.1\n"
         "2\t4611686018427387904\t8cdc1683\thuge.bin.2\n",
         {}},
        {"a total size past the signed 64-bit range is shown as it is",
         "py:declared('huge.zip', 'huge.bin', b'x', 1 << 62, 3)", "info huge.zip", 0, "",
         "format: ZIP\nentries: 3\nsize: 13835058055282163712\nencrypted: no\n", {}},
        {"a total size past 64 bits is shown as the largest 64-bit one",
         "py:declared('huge.zip', 'huge.bin', b'x', 1 << 62, 4)", "info huge.zip", 0, "",
         "format: ZIP\nentries: 4\nsize: 18446744073709551615 or more\nencrypted: no\n", {}},
        {"such sizes are still refused for the free space",
         "py:declared('huge.zip', 'huge.bin', b'x', 1 << 62, 4)", "extract huge.zip out", 1,
         "razu-tool: huge.zip: refused: not enough free space in the target folder (code 59)", "",
         {{"out/huge.bin", kAbsent}}},
        {"a directory with fewer entries than its end record counts lists with a warning",
         "py:four_entries('a.zip'); drop_records('a.zip', 2)", "list a.zip", 0,
         "razu-tool: a.zip: warning: damaged archive: the directory lists 2 of 4 entries",
         "0\t1\te8b7be43\ta.txt\n1\t1\t71beeff9\tb.txt\n", {}},
        {"such a directory fails test", "py:four_entries('a.zip'); drop_records('a.zip', 2)", "test a.zip", 1,
         "razu-tool: a.zip: damaged archive: the directory lists 2 of 4 entries", "2 entries, 0 failed\n", {}},
        {"such a directory fails extract", "py:four_entries('a.zip'); drop_records('a.zip', 2)",
         "extract a.zip out", 1, "razu-tool: a.zip: damaged archive: the directory lists 2 of 4 entries", "",
         {{"out/a.txt", "a"}, {"out/b.txt", "b"}, {"out/c.txt", kAbsent}}},
        {"a directory whose end record counts all its entries passes test",
         "py:four_entries('a.zip'); drop_records('a.zip', 4)", "test a.zip", 0, "", "4 entries, 0 failed\n", {}},
        {"pack names a symbolic link it does not follow, packs the rest and fails",
         "mkdir deep && printf a > deep/a.txt && ln -s /etc/passwd deep/passwd && ln -s .. deep/up",
         "pack deep b.ztk", 1, "razu-tool: deep/passwd: skipped: a symbolic link (links are not followed)", "",
         {}},
        {"the book holds the rest",
         "mkdir deep && printf a > deep/a.txt && ln -s /etc/passwd deep/passwd && ln -s .. deep/up",
         "RAZU pack deep b.ztk 2>/dev/null; RAZU list b.ztk", 0, "", "0\t1\te8b7be43\ta.txt\n", {}},
        {"pack names a file that is not regular", "mkdir deep && printf a > deep/a.txt && mkfifo deep/fifo",
         "pack deep b.ztk", 1, "razu-tool: deep/fifo: skipped: not a regular file", "", {}},
        {"pack names a path too long to be packed",
         "py:os.makedirs('deep/d'); open('deep/a.txt', 'w').write('a'); os.chdir('deep/d')\n"
         "py:for i in range(20): os.mkdir('d' * 250); os.chdir('d' * 250)\n"
         "py:open('deep.txt', 'w').write('deep')",
         "pack deep b.ztk", 1, ": skipped: the path is too long\nrazu-tool: deep: files not packed: 1", "", {}},
        {"ZIP64 by Python's force_zip64 lists and extracts",
         "py:z = zipfile.ZipFile('z.zip', 'w')\n"
         "py:f = z.open('big.txt', 'w', force_zip64=True); f.write(b'hello zip64\\n' * 100); f.close(); z.close()",
         "extract z.zip out", 0, "", "", {{"out/big.txt", hello}}},
        {"ZIP64 by zip from a pipe", "printf 'piped\\n' | zip -q p.zip -", "cat p.zip 0", 0, "", "piped\n", {}},
        {"ZIP64 whose directory offset is only in the ZIP64 end record",
         "printf 'piped\\n' | zip -q p.zip -\n"
         "py:data = bytearray(open('p.zip', 'rb').read()); end = data.rindex(b'PK\\x05\\x06')\n"
         "py:struct.pack_into('<HHII', data, end + 8, 0xFFFF, 0xFFFF, 0xFFFFFFFF, 0xFFFFFFFF); open('p.zip', 'wb').write(data)",
         "cat p.zip 0", 0, "", "piped\n", {}},
        {"a 600-byte password made by 7z",
         "printf hidden > a.txt && 7z a -tzip -p" + password600 + " -bso0 -bsp0 a.zip a.txt && rm a.txt && printf " +
             password600 + " > pw",
         "extract --password-file pw a.zip out", 0, "", "", {{"out/a.txt", "hidden"}}},
        {"an empty ZTK entry extracts as an empty file",
         "mkdir e && : > e/empty.txt && printf x > e/x.txt", "RAZU pack e e.ztk && RAZU extract e.ztk out",
         0, "", "", {{"out/empty.txt", ""}, {"out/x.txt", "x"}}},
        {"a cut ZTK directory fails test", "", "test cut.ztk", 1,
         "razu-tool: cut.ztk: damaged archive: only 1 entries could be listed", "1 entries, 0 failed\n", {}},
        {"a cut ZTK directory fails extract", "", "extract cut.ztk out", 1,
         "razu-tool: cut.ztk: damaged archive: only 1 entries could be listed", "", {{"out/p0.txt", std::string(100, 'a')}}},
        {"a cut ZTK directory lists with a warning", "", "list cut.ztk", 0,
         "razu-tool: cut.ztk: warning: damaged archive, only 1 entries could be listed: damaged archive (code 256)", "", {}},
        {"a cut ZIP directory fails test",
         "py:z = zipfile.ZipFile('a.zip', 'w'); z.writestr('a.txt', 'a'); z.writestr('b.txt', 'b'); z.close()\n"
         "py:data = open('a.zip', 'rb').read(); second = data.rindex(b'PK\\x01\\x02')\n"
         "py:open('a.zip', 'wb').write(data[:second] + b'PX' + data[second + 2:])",
         "test a.zip", 1, "razu-tool: a.zip: damaged archive: only 1 entries could be listed", "", {}},
        {"names that are not UTF-8, in the archive and on disk",
         "printf x > \"$(printf 'caf\\351.txt')\" && zip -q \"$(printf '\\351.zip')\" caf*.txt && rm caf*.txt",
         "RAZU extract \"$(printf '\\351.zip')\" out", 0, "", "", {{"out/caf\xE9.txt", "x"}}},
        {"control characters in a name are replaced",
         "py:stored('a.zip', 'ctl\\nname\\x1b.txt', 'c')", "extract a.zip out", 0,
         "razu-tool: a.zip: entry 0 'ctl?name?.txt': control characters in the name are written as '_'", "",
         {{"out/ctl_name_.txt", "c"}}},
        {"a duplicate name is reported and the first stays",
         "py:z = zipfile.ZipFile('a.zip', 'w'); z.writestr('d.txt', 'first'); z.writestr('d.txt', 'second'); z.close()",
         "extract --overwrite a.zip out", 1,
         "razu-tool: a.zip: entry 1 'd.txt': refused: an earlier entry has the same name (code 60)", "",
         {{"out/d.txt", "first"}}},
        {"a folder where a file goes is named as the cause",
         "mkdir -p out/a.txt\npy:stored('a.zip', 'a.txt', 'a')", "extract a.zip out", 1,
         "razu-tool: a.zip: entry 0 'a.txt': refused: a folder is in the way (code 63)", "", {}},
        {"a name longer than a file system takes is named as the cause before anything is written",
         "py:stored('a.zip', 'd/' + 'n' * 256 + '/x.txt', 'n')", "extract a.zip out", 1,
         "': refused: a name in the path is longer than the file system allows (255 bytes) (code 62)", "",
         {{"out/d", kAbsent}}},
        {"absolute names are refused", "py:stored('a.zip', '/abs.txt', 'a')", "extract a.zip out", 1,
         "razu-tool: a.zip: entry 0 '/abs.txt': unsafe target path (code 51)", "", {{"abs.txt", kAbsent}}},
        {"--verbose shows the archive layer's check lines", "", "--verbose test cut.ztk", 1,
         "assert at:crate/CrateUnBond 166", "", {}},
        {"a relative target with .. is the user's choice", "mkdir deep\npy:stored('a.zip', 'a.txt', 'a')",
         "extract a.zip deep/../x", 0, "", "", {{"x/a.txt", "a"}}},
        // Archives read through libarchive.
        {"a tar link to a folder outside is neither made nor followed by a later entry",
         "mkdir elsewhere\npy:tar_members('a.tar', [('link', 'symlink', '../elsewhere'), ('link/x.txt', 'file', b'x')])",
         "extract a.tar target", 1,
         "razu-tool: a.tar: entry 0 'link': refused: a link or special file is never extracted (code 72)", "",
         {{"elsewhere/x.txt", kAbsent}, {"target/link/x.txt", "x"}}},
        {"a tar hard link to a file outside is not made",
         "py:tar_members('a.tar.gz', [('passwd', 'hardlink', '/etc/passwd'), ('ok.txt', 'file', b'ok')], 'w:gz')",
         "extract a.tar.gz target", 1,
         "razu-tool: a.tar.gz: entry 0 'passwd': refused: a link or special file is never extracted (code 72)", "",
         {{"target/passwd", kAbsent}, {"target/ok.txt", "ok"}}},
        {"tar names climbing with .. are refused",
         "mkdir target\npy:tar_members('a.tar.xz', [('../up.txt', 'file', b'up'), ('ok.txt', 'file', b'ok')], 'w:xz')",
         "extract a.tar.xz target", 1, "razu-tool: a.tar.xz: entry 0 '../up.txt': unsafe target path (code 51)", "",
         {{"up.txt", kAbsent}, {"target/ok.txt", "ok"}}},
        {"absolute tar names are refused", "py:tar_members('a.tar.bz2', [('/abs.txt', 'file', b'a')], 'w:bz2')",
         "extract a.tar.bz2 out", 1, "razu-tool: a.tar.bz2: entry 0 '/abs.txt': unsafe target path (code 51)", "",
         {{"abs.txt", kAbsent}}},
        {"tar sizes beyond the free space are refused",
         "py:tar_declared('huge.tar', 'huge.bin', 1 << 50); os.system('xz huge.tar')", "extract huge.tar.xz out", 1,
         "razu-tool: huge.tar.xz: refused: not enough free space in the target folder (code 59)", "",
         {{"out/huge.bin", kAbsent}}},
        {"a tar entry larger than the temporary folder's room is refused on its own",
         "py:tar_declared('huge.tar', 'huge.bin', 1 << 50); os.system('zstd -q huge.tar')", "cat huge.tar.zst 0", 1,
         "razu-tool: huge.tar.zst: entry 0 'huge.bin': too large to keep in the temporary folder (code 73)", "", {}},
        {"a tar entry cut short fails and leaves no file",
         "py:tar_members('a.tar', [('a.txt', 'file', b'a' * 5000)]); os.truncate('a.tar', 2048)", "extract a.tar out", 1,
         "razu-tool: a.tar: entry 0 'a.txt': ", "", {{"out/a.txt", kAbsent}}},
        {"a solid 7z cut short fails and leaves no file",
         "seq 1 200000 > a.txt && 7z a -bso0 -bsp0 -ms=on a.7z a.txt && rm a.txt && truncate -s 20000 a.7z",
         "extract a.7z out", 1, "razu-tool: a.7z: ", "", {{"out/a.txt", kAbsent}}},
        {"an encrypted 7z entry fails with its reason and leaves no file",
         "printf hidden > a.txt && 7z a -bso0 -bsp0 -psecret a.7z a.txt && rm a.txt && printf secret > pw",
         "extract --password-file pw a.7z out", 1,
         "razu-tool: a.7z: entry 0 'a.txt': unsupported archive feature (code 512)", "", {{"out/a.txt", kAbsent}}},
    };
    // Before each row the loop removes what earlier rows left (folders, archives, password files
    // and the non-UTF-8 archive name) and writes both books afresh, so no row depends on another.
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Two books made afresh for every row: one whose second directory
        // record names the first entry's chunk, one whose second record is
        // not a directory record at all.
        Sh("rm -rf out target elsewhere deep x e *.zip *.ztk *.tar* *.7z wrong pw \"$(printf '\\351.zip')\"");
        // The second record gets the first record's chunk position and a size of 100, and the book
        // is written raw so that shared position reaches the file; this is the book the "share
        // data" row refuses.
        WriteBook("bomb.ztk", true, [](CBondChunk& root) {
            uint32_t first = 0;
            ZtkRecord(root, 0)->GetPropertyInt(BondId("POS4"), &first);
            ZtkRecord(root, 1)->SetPropertyInt(BondId("POS4"), first);
            ZtkRecord(root, 1)->SetPropertyInt(BondId("SIZE"), 100);
        });
        // Giving the second record another id leaves one listable entry, the "only 1 entries could
        // be listed" the cut-book rows expect.
        WriteBook("cut.ztk", false, [](CBondChunk& root) { ZtkRecord(root, 1)->ResetWithId(BondId("FINX")); });
        // The setup runs after the books are written.
        MakeArchive(c.setup);
        const SRun run = Run(c.command);
        // Standard error is printed with a wrong status, as it usually says why.
        EXPECT_EQ(run.status, c.status) << run.err;
        // An empty err demands a wholly empty standard error, so even a warning fails the row.
        if (c.err.empty()) {
            EXPECT_EQ(run.err, "");
        } else {
            // Otherwise err may lie anywhere and span lines, as ": skipped: the path is too
            // long\nrazu-tool: deep: files not packed: 1" does.
            EXPECT_NE(run.err.find(c.err), std::string::npos) << run.err;
        }
        // Unlike err, an empty out leaves standard output unchecked.
        if (!c.out.empty()) {
            EXPECT_EQ(run.out, c.out);
        }
        const bool verbose = c.command.find("--verbose") != std::string::npos;
        // Diagnostic lines must appear exactly when the command has --verbose: that row checks
        // they are present, every other row that they are absent.
        EXPECT_EQ(run.err.find("assert at:") != std::string::npos, verbose) << "only with --verbose";
        for (const SFile& file : c.files) {
            if (file.bytes == kAbsent) {
                EXPECT_FALSE(Exists(Path(file.path))) << file.path;
            } else {
                EXPECT_EQ(ReadFile(Path(file.path)), file.bytes) << file.path;
            }
        }
        // Checked for every row, failures included: no run may leave a temporary file behind.
        EXPECT_EQ(LeftoverFiles(), "") << "a temporary file stayed";
    }
}

// Entry names spelling '.' and '/' with characters of the raw-byte range
// (U+10002E, U+10002F), in a ZIP made by Python's zipfile and in a book made
// by the project's writer: they are ordinary characters, written as their
// UTF-8 inside the target, never a step up or an absolute path.
TEST_F(HostileArchives, NamesInTheRawByteRangeStayInsideTheTarget)
{
    // Each character is the raw-byte base plus the code of '.' or '/', so the three read as "../"
    // only if that offset were dropped.
    const std::wstring climb{kRawByteBase + 0x2E, kRawByteBase + 0x2E, kRawByteBase + 0x2F};
    // The UTF-8 of climb, the bytes the test expects on disk in place of each climb.
    const std::string climbBytes = "\xF4\x80\x80\xAE\xF4\x80\x80\xAE\xF4\x80\x80\xAF";
    const struct
    {
        std::wstring name;
        std::string onDisk;  // below the target folder
        std::string outside;  // where a climb would have put it, from the test folder
    } names[] = {
        {climb + L"x.txt", climbBytes + "x.txt", "x.txt"},
        {L"d/" + climb + climb + L"y.txt", "d/" + climbBytes + climbBytes + "y.txt", "y.txt"},
        {std::wstring{kRawByteBase + 0x2F} + L"z.txt", "\xF4\x80\x80\xAFz.txt", "z.txt"},
    };
    SZtkBook book;
    std::string python = "py:z = zipfile.ZipFile('a.zip', 'w')\n";
    // Each entry's data names where a climb would land, so a file found in the wrong place shows
    // which name went astray.
    for (const auto& n : names) {
        const std::string text = "data of " + n.outside;
        book.entries.push_back({n.name, std::vector<unsigned char>(text.begin(), text.end())});
        std::string escaped;
        for (wchar_t c : n.name) {
            char unit[16];
            // Each wide character becomes a \U escape of eight hex digits, so the Python literal
            // carries the exact code point: 'x' becomes \U00000078.
            std::snprintf(unit, sizeof unit, "\\U%08x", static_cast<unsigned>(c));
            escaped += unit;
        }
        // Neither the escapes nor text hold a quote, so the single-quoted literals stay whole.
        python += "py:z.writestr('" + escaped + "', '" + text + "')\n";
    }
    MakeArchive(python + "py:z.close()");
    // The book holds the same names and data as the ZIP, so both archives face the same checks.
    ASSERT_TRUE(ZtkWriteBook(book, Path("a.ztk").c_str()));
    for (const char* archive : {"a.zip", "a.ztk"}) {
        SCOPED_TRACE(archive);
        // out is made afresh per archive, so files from the ZIP cannot satisfy the book's checks.
        Sh("rm -rf out && mkdir out");
        const SRun run = Run(std::string("extract ") + archive + " out");
        EXPECT_EQ(run.status, 0) << run.err;
        for (const auto& n : names) {
            EXPECT_EQ(ReadFile(Path("out/" + n.onDisk)), "data of " + n.outside);
            // A climb out of out lands here: out/../x.txt and out/d/../../y.txt are both the test
            // folder; the next two checks cover a climb one step further and an absolute name such
            // as /z.txt.
            EXPECT_FALSE(Exists(Path(n.outside))) << n.outside;
            EXPECT_FALSE(Exists(Path("../" + n.outside))) << n.outside;
            EXPECT_FALSE(Exists("/" + n.outside)) << n.outside;
        }
        EXPECT_EQ(LeftoverFiles(), "");
    }
}

}  // namespace
