#include "TerminationSignals.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <thread>

#include <wx/app.h>
#include <wx/window.h>

namespace {

int g_signalPipe[2] = {-1, -1};

// All a signal handler may safely do: one byte down a pipe.
void OnSignal(int signal)
{
    const unsigned char byte = static_cast<unsigned char>(signal);
    [[maybe_unused]] const ssize_t written = write(g_signalPipe[1], &byte, 1);
}

// Waits for signals on a thread of its own and hands each to the window's
// thread, which closes the window (or ends the loop when there is none).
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
            wxTheApp->CallAfter([] {
                if (wxWindow* window = wxTheApp->GetTopWindow())
                    window->Close(true);
                else
                    wxTheApp->ExitMainLoop();
            });
    }
}

}  // namespace

void CloseOnTerminationSignals()
{
    if (g_signalPipe[0] >= 0 || pipe2(g_signalPipe, O_CLOEXEC) != 0)
        return;
    std::thread(ForwardSignals).detach();
    struct sigaction action = {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : {SIGTERM, SIGINT, SIGHUP})
        sigaction(signal, &action, nullptr);
}
