#include "TerminationSignals.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <thread>
#include <vector>

#include <wx/app.h>
#include <wx/dialog.h>
#include <wx/modalhook.h>
#include <wx/window.h>

#ifdef __WXGTK__
#include <gtk/gtk.h>
#endif

namespace {

int g_signalPipe[2] = {-1, -1};

// Closes the main window as Ctrl+Q does, or ends the loop when there is none.
void CloseMainWindow()
{
    if (wxWindow* window = wxTheApp->GetTopWindow())
        window->Close(true);
    else
        wxTheApp->ExitMainLoop();
}

// The modal dialogs open, the innermost last. Each runs a loop of its own
// and belongs to the window behind it, so the window is closed only once the
// last dialog cancelled has returned.
class COpenDialogs : public wxModalDialogHook
{
public:
    // Cancels the dialogs open and closes the main window after them; at
    // once when none is open.
    void CancelAllThenClose()
    {
        if (m_open.empty()) {
            CloseMainWindow();
            return;
        }
        m_closeAfter = true;
        for (auto dialog = m_open.rbegin(); dialog != m_open.rend(); ++dialog) {
#ifdef __WXGTK__
            // A native dialog (a message box) runs GTK's own dialog loop.
            if (GTK_IS_DIALOG((*dialog)->GetHandle())) {
                gtk_dialog_response(GTK_DIALOG((*dialog)->GetHandle()), GTK_RESPONSE_CANCEL);
                continue;
            }
#endif
            if ((*dialog)->IsModal())
                (*dialog)->EndModal(wxID_CANCEL);
        }
    }

protected:
    int Enter(wxDialog* dialog) override
    {
        m_open.push_back(dialog);
        return wxID_NONE;
    }

    void Exit(wxDialog* dialog) override
    {
        m_open.erase(std::remove(m_open.begin(), m_open.end(), dialog), m_open.end());
        if (m_open.empty() && m_closeAfter) {
            m_closeAfter = false;
            wxTheApp->CallAfter([] { CloseMainWindow(); });
        }
    }

private:
    std::vector<wxDialog*> m_open;
    bool m_closeAfter = false;
};

COpenDialogs g_openDialogs;

// All a signal handler may safely do: one byte down a pipe.
void OnSignal(int signal)
{
    const unsigned char byte = static_cast<unsigned char>(signal);
    [[maybe_unused]] const ssize_t written = write(g_signalPipe[1], &byte, 1);
}

// Waits for signals on a thread of its own and hands each to the window's
// thread, which cancels any dialog open and closes the window (or ends the
// loop when there is none).
void ForwardSignals()
{
    for (;;) {
        unsigned char byte;
        const ssize_t n = read(g_signalPipe[0], &byte, 1);
        if (n < 0 && errno == EINTR)
            continue;
        if (n != 1)
            return;
        if (wxTheApp)
            wxTheApp->CallAfter([] { g_openDialogs.CancelAllThenClose(); });
    }
}

}  // namespace

void CloseOnTerminationSignals()
{
    if (g_signalPipe[0] >= 0 || pipe2(g_signalPipe, O_CLOEXEC) != 0)
        return;
    g_openDialogs.Register();
    std::thread(ForwardSignals).detach();
    struct sigaction action = {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : {SIGTERM, SIGINT, SIGHUP})
        sigaction(signal, &action, nullptr);
}
