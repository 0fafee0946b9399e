// AES-encrypted ZIP entries (WinZip AE-1 and AE-2) made by 7z: every key size
// with stored and deflated data, wrong passwords, and data that fails its
// authentication code, which must never reach a target.
#include <gtest/gtest.h>

#include <filesystem>

#include "CrateUnZip.h"
#include "ZipKit.h"

using namespace zipkit;
namespace fs = std::filesystem;

namespace {

const std::string kPassword = "secret";

uint16_t Get16(const std::string& bytes, size_t at)
{
    return static_cast<uint16_t>(static_cast<unsigned char>(bytes[at]) | static_cast<unsigned char>(bytes[at + 1]) << 8);
}

// Where the parts of the first entry of an archive lie: its local header at
// offset 0, its central record from the end record.
struct SFirstEntry
{
    explicit SFirstEntry(const std::string& zip)
        : aesField(zip.find("\x01\x99\x07\x00", 30)), data(30 + Get16(zip, 26) + Get16(zip, 28)),
          compressedSize(Get32(zip, 18)), central(Get32(zip, zip.rfind("PK\x05\x06") + 16))
    {
    }

    size_t aesField;  // the 0x9901 block of the local header
    size_t data;      // the salt, then the verifier, the encrypted data and the code
    uint32_t compressedSize;
    size_t central;
};

class ZipAes : public testing::Test
{
protected:
    void SetUp() override
    {
        fs::create_directories(dir / "src");
        WriteFile(dir / "src/a.txt", Lines(3000));
        WriteFile(dir / "src/b.bin", RandomBytes(600000, 3));
    }

    // The two files in an archive by 7z with AES of the given key size.
    std::string Make(int bits, bool stored)
    {
        return MakeArchive(dir / "src",
                           "7z a -tzip -mem=AES" + std::to_string(bits) + (stored ? " -mx=0" : "") + " -p" +
                               kPassword + " -bso0 -bsp0 OUT a.txt b.bin",
                           dir / "aes.zip");
    }

    std::string Source(const std::string& name) { return ReadFile(dir / ("src/" + name)); }

    CTempDir dir;
};

}  // namespace

TEST_F(ZipAes, EveryKeySizeWithStoredAndDeflatedData)
{
    for (const int bits : {128, 192, 256}) {
        for (const bool stored : {true, false}) {
            SCOPED_TRACE("AES-" + std::to_string(bits) + (stored ? " stored" : " deflated"));
            const std::string archive = Make(bits, stored);
            CCrateUnZip zip;
            ASSERT_EQ(zip.Open(archive.c_str()), 1);
            EXPECT_EQ(zip.IsEncrypted(), 1);
            ASSERT_EQ(zip.GetFileList()->GetCount(), 2);
            std::string bytes;
            // Listed with the method inside the encryption, not as unsupported
            // (7z stores the random bytes of b.bin whatever the level).
            EXPECT_EQ(zip.GetFileList()->GetItem(zip.GetFileList()->FindByName("a.txt"))->method,
                      stored ? CRATE_METHOD_STORED : CRATE_METHOD_DEFLATE);
            for (int i = 0; i < 2; ++i) {
                EXPECT_EQ(zip.GetFileList()->GetItem(i)->encrypted, 1);
                EXPECT_FALSE(ExtractToString(zip, i, &bytes));
                EXPECT_EQ(zip.GetLastError(), CRATEERR_PASSWORD_REQUIRED);
            }
            // The 2-byte verifier catches a wrong password all but once in 65536.
            EXPECT_GE(WrongPasswordsCaught(zip, 0), 4);
            zip.SetPassword(kPassword.c_str());
            for (int pass = 0; pass < 2; ++pass) {
                for (const char* name : {"a.txt", "b.bin"}) {
                    EXPECT_TRUE(ExtractToString(zip, zip.GetFileList()->FindByName(name), &bytes)) << name;
                    EXPECT_TRUE(bytes == Source(name)) << name;
                }
            }
        }
    }
}

// 7z writes AE-2, which stores no CRC. The same archive made AE-1 (version 1
// in the AES field, the CRC-32 in both headers) also has its CRC checked.
TEST_F(ZipAes, AeOneChecksItsCrc)
{
    const uint32_t crc = Crc32(Source("a.txt"));
    const struct
    {
        const char* label;
        uint16_t version;
        uint32_t crc;
        int code;
    } cases[] = {
        {"AE-2 as 7z writes it", 2, 0, CRATEERR_NONE},
        {"AE-1 with its CRC", 1, crc, CRATEERR_NONE},
        {"AE-1 with a wrong CRC", 1, crc ^ 1, CRATEERR_CRC_MISMATCH},
    };
    const std::string made = ReadFile(Make(256, false));
    const SFirstEntry entry(made);
    ASSERT_NE(entry.aesField, std::string::npos);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        std::string zip = made;
        const size_t centralField = zip.find("\x01\x99\x07\x00", entry.central);
        ASSERT_NE(centralField, std::string::npos);
        for (size_t field : {entry.aesField, centralField})
            Put16(zip, field + 4, c.version);
        Put32(zip, 14, c.crc);
        Put32(zip, entry.central + 16, c.crc);
        WriteFile(dir / "t.zip", zip);
        CCrateUnZip unzip;
        ASSERT_EQ(unzip.Open((dir / "t.zip").c_str()), 1);
        unzip.SetPassword(kPassword.c_str());
        std::string bytes;
        EXPECT_EQ(ExtractToString(unzip, 0, &bytes), c.code == CRATEERR_NONE);
        EXPECT_EQ(unzip.GetLastError(), c.code);
        if (c.code == CRATEERR_NONE) {
            EXPECT_TRUE(bytes == Source("a.txt"));
        }
    }
}

// AES archives written by libzip, from the external suite (skipped when absent).
TEST_F(ZipAes, ArchivesOfAnotherWriterDecrypt)
{
    const std::string corpus = ZIP_CORPUS_DIR;
    if (!fs::is_directory(corpus))
        GTEST_SKIP() << "no corpus at " << corpus;
    for (const char* name : {"encrypt-aes128.zip", "encrypt-aes192.zip", "encrypt-aes256.zip"}) {
        SCOPED_TRACE(name);
        CCrateUnZip zip;
        ASSERT_EQ(zip.Open((corpus + "/" + name).c_str()), 1);
        zip.SetPassword("foofoofoo");
        std::string bytes;
        EXPECT_TRUE(ExtractToString(zip, zip.GetFileList()->FindByName("encrypted"), &bytes));
        EXPECT_EQ(bytes, "encrypted\n");
    }
}

// The authentication code is checked before any byte is decrypted: altered
// data gives nothing to memory, to an output, or to a folder.
TEST_F(ZipAes, AlteredDataIsNeverWritten)
{
    const std::string made = ReadFile(Make(128, false));
    const SFirstEntry entry(made);
    const size_t encrypted = entry.data + 8 + 2;  // after the salt of AES-128 and the verifier
    const struct
    {
        const char* label;
        size_t flip;            // the byte flipped
        uint32_t declaredSize;  // the compressed size declared in both headers; 0 to keep it
        int code;
    } cases[] = {
        {"a byte of the encrypted data", encrypted + 100, 0, CRATEERR_AUTH_FAILED},
        {"the last encrypted byte", entry.data + entry.compressedSize - 11, 0, CRATEERR_AUTH_FAILED},
        {"a byte of the authentication code", entry.data + entry.compressedSize - 1, 0, CRATEERR_AUTH_FAILED},
        {"too short for salt, verifier and code", 0, 8 + 2 + 9, CRATEERR_CORRUPTED_FILE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        std::string zip = made;
        if (c.flip)
            zip[c.flip] ^= 0x20;
        if (c.declaredSize) {
            Put32(zip, 18, c.declaredSize);
            Put32(zip, entry.central + 20, c.declaredSize);
        }
        WriteFile(dir / "t.zip", zip);
        fs::remove_all(dir / "out");
        fs::create_directories(dir / "out");
        CCrateUnZip unzip;
        ASSERT_EQ(unzip.Open((dir / "t.zip").c_str()), 1);
        unzip.SetPassword(kPassword.c_str());
        std::string bytes;
        EXPECT_FALSE(ExtractToString(unzip, 0, &bytes));
        EXPECT_EQ(unzip.GetLastError(), c.code);
        EXPECT_EQ(bytes.size(), 0u);
        CCrateMemIO output;
        EXPECT_EQ(unzip.ExtractCurrentItemToOutput(&output), 0);
        EXPECT_EQ(output.GetSize(), 0);
        EXPECT_EQ(unzip.ExtractCurrentItemToFolder(Wide(dir / "out").c_str(), nullptr), 0);
        EXPECT_EQ(unzip.GetLastError(), c.code);
        EXPECT_TRUE(fs::is_empty(dir / "out"));
        // The other entry is untouched.
        EXPECT_TRUE(ExtractToString(unzip, 1, &bytes));
        EXPECT_TRUE(bytes == Source("b.bin"));
    }
}
