#pragma once

// Runs program, found in the folder of this program's own executable, in
// place of this process with argv[0] program and the given arguments; comes
// back only when it cannot be run, having reported why, with kExitFailed.
int HandOver(const char* program, int argc, char** argv);
