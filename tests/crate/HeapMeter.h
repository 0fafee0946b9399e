#pragma once

#include <cstdint>

// Measures the heap the code under test holds at its peak. The executable
// that uses it is linked with the linker's --wrap for malloc, calloc,
// realloc, free, strdup and wcsdup, so every C-style allocation made by the
// archive layer passes through the meter (allocations the C++ runtime makes
// for new do not).
namespace heapmeter {

// Starts a measurement: the bytes held from now on, and their peak, start at 0.
void Start();
// The most bytes held at once since Start.
int64_t Peak();

}  // namespace heapmeter
