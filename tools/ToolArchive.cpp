/*
 * Opens an archive for razu-tool, turns open failures and damage into messages, and supplies a
 * password from a file or from the terminal. Open must succeed before ReportDamage or
 * SupplyPassword, because both rely on the opened manager. The password prompt changes the
 * terminal and restores it both on return and when interrupted.
 */
#include "ToolArchive.h"

#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "CrateOpenText.h"

namespace {

// Reads one line (without its end, of any length) from file into line;
// false when nothing could be read. The buffer getline grew is wiped.
bool ReadLine(std::FILE* file, std::string& line)
{
    char* buffer = nullptr;
    size_t room = 0;
    const ssize_t length = getline(&buffer, &room, file);
    if (length >= 0) {
        // Cutting at the first CR or LF also drops a Windows line end.
        line.assign(buffer, std::strcspn(buffer, "\r\n"));
        std::memset(buffer, 0, room);
    }
    std::free(buffer);
    return length >= 0;
}

// The terminal settings to restore when the person interrupts the prompt.
struct termios g_savedTerminal;

void RestoreTerminalAndDie(int signal)
{
    // Puts echo back, then re-raises the signal under its default action, so the process still
    // ends by that signal.
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &g_savedTerminal);
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

// Asks on the terminal, with echo off, for the password of archive.
bool AskPassword(const std::string& archive, std::string& buffer)
{
    if (tcgetattr(STDIN_FILENO, &g_savedTerminal) != 0)
        return false;
    struct termios quiet = g_savedTerminal;
    // ECHONL is cleared too, so not even Enter echoes; the newline printed after reading stands in
    // for it.
    quiet.c_lflag &= ~(ECHO | ECHONL);
    auto oldInt = std::signal(SIGINT, RestoreTerminalAndDie);
    auto oldTerm = std::signal(SIGTERM, RestoreTerminalAndDie);
    // Echo goes off before the prompt shows, so nothing typed after it echoes.
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    std::fprintf(stderr, "Password for %s: ", archive.c_str());
    std::fflush(stderr);
    const bool read = ReadLine(stdin, buffer);
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &g_savedTerminal);
    std::signal(SIGINT, oldInt);
    std::signal(SIGTERM, oldTerm);
    std::fputc('\n', stderr);
    return read;
}

}  // namespace

int CToolArchive::Open()
{
    const std::wstring path = NarrowToWideString(m_path);
    if (!m_manager.Open(path.c_str(), nullptr)) {
        // An unknown format with a file that cannot be opened gives the plain open error; no error
        // code at all gives a generic damage message; any other failure shows its text and code.
        if (m_manager.GetFormat() == CRATE_FORMAT_UNKNOWN && m_manager.GetLastError() == CRATEERR_CANT_OPEN_FILE)
            Fail(CodeText(CRATEERR_CANT_OPEN_FILE));
        else if (m_manager.GetLastError() == CRATEERR_NONE)
            Fail("cannot open: damaged or unreadable archive");
        else
            Fail("cannot open: " + CrateOpenFailureText(m_manager, path.c_str()) + " (code " +
                 std::to_string(m_manager.GetLastError()) + ")");
        return 0;
    }
    // A damaged archive still opens and returns 1; the message is only a warning, and it names the
    // missing count when the directory declared more entries.
    if (m_manager.IsBroken()) {
        const std::string missing = MissingEntries();
        const int code = m_manager.GetLastError();
        if (!missing.empty())
            Fail("warning: damaged archive: " + missing);
        else
            Fail("warning: damaged archive, only " + std::to_string(List()->GetCount()) +
                 " entries could be listed" + (code ? ": " + CodeText(code) : std::string()));
    }
    return 1;
}

std::string CToolArchive::MissingEntries()
{
    if (m_manager.GetLastError() != CRATEERR_ENTRIES_MISSING)
        return "";
    return "the directory lists " + std::to_string(List()->GetCount()) + " of " +
           std::to_string(Extractor()->GetDeclaredCount()) + " entries";
}

int CToolArchive::ReportDamage()
{
    // Reports and returns 1 only when the archive opened damaged.
    if (!m_manager.IsBroken())
        return 0;
    const std::string missing = MissingEntries();
    Fail("damaged archive: " +
         (missing.empty() ? "only " + std::to_string(List()->GetCount()) + " entries could be listed" : missing));
    return 1;
}

int CToolArchive::SupplyPassword(const std::string* passwordFile, bool needed)
{
    std::string password;
    bool have = false;
    if (passwordFile) {
        std::FILE* file = std::fopen(passwordFile->c_str(), "r");
        if (!file) {
            ReportError(*passwordFile, "cannot read the password file");
            return 0;
        }
        have = ReadLine(file, password);  // an empty file gives no password
        std::fclose(file);
    } else if (needed && m_manager.GetFormat() == CRATE_FORMAT_ZIP && isatty(STDIN_FILENO)) {
        have = AskPassword(m_path, password);
    }
    if (have)
        Extractor()->SetPassword(password.c_str());
    std::fill(password.begin(), password.end(), '\0');
    return 1;
}
