/*
 * Prints a failed check's location to standard error and returns to its caller.
 */
#include "Diag.h"

#include <cstdio>

void AssertAt(const char* source, int line)
{
    std::fprintf(stderr, "assert at:%s %d\n", source, line);
}
