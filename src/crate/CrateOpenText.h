#pragma once

#include <string>

class CCrateMan;

// Why the manager's last Open of path failed, in words for a person: "file
// not found", "not an archive", "RAR archives are not supported", or the
// text of the extractor's error code.
std::string CrateOpenFailureText(const CCrateMan& manager, const wchar_t* path);
