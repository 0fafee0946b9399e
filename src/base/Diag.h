#pragma once

// Writes the one diagnostic line of a failed precondition, "assert at:<source> <line>",
// to standard error. The source and line identify the check; the program goes on.
void AssertAt(const char* source, int line);

// Whether AssertAt writes its lines (1, the default) or keeps quiet (0): a
// command-line tool shows them only when asked to be verbose.
void SetAssertOutput(int enabled);
