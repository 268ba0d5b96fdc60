// The encoder's parts: Huffman codes, blocks of chosen items read by the independent readers, and
// round trips of whole inputs through liblhasa's decoder.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <ostream>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "BitWriter.h"
#include "BlockWriter.h"
#include "Huffman.h"
#include "LevelTwoHeader.h"
#include "LhEncoder.h"
#include "RelaxLengths.h"
#include "StrictDecoder.h"
#include "TestSupport.h"
#include "WorkerPool.h"

namespace tovra::lha
{
namespace
{

using test::Bytes;

// ---------------------------------------------------------------------------------------------
// Huffman codes

struct FrequencyCase
{
    // Used as the test name through the generator lambda, so it must be unique in its suite and
    // hold only letters, digits and underscores.
    const char* label;
    // Indexed by symbol; a zero marks a symbol that does not occur and must end up with length 0.
    std::vector<std::uint32_t> freq;
};

// Cases print as their label (in test names and failure messages).
void PrintTo(const FrequencyCase& c, std::ostream* os)
{
    *os << c.label;
}

// Fibonacci weights turn the Huffman tree into a chain, one level per symbol, which is the deepest
// tree for a given total and so forces the length limit to act. The values fit 32 bits up to a
// count of 47. A count below 2 still gives two entries.
std::vector<std::uint32_t> Fibonacci(unsigned count)
{
    std::vector<std::uint32_t> freq{1, 1};
    while (freq.size() < count)
    {
        freq.push_back(freq[freq.size() - 1] + freq[freq.size() - 2]);
    }
    return freq;
}

// A wide alphabet with many unused symbols and very uneven weights, so that unused symbols lie
// between short and long codes.
std::vector<std::uint32_t> Sparse()
{
    std::vector<std::uint32_t> freq(510, 0);
    const Bytes noise = test::RandomBytes(510, 3);
    for (std::size_t i = 0; i < freq.size(); ++i)
    {
        // A byte below 100 leaves the symbol unused; the others are squared, and every seventh
        // index is raised a thousandfold. A byte of 200 gives 40000 at index 8 but 40000000 at
        // index 7.
        freq[i] = noise[i] < 100 ? 0U : noise[i] * noise[i] * (i % 7 == 0 ? 1000U : 1U);
    }
    return freq;
}

class HuffmanTest : public testing::TestWithParam<FrequencyCase>
{
};

// Checks the lengths first and then the codes made from them, because the code checks rely on a
// complete set of lengths.
TEST_P(HuffmanTest, CodeIsCompleteLimitedAndCanonical)
{
    const auto& freq = GetParam().freq;
    const auto count = static_cast<unsigned>(freq.size());
    std::vector<std::uint8_t> lengths(count);
    const unsigned used = BuildCodeLengths(freq.data(), count, lengths.data());
    ASSERT_EQ(used, static_cast<unsigned>(std::count_if(freq.begin(), freq.end(),
                                                        [](std::uint32_t f) { return f != 0; })));
    // The checks below need a real code: with no used symbol, order.front() would read an empty
    // vector, and with one the Kraft sum could not fill the code space.
    ASSERT_GE(used, 2U);
    // Kraft sum counted in units of the longest code, which keeps it in whole numbers: a code of
    // length L covers 2^(kMaxCodeLength - L) of them. Two codes of length 1 cover half each and
    // fill the space exactly.
    std::uint64_t kraft = 0;
    for (unsigned s = 0; s < count; ++s)
    {
        EXPECT_EQ(lengths[s] == 0, freq[s] == 0) << "symbol " << s;
        EXPECT_LE(lengths[s], kMaxCodeLength) << "symbol " << s;
        if (lengths[s] != 0)
        {
            kraft += std::uint64_t{1} << (kMaxCodeLength - lengths[s]);
        }
        // A more frequent symbol never has a longer code.
        for (unsigned t = 0; t < count; ++t)
        {
            // Symbols of equal frequency are left out, as their lengths may differ when the count
            // is not a power of two. Unused symbols are left out because their length 0 would fail
            // against any real code.
            if (freq[t] > freq[s] && freq[s] != 0)
            {
                ASSERT_LE(lengths[t], lengths[s]) << "symbols " << t << " and " << s;
            }
        }
    }
    // A smaller sum would mean bit patterns that no symbol owns, a larger one that some codes must
    // be prefixes of others.
    EXPECT_EQ(kraft, std::uint64_t{1} << kMaxCodeLength);

    // Canonical: ordered by (length, symbol), each code follows the one before.
    std::vector<std::uint16_t> codes(count);
    MakeCanonicalCodes(lengths.data(), count, codes.data());
    std::vector<unsigned> order;
    for (unsigned s = 0; s < count; ++s)
    {
        if (lengths[s] != 0)
        {
            order.push_back(s);
        }
    }
    // Symbols were pushed in ascending order and the sort is stable, so symbols of one length keep
    // that order. An unstable sort could swap them and make the successor check below fail on
    // correct codes.
    std::stable_sort(order.begin(), order.end(),
                     [&](unsigned a, unsigned b) { return lengths[a] < lengths[b]; });
    EXPECT_EQ(codes[order.front()], 0);
    for (std::size_t i = 1; i < order.size(); ++i)
    {
        const unsigned a = order[i - 1];
        const unsigned b = order[i];
        // Adding one gives the next code of the same length, and the shift appends zeros when the
        // length grows: after code 0 of length 1, a code of length 2 must be (0 + 1) << 1 = 2,
        // binary 10.
        EXPECT_EQ(codes[b], (codes[a] + 1U) << (lengths[b] - lengths[a])) << "symbol " << b;
    }
    const unsigned last = order.back();
    EXPECT_EQ(codes[last], (1U << lengths[last]) - 1U); // the last code is all ones
}

// The two-symbol cases need one bit each however far apart the weights are. With 510 equal weights
// the ideal code mixes two lengths, 2 codes of 8 bits and 508 of 9, since 510 is not a power of
// two.
INSTANTIATE_TEST_SUITE_P(Frequencies, HuffmanTest,
                         testing::Values(
                             FrequencyCase{
                                 "TwoSymbols", {5, 5}
},
                             FrequencyCase{"TwoUnequal", {1, 1000000}},
                             FrequencyCase{"Fibonacci19", Fibonacci(19)}, // 18 deep unlimited
                             FrequencyCase{"Fibonacci40", Fibonacci(40)}, // 39 deep unlimited
                             FrequencyCase{"Uniform510", std::vector<std::uint32_t>(510, 7)},
                             FrequencyCase{"SparseSkewed510", Sparse()}),
                         [](const auto& tp) { return std::string(tp.param.label); });

// The return value tells an empty alphabet (0) from a single used symbol (1), while the lengths
// are zero for both. A caller therefore has to look at the count before it relies on the lengths.
TEST(Huffman, FewerThanTwoSymbolsGiveNoCode)
{
    std::vector<std::uint32_t> freq(19, 0);
    // Filled with 9 so that the zeros counted at the end must have been written by
    // BuildCodeLengths.
    std::vector<std::uint8_t> lengths(19, 9);
    EXPECT_EQ(BuildCodeLengths(freq.data(), 19, lengths.data()), 0U);
    freq[4] = 10;
    EXPECT_EQ(BuildCodeLengths(freq.data(), 19, lengths.data()), 1U);
    EXPECT_EQ(std::count(lengths.begin(), lengths.end(), 0), 19);
}

// ---------------------------------------------------------------------------------------------
// Blocks of chosen items, as archives for the independent readers. These reach the table forms
// that ordinary inputs seldom produce.

struct Item
{
    unsigned length; // 0: a literal
    unsigned value;  // the literal byte, or the distance of a match
};
using Block = std::vector<Item>;

Item Literal(unsigned byte)
{
    return Item{0, byte};
}
// The length must not be 0, or the item would be taken for a literal. Distances count from 1, the
// byte just before.
Item Match(unsigned length, unsigned distance)
{
    return Item{length, distance};
}

// Builds the expected bytes straight from the items, without the encoder or a decoder, so it can
// serve as the reference for all readers. Block borders have no effect here: a match may reach
// back into the output of earlier blocks. Each distance must lie between 1 and the bytes produced
// so far.
Bytes Expand(const std::vector<Block>& blocks)
{
    Bytes out;
    for (const Block& block : blocks)
    {
        for (const Item& item : block)
        {
            if (item.length == 0)
            {
                out.push_back(static_cast<std::uint8_t>(item.value));
                continue;
            }
            for (unsigned k = 0; k < item.length; ++k)
            {
                // Copies one byte at a time because a match may overlap its own output. With "ab"
                // written, length 3 at distance 2 gives "ababa"; the last byte copied is one that
                // this match itself produced.
                out.push_back(out[out.size() - item.value]);
            }
        }
    }
    return out;
}

struct BlockCase
{
    const char* label;
    Method method;
    // A function and not the blocks themselves, so a case's data is built when its test runs and
    // not when the tests are registered.
    std::function<std::vector<Block>()> blocks;
};

// Cases print as their label (in test names and failure messages).
void PrintTo(const BlockCase& c, std::ostream* os)
{
    *os << c.label;
}

class BlockFormTest : public testing::TestWithParam<BlockCase>
{
};

// Writes the items with WriteBlock, bypassing the match search, so the case alone decides which
// symbols a block uses. The raw stream then goes to liblhasa and the strict decoder, and wrapped
// as an archive to the other readers.
TEST_P(BlockFormTest, ReadersDecodeTheBlocks)
{
    const BlockCase& c                 = GetParam();
    const MethodParameters& parameters = ParametersOf(c.method);
    const std::vector<Block> blocks    = c.blocks();
    const Bytes expected               = Expand(blocks);

    // One writer serves all blocks, since a block may end in the middle of a byte and the next one
    // goes on from that bit.
    CBitWriter bits;
    Bytes stream;
    for (const Block& block : blocks)
    {
        CItemBuffer items(block.size());
        for (const Item& item : block)
        {
            if (item.length == 0)
            {
                items.AddLiteral(static_cast<std::uint8_t>(item.value));
            }
            else
            {
                // A distance beyond the method's window is a mistake in the case, so the test
                // stops before writing a stream that no reader could decode.
                ASSERT_LE(item.value, 1U << parameters.dictionaryBits);
                items.AddMatch(item.length, item.value);
            }
        }
        WriteBlock(items, parameters.positionSymbols, parameters.positionCountBits, bits);
        // The finished bytes are copied out before Take empties them from the writer; without Take
        // the next round would append them again.
        stream.insert(stream.end(), bits.data(), bits.data() + bits.size());
        bits.Take();
    }
    // Flushed once, after the last block. Padding between blocks would shift the bits at which the
    // next block is expected.
    bits.Flush();
    stream.insert(stream.end(), bits.data(), bits.data() + bits.size());

    EXPECT_EQ(test::DecodeWithLhasa(parameters.id, stream, expected.size()), expected);
    Bytes strict;
    // StrictDecode reports through its return value: an empty string for success, otherwise the
    // reason for the refusal.
    EXPECT_EQ(test::StrictDecode(stream, expected.size(), parameters.dictionaryBits,
                                 parameters.positionSymbols, parameters.positionCountBits, strict),
              "");
    EXPECT_TRUE(strict == expected);

    MemberHeader header;
    header.method         = parameters.id;
    // The size of the coded stream tells a reader where the member ends, while the CRC below is
    // taken over the original bytes, as it checks the decoded result.
    header.compressedSize = static_cast<std::uint32_t>(stream.size());
    header.originalSize   = static_cast<std::uint32_t>(expected.size());
    // A fixed time keeps the archive's bytes the same from run to run.
    header.mtime          = 1700000000;
    header.dataCrc        = Crc16(expected.data(), expected.size());
    header.name           = "block.bin";
    Bytes archive         = BuildLevelTwoHeader(header);
    archive.insert(archive.end(), stream.begin(), stream.end());
    // A zero byte where the next header would start marks the end of the archive.
    archive.push_back(0);

    test::CTempDir dir;
    const auto archivePath = dir.path() / "block.lzh";
    const auto sourcePath  = dir.path() / "expected.bin";
    test::WriteFile(archivePath, archive);
    test::WriteFile(sourcePath, expected);
    test::ExpectOtherReadersAccept(archivePath, {
                                                    {"", sourcePath}
    });
}

Block Repeated(Item item, std::size_t times)
{
    return Block(times, item);
}

// The count is in rounds, not literals: {0, 1} with 300 gives 600 items. Each byte value occurs
// equally often, which gives all of them the same weight.
Block Alternating(std::initializer_list<unsigned> bytes, std::size_t times)
{
    Block block;
    for (std::size_t i = 0; i < times; ++i)
    {
        for (unsigned b : bytes)
        {
            block.push_back(Literal(b));
        }
    }
    return block;
}

// Every literal, every match length and distances of every position symbol of the method, in
// the last block; the blocks before fill the window (a block holds 65535 items at most).
std::vector<Block> EverySymbol(Method method)
{
    const unsigned window = 1U << ParametersOf(method).dictionaryBits;
    // Starts with one empty block so that back() is valid in the loop.
    std::vector<Block> blocks(1);
    const Bytes noise = test::RandomBytes(window, 5);
    // A full window of literals comes first so that even the farthest match of the last block has
    // bytes to copy.
    for (unsigned i = 0; i < window; ++i)
    {
        // Splitting at 30000 stays well below the limit of a block. The 65536 bytes of lh7 become
        // blocks of 30000, 30000 and 5536, while lh5 needs only one.
        if (blocks.back().size() == 30000)
        {
            blocks.emplace_back();
        }
        blocks.back().push_back(Literal(noise[i]));
    }
    Block last;
    for (unsigned i = 0; i < 256; ++i)
    {
        last.push_back(Literal(i));
    }
    for (unsigned length = kMinMatch; length <= kMaxMatch; ++length)
    {
        // Walks through the powers of two from 1 up to the window, again and again as the length
        // grows. For lh5, length 4 gives distances 16 and 17; length 13 gives 8192 twice, because
        // 8193 is cut to the window.
        const unsigned bits = length % (ParametersOf(method).dictionaryBits + 1);
        last.push_back(Match(length, std::min(window, 1U << bits)));
        last.push_back(Match(length, std::min(window, (1U << bits) + length % 3)));
    }
    last.push_back(Match(kMaxMatch, window)); // the farthest distance allowed
    blocks.push_back(last);
    return blocks;
}

// Repeating one literal leaves a single used symbol and no distances, so BuildCodeLengths gives no
// code for either alphabet and the block needs its single-symbol forms. The larger cases fill the
// tables instead.
INSTANTIATE_TEST_SUITE_P(
    Forms, BlockFormTest,
    testing::Values(
        BlockCase{"OnlyLiteralZero", Method::Lh5,
                  [] { return std::vector<Block>{Repeated(Literal(0), 500)}; }},
        BlockCase{"OnlyLiteralOne", Method::Lh5,
                  [] { return std::vector<Block>{Repeated(Literal(1), 500)}; }},
        BlockCase{"OnlyLiteral255", Method::Lh7,
                  [] { return std::vector<Block>{Repeated(Literal(255), 500)}; }},
        BlockCase{"TwoEqualLiterals", Method::Lh5,
                  [] {
                      return std::vector<Block>{Alternating({0, 1}, 300)};
                  }},
        BlockCase{"FourEqualLiterals", Method::Lh6,
                  [] {
                      return std::vector<Block>{Alternating({0, 1, 2, 3}, 300)};
                  }},
        BlockCase{"OneItem", Method::Lh5, [] { return std::vector<Block>{{Literal('x')}}; }},
        BlockCase{"OnlyLongestMatches", Method::Lh5,
                  [] {
                      // The first match needs a byte to copy, so a literal leads. The second block
                      // then holds matches only, with one length and one distance, and starts by
                      // copying from the first block's output.
                      return std::vector<Block>{
                          {Literal('a'), Match(256, 1)},
                          Repeated(Match(256, 1), 400)
                      };
                  }},
        BlockCase{"OneDistanceSymbol", Method::Lh5,
                  [] {
                      // Sixteen bytes of history, enough for the distances up to 15 that follow.
                      Block block = Alternating({'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'}, 2);
                      for (unsigned i = 0; i < 200; ++i)
                      {
                          block.push_back(Match(3 + i % 50, 8 + i % 8)); // all p = 4
                      }
                      return std::vector<Block>{block};
                  }},
        BlockCase{"ManyBlocks", Method::Lh5,
                  [] {
                      // Eleven blocks in all: this one, then five pairs of a block of equal
                      // matches and a block of 20 literals. Neighbouring blocks use different
                      // symbols, so a reader that kept the tables of the block before would fail.
                      std::vector<Block> blocks{Alternating({'q', 'r'}, 100)};
                      for (unsigned b = 0; b < 5; ++b)
                      {
                          blocks.push_back(Repeated(Match(3 + b, 2 + b), 50 + b));
                          blocks.push_back(Alternating({b, 255 - b}, 10));
                      }
                      return blocks;
                  }},
        BlockCase{"EverySymbolLh5", Method::Lh5, [] { return EverySymbol(Method::Lh5); }},
        BlockCase{"EverySymbolLh6", Method::Lh6, [] { return EverySymbol(Method::Lh6); }},
        BlockCase{"EverySymbolLh7", Method::Lh7, [] { return EverySymbol(Method::Lh7); }}),
    [](const auto& tp) { return std::string(tp.param.label); });

// ---------------------------------------------------------------------------------------------
// Whole inputs, encoded in memory and decoded by liblhasa.

struct InputCase
{
    const char* label;
    std::function<Bytes()> content;
};

// Cases print as their label (in test names and failure messages).
void PrintTo(const InputCase& c, std::ostream* os)
{
    *os << c.label;
}

// The repeats lie exactly one unit length apart, which the period cases use to place matches at a
// chosen distance.
Bytes RepeatBytes(const Bytes& unit, std::size_t times)
{
    Bytes out;
    for (std::size_t i = 0; i < times; ++i)
    {
        out.insert(out.end(), unit.begin(), unit.end());
    }
    return out;
}

Bytes FromText(const std::string& text)
{
    return Bytes(text.begin(), text.end());
}

// How a round trip encodes: the optimal parse in 1 MiB segments, the same in segments of 3000
// bytes (smaller than every window, so matches cross several of them and the segments' bits are
// joined at every offset; 250000 for large inputs) on two threads, or the lazy parse.
enum class Parse
{
    Optimal,
    SmallSegments,
    Fast,
};

// Returns the bare coded stream, without an archive header. The small-segment form encodes twice
// and also checks that both streams agree.
Bytes Encode(const MethodParameters& parameters, const Bytes& content, Parse parse)
{
    // Created on first use and then shared by the later cases, so the threads are not started anew
    // for each one.
    static CWorkerPool pool(2);
    EncodeOptions options;
    switch (parse)
    {
    case Parse::Optimal:
        return EncodeBuffer(parameters, content.data(), content.size(), options);
    case Parse::SmallSegments: {
        // Re-reading a window of history per segment makes small ones slow on large inputs.
        options.segmentSize = content.size() > 300000 ? 250000 : 3000;
        const Bytes alone   = EncodeBuffer(parameters, content.data(), content.size(), options);
        // Set only after the first call, so that one runs without a pool and gives the stream to
        // compare with.
        options.pPool       = &pool;
        const Bytes shared  = EncodeBuffer(parameters, content.data(), content.size(), options);
        // An EXPECT and not an ASSERT, because a fatal assertion returns without a value and
        // cannot stand in a function that returns Bytes.
        EXPECT_TRUE(alone == shared) << "the stream depends on the threads";
        return shared;
    }
    case Parse::Fast:
        break;
    }
    return EncodeBufferFast(parameters, content.data(), content.size());
}

class RoundTripTest : public testing::TestWithParam<std::tuple<InputCase, Method, Parse>>
{
};

// Decodes each stream twice: the strict decoder also refuses leftover bytes and overlong blocks,
// and liblhasa gives an independent reading.
TEST_P(RoundTripTest, LhasaDecodesWhatWeEncode)
{
    const auto& [input, method, parse] = GetParam();
    const MethodParameters& parameters = ParametersOf(method);
    const Bytes content                = input.content();
    const Bytes stream                 = Encode(parameters, content, parse);
    Bytes strict;
    EXPECT_EQ(test::StrictDecode(stream, content.size(), parameters.dictionaryBits,
                                 parameters.positionSymbols, parameters.positionCountBits, strict),
              "");
    EXPECT_TRUE(strict == content);
    const Bytes decoded = test::DecodeWithLhasa(parameters.id, stream, content.size());
    // Must come before the comparison below: std::mismatch walks the whole of decoded and would
    // read past the end of content if that were shorter.
    ASSERT_EQ(decoded.size(), content.size());
    EXPECT_TRUE(decoded == content)
        << "first difference at "
        << std::mismatch(decoded.begin(), decoded.end(), content.begin()).first - decoded.begin();
}

// The strict decoder itself: it takes the format's verified vector and refuses its faults.
TEST(StrictDecoder, TakesTheVectorAndRefusesItsFaults)
{
    const Bytes vector = {0x00, 0x0d, 0x3a, 0x51, 0x8d, 0x1e, 0x17, 0x82, 0x7e, 0xe1, 0x7d, 0x04,
                          0x87, 0x86, 0x0c, 0x8e, 0x00, 0xfe, 0x05, 0x91, 0x33, 0x6e, 0x80};
    const Bytes text   = FromText("hello world\r\n");
    Bytes out;
    // The numbers stand in the order used above: dictionary bits, position symbols, bits of the
    // position count.
    EXPECT_EQ(test::StrictDecode(vector, text.size(), 13, 14, 4, out), "");
    EXPECT_EQ(out, text);

    // Each refusal changes one thing only, so its message can be tied to that change: a byte too
    // many, a byte too few, then an expected size one below the 13 bytes the block yields.
    Bytes longer = vector;
    longer.push_back(0);
    EXPECT_EQ(test::StrictDecode(longer, text.size(), 13, 14, 4, out), "bytes after the data");
    const Bytes shorter(vector.begin(), vector.end() - 1);
    EXPECT_EQ(test::StrictDecode(shorter, text.size(), 13, 14, 4, out),
              "the stream needs bits past its end");
    EXPECT_EQ(test::StrictDecode(vector, text.size() - 1, 13, 14, 4, out),
              "the last block is longer than needed");
    // N = 1, T with n = 0 (one symbol): the form libarchive refuses.
    const Bytes singleT = {0x00, 0x01, 0x00, 0x00, 0x00, 0x00};
    EXPECT_EQ(test::StrictDecode(singleT, 1, 13, 14, 4, out),
              "single-symbol T table (libarchive refuses it)");
}

// The inputs the reader tests use for "more than 64K items in one member" do have that many.
TEST(ItemCount, ManyItemInputsHaveMoreThan64KItemsInOneMember)
{
    for (const Bytes& content : {test::ShortMatchText(600000, 11), test::SixBitNoise(100000, 12)})
    {
        EncodeStats stats;
        const Bytes stream =
            EncodeBuffer(ParametersOf(Method::Lh5), content.data(), content.size(), {}, &stats);
        EXPECT_GT(stats.items, 65535U);
        // Follows from the count above, as one block cannot hold more than 65535 items.
        EXPECT_GE(stats.blocks, 2U);
        EXPECT_LT(stream.size(), content.size()); // so the member is not stored
        EXPECT_EQ(test::DecodeWithLhasa("-lh5-", stream, content.size()), content);
    }
}

// The parse's innermost step: the vector form lowers exactly the entries the plain form lowers,
// to the same values, for ranges of every length and alignment (also empty ones), with ties.
TEST(RelaxLengths, VectorFormMatchesThePlainForm)
{
    const RelaxFn avx2 = RelaxLengthsAvx2();
    // A null pointer stands for a processor without AVX2. The test is then skipped, so it does not
    // pass without comparing anything.
    if (avx2 == nullptr)
    {
        GTEST_SKIP() << "no AVX2 form on this processor";
    }
    // The standard fixes this generator's output for a given seed, so a failing round can be
    // repeated on another machine.
    std::mt19937_64 random(5);
    std::vector<std::uint64_t> term(300);
    for (int round = 0; round < 2000; ++round)
    {
        std::vector<std::uint64_t> plain(300);
        for (std::size_t i = 0; i < plain.size(); ++i)
        {
            // The cost is in the upper 32 bits, and costs of 0 to 63 make ties frequent. Every
            // seventh entry is 2^63 - 1, as for a node not reached yet: it is the largest value
            // that signed and unsigned comparison order alike, which matters because AVX2 compares
            // 64-bit lanes as signed.
            plain[i] = i % 7 == 0 ? (~std::uint64_t{0} >> 1) : (random() % 64) << 32 | i;
            term[i]  = (random() % 16) << 32 | (i << 16);
        }
        std::vector<std::uint64_t> vector = plain;
        const auto first                  = static_cast<unsigned>(random() % 260);
        // With first at 10 the draws give 8 to 47, and the lowest two lie below first. If first is
        // 0 or 1, a small draw can wrap around zero; the limit of 290 in the calls then makes it a
        // long range.
        const auto last = static_cast<unsigned>(first + random() % 40) - 2; // may be < first
        // Costs up to 47 here and up to 15 in a term add up to 62 at most, within the entries' own
        // range, so some entries get lowered and others do not.
        const std::uint64_t from = (random() % 48) << 32;
        RelaxLengthsPlain(plain.data(), term.data(), from, first, std::min(last, 290U));
        avx2(vector.data(), term.data(), from, first, std::min(last, 290U));
        // Compares the whole arrays, so a value changed outside the range is caught too.
        ASSERT_EQ(plain, vector) << "first " << first << " last " << last;
    }
}

// The forward pass over a chunk: the vector form gives every node the value the plain form
// gives, and reads as many matches, for chunks of literals and matches of every length (short
// ones, ones that end at the chunk's end, long ones taken whole) and costs with many ties.
TEST(RelaxLengths, VectorForwardPassMatchesThePlainForm)
{
    const ForwardPassFn avx2 = ForwardPassAvx2();
    if (avx2 == nullptr)
    {
        GTEST_SKIP() << "no AVX2 form on this processor";
    }
    std::mt19937_64 random(11);
    std::uint32_t charCost[kCharSymbols];
    std::uint32_t positionCost[kMaxPositionSyms];
    // The slack gives room past the longest length; the node arrays below have the same.
    std::vector<std::uint64_t> term(kMaxMatch + 1 + kRelaxSlack);
    for (int round = 0; round < 300; ++round)
    {
        for (auto& c : charCost)
        {
            // Even rounds draw costs of 1 to 3, which makes many paths equally cheap; odd rounds
            // draw 1 to 15. No cost is 0.
            c = 1 + static_cast<std::uint32_t>(random() % (round % 2 == 0 ? 3 : 15));
        }
        for (auto& c : positionCost)
        {
            c = 1 + static_cast<std::uint32_t>(random() % 20);
        }
        for (unsigned l = kMinMatch; l <= kMaxMatch; ++l)
        {
            // Match lengths follow the 256 literals in the symbol alphabet: length 3 takes the
            // cost of symbol 256, length 256 that of symbol 509. The cost goes in the upper half,
            // so comparing the whole values compares costs first.
            term[l] = std::uint64_t{charCost[l + 256 - kMinMatch]} << 32 | std::uint64_t{l} << 16;
        }
        const auto size = static_cast<std::uint32_t>(1 + random() % 2000);
        std::vector<std::uint8_t> bytes(size);
        std::vector<std::uint8_t> counts(size);
        std::vector<std::uint32_t> matches;
        for (std::uint32_t i = 0; i < size; ++i)
        {
            bytes[i]             = static_cast<std::uint8_t>(random());
            // Starts one below the shortest match, and each step adds at least 1, so the lengths
            // at a position are valid and strictly rising. With fewer than kMinMatch bytes left
            // the loop does not run, and no match passes the chunk's end.
            unsigned length      = kMinMatch - 1;
            const unsigned reach = std::min<std::uint32_t>(kMaxMatch, size - i);
            for (auto k = static_cast<unsigned>(random() % 5); k > 0 && length < reach; --k)
            {
                // The last match of a position may grow by up to 200, the earlier ones by 9 at
                // most, so short and long matches share a list.
                length = std::min<unsigned>(
                    reach, length + 1 + static_cast<unsigned>(random() % (k == 1 ? 200 : 9)));
                const auto j = static_cast<std::uint32_t>(random() % 65536);
                // Packs a match in 32 bits: the offset in the low 16, the length from bit 16 and
                // the position symbol from bit 27. Matches of all positions lie in one list, and
                // counts tells how many belong to each.
                matches.push_back(PositionSymbol(j) << 27 | length << 16 | j);
                counts[i]++;
            }
        }
        // Holds pointers into the vectors above, which must not grow while the chunk is in use.
        const ForwardChunk chunk = {bytes.data(), size,         counts.data(), matches.data(),
                                    charCost,     positionCost, term.data(),   48};
        // One node for each border between bytes, hence size + 1. All but the start are unreached.
        std::vector<std::uint64_t> plain(size + 1 + kRelaxSlack, ~std::uint64_t{0} >> 1);
        plain[0]                          = 0;
        std::vector<std::uint64_t> vector = plain;
        // The returned count must cover the whole list; a pass that lost its place among the
        // matches would give costs from the wrong position.
        ASSERT_EQ(ForwardPassPlain(chunk, plain.data()), matches.size());
        ASSERT_EQ(avx2(chunk, vector.data()), matches.size());
        ASSERT_EQ(plain, vector) << "round " << round;
    }
}

std::string ParseLabel(Parse parse)
{
    return parse == Parse::Optimal ? "Optimal" : parse == Parse::Fast ? "Fast" : "SmallSegments";
}

// Cuts the dashes from an id, "-lh5-" to "lh5", because test names may not contain them.
std::string MethodLabel(Method method)
{
    return std::string(ParametersOf(method).id).substr(1, 3);
}

// Sixteen inputs with three methods and three parses give 144 tests. The random periods sit on the
// windows: 8192, 32768 and 65536 are the farthest distances of lh5, lh6 and lh7, so the repeats
// are just within reach, while 65537 puts them one byte beyond the largest window.
INSTANTIATE_TEST_SUITE_P(
    Inputs, RoundTripTest,
    testing::Combine(
        testing::Values(
            InputCase{"Empty", [] { return Bytes(); }},
            InputCase{"OneByte", [] { return FromText("z"); }},
            InputCase{"ThreeBytes", [] { return FromText("aaa"); }},
            InputCase{"Overlapping", [] { return RepeatBytes(FromText("abcabcabd"), 3000); }},
            InputCase{"Zeros8MiB", [] { return Bytes(8U << 20, 0); }},
            InputCase{"Random", [] { return test::RandomBytes(300000, 9); }},
            InputCase{"RandomPeriod8K", [] { return RepeatBytes(test::RandomBytes(8192, 1), 4); }},
            InputCase{"RandomPeriod32K",
                      [] { return RepeatBytes(test::RandomBytes(32768, 2), 3); }},
            InputCase{"RandomPeriod64K",
                      [] { return RepeatBytes(test::RandomBytes(65536, 3), 3); }},
            InputCase{"RandomPeriod64KAndOne",
                      [] { return RepeatBytes(test::RandomBytes(65537, 4), 3); }},
            InputCase{"UmaRecords", [] { return test::RecordFile(400, 7); }},
            InputCase{"Den1Records", [] { return test::RecordFile(300, 8, 5); }},
            InputCase{"KisRecords", [] { return test::RecordFile(2000, 9, 0); }},
            InputCase{"RealisticUma", [] { return test::RealisticRecordFile(300, 10); }},
            InputCase{"RealisticSei1", [] { return test::RealisticRecordFile(500, 11, 7); }},
            InputCase{
                "ThreeSegments",
                [] { return test::RealisticRecordFile(2 * kSegmentSize / 2756 + 7, 12, 7); }}),
        testing::Values(Method::Lh5, Method::Lh6, Method::Lh7),
        testing::Values(Parse::Optimal, Parse::SmallSegments, Parse::Fast)),
    [](const auto& tp) {
        // Joins the three parts into a unique name such as Empty_lh5_Optimal.
        return std::string(std::get<0>(tp.param).label) + "_" + MethodLabel(std::get<1>(tp.param)) +
               "_" + ParseLabel(std::get<2>(tp.param));
    });

} // namespace
} // namespace tovra::lha
