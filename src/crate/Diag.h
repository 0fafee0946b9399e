#pragma once

// Writes the one diagnostic line of a failed precondition, "assert at:<source> <line>",
// to standard error. The source and line identify the check; the program goes on.
void AssertAt(const char* source, int line);
