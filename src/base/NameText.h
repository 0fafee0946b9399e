#pragma once

#include <cstdint>
#include <string>

// The one rule by which names pass between the file system's bytes and wide
// text, in the archive layer and in the viewer's file-name conversion alike.
// Narrow names are UTF-8. A byte that does not belong to a valid UTF-8
// sequence (always 0x80-0xFF) becomes the character kRawByteBase + byte, and
// only those characters, U+100080 to U+1000FF, turn back into single bytes.
// So any byte string survives the round trip, and no wide character ever
// turns into a '/', '.', NUL or control byte it did not spell in UTF-8.
const wchar_t kRawByteBase = 0x100000;

// One character of narrow text at s (left >= 1 bytes there) into *out: the
// code point of a valid UTF-8 sequence, or kRawByteBase + the first byte when
// the bytes there are not one. A sequence that spells a character of the raw
// range itself counts as bytes that are not UTF-8, so that it reads back as
// those same bytes. Answers the bytes used.
int ReadNameChar(const unsigned char* s, int left, uint32_t* out);

// The narrow bytes of one character into out (room for 4): the byte itself
// for U+100080 to U+1000FF, UTF-8 for any other character (U+FFFD for a
// surrogate or a value beyond Unicode). Answers their count.
int WriteNameChar(uint32_t c, char* out);

// One character of wide text at s (left >= 1 characters there) into *out. Wide
// text widened from UTF-16 may carry surrogate pairs: a pair is joined into
// the character it spells. Reads past s[0] only after a high surrogate, so
// left may overstate the text up to its terminator. Answers the characters used.
int ReadWideChar(const wchar_t* s, int left, uint32_t* out);

// A wide path as the file system's bytes, by this rule: what every file the
// program opens, creates or tests is named by.
std::string NarrowName(const wchar_t* path);
