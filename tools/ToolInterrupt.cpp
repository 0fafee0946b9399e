/*
 * Installs one handler for SIGINT, SIGTERM and SIGHUP for as long as a CToolInterrupt lives; the
 * handler records the signal in a global and removes named temporaries. Commands poll that global
 * through Signal, SignalName and ExitStatus.
 */
#include "ToolInterrupt.h"

#include <csignal>

#include "CrateTarget.h"

namespace {

const int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

// Never reset, so a signal stays visible after the object is destroyed.
volatile sig_atomic_t g_signal = 0;

void OnSignal(int signal)
{
    g_signal = signal;
    RemoveNamedTemporaries();
}

}  // namespace

CToolInterrupt::CToolInterrupt()
{
    struct sigaction action = {};
    action.sa_handler = OnSignal;
    action.sa_flags = SA_RESETHAND;  // the second signal ends the process
    sigemptyset(&action.sa_mask);
    for (int signal : kSignals)
        sigaction(signal, &action, nullptr);
}

CToolInterrupt::~CToolInterrupt()
{
    // Restores the default action, not any handler installed before.
    for (int signal : kSignals)
        std::signal(signal, SIG_DFL);
}

int CToolInterrupt::Signal()
{
    return g_signal;
}

std::string CToolInterrupt::SignalName()
{
    switch (g_signal) {
    case SIGINT: return "SIGINT";
    case SIGTERM: return "SIGTERM";
    case SIGHUP: return "SIGHUP";
    default: return "signal " + std::to_string(g_signal);
    }
}

int CToolInterrupt::ExitStatus()
{
    return 128 + g_signal;
}
