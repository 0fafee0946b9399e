#pragma once

// SIGTERM, SIGINT and SIGHUP (a desktop logging out, Ctrl+C in the terminal
// that started the viewer) close the main window as Ctrl+Q does, so the
// settings and the page last read are written out before the program ends.
// A dialog open at that moment (a message about a book that cannot be
// opened, the page number asked for) is cancelled first.
void CloseOnTerminationSignals();
