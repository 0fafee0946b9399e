// Bond byte stream and chunk format: reading, lookups, building, writing, and
// refusal of hostile trees.
#include <memory>

#include "BondChunk.h"
#include "BondIOStdio.h"
#include "BondTestUtil.h"

namespace {

// Diag pairs one of these source names with a line to give the text an expected diagnostic must
// contain in captured standard error. The chunk code and the stdio stream report under different
// names, so each expectation picks the matching one.
const char* const kChunk = "crate/bond/BondChunk";
const char* const kStream = "crate/bond/BondIOStdio";

// Each test gets a fresh scratch folder from ScratchTest, so the fixed file names used below never
// meet files left by another test.
class BondChunkTest : public ScratchTest
{
protected:
    // Writes bytes to a file and reads one chunk from it completely.
    bool ReadChunkFrom(const Bytes& bytes, CBondChunk& chunk)
    {
        // The bytes go through a real file, so Read sees the same kind of stream a book would give
        // it. The open is only checked with EXPECT, and the result is Read's alone.
        WriteFileBytes(PathOf("chunk.bin"), bytes);
        CBondIOStdio io;
        EXPECT_TRUE(io.OpenRead(PathOf("chunk.bin").c_str()));
        return chunk.Read(io);
    }

    // io.Close() is evaluated before written, so the file is closed even after a failed write.
    // Success needs both the chunk's write and the close to succeed.
    bool WriteChunkTo(CBondChunk& chunk, const std::string& name)
    {
        CBondIOStdio io;
        EXPECT_TRUE(io.OpenWrite(PathOf(name).c_str()));
        const bool written = chunk.Write(io);
        return io.Close() && written;
    }
};

// The tests hand SetData blocks from malloc and never free them afterwards. Pattern bytes are
// copied into such a block rather than passing a vector's storage.
unsigned char* MallocCopy(const Bytes& bytes)
{
    unsigned char* copy = static_cast<unsigned char*>(std::malloc(bytes.size()));
    std::copy(bytes.begin(), bytes.end(), copy);
    return copy;
}

// ---- the stream

TEST_F(BondChunkTest, StreamReadsWithinTheFileAndReportsItsEnd)
{
    // The file holds 20 bytes. Reading 0 bytes succeeds and reading 16 leaves 4, which is not yet
    // the end. Only the 8-byte read that cannot be met fails and makes IsEOF true.
    WriteFileBytes(PathOf("f"), PatternBytes(20, 1));
    CBondIOStdio io;
    ASSERT_TRUE(io.OpenRead(PathOf("f").c_str()));
    EXPECT_EQ(io.Tell(), 0);
    EXPECT_EQ(io.GetSize(), 20);
    unsigned char buffer[32];
    EXPECT_TRUE(io.Read(buffer, 0));
    EXPECT_TRUE(io.Read(buffer, 16));
    EXPECT_FALSE(io.IsEOF());
    EXPECT_FALSE(io.Read(buffer, 8));
    EXPECT_TRUE(io.IsEOF());
}

TEST_F(BondChunkTest, StreamDiagnosticsNameTheBondSource)
{
    // The expected text is four diagnostics in exactly this order and nothing else, so an extra or
    // missing message fails the test. The wide open for writing is refused and leaves no file
    // behind.
    CBondIOStdio io;
    StderrCapture err;
    EXPECT_FALSE(io.OpenRead(PathOf("missing").c_str()));
    EXPECT_FALSE(io.OpenRead(WidePathOf("missing").c_str()));
    EXPECT_FALSE(io.OpenWrite(WidePathOf("wide").c_str()));
    ASSERT_TRUE(io.OpenWrite(PathOf("narrow").c_str()));
    // Tell answers -1 on a stream opened for writing, even right after a successful open.
    EXPECT_EQ(io.Tell(), -1);
    unsigned char header[16] = {};
    EXPECT_TRUE(io.Write(header, 16));
    EXPECT_TRUE(io.Close());
    const std::string text = err.Take();
    EXPECT_EQ(text, Diag(kStream, 27) + Diag(kStream, 38) + Diag(kStream, 57) + Diag(kStream, 111));
    EXPECT_FALSE(std::filesystem::exists(PathOf("wide")));
    // Only the 16 header bytes written through the narrow stream reach the file.
    EXPECT_EQ(std::filesystem::file_size(PathOf("narrow")), 16u);
}

// ---- reading and building

TEST_F(BondChunkTest, TreeWrittenThenReadKeepsIdsValuesOrderSizesAndData)
{
    // The tree has an integer property, a zero-length property and a text property with non-ASCII
    // characters. Its children nest two deep, and data sits on the root and on the leaves. Every
    // piece must survive a write and a read.
    CBondChunk root;
    root.ResetWithId(BondId("ROOT"));
    root.SetPropertyInt(BondId("VERS"), 7);
    root.SetProperty(BondId("NONE"), nullptr, 0);
    root.SetPropertyText(BondId("TEXT"), L"h\u00e9llo \uD55C");
    CBondChunk* first = new CBondChunk;
    first->ResetWithId(BondId("ONE_"));
    first->SetPropertyInt(BondId("SIZE"), 3);
    first->SetData(MallocCopy(PatternBytes(3, 2)), 3);
    CBondChunk* inner = new CBondChunk;
    inner->ResetWithId(BondId("DEEP"));
    inner->SetData(MallocCopy(PatternBytes(40, 3)), 40);
    first->AddChild(inner);
    root.AddChild(first);
    CBondChunk* second = new CBondChunk;
    second->ResetWithId(BondId("TWO_"));
    root.AddChild(second);
    root.SetData(MallocCopy(PatternBytes(5, 4)), 5);
    // UpdateSizes must come after every property, child and data block is set, because the written
    // headers carry these sizes. The file size is then checked against GetTotalSize.
    root.UpdateSizes();
    ASSERT_TRUE(WriteChunkTo(root, "tree.bin"));
    EXPECT_EQ(std::filesystem::file_size(PathOf("tree.bin")), root.GetTotalSize());

    CBondChunk back;
    ASSERT_TRUE(ReadChunkFrom(ReadFileBytes(PathOf("tree.bin")), back));
    EXPECT_EQ(back.GetId(), BondId("ROOT"));
    EXPECT_EQ(back.GetPropertySize(), root.GetPropertySize());
    EXPECT_EQ(back.GetChildSize(), root.GetChildSize());
    EXPECT_EQ(back.GetTotalSize(), root.GetTotalSize());
    uint32_t version = 0;
    EXPECT_TRUE(back.GetPropertyInt(BondId("VERS"), &version));
    EXPECT_EQ(version, 7u);
    // A zero-length property is found and copied with a null buffer and length 0.
    EXPECT_TRUE(back.GetPropertyBytes(BondId("NONE"), nullptr, 0));
    std::wstring text;
    EXPECT_TRUE(back.GetPropertyText(BondId("TEXT"), text, 4096));
    EXPECT_EQ(text, L"h\u00e9llo \uD55C");
    ASSERT_EQ(back.GetChildCount(), 2);
    EXPECT_EQ(back.GetChild(0)->GetId(), BondId("ONE_"));
    EXPECT_EQ(back.GetChild(1)->GetId(), BondId("TWO_"));
    // Child offsets count from the chunk's start: a 16-byte header, then the property area, then
    // the children in order. With a 40-byte property area, the first child would start at 56 and
    // the second at 56 plus the first child's total size.
    EXPECT_EQ(back.GetChildOffsetAt(0), 16u + back.GetPropertySize());
    EXPECT_EQ(back.GetChildOffset(back.GetChild(1)), 16u + back.GetPropertySize() + back.GetChild(0)->GetTotalSize());
    const CBondChunk* deep = back.GetChild(0)->FindChild(BondId("DEEP"));
    ASSERT_NE(deep, nullptr);
    EXPECT_EQ(Bytes(deep->GetData(), deep->GetData() + deep->GetDataSize()), PatternBytes(40, 3));
    EXPECT_EQ(Bytes(back.GetData(), back.GetData() + 5), PatternBytes(5, 4));
}

// Each property entry is a 4-byte id, a 4-byte length and the value. Here "ABCD" takes 8 + 0 bytes
// and "EFGH" takes 8 + 2, so 18 bytes fill the area exactly.
TEST_F(BondChunkTest, PropertyAreaEdgeCases)
{
    struct Case
    {
        const char* what;
        uint32_t declaredPropertySize;  // of a chunk holding "ABCD" (length 0) then "EFGH" (length 2)
        uint32_t firstId;
        bool readable;
        int line;  // expected diagnostic, 0 for none
    };
    const Case cases[] = {
        {"exact", 18, BondId("ABCD"), true, 0},
        {"one byte short", 17, BondId("ABCD"), false, 492},
        {"one byte long", 19, BondId("ABCD"), false, 35},
        {"id zero", 18, 0, false, 38},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes bytes;
        // Child and data sizes are 0, so the declared property size alone decides how much of the
        // 18 bytes that follow belongs to the area. A size of 17 cuts the second value short by
        // one byte, and 19 claims one byte beyond what was written.
        PutHeader(bytes, "PROP", c.declaredPropertySize, 0, 0);
        PutU32(bytes, c.firstId);
        PutU32(bytes, 0);
        PutU32(bytes, BondId("EFGH"));
        PutU32(bytes, 2);
        bytes.push_back('x');
        bytes.push_back('y');
        CBondChunk chunk;
        StderrCapture err;
        EXPECT_EQ(ReadChunkFrom(bytes, chunk), c.readable);
        const std::string text = err.Take();
        // A case that reads cleanly must print nothing at all. A refused case must print its own
        // diagnostic.
        if (c.line)
            EXPECT_TRUE(HasDiag(text, kChunk, c.line)) << text;
        else
            EXPECT_EQ(text, "");
        if (c.readable) {
            EXPECT_TRUE(chunk.GetPropertyBytes(BondId("ABCD"), nullptr, 0));
            EXPECT_EQ(chunk.FindProperty(BondId("EFGH"))->length, 2u);
        }
    }
}

// Sixteen zero bytes make a header with id 0 and all sizes 0. This is accepted as an empty chunk
// of total size 16, even though an id of 0 is refused for a property.
TEST_F(BondChunkTest, SixteenZeroBytesAreAnEmptyChunk)
{
    CBondChunk chunk;
    ASSERT_TRUE(ReadChunkFrom(Bytes(16, 0), chunk));
    EXPECT_EQ(chunk.GetId(), 0u);
    EXPECT_EQ(chunk.GetTotalSize(), 16u);
}

TEST_F(BondChunkTest, LookupsAndSetPropertyActOnTheFirstDuplicate)
{
    Bytes bytes;
    // The property area of 24 bytes holds two entries of 8 + 4 bytes under the same id. The child
    // area of 32 bytes holds two empty 16-byte headers, also with one id.
    PutHeader(bytes, "DUPS", 24, 32, 0);
    for (uint32_t value : {1u, 2u}) {
        PutU32(bytes, BondId("SAME"));
        PutU32(bytes, 4);
        PutU32(bytes, value);
    }
    PutHeader(bytes, "KIDA", 0, 0, 0);
    PutHeader(bytes, "KIDA", 0, 0, 0);
    CBondChunk chunk;
    ASSERT_TRUE(ReadChunkFrom(bytes, chunk));
    uint32_t value = 0;
    EXPECT_TRUE(chunk.GetPropertyInt(BondId("SAME"), &value));
    EXPECT_EQ(value, 1u);
    EXPECT_EQ(chunk.FindChild(BondId("KIDA")), chunk.GetChild(0));
    // The read that follows sees 9, so SetPropertyInt overwrote the first "SAME" entry, the same
    // one the lookup answers, rather than adding a third.
    chunk.SetPropertyInt(BondId("SAME"), 9);
    EXPECT_TRUE(chunk.GetPropertyInt(BondId("SAME"), &value));
    EXPECT_EQ(value, 9u);
    EXPECT_EQ(chunk.FindProperty(BondId("MISS")), nullptr);
    EXPECT_EQ(chunk.FindChild(BondId("MISS")), nullptr);
}

TEST(BondChunkQuery, PropertyValuesAreCheckedForSizeAndDecodedAsText)
{
    CBondChunk chunk;
    // The value is UTF-16LE units 'X' and 'Y', then a zero unit, then 'Z' and a lone odd byte.
    // Decoding stops at the zero unit, which gives "XY".
    const unsigned char xyz[] = {'X', 0, 'Y', 0, 0, 0, 'Z', 0, 'W'};
    chunk.SetProperty(BondId("TEXT"), xyz, sizeof xyz);
    // 16380 bytes decode to 8190 units and are accepted, while 16381 bytes are refused. The three
    // failing calls below leave exactly two diagnostics between them.
    chunk.SetProperty(BondId("OK16"), Bytes(16380, 'a').data(), 16380);
    chunk.SetProperty(BondId("BIG_"), Bytes(16381, 'a').data(), 16381);
    chunk.SetPropertyText(BondId("EMOJ"), L"\U0001F600");
    std::wstring text;
    StderrCapture err;
    EXPECT_TRUE(chunk.GetPropertyText(BondId("TEXT"), text, 4096));
    EXPECT_EQ(text, L"XY");
    EXPECT_TRUE(chunk.GetPropertyText(BondId("OK16"), text, 4096));
    EXPECT_EQ(text.size(), 8190u);
    EXPECT_FALSE(chunk.GetPropertyText(BondId("BIG_"), text, 4096));
    EXPECT_FALSE(chunk.GetPropertyText(BondId("MISS"), text, 4096));
    uint32_t value;
    EXPECT_FALSE(chunk.GetPropertyInt(BondId("TEXT"), &value));
    EXPECT_EQ(err.Take(), Diag(kChunk, 368) + Diag(kChunk, 346));
    const SBondProperty* emoji = chunk.FindProperty(BondId("EMOJ"));
    // A code point above U+FFFF is stored as a surrogate pair: 2 units, 4 bytes. BondDecodeText
    // returns the two units as they are, without combining them.
    ASSERT_EQ(emoji->length, 4u);  // one surrogate pair
    EXPECT_EQ(BondDecodeText(emoji->value, emoji->length), std::wstring({wchar_t(0xD83D), wchar_t(0xDE00)}));
}

TEST(BondChunkQuery, ChildOffsetsOfMissingChildrenAreZero)
{
    // A chunk that is not a child and an index past the last child both answer 0, each with a
    // diagnostic. A real child offset is at least 16, after the header.
    CBondChunk parent, stranger;
    parent.AddChild(new CBondChunk);
    StderrCapture err;
    EXPECT_EQ(parent.GetChildOffset(&stranger), 0u);
    EXPECT_EQ(parent.GetChildOffsetAt(1), 0u);
    EXPECT_EQ(err.Take(), Diag(kChunk, 440) + Diag(kChunk, 407));
}

TEST_F(BondChunkTest, WriteFailuresStopAndReport)
{
    // The file "ro" exists so that OpenRead succeeds, which gives a stream open only for reading
    // for the write to fail on.
    WriteFileBytes(PathOf("ro"), Bytes(4, 0));
    struct Case
    {
        const char* what;
        bool readOnlyStream;
        bool zeroIdInChild;
        std::vector<int> lines;
    };
    // Each case expects the exact chain of diagnostics a failed write prints. The read-only case
    // starts with the stream's diagnostic.
    const Case cases[] = {
        {"stream not writable", true, false, {68, 214, 251}},
        {"property id 0 in a child", false, true, {15, 225, 254, 236, 257}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CBondChunk root;
        root.ResetWithId(BondId("ROOT"));
        CBondChunk* child = new CBondChunk;
        if (c.zeroIdInChild)
            child->SetPropertyInt(0, 1);
        root.AddChild(child);
        CBondIOStdio io;
        ASSERT_TRUE(c.readOnlyStream ? io.OpenRead(PathOf("ro").c_str()) : io.OpenWrite(PathOf("w").c_str()));
        StderrCapture err;
        EXPECT_FALSE(root.Write(io));
        std::string expected;
        for (int line : c.lines)
            expected += Diag(line == 68 ? kStream : kChunk, line);
        EXPECT_EQ(err.Take(), expected);
    }
}

// ---- hostile input

Bytes NestedChunks(int levels)
{
    // Each header declares a child area exactly as long as the headers after it, which gives a
    // single chain. For 3 levels the child sizes are 32, 16 and 0, in 48 bytes.
    Bytes bytes;
    for (int i = 0; i < levels; ++i)
        PutHeader(bytes, "NEST", 0, static_cast<uint32_t>(16 * (levels - 1 - i)), 0);
    return bytes;
}

TEST_F(BondChunkTest, NestingIsBoundedAtSixtyFourLevels)
{
    CBondChunk chunk;
    // Exactly kMaxLevels levels still read. One more level, or 100000 levels (1.6 MB of headers),
    // are refused with the nesting diagnostic.
    EXPECT_TRUE(ReadChunkFrom(NestedChunks(CBondChunk::kMaxLevels), chunk));
    for (int levels : {CBondChunk::kMaxLevels + 1, 100000}) {
        StderrCapture err;
        EXPECT_FALSE(ReadChunkFrom(NestedChunks(levels), chunk)) << levels;
        EXPECT_TRUE(HasDiag(err.Take(), kChunk, 516));
    }
}

// Each case declares a length that the 8 trailing bytes cannot back. The read must print the
// refusal and never the diagnostic that would follow a believed length.
TEST_F(BondChunkTest, DeclaredLengthsBeyondTheFileAreRefusedBeforeAllocating)
{
    struct Case
    {
        const char* what;
        uint32_t p, c, d, valueLength;
        int refusedLine;  // printed when the length is refused
        int readLine;     // printed only if the length had been believed
    };
    const Case cases[] = {
        {"property value", 8, 0, 0, 0xFFFFFFF0u, 44, 45},
        {"child area", 0, 0xFFFFFFF0u, 0, 0, 524, 516},
        {"data area", 0, 0, 0xFFFFFFF0u, 0, 543, 544},
        {"data area one byte over", 0, 0, 9, 0, 543, 544},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes bytes;
        PutHeader(bytes, "HUGE", c.p, c.c, c.d);
        // A property size of 8 holds just one entry's id and length, so its value length of
        // 0xFFFFFFF0 is checked against what the file still has.
        if (c.p) {
            PutU32(bytes, BondId("VALU"));
            PutU32(bytes, c.valueLength);
        }
        // These eight filler bytes are why a data size of 9 is exactly one byte over.
        bytes.resize(bytes.size() + 8, 0xAB);
        CBondChunk chunk;
        StderrCapture err;
        EXPECT_FALSE(ReadChunkFrom(bytes, chunk));
        const std::string text = err.Take();
        EXPECT_TRUE(HasDiag(text, kChunk, c.refusedLine)) << text;
        EXPECT_FALSE(HasDiag(text, kChunk, c.readLine)) << text;
    }
}

}  // namespace
