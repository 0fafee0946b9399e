/*
 * Decrypts entries with a password-keyed stream cipher of three 32-bit keys. Start seeds the keys
 * from fixed values and then feeds in every password byte. Decrypt XORs each byte with a key byte
 * and feeds the plain byte back, so bytes must be decrypted in order from the encryption header
 * on.
 */
#include "ZipCipher.h"

#include <zlib.h>

#include <cstring>

namespace {

const z_crc_t* CrcTable()
{
    // Fetched once; zlib's CRC-32 table drives both key updates.
    static const z_crc_t* const table = get_crc_table();
    return table;
}

}  // namespace

void CZipCipher::Start(const std::string& password)
{
    m_keys[0] = 305419896;
    m_keys[1] = 591751049;
    m_keys[2] = 878082192;
    for (const char c : password)
        UpdateKeys(static_cast<unsigned char>(c));
}

void CZipCipher::Decrypt(unsigned char* data, int length)
{
    for (int i = 0; i < length; ++i) {
        data[i] ^= KeyByte();
        UpdateKeys(data[i]);
    }
}

void CZipCipher::Forget()
{
    std::memset(m_keys, 0, sizeof m_keys);
}

void CZipCipher::UpdateKeys(unsigned char plain)
{
    const z_crc_t* table = CrcTable();
    m_keys[0] = static_cast<uint32_t>(table[(m_keys[0] ^ plain) & 0xFF] ^ (m_keys[0] >> 8));
    m_keys[1] = (m_keys[1] + (m_keys[0] & 0xFF)) * 134775813 + 1;
    m_keys[2] = static_cast<uint32_t>(table[(m_keys[2] ^ (m_keys[1] >> 24)) & 0xFF] ^ (m_keys[2] >> 8));
}

unsigned char CZipCipher::KeyByte() const
{
    const uint32_t temp = (m_keys[2] | 2) & 0xFFFF;
    return static_cast<unsigned char>((temp * (temp ^ 1)) >> 8);
}
