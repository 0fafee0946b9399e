/*
 * Keeps the switch that SetAssertOutput sets and AssertAt reads before writing its line.
 */
#include "Diag.h"

#include <cstdio>

namespace {

int g_assertOutput = 1;

}  // namespace

void AssertAt(const char* source, int line)
{
    if (g_assertOutput)
        std::fprintf(stderr, "assert at:%s %d\n", source, line);
}

void SetAssertOutput(int enabled)
{
    g_assertOutput = enabled;
}
