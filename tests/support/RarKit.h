#pragma once

#include <string>
#include <vector>

// A small writer of RAR archives for tests, since no RAR archiver comes
// with the system: files stored without compression, in either of the two
// RAR formats (4: fixed-size little-endian headers; 5: headers of
// variable-length integers), each header with its CRC.
struct SRarFile
{
    std::string name;  // folders separated by '/'
    std::string data;
};

// Writes files to path as a RAR archive of version 4 or 5; false when the
// file cannot be written.
bool WriteStoredRar(const std::string& path, int version, const std::vector<SRarFile>& files);
