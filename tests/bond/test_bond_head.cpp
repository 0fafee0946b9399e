// Loading of the "HEAD" chunk of a ZTK book.
#include <cstring>

#include "BondDef_ZTK.h"
#include "BondIOStdio.h"
#include "BondTestUtil.h"

namespace {

const char* const kHead = "crate/bond/BondDef_ZTK";

class BondHeadTest : public ScratchTest
{
protected:
    // Writes head to a file and reads it back with ReadBondHead.
    bool Load(CBondChunk& head)
    {
        // Sizes are updated before the write so the headers match the contents. The inner scope
        // ends the writing stream's life before the same file is opened again for reading.
        head.UpdateSizes();
        {
            CBondIOStdio out;
            EXPECT_TRUE(out.OpenWrite(PathOf("head.bin").c_str()));
            EXPECT_TRUE(head.Write(out));
        }
        CBondIOStdio io;
        EXPECT_TRUE(io.OpenRead(PathOf("head.bin").c_str()));
        CBondChunk loaded;
        // Results land in the fixture's members, which a test may preset to see what ReadBondHead
        // overwrites or keeps.
        return ReadBondHead(io, loaded, m_info, m_guid, m_uuid, m_encr);
    }

    static void NewHead(CBondChunk& head) { head.ResetWithId(BondId("HEAD")); }

    SBondBookInfo m_info;
    unsigned char m_guid[16] = {};
    unsigned char m_uuid[16] = {};
    CBondEncr m_encr;
};

TEST_F(BondHeadTest, HeadWithoutPropertiesIsAcceptedWithThreeDiagnostics)
{
    CBondChunk head;
    NewHead(head);
    // A preset title shows that ReadBondHead clears text it does not find, instead of leaving it
    // stale.
    m_info.title = L"stale";
    StderrCapture err;
    EXPECT_TRUE(Load(head));
    // A HEAD with no properties is still accepted. It prints three diagnostics, sets hasInfo to 0
    // and leaves the mode at kNone.
    EXPECT_EQ(err.Take(), Diag(kHead, 27) + Diag(kHead, 29) + Diag(kHead, 34));
    EXPECT_EQ(m_info.hasInfo, 0);
    EXPECT_EQ(m_info.title, L"");
    EXPECT_EQ(m_encr.GetMode(), CBondEncr::kNone);
}

TEST_F(BondHeadTest, EveryFieldIsRead)
{
    CBondChunk head;
    NewHead(head);
    unsigned char guid[16], uuid[16], fileTime[8] = {};
    for (int i = 0; i < 16; ++i) {
        guid[i] = static_cast<unsigned char>(i + 1);
        uuid[i] = static_cast<unsigned char>(0xF0 - i);
    }
    head.SetProperty(BondId("GUID"), guid, 16);
    head.SetProperty(BondId("UUID"), uuid, 16);
    head.SetProperty(BondId("FTIM"), fileTime, 8);
    head.SetPropertyInt(BondId("DIRE"), 3);
    head.SetPropertyInt(BondId("ENCR"), 1);
    head.SetPropertyInt(BondId("UCRC"), 0xCAFEF00D);
    // Each text id is paired with the SBondBookInfo member it should fill. Every value ends in its
    // own id, so two swapped fields would show.
    const struct { const char* id; std::wstring SBondBookInfo::*field; } texts[] = {
        {"TITL", &SBondBookInfo::title},  {"ISBN", &SBondBookInfo::isbn},
        {"WRTR", &SBondBookInfo::writer}, {"PUBL", &SBondBookInfo::publisher},
        {"DATE", &SBondBookInfo::date},   {"GENR", &SBondBookInfo::genre},
        {"COPY", &SBondBookInfo::rights}, {"LINK", &SBondBookInfo::link},
        {"MAKR", &SBondBookInfo::maker},  {"COMT", &SBondBookInfo::comment},
        {"OWNR", &SBondBookInfo::owner},
    };
    for (const auto& text : texts) {
        const char id[5] = {text.id[0], text.id[1], text.id[2], text.id[3], 0};
        head.SetPropertyText(BondId(id), L"\uC81C\u984C " + std::wstring(id, id + 4));
    }
    StderrCapture err;
    ASSERT_TRUE(Load(head));
    EXPECT_EQ(err.Take(), "");
    EXPECT_EQ(std::memcmp(m_guid, guid, 16), 0);
    EXPECT_EQ(std::memcmp(m_uuid, uuid, 16), 0);
    EXPECT_EQ(m_info.dire, 3u);
    EXPECT_EQ(m_info.ucrc, 0xCAFEF00Du);
    EXPECT_EQ(m_info.hasInfo, 1);
    for (const auto& text : texts)
        EXPECT_EQ(m_info.*text.field, L"\uC81C\u984C " + std::wstring(text.id, text.id + 4));
    EXPECT_EQ(m_encr.GetMode(), 1);
    Bytes zero(1, 0);
    m_encr.Decode(zero.data(), 1);
    // Mode 1 applied to one zero byte yields the UUID's byte 8 (0xE8 here), which shows the key
    // was taken from the UUID.
    EXPECT_EQ(zero[0], uuid[8]);  // the key is the UUID
}

TEST_F(BondHeadTest, OwnerAloneOrAnOversizedTitleSetsNoBookInformation)
{
    CBondChunk head;
    NewHead(head);
    head.SetPropertyText(BondId("OWNR"), L"me");
    // 16382 bytes exceed the 16380 the text decoder accepts, so the title is refused with the
    // chunk's diagnostic. An owner alone does not set hasInfo, though the owner is still read.
    head.SetProperty(BondId("TITL"), Bytes(16382, 'a').data(), 16382);
    StderrCapture err;
    ASSERT_TRUE(Load(head));
    EXPECT_TRUE(HasDiag(err.Take(), "crate/bond/BondChunk", 368));
    EXPECT_EQ(m_info.hasInfo, 0);
    EXPECT_EQ(m_info.title, L"");
    EXPECT_EQ(m_info.owner, L"me");
}

TEST_F(BondHeadTest, ScramblingWithoutUuidKeepsThePreviousKeyBytes)
{
    CBondChunk head;
    NewHead(head);
    head.SetPropertyInt(BondId("ENCR"), 1);
    // With scrambling on and no UUID property, the key comes from whatever m_uuid already holds.
    // Here that is the preset 0x21.
    m_uuid[8] = 0x21;
    StderrCapture err;
    ASSERT_TRUE(Load(head));
    Bytes zero(1, 0);
    m_encr.Decode(zero.data(), 1);
    EXPECT_EQ(zero[0], 0x21);
}

TEST_F(BondHeadTest, AnotherIdOrAnUnreadableChunkFails)
{
    CBondChunk other;
    other.ResetWithId(BondId("HEAF"));
    {
        StderrCapture err;
        EXPECT_FALSE(Load(other));
        // An id differing in one letter is refused with one diagnostic.
        EXPECT_EQ(err.Take(), Diag(kHead, 22));
    }
    // Ten bytes cannot hold a 16-byte chunk header, so the read fails before any id check.
    WriteFileBytes(PathOf("short.bin"), Bytes(10, 0));
    CBondIOStdio io;
    ASSERT_TRUE(io.OpenRead(PathOf("short.bin").c_str()));
    CBondChunk loaded;
    StderrCapture err;
    EXPECT_FALSE(ReadBondHead(io, loaded, m_info, m_guid, m_uuid, m_encr));
    EXPECT_TRUE(HasDiag(err.Take(), kHead, 17));
}

}  // namespace
