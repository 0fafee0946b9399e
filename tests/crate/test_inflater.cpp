// The deflate decoder and the CRC-32 of ZIP data, against zlib: streams
// compressed by zlib's deflate in its different block kinds, handed in and
// taken out in pieces of every size, cut short, damaged.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <random>
#include <string>

#include "CrateInflater.h"

namespace {

// Line i holds the number i*7919 % 10007, so the lines differ but share their words and deflate
// finds many matches; for example, i = 2 gives 15838 % 10007 = 5831.
std::string Text(int lines)
{
    std::string text;
    for (int i = 0; i < lines; ++i)
        text += "line " + std::to_string(i * 7919 % 10007) + " of the page\n";
    return text;
}

// The bytes depend only on the seed, so a failing case repeats exactly. Each byte is the low 8
// bits of one mt19937 output, left after the char cast.
std::string Random(size_t size, unsigned seed)
{
    std::mt19937 generator(seed);
    std::string bytes(size, '\0');
    for (char& c : bytes)
        c = static_cast<char>(generator());
    return bytes;
}

// Raw deflate data of plain made by zlib; flushEvery > 0 ends a block with a
// sync flush (an empty stored block) after every flushEvery bytes. With a
// dictionary, matches may reach back into it, before the stream's first byte.
std::string Deflate(const std::string& plain, int level, int strategy, size_t flushEvery = 0,
                    const std::string& dictionary = "")
{
    z_stream stream{};
    // The negative window bits make zlib write raw deflate with a 32 KiB window, with no zlib
    // header and no Adler-32 trailer.
    EXPECT_EQ(deflateInit2(&stream, level, Z_DEFLATED, -MAX_WBITS, 8, strategy), Z_OK);
    // The dictionary is set before the first deflate call, so matches can point into it. The
    // decoder is never given this dictionary, and DamagedDataFails relies on that.
    if (!dictionary.empty())
        deflateSetDictionary(&stream, reinterpret_cast<const Bytef*>(dictionary.data()),
                             static_cast<uInt>(dictionary.size()));
    // avail_out is never refilled, so all the output must fit in this one buffer. The margin
    // beyond deflateBound leaves room for the bytes that sync flushes add.
    std::string out(deflateBound(&stream, plain.size()) + 64 + plain.size() / 100, '\0');
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    // With no flush interval, one step covers the whole input, so the loop runs once with
    // Z_FINISH. The max with 1 keeps the step nonzero for empty input, where length is 0 and last
    // is already true on the first pass.
    const size_t step = flushEvery ? flushEvery : std::max<size_t>(plain.size(), 1);
    for (size_t done = 0;;) {
        const size_t length = std::min(step, plain.size() - done);
        // zlib's next_in is non-const, so the const is cast away; deflate only reads this input.
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(plain.data() + done));
        stream.avail_in = static_cast<uInt>(length);
        done += length;
        const bool last = done == plain.size();
        // Earlier pieces end with Z_SYNC_FLUSH, which returns Z_OK. Only the final Z_FINISH
        // returns Z_STREAM_END.
        EXPECT_EQ(deflate(&stream, last ? Z_FINISH : Z_SYNC_FLUSH), last ? Z_STREAM_END : Z_OK);
        if (last)
            break;
    }
    // total_out is the compressed length, so the unused tail of the bound is dropped.
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

struct SDecoded
{
    // The result starts at kMore so Inflate's loop runs at least once.
    CCrateInflater::EResult result = CCrateInflater::kMore;
    std::string plain;
    bool endedEarly = false;  // a result other than kMore before the input ran out
};

// Hands data to a decoder inputPiece bytes at a time, takes output room bytes
// at a time, until it answers something other than kMore.
SDecoded Inflate(const std::string& data, size_t inputPiece, int room)
{
    CCrateInflater inflater;
    EXPECT_TRUE(inflater.IsReady());
    SDecoded decoded;
    std::string buffer(room, '\0');
    size_t given = 0;
    // Every call takes input, yields output or ends, and no stream here
    // holds more than 4 MiB: so many calls are enough even for a decoder that stalls.
    const size_t callLimit = data.size() + (size_t(4) << 20) / room + 100;
    for (size_t calls = 0; decoded.result == CCrateInflater::kMore && calls < callLimit; ++calls) {
        // Input is handed over only when the decoder asks for it and some is left. After the last
        // piece, calls go on without input, so a cut stream must end as kDamaged and not keep
        // answering kMore.
        if (inflater.NeedsInput() && given < data.size()) {
            const size_t length = std::min(inputPiece, data.size() - given);
            // length is at most the remaining data, so even a piece size of 1 << 30 fits in an int
            // here.
            inflater.SetInput(reinterpret_cast<const unsigned char*>(data.data() + given), static_cast<int>(length));
            given += length;
        }
        // produced starts at -1, so a decoder that never sets it fails EXPECT_GE.
        int produced = -1;
        decoded.result = inflater.Inflate(reinterpret_cast<unsigned char*>(buffer.data()), room, &produced);
        EXPECT_GE(produced, 0);
        EXPECT_LE(produced, room);
        decoded.plain.append(buffer, 0, produced);
    }
    // endedEarly is set only for kDamaged answered while some input was never handed over.
    decoded.endedEarly = decoded.result == CCrateInflater::kDamaged && given < data.size();
    return decoded;
}

}  // namespace

TEST(Inflater, DecodesEveryKindOfBlockInPiecesOfAnySize)
{
    const std::string text = Text(6000);
    const std::string noise = Random(70000, 1);
    const struct
    {
        const char* label;
        std::string plain;
        int level;
        int strategy;
        size_t flushEvery;
    } streams[] = {
        {"empty", "", 6, Z_DEFAULT_STRATEGY, 0},
        {"one byte", "x", 6, Z_DEFAULT_STRATEGY, 0},
        {"dynamic blocks", text, 9, Z_DEFAULT_STRATEGY, 0},
        {"fixed blocks", text, 6, Z_FIXED, 0},
        {"literals only", text, 6, Z_HUFFMAN_ONLY, 0},
        {"stored blocks", text, 0, Z_DEFAULT_STRATEGY, 0},
        {"incompressible", noise, 6, Z_DEFAULT_STRATEGY, 0},
        {"sync flushes", text, 1, Z_DEFAULT_STRATEGY, 1000},
    };
    // {1,1} moves one byte each way, {7,3} cuts across block and code boundaries, and 1 << 30
    // hands over the whole stream in one call. A room of 1 MiB holds any whole plain here.
    const struct
    {
        size_t inputPiece;
        int room;
    } pieces[] = {{1, 1}, {1, 70000}, {7, 3}, {4096, 4096}, {1u << 30, 1}, {1u << 30, 1 << 20}};
    for (const auto& s : streams) {
        const std::string data = Deflate(s.plain, s.level, s.strategy, s.flushEvery);
        for (const auto& p : pieces) {
            SCOPED_TRACE(std::string(s.label) + ", input by " + std::to_string(p.inputPiece) + ", room " +
                         std::to_string(p.room));
            const SDecoded decoded = Inflate(data, p.inputPiece, p.room);
            EXPECT_EQ(decoded.result, CCrateInflater::kEnd);
            // Comparing with == keeps a mismatch from printing both whole texts.
            EXPECT_TRUE(decoded.plain == s.plain);
        }
    }
}

TEST(Inflater, BytesAfterTheFinalBlockAreLeftAlone)
{
    const std::string text = Text(300);
    // The whole stream and the trailing bytes arrive together in one piece. The decoder must stop
    // at kEnd and must not add the trailing bytes to the plain output.
    const SDecoded decoded = Inflate(Deflate(text, 6, Z_DEFAULT_STRATEGY) + "PK\x07\x08 trailing", 1u << 20, 4096);
    EXPECT_EQ(decoded.result, CCrateInflater::kEnd);
    EXPECT_TRUE(decoded.plain == text);
}

TEST(Inflater, EveryCutOfAStreamFails)
{
    // Both streams, one with a sync flush every 2000 bytes and one of stored blocks, are cut at
    // every length from 0 up to one short of whole. At cut 0 no input is ever given, yet the
    // answer must still be kDamaged.
    for (const auto& data : {Deflate(Text(300), 6, Z_DEFAULT_STRATEGY, 2000), Deflate(Text(100), 0, Z_DEFAULT_STRATEGY)}) {
        for (size_t cut = 0; cut < data.size(); ++cut) {
            SCOPED_TRACE("cut at " + std::to_string(cut) + " of " + std::to_string(data.size()));
            for (size_t piece : {size_t(1), size_t(64), data.size()}) {
                const SDecoded decoded = Inflate(data.substr(0, cut), piece, 4096);
                EXPECT_EQ(decoded.result, CCrateInflater::kDamaged);
                // The damage must be reported only after all the cut input was handed over, never
                // earlier.
                EXPECT_FALSE(decoded.endedEarly);
            }
        }
    }
}

TEST(Inflater, DamagedDataFails)
{
    const std::string text = Text(2000);
    const struct
    {
        const char* label;
        std::string data;
    } cases[] = {
        {"reserved block type", std::string(100, '\xFF')},
        {"distance before the first byte", Deflate(text, 6, Z_DEFAULT_STRATEGY, 0, text.substr(0, 5000))},
    };
    for (const auto& c : cases) {
        // Each case is fed one byte at a time and also whole, so damage is found at any piece
        // boundary.
        for (size_t piece : {size_t(1), c.data.size()}) {
            SCOPED_TRACE(std::string(c.label) + ", input by " + std::to_string(piece));
            EXPECT_EQ(Inflate(c.data, piece, 1 << 20).result, CCrateInflater::kDamaged);
        }
    }
}

TEST(Crc32, EqualsZlibsForAnyLengthAlignmentAndSplit)
{
    const std::string bytes = Random(70000, 2);
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    // Offsets 0, 1, 3 and 8 start at different alignments. Lengths 0 to 299 cover short inputs and
    // every tail length.
    for (size_t offset : {0, 1, 3, 8}) {
        for (size_t length = 0; length < 300; ++length)
            ASSERT_EQ(CrateCrc32(0, data + offset, length), crc32(0, data + offset, static_cast<uInt>(length)))
                << "offset " << offset << ", length " << length;
        const size_t length = bytes.size() - offset;
        const uint32_t whole = crc32(0, data + offset, static_cast<uInt>(length));
        EXPECT_EQ(CrateCrc32(0, data + offset, length), whole);
        for (size_t split : {size_t(1), size_t(15), size_t(4096), length / 3}) {
            const uint32_t head = CrateCrc32(0, data + offset, split);
            // Passing the head's CRC as the start value must continue the same checksum; for
            // example, split 1 then the rest equals the CRC of the whole.
            EXPECT_EQ(CrateCrc32(head, data + offset + split, length - split), whole) << "split " << split;
        }
    }
}
