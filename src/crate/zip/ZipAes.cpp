/*
 * Implements the AES encryption of ZIP entries. Start derives the AES key, HMAC key and verifier
 * from the password and salt with PBKDF2-HMAC-SHA1, and keeps the keys only when the verifier
 * matches. Authenticate feeds the encrypted bytes, in order, to HMAC-SHA1, and CheckAuthCode
 * compares the stored code and resets the counter. Decrypt XORs the data with a counter-mode key
 * stream made 4096 bytes at a time. So decryption must follow a successful Start and runs from the
 * entry's first data byte on; Forget wipes every key.
 */
#include "ZipAes.h"

#include <nettle/memops.h>
#include <nettle/pbkdf2.h>

#include <algorithm>
#include <cstring>

#include "ByteCursor.h"

namespace {

const uint16_t kAesExtraId = 0x9901;
const int kAesExtraSize = 7;
const int kKeyRounds = 1000;

const nettle_cipher* CipherFor(int strength)
{
    switch (strength) {
    case 1: return &nettle_aes128;
    case 2: return &nettle_aes192;
    default: return &nettle_aes256;
    }
}

}  // namespace

bool ReadZipAesField(const unsigned char* extra, int length, SZipAesField* field)
{
    // A null extra or a length of zero or less gives an empty cursor, so no block is read and
    // false results.
    CByteCursor blocks(extra, extra && length > 0 ? length : 0);
    while (blocks.Left() >= 4) {
        const uint16_t id = blocks.ReadLe16();
        const size_t size = blocks.ReadLe16();
        if (id != kAesExtraId) {
            if (!blocks.Skip(size))
                return false;
            continue;
        }
        // A block too short to hold the seven-byte field, or one cut off by the end of the extra,
        // fails the whole search.
        if (size < kAesExtraSize || blocks.Left() < kAesExtraSize)
            return false;
        const unsigned char* p = blocks.Take(kAesExtraSize);
        field->version = LoadLe16(p);
        field->strength = p[4];
        field->method = LoadLe16(p + 5);
        // Strength is held to 1..3 so the salt (8 to 16 bytes) and key (16 to 32 bytes) fit the
        // fixed buffers; strength 3, for example, gives a 16-byte salt and a 32-byte key.
        return p[2] == 'A' && p[3] == 'E' && (field->version == 1 || field->version == 2) &&
               field->strength >= 1 && field->strength <= 3;
    }
    return false;
}

bool CZipAes::Start(const std::string& password, const SZipAesField& field, const unsigned char* salt,
                    const unsigned char* verifier)
{
    Forget();
    const size_t keySize = field.KeySize();
    // The AES key, then the HMAC key, then the verifier.
    uint8_t derived[2 * 32 + kZipAesVerifierSize];
    pbkdf2_hmac_sha1(password.size(), reinterpret_cast<const uint8_t*>(password.data()), kKeyRounds,
                     field.SaltSize(), salt, 2 * keySize + kZipAesVerifierSize, derived);
    // The verifier follows both keys: with strength 1 (16-byte keys) it is derived bytes 32 and
    // 33.
    const bool right = std::memcmp(derived + 2 * keySize, verifier, kZipAesVerifierSize) == 0;
    if (right) {
        m_cipher = CipherFor(field.strength);
        m_cipher->set_encrypt_key(&m_key, derived);
        hmac_sha1_set_key(&m_mac, keySize, derived + keySize);
    }
    std::memset(derived, 0, sizeof derived);
    return right;
}

void CZipAes::Authenticate(const unsigned char* data, size_t length)
{
    hmac_sha1_update(&m_mac, length, data);
}

bool CZipAes::CheckAuthCode(const unsigned char* code)
{
    uint8_t digest[SHA1_DIGEST_SIZE];
    hmac_sha1_digest(&m_mac, sizeof digest, digest);
    // Filling m_used makes the next Decrypt call NextKeyStream, whose first block carries counter
    // 1.
    m_counter = 0;
    m_used = sizeof m_stream;
    // Only the first 10 of the 20 digest bytes are compared.
    return memeql_sec(digest, code, kZipAesAuthCodeSize) != 0;
}

void CZipAes::Decrypt(unsigned char* data, size_t length)
{
    for (size_t done = 0; done < length;) {
        if (m_used == sizeof m_stream)
            NextKeyStream();
        const size_t n = std::min(length - done, sizeof m_stream - m_used);
        for (size_t i = 0; i < n; ++i)
            data[done + i] ^= m_stream[m_used + i];
        m_used += n;
        done += n;
    }
}

// Counter blocks: the block number, little-endian, in the first 8 bytes.
void CZipAes::NextKeyStream()
{
    std::memset(m_stream, 0, sizeof m_stream);
    for (size_t block = 0; block < sizeof m_stream; block += AES_BLOCK_SIZE) {
        ++m_counter;
        for (int i = 0; i < 8; ++i)
            m_stream[block + i] = static_cast<uint8_t>(m_counter >> (8 * i));
    }
    m_cipher->encrypt(&m_key, sizeof m_stream, m_stream, m_stream);
    m_used = 0;
}

void CZipAes::Forget()
{
    std::memset(&m_key, 0, sizeof m_key);
    std::memset(&m_mac, 0, sizeof m_mac);
    std::memset(m_stream, 0, sizeof m_stream);
    m_cipher = nullptr;
    m_counter = 0;
    m_used = sizeof m_stream;
}
