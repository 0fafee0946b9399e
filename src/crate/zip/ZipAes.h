#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include <nettle/aes.h>
#include <nettle/hmac.h>
#include <nettle/nettle-meta.h>

// WinZip's AES encryption of ZIP entries (AE-1 and AE-2). Such an entry has
// the method 99 and an extra field 0x9901 that names the real method. Its
// data is: a salt (8, 12 or 16 bytes for AES-128, -192, -256), a 2-byte
// password verifier, the encrypted data, and a 10-byte authentication code.
// PBKDF2-HMAC-SHA1 (1000 rounds) turns password and salt into the AES key,
// the HMAC key and the verifier; the data is AES in counter mode (a
// little-endian counter from 1) and the code is the first 10 bytes of the
// HMAC-SHA1 of the encrypted data. AE-1 keeps the plain data's CRC-32;
// AE-2 stores none and relies on the authentication code alone.

const uint16_t kZipMethodAes = 99;

// The 0x9901 extra field:
//   0 version (2: 1 for AE-1, 2 for AE-2), 2 vendor "AE" (2),
//   4 strength (1: 1, 2, 3 for 128, 192, 256-bit keys), 5 real method (2).
struct SZipAesField
{
    int version = 0;
    int strength = 0;
    uint16_t method = 0;

    int SaltSize() const { return 4 * (strength + 1); }
    int KeySize() const { return 8 * (strength + 1); }
    bool HasCrc() const { return version == 1; }
};

// Finds the field in an extra field (a run of blocks: id (2), size (2),
// size bytes); false when it is missing or names an unknown version or key
// size.
bool ReadZipAesField(const unsigned char* extra, int length, SZipAesField* field);

const int kZipAesVerifierSize = 2;
const int kZipAesAuthCodeSize = 10;

// The keys of one entry: authentication of its encrypted data and its
// decryption.
class CZipAes
{
public:
    CZipAes() { Forget(); }
    ~CZipAes() { Forget(); }
    CZipAes(const CZipAes&) = delete;
    CZipAes& operator=(const CZipAes&) = delete;

    // Derives the keys from the password and the entry's salt (field's size);
    // false, keys forgotten, when the verifier differs: a wrong password.
    bool Start(const std::string& password, const SZipAesField& field, const unsigned char* salt,
               const unsigned char* verifier);
    // Runs encrypted bytes, in order, through the authentication code.
    void Authenticate(const unsigned char* data, size_t length);
    // Whether the code of every byte authenticated equals code (10 bytes).
    // The counter starts anew, ready to decrypt from the first byte.
    bool CheckAuthCode(const unsigned char* code);
    // Decrypts bytes in place, in order.
    void Decrypt(unsigned char* data, size_t length);
    // Clears the keys, so that nothing derived from a password stays behind.
    void Forget();

private:
    void NextKeyStream();

    union
    {
        aes128_ctx aes128;
        aes192_ctx aes192;
        aes256_ctx aes256;
    } m_key;
    const nettle_cipher* m_cipher = nullptr;  // AES of the entry's key size
    hmac_sha1_ctx m_mac;
    uint64_t m_counter = 0;  // of the last key stream block made
    // Key stream made ahead, many blocks at once (the cipher is fastest so).
    uint8_t m_stream[4096];
    size_t m_used = sizeof m_stream;
};
