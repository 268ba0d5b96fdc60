// Our -lh5-/-lh6-/-lh7- decoder against liblhasa's, on the same streams: our encoder's output for
// generated records, random and repetitive data; every such member of the interop set; lhasa's
// own test streams; and damaged streams (cut at every length, single bits flipped), which must be
// refused with a reason or give exactly lhasa's bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "LhDecoder.h"
#include "LhEncoder.h"
#include "LhasaReference.h"
#include "TestSupport.h"
#include "gen/SampleGenerator.h"
#include "tovra/lha/ArchiveReader.h"

namespace tovra::lha::test
{
namespace
{

namespace fs = std::filesystem;

const fs::path kInterop = fs::path(TOVRA_SHARED_DIR) / "lha-interop";

const LhMethod& MethodOf(const char* id)
{
    const LhMethod* method = FindLhMethod(id);
    EXPECT_NE(method, nullptr) << id;
    return *method;
}

// What liblhasa's decoder gives for `stream`, read up to `originalSize` bytes; `bComplete` when it
// delivered all of them.
struct LhasaResult
{
    Bytes data;
    bool bComplete = false;
};

LhasaResult LhasaDecode(const char* id, const Bytes& stream, std::size_t originalSize)
{
    LhasaResult result;
    if (auto decoded = test::LhasaDecode(id, stream, originalSize))
    {
        result.data = std::move(*decoded);
    }
    result.bComplete = result.data.size() == originalSize;
    return result;
}

// Both decoders on one stream that must be sound: identical and complete.
void ExpectSameAsLhasa(const char* id, const Bytes& stream, std::size_t originalSize)
{
    Bytes ours;
    const std::string reason =
        LhDecodeBuffer(MethodOf(id), stream.data(), stream.size(), originalSize, ours);
    const LhasaResult theirs = LhasaDecode(id, stream, originalSize);
    ASSERT_TRUE(theirs.bComplete) << "lhasa gave " << theirs.data.size() << " of " << originalSize;
    ASSERT_EQ(reason, "");
    ASSERT_EQ(ours.size(), originalSize);
    ASSERT_TRUE(ours == theirs.data) << "the decoders differ";
}

// A damaged stream: ours refuses it with a reason, or gives exactly what lhasa gives. True when
// ours accepted it.
bool ExpectRefusedOrSameAsLhasa(const char* id, const Bytes& stream, std::size_t originalSize,
                                const std::string& label)
{
    Bytes ours;
    const std::string reason =
        LhDecodeBuffer(MethodOf(id), stream.data(), stream.size(), originalSize, ours);
    if (!reason.empty())
    {
        EXPECT_NE(reason.find("damaged data"), std::string::npos) << label << ": " << reason;
        return false;
    }
    const LhasaResult theirs = LhasaDecode(id, stream, originalSize);
    EXPECT_TRUE(theirs.bComplete) << label;
    EXPECT_TRUE(ours == theirs.data) << label << ": accepted, but not lhasa's bytes";
    return true;
}

Bytes RecordBytes(int type, std::size_t count, std::uint64_t seed)
{
    Bytes out;
    std::string record;
    for (std::size_t i = 0; i < count; ++i)
    {
        tools::BuildRecord(type, Format::Qx2, i, seed, record);
        out.insert(out.end(), record.begin(), record.end());
    }
    return out;
}

Bytes Repetitive(std::size_t size)
{
    Bytes out(size);
    for (std::size_t i = 0; i < size; ++i)
    {
        out[i] = static_cast<std::uint8_t>("abcabcabd  xyz"[(i / 7) % 14]);
    }
    return out;
}

// ---- our encoder's streams -------------------------------------------------------------------

struct EncodedCase
{
    const char* label;
    Method method;
    Bytes (*make)();
};

const EncodedCase kEncodedCases[] = {
    {   "Records_lh5", Method::Lh5,[] { return RecordBytes(14, 200, 1); }                                   },
    {   "Records_lh6", Method::Lh6, [] { return RecordBytes(14, 200, 2); }},
    {   "Records_lh7", Method::Lh7, [] { return RecordBytes(14, 200, 3); }},
    {    "Random_lh5", Method::Lh5, [] { return RandomBytes(300'000, 7); }},
    {    "Random_lh7", Method::Lh7, [] { return RandomBytes(100'000, 8); }},
    {"Repetitive_lh5", Method::Lh5,     [] { return Repetitive(700'000); }},
    {"Repetitive_lh6", Method::Lh6,      [] { return Repetitive(70'000); }},
    { "AllSpaces_lh7", Method::Lh7,     [] { return Bytes(600'000, ' '); }},
    {   "OneByte_lh5", Method::Lh5,              [] { return Bytes{'x'}; }},
    {     "Mixed_lh6", Method::Lh6,
     [] {
     Bytes out   = RecordBytes(3, 100, 4);
     Bytes noise = RandomBytes(40'000, 9);
     out.insert(out.end(), noise.begin(), noise.end());
     Bytes again = RecordBytes(3, 100, 4);
     out.insert(out.end(), again.begin(), again.end());
     return out;
     }                                                                    },
};

class EncodedStream : public ::testing::TestWithParam<EncodedCase>
{
};

TEST_P(EncodedStream, DecodesAsLhasaDoes)
{
    const EncodedCase& c           = GetParam();
    const Bytes original           = c.make();
    const MethodParameters& params = ParametersOf(c.method);
    const Bytes stream             = EncodeBuffer(params, original.data(), original.size());
    Bytes ours;
    ASSERT_EQ(
        LhDecodeBuffer(MethodOf(params.id), stream.data(), stream.size(), original.size(), ours),
        "");
    ASSERT_TRUE(ours == original);
    ExpectSameAsLhasa(params.id, stream, original.size());
}

INSTANTIATE_TEST_SUITE_P(Streams, EncodedStream, ::testing::ValuesIn(kEncodedCases),
                         [](const auto& param) { return std::string(param.param.label); });

// A source that hands out at most 5 bytes per read, as a pipe or a network file may.
class CTrickleSource : public IByteSource
{
  public:
    explicit CTrickleSource(Bytes bytes) : m_bytes(std::move(bytes)) {}
    long long ReadAt(std::uint64_t offset, void* buffer, std::size_t size) override
    {
        if (offset >= m_bytes.size())
        {
            return 0;
        }
        const std::size_t count =
            std::min<std::size_t>({size, 5, m_bytes.size() - static_cast<std::size_t>(offset)});
        std::memcpy(buffer, m_bytes.data() + offset, count);
        return static_cast<long long>(count);
    }
    [[nodiscard]] std::uint64_t Size() const override { return m_bytes.size(); }

  private:
    Bytes m_bytes;
};

TEST(ShortReads, GiveTheSameBytes)
{
    const Bytes original           = RecordBytes(14, 80, 6);
    const MethodParameters& params = ParametersOf(Method::Lh6);
    CTrickleSource source(EncodeBuffer(params, original.data(), original.size()));
    CLhDecoder decoder(MethodOf(params.id), source, 0, source.Size(), original.size());
    Bytes ours;
    for (;;)
    {
        const std::uint8_t* piece = nullptr;
        std::size_t size          = 0;
        std::string reason;
        ASSERT_TRUE(decoder.Next(piece, size, reason)) << reason;
        if (size == 0)
        {
            break;
        }
        ours.insert(ours.end(), piece, piece + size);
    }
    EXPECT_TRUE(ours == original);
}

// ---- lhasa's own test streams ----------------------------------------------------------------

class LhasaStream : public ::testing::TestWithParam<const char*>
{
};

TEST_P(LhasaStream, DecodesToTheStoredText)
{
    const std::string file = std::string(GetParam()).substr(1, 3) + ".bin"; // "-lh5-" -> lh5.bin
    const Bytes stream     = ReadFile(kInterop / "compressed" / file);
    const Bytes expected   = ReadFile(kInterop / "compressed" / "lh0.bin");
    ASSERT_EQ(expected.size(), 18092u);
    Bytes ours;
    ASSERT_EQ(
        LhDecodeBuffer(MethodOf(GetParam()), stream.data(), stream.size(), expected.size(), ours),
        "");
    EXPECT_TRUE(ours == expected);
    ExpectSameAsLhasa(GetParam(), stream, expected.size());
}

INSTANTIATE_TEST_SUITE_P(Methods, LhasaStream, ::testing::Values("-lh5-", "-lh6-", "-lh7-"),
                         [](const auto& param) { return std::string(param.param).substr(1, 3); });

// ---- every -lh5-/-lh6-/-lh7- member of the interop set ---------------------------------------

TEST(InteropMembers, DecodeAsLhasaDoes)
{
    int nCompared = 0;
    for (const auto& item : fs::recursive_directory_iterator(kInterop / "archives"))
    {
        const std::string relative =
            fs::relative(item.path(), kInterop / "archives").generic_u8string();
        if (!item.is_regular_file() || relative.rfind("lhark04d/", 0) == 0)
        {
            continue; // LHARK's "-lh7-" is another method
        }
        std::string why;
        auto source = OpenFileSource(item.path().u8string(), why);
        ASSERT_TRUE(source) << why;
        const ArchiveIndex index = WalkArchive(*source);
        for (const MemberEntry& entry : index.members)
        {
            const LhMethod* method = FindLhMethod(entry.info.method);
            if (method == nullptr || entry.kind != MemberKind::File ||
                entry.info.originalSize > (64U << 20))
            {
                continue;
            }
            SCOPED_TRACE(relative + ": " + entry.info.name);
            Bytes stream(static_cast<std::size_t>(entry.info.compressedSize));
            const std::uint64_t start = entry.offset + entry.headerLength;
            if (start + stream.size() > source->Size())
            {
                continue; // the truncated archive
            }
            ASSERT_EQ(source->ReadAt(start, stream.data(), stream.size()),
                      static_cast<long long>(stream.size()));
            ExpectSameAsLhasa(method->id, stream,
                              static_cast<std::size_t>(entry.info.originalSize));
            ++nCompared;
        }
    }
    EXPECT_GE(nCompared, 60); // the set holds 60 such members below 64 MiB
}

// ---- damaged streams -------------------------------------------------------------------------

struct DamagedCase
{
    const char* label;
    Method method;
};

class DamagedStream : public ::testing::TestWithParam<DamagedCase>
{
};

TEST_P(DamagedStream, IsRefusedOrDecodedAsLhasaDoes)
{
    const MethodParameters& params = ParametersOf(GetParam().method);
    Bytes original                 = RecordBytes(14, 1, 5);
    const Bytes noise              = RandomBytes(600, 11);
    original.insert(original.end(), noise.begin(), noise.end());
    const Bytes stream = EncodeBuffer(params, original.data(), original.size());

    int nAcceptedCuts = 0;
    for (std::size_t cut = 0; cut < stream.size(); ++cut)
    {
        const Bytes part(stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(cut));
        nAcceptedCuts += ExpectRefusedOrSameAsLhasa(params.id, part, original.size(),
                                                    "cut at " + std::to_string(cut))
                             ? 1
                             : 0;
    }
    // Only the zero padding of the last byte can go missing without a fault.
    EXPECT_LE(nAcceptedCuts, 1);

    int nAccepted = 0;
    for (std::size_t bit = 0; bit < stream.size() * 8; bit += 5)
    {
        Bytes flipped = stream;
        flipped[bit / 8] ^= static_cast<std::uint8_t>(0x80U >> (bit % 8));
        nAccepted += ExpectRefusedOrSameAsLhasa(params.id, flipped, original.size(),
                                                "bit " + std::to_string(bit) + " flipped")
                         ? 1
                         : 0;
    }
    EXPECT_GT(nAccepted, 0); // most flips in the items give other bytes, not a fault
}

INSTANTIATE_TEST_SUITE_P(Methods, DamagedStream,
                         ::testing::Values(DamagedCase{"lh5", Method::Lh5},
                                           DamagedCase{"lh6", Method::Lh6},
                                           DamagedCase{"lh7", Method::Lh7}),
                         [](const auto& param) { return std::string(param.param.label); });

// ---- hand-made streams: what lhasa tolerates and we refuse, and what both must accept ---------

// A bit string ("0101...", spaces ignored) as bytes, padded with 0 bits.
Bytes Bits(const std::string& text)
{
    Bytes out;
    unsigned n = 0;
    for (char c : text)
    {
        if (c != '0' && c != '1')
        {
            continue;
        }
        if (n % 8 == 0)
        {
            out.push_back(0);
        }
        if (c == '1')
        {
            out.back() = static_cast<std::uint8_t>(out.back() | (0x80U >> (n % 8)));
        }
        ++n;
    }
    return out;
}

struct HandCase
{
    const char* label;
    const char* bits;
    std::size_t originalSize;
    const char* reason; // a part of our reason, or "" when it must decode as lhasa does
};

// Single-symbol tables throughout: T 00000 + symbol, C 000000000 + 9-bit symbol, P 0000 + symbol.
const HandCase kHandCases[] = {
  // N = 3; C single 'A' (0x41); P single 0: "AAA", no bits per item
    {      "SingleLiteral",             "0000000000000011 00000 00000 000000000 001000001 0000 0000",3,            ""                                                                                                        },
 // C single 256 (a match of 3), P single 0: the window's spaces, from before the member's start
    {   "MatchBeforeStart",             "0000000000000010 00000 00000 000000000 100000000 0000 0000", 6,               ""},
 // the same match cut at the original size
    {   "MatchCutAtTheEnd",             "0000000000000001 00000 00000 000000000 100000000 0000 0000", 2,               ""},
 // T: n = 3, lengths 1, 1, 0 and the zero count 3 that LHa for UNIX writes when n is 3
    {"TZeroCountPastCount",    "0000000000000001 00011 001 001 000 11 000000000 001000001 0000 0000",
     1,               ""                                                                                                 },
    {     "BlockOfNoItems",             "0000000000000000 00000 00000 000000000 001000001 0000 0000", 1,       "no items"},
    {       "TCountOver19",                                                 "0000000000000001 10100", 1,     "at most 19"},
    {       "PCountOverNp",                  "0000000000000001 00000 00000 000000000 001000001 1111", 1,     "at most 14"},
    {  "SingleCOutOfRange",             "0000000000000001 00000 00000 000000000 111111111 0000 0000", 1,
     "out of range"                                                                                                      },
    {  "SinglePOutOfRange",             "0000000000000001 00000 00000 000000000 100000000 0000 1110", 1,
     "out of range"                                                                                                      },
 // P: n = 1, length 1: half of the codes unused
    {    "IncompletePCode",              "0000000000000001 00000 00000 000000000 001000001 0001 001", 1,
     "incomplete"                                                                                                        },
 // P: n = 3, lengths 1, 1, 1
    {      "OverFullPCode",      "0000000000000001 00000 00000 000000000 001000001 0011 001 001 001", 1,
     "over-full"                                                                                                         },
 // P: n = 2, lengths 17 and 1
    {   "CodeLongerThan16", "0000000000000001 00000 00000 000000000 001000001 0010 1111111111111110",
     1, "longer than 16"                                                                                                 },
 // T single symbol 1 (a zero run of 4 bits + 3); C n = 2: the run of 3 reaches past it
    {   "ZeroRunPastCount",                            "0000000000000001 00000 00001 000000010 0000", 1,   "reaches past"},
    {       "DataEndEarly",                  "0000000000000101 00000 00000 000000000 001000001 0000", 5,      "end early"},
};

class HandStream : public ::testing::TestWithParam<HandCase>
{
};

TEST_P(HandStream, IsDecodedOrRefusedWithItsReason)
{
    const HandCase& c  = GetParam();
    const Bytes stream = Bits(c.bits);
    Bytes ours;
    const std::string reason =
        LhDecodeBuffer(MethodOf("-lh5-"), stream.data(), stream.size(), c.originalSize, ours);
    if (std::string(c.reason).empty())
    {
        ASSERT_EQ(reason, "");
        ExpectSameAsLhasa("-lh5-", stream, c.originalSize);
    }
    else
    {
        EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, HandStream, ::testing::ValuesIn(kHandCases),
                         [](const auto& param) { return std::string(param.param.label); });

} // namespace
} // namespace tovra::lha::test
