#include "SettingsFile.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <wx/config.h>
#include <wx/fileconf.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/stdpaths.h>
#include <wx/timer.h>

namespace {

bool g_writable = true;
bool g_writeFailureReported = false;

constexpr int kIdleMs = 1000;

// Writes the configuration out once its one-shot period ends.
class CFlushTimer : public wxTimer
{
public:
    void Notify() override { SettingsFile::Flush(wxConfigBase::Get(false)); }
};
CFlushTimer* g_flushTimer = nullptr;

// Takes the toolkit's messages and failed assertions while it lives, keeping
// the first: the configuration class reports a damaged line or a failed
// write as a log message or an assertion, either of which would otherwise
// come up as a modal box.
class CFirstProblem : public wxLog
{
public:
    CFirstProblem() : m_previous(wxLog::SetActiveTarget(this)), m_previousAssert(wxSetAssertHandler(OnAssert))
    {
        s_active = this;
    }
    ~CFirstProblem() override
    {
        s_active = nullptr;
        wxSetAssertHandler(m_previousAssert);
        wxLog::SetActiveTarget(m_previous);
    }

    const wxString& Text() const { return m_first; }

protected:
    void DoLogRecord(wxLogLevel level, const wxString& message, const wxLogRecordInfo&) override
    {
        if (level <= wxLOG_Warning)
            Keep(message);
    }

private:
    static void OnAssert(const wxString&, int, const wxString&, const wxString& condition, const wxString& message)
    {
        if (s_active)
            s_active->Keep(message.empty() ? "damaged line (" + condition + ")" : message);
    }

    void Keep(const wxString& text)
    {
        if (m_first.empty())
            m_first = text;
    }

    static inline CFirstProblem* s_active = nullptr;
    wxLog* m_previous;
    wxAssertHandler_t m_previousAssert;
    wxString m_first;
};

void Warn(const wxString& text)
{
    std::fprintf(stderr, "razu: %s\n", static_cast<const char*>(text.utf8_str()));
}

// Whether something other than a file stands at path (a folder, say): it is
// left where it is, and nothing is written there.
bool IsNotAFile(const wxString& path)
{
    struct stat info;
    return stat(path.fn_str(), &info) == 0 && !S_ISREG(info.st_mode);
}

// Why the file at path cannot serve as settings, or empty when it can (or
// does not exist yet).
wxString ReasonToSetAside(const wxString& path)
{
    struct stat info;
    if (stat(path.fn_str(), &info) != 0)
        return errno == ENOENT ? wxString() : wxString(std::strerror(errno));
    if (info.st_size > SettingsFile::kMaxBytes)
        return wxString::Format("it holds %lld bytes, more than settings ever need", static_cast<long long>(info.st_size));
    if (FILE* file = std::fopen(path.fn_str(), "rb")) {
        std::fclose(file);
        return wxString();
    }
    return std::strerror(errno);
}

// Renames path to the first free path.bad, path.bad.2, ...
void SetAside(const wxString& path, const wxString& reason)
{
    wxString aside = path + ".bad";
    for (int n = 2; wxFileExists(aside) && n < 1000; ++n)
        aside = wxString::Format("%s.bad.%d", path, n);
    if (std::rename(path.fn_str(), aside.fn_str()) == 0)
        Warn(wxString::Format("the settings file %s is not usable (%s); it was renamed to %s and the defaults are used",
                              path, reason, aside));
    else
        Warn(wxString::Format("the settings file %s is not usable (%s) and could not be renamed (%s); the defaults are used",
                              path, reason, std::strerror(errno)));
}

wxFileConfig* Open(const wxString& path)
{
    return new wxFileConfig("razu", wxEmptyString, path, wxEmptyString, wxCONFIG_USE_LOCAL_FILE);
}

}  // namespace

namespace SettingsFile {

wxString DefaultFolder()
{
    wxStandardPaths& paths = wxStandardPaths::Get();
    paths.SetFileLayout(wxStandardPaths::FileLayout_XDG);
    return paths.GetUserConfigDir() + "/razu";
}

void Install(const wxString& folder)
{
    {
        CFirstProblem quiet;  // a folder that cannot be made shows when writing
        wxFileName::Mkdir(folder, wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
    }
    const wxString path = folder + "/razu.conf";
    g_writable = !IsNotAFile(path);
    g_writeFailureReported = false;
    if (!g_writable)
        Warn(wxString::Format("%s is not a file; settings are not kept", path));
    wxString reason = g_writable ? ReasonToSetAside(path) : wxString();
    wxFileConfig* config = nullptr;
    if (reason.empty()) {
        CFirstProblem problem;
        config = Open(path);
        reason = problem.Text();
        if (!reason.empty()) {
            CFirstProblem quiet;  // the half-read settings are dropped, not written back
            delete config;
            config = nullptr;
        }
    }
    if (!config) {
        SetAside(path, reason);
        config = Open(path);
    }
    if (!g_writable)
        config->DisableAutoSave();
    delete wxConfigBase::Set(config);
}

void Flush(wxConfigBase* config)
{
    if (g_flushTimer)
        g_flushTimer->Stop();
    if (!config || !g_writable)
        return;
    CFirstProblem problem;
    if (!config->Flush() && !g_writeFailureReported) {
        g_writeFailureReported = true;
        Warn("cannot write the settings: " + (problem.Text().empty() ? wxString("unknown error") : problem.Text()));
    }
}

void FlushSoon()
{
    if (!g_flushTimer)
        g_flushTimer = new CFlushTimer;
    g_flushTimer->StartOnce(kIdleMs);
}

void Close()
{
    delete g_flushTimer;
    g_flushTimer = nullptr;
    wxConfigBase* config = wxConfigBase::Set(nullptr);
    Flush(config);
    CFirstProblem quiet;  // the destructor writes again when the last write failed
    delete config;
}

}  // namespace SettingsFile
