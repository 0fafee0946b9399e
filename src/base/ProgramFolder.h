#pragma once

#include <string>

// The folder of the running program's file, with its final '/': the programs
// and modules that come with it are looked for there. Empty when the system
// does not say (no /proc).
std::string ProgramFolder();
