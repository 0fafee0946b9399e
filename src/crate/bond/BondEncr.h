#pragma once

#include <cstdint>

// The light scrambling of ZTK entry bytes, chosen for a whole file by its
// "ENCR" mode. Every scheme is an XOR, so Decode also scrambles:
//   0    none
//   1    every byte XOR key byte 8 (0xFF when that byte is 0)
//   2    every byte XOR the low 8 bits of its position in the entry
//   256  key table: recognised, but not decodable here
// Any other mode is invalid. The counter counts the bytes of the current
// entry, so the caller restarts it with ResetCounter before every entry.
class CBondEncr
{
public:
    enum { kNone = 0, kFixedByte = 1, kCounter = 2, kKeyTable = 256 };

    CBondEncr() { Reset(); }

    void Reset();
    void ResetCounter() { m_counter = 0; }
    // Key material: 16 bytes given as four words, byte i of the key being
    // byte i of the words as they lie in memory (the file's "UUID").
    void SetKey(const uint32_t key[4]);
    void SetMode(int mode) { m_mode = mode; }
    int GetMode() const { return m_mode; }
    // Descrambles length bytes in place; false for mode 256 and invalid modes.
    bool Decode(unsigned char* buffer, int length);
    // True for the modes 0, 1, 2 and 256.
    bool CheckMode() { return Decode(nullptr, 0); }

private:
    int m_mode;
    int64_t m_counter;
    uint32_t m_key[4];
};
