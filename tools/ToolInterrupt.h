#pragma once

#include <string>

// SIGINT, SIGTERM and SIGHUP while a command writes files (extract, pack):
// the handler removes the temporary names of files being written at once
// and asks the command to stop at its next step; the command then says what
// was finished and exits with 128 + the signal's number. A second signal
// ends the process the usual way.
class CToolInterrupt
{
public:
    CToolInterrupt();   // installs the handler
    ~CToolInterrupt();  // restores the usual handling
    CToolInterrupt(const CToolInterrupt&) = delete;
    CToolInterrupt& operator=(const CToolInterrupt&) = delete;

    // The signal received, 0 while none.
    static int Signal();
    // "SIGINT" and the like.
    static std::string SignalName();
    // 128 + the signal's number: 130 for SIGINT, 143 for SIGTERM, 129 for SIGHUP.
    static int ExitStatus();
};
