#pragma once

#include <cstdint>
#include <string>

// The traditional PKWARE cipher of ZIP entries: three 32-bit keys, set from
// the password and stirred by every plain byte, give the byte each stored
// byte is XORed with. Every encrypted entry starts with a 12-byte header,
// decrypted like its data, whose last byte checks the password.
class CZipCipher
{
public:
    CZipCipher() { Forget(); }
    ~CZipCipher() { Forget(); }

    // Sets the keys from the password.
    void Start(const std::string& password);
    // Decrypts length bytes in place, moving the keys on.
    void Decrypt(unsigned char* data, int length);
    // Clears the keys, so that nothing derived from a password stays behind.
    void Forget();

private:
    void UpdateKeys(unsigned char plain);
    unsigned char KeyByte() const;

    uint32_t m_keys[3];
};
