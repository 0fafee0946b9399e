// Entry descrambling modes.
#include <cstring>

#include "BondEncr.h"
#include "BondTestUtil.h"

namespace {

const char* const kEncr = "crate/bond/BondEncr";

// The key is 16 bytes of zeros except byte 8. It is copied into the four 32-bit words SetKey
// takes, so byte 8 becomes the first byte of words[2].
CBondEncr Scrambler(int mode, unsigned char keyByte8)
{
    unsigned char key[16] = {};
    key[8] = keyByte8;
    uint32_t words[4];
    std::memcpy(words, key, sizeof words);
    CBondEncr encr;
    encr.SetKey(words);
    encr.SetMode(mode);
    return encr;
}

// Each byte is XORed with key byte 8, or with 0xFF when that byte is 0. For example, 0x11 ^ 0xFF =
// 0xEE. With key byte 0x5A, zero bytes become 0x5A.
TEST(BondEncr, FixedByteModeXorsKeyByteEightOrFF)
{
    CBondEncr zeroKey = Scrambler(CBondEncr::kFixedByte, 0x00);
    Bytes bytes = {0x00, 0x11, 0xFF};
    EXPECT_TRUE(zeroKey.Decode(bytes.data(), 3));
    EXPECT_EQ(bytes, (Bytes{0xFF, 0xEE, 0x00}));

    CBondEncr key5A = Scrambler(CBondEncr::kFixedByte, 0x5A);
    Bytes zeros(1000, 0);
    EXPECT_TRUE(key5A.Decode(zeros.data(), 1000));
    EXPECT_EQ(zeros, Bytes(1000, 0x5A));
}

TEST(BondEncr, CounterModeRunsAcrossCallsAndRestartsPerEntry)
{
    // On zero input the output equals the byte's index modulo 256. Any split gives the same 300
    // bytes, so the counter carries across Decode calls, and ResetCounter restarts it at 0 for the
    // next entry.
    Bytes expected(300);
    for (size_t i = 0; i < expected.size(); ++i)
        expected[i] = static_cast<unsigned char>(i);
    for (int split : {300, 7, 1, 255, 257}) {
        SCOPED_TRACE(split);
        CBondEncr encr = Scrambler(CBondEncr::kCounter, 0);
        for (int entry = 0; entry < 2; ++entry) {
            encr.ResetCounter();
            Bytes bytes(300, 0);
            EXPECT_TRUE(encr.Decode(bytes.data(), split));
            EXPECT_TRUE(encr.Decode(bytes.data() + split, 300 - split));
            EXPECT_EQ(bytes, expected);
        }
    }
}

TEST(BondEncr, EveryModeIsItsOwnInverse)
{
    const Bytes plain = PatternBytes(10001, 5);
    for (int mode : {0, 1, 2}) {
        SCOPED_TRACE(mode);
        CBondEncr encr = Scrambler(mode, 0x37);
        Bytes bytes = plain;
        EXPECT_TRUE(encr.Decode(bytes.data(), static_cast<int>(bytes.size())));
        // Only mode 0 leaves the bytes unchanged. A second pass after ResetCounter restores the
        // plain bytes in every mode.
        EXPECT_EQ(bytes == plain, mode == 0);
        encr.ResetCounter();
        EXPECT_TRUE(encr.Decode(bytes.data(), static_cast<int>(bytes.size())));
        EXPECT_EQ(bytes, plain);
    }
}

TEST(BondEncr, KeyTableAndInvalidModesRefuseData)
{
    struct Case
    {
        int mode;
        bool valid;
        int line;
    };
    // Mode 256 passes CheckMode, but Decode still refuses the data. Modes 3 and 512 fail
    // CheckMode, and the same invalid-mode diagnostic is printed by CheckMode and again by Decode.
    // In every case the bytes stay untouched.
    for (const Case& c : {Case{256, true, 162}, Case{3, false, 175}, Case{512, false, 175}}) {
        SCOPED_TRACE(c.mode);
        CBondEncr encr = Scrambler(c.mode, 0x37);
        Bytes bytes(10, 0x42);
        StderrCapture err;
        EXPECT_EQ(encr.CheckMode(), c.valid);
        EXPECT_FALSE(encr.Decode(bytes.data(), 10));
        EXPECT_EQ(bytes, Bytes(10, 0x42));
        EXPECT_EQ(err.Take(), (c.valid ? "" : Diag(kEncr, 175)) + Diag(kEncr, c.line));
    }
}

TEST(BondEncr, ResetReturnsToPlainMode)
{
    CBondEncr encr = Scrambler(CBondEncr::kFixedByte, 0x37);
    // After Reset the mode is kNone, so decoding leaves the bytes as they are even though a key
    // was set.
    encr.Reset();
    EXPECT_EQ(encr.GetMode(), CBondEncr::kNone);
    Bytes bytes(8, 1);
    EXPECT_TRUE(encr.Decode(bytes.data(), 8));
    EXPECT_EQ(bytes, Bytes(8, 1));
}

}  // namespace
