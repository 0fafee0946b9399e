#pragma once

#include <cstddef>
#include <cstdint>

#include "CrateExtractor.h"
#include "FuzzFile.h"

// Lists every entry of an opened extractor and extracts each into memory, as
// the viewer does page by page. An entry that asks for a password is tried
// with each of the passwords of the seed archives in turn. An entry
// that fails only its CRC-32 check is extracted once more with its CRC set to
// what came out, so the rest of the success path runs too. Every extraction
// reported as a success must hold exactly the entry's size in bytes with the
// entry's CRC-32; anything else aborts (a failure reported as success).
// Then every entry is streamed as razu-tool test reads it, the archive is
// checked for entries sharing data and, when small, extracted into a folder
// of its own (removed afterwards); a temporary file left there aborts.
void ExtractEveryEntry(ICrateExtractor& extractor);

// One input of a target for one format's extractor: the input becomes the
// fuzz file, which a new Extractor opens and ExtractEveryEntry goes through.
template <class Extractor>
int FuzzOneArchive(const uint8_t* data, size_t size)
{
    CFuzzFile& file = CFuzzFile::Get();
    file.Set(data, size);
    Extractor extractor;
    extractor.Open(file.WidePath());
    ExtractEveryEntry(extractor);
    return 0;
}
