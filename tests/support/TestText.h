#pragma once

// Texts tests compare against: diagnostic lines and ASCII paths made wide.

#include <string>

// The diagnostic line "assert at:<source> <line>" as the layer writes it.
inline std::string Diag(const char* source, int line)
{
    return std::string("assert at:") + source + " " + std::to_string(line) + "\n";
}

// ASCII text as wide text, character for character.
inline std::wstring Widen(const std::string& ascii)
{
    return std::wstring(ascii.begin(), ascii.end());
}
