#pragma once

// The reading order of page paths, one rule for the viewer's page list and
// for packing a folder: paths compare folder by folder (the separator sorts
// before every character, so a folder's pages stay together and "a/x" comes
// before "a b/x"), letters without regard to ASCII case, and runs of digits by
// their value ("page2" before "page10"). Names equal in that sense fall back
// to plain code order (fewer leading zeros first), so the order is total.

// Paths on disk, folders separated by '/'.
bool NaturalLess(const char* a, const char* b);
// Archive entry paths, folders separated by '\\'.
bool NaturalLess(const wchar_t* a, const wchar_t* b);
