#pragma once

#include <string>

#include "CrateMan.h"
#include "ToolCommon.h"

// An archive opened for one command through the archive manager, with the
// messages a person sees when it cannot be opened or opened only in part.
class CToolArchive
{
public:
    // path as given on the command line; it names the archive in messages.
    explicit CToolArchive(const std::string& path) : m_path(path) {}

    // Opens the archive; on failure reports why and answers 0. An archive
    // whose directory is damaged opens with the entries that could be listed,
    // after a warning.
    int Open();

    // For commands that must read every entry: when the archive opened only
    // in part, says so ("damaged archive: only N entries could be listed",
    // or "damaged archive: the directory lists N of M entries" when the
    // archive declares more entries than its directory holds) and answers 1.
    int ReportDamage();

    // Gives the extractor the password for encrypted entries when one is
    // needed: the first line of passwordFile when that option was given,
    // otherwise, when an entry needs one and standard input is a terminal,
    // what the person types without echo. needed tells whether the entries
    // about to be read are encrypted. 0 when the password file cannot be read.
    int SupplyPassword(const std::string* passwordFile, bool needed);

    // Open, then SupplyPassword for commands that read every entry.
    int OpenForEveryEntry(const std::string* passwordFile)
    {
        return Open() && SupplyPassword(passwordFile, m_manager.IsEncrypted() != 0);
    }

    const std::string& Path() const { return m_path; }
    CCrateMan& Manager() { return m_manager; }
    ICrateExtractor* Extractor() { return m_manager.GetExtractor(); }
    CCrateFileList* List() { return m_manager.GetFileList(); }

    // "razu-tool: <archive>: <message>".
    void Fail(const std::string& message) const { ReportError(m_path, message); }

private:
    // "the directory lists N of M entries" when the directory holds fewer
    // entries than the archive declares; empty otherwise.
    std::string MissingEntries();

    std::string m_path;
    CCrateMan m_manager;
};
