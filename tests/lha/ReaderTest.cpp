// The reader on its own: wildcards, and damaged input of every kind told apart from a clean end.
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "tovra/lha/ArchiveReader.h"
#include "tovra/lha/ArchiveWriter.h"

namespace tovra::lha::test
{
namespace
{

// ---- wildcards -----------------------------------------------------------------------------

struct WildcardCase
{
    const char* label;
    const char* pattern;
    const char* name;
    bool bMatch;
};

// GoogleTest finds this by argument-dependent lookup and prints the label; without it a failing
// case would show the struct's raw bytes, here mostly pointers.
void PrintTo(const WildcardCase& c, std::ostream* out)
{
    *out << c.label;
}

class Wildcard : public testing::TestWithParam<WildcardCase>
{
};

TEST_P(Wildcard, Matches)
{
    const WildcardCase& c = GetParam();
    EXPECT_EQ(MatchWildcard(c.pattern, c.name), c.bMatch) << c.pattern << " vs " << c.name;
}

const WildcardCase kWildcardCases[] = {
    {        "StarDotStarNoDot",         "*.*",       "README",  true},
    {        "StarDotStarEmpty",         "*.*",             "",  true},
    {        "StarDotStarUpper",         "*.*",  "VYN_UMA.QX2",  true},
    {       "ExtensionSameCase",       "*.qx2",  "vyn_uma.qx2",  true},
    {      "ExtensionOtherCase",       "*.qx2",  "VYN_UMA.QX2",  true},
    {      "ExtensionOtherType",       "*.qx2",  "vyn_uma.qx3", false},
    {"ExtensionInsideIsNoMatch",       "*.qx2",    "a.qx2.bak", false},
    {         "QuestionMarkOne", "vyn_???.qx3",  "vyn_uma.qx3",  true},
    {      "QuestionMarkTooFew", "vyn_???.qx3", "vyn_ket5.qx3", false},
    {         "StarInTheMiddle",     "v*a.qx?",  "vyn_uma.qx2",  true},
    {                 "Literal",   "file1.txt",    "FILE1.TXT",  true},
    {        "LiteralOtherName",   "file1.txt",    "file2.txt", false},
    {      "StarMatchesNothing",         "a*b",           "ab",  true},
    {         "NonAsciiIsExact",        "日*",   "日本.qx2",  true},
};

INSTANTIATE_TEST_SUITE_P(Patterns, Wildcard, testing::ValuesIn(kWildcardCases),
                         [](const testing::TestParamInfo<WildcardCase>& param) {
                             // The label becomes part of the test's name, so it must be unique in
                             // its table and hold only ASCII letters, digits or underscores.
                             return std::string(param.param.label);
                         });

TEST(MemberNames, CompareIgnoringAsciiCaseOnly)
{
    EXPECT_TRUE(SameMemberName("VYN_UMA.QX2", "vyn_uma.qx2"));
    EXPECT_FALSE(SameMemberName("vyn_uma.qx2", "vyn_uma.qx3"));
    EXPECT_FALSE(SameMemberName("abc", "abcd"));
    // The second bytes, 0xA9 and 0x89, differ by 0x20 just as ASCII cases do, so folding that bit
    // without a check for A to Z would make the names equal.
    EXPECT_FALSE(SameMemberName("\xC3\xA9", "\xC3\x89")); // é and É: bytes, not letters
}

// ---- level-0 names ------------------------------------------------------------------------

// A one-member level-0 archive (stored data), as MS-DOS archivers wrote them: the name field
// holds the whole DOS path.
Bytes MakeLevel0Archive(const std::string& path, const Bytes& data)
{
    // The first byte counts the header without itself and the checksum byte: 22 fixed bytes plus
    // the path, so 33 for VYN_UMA.QX2. As it is a single byte, a path may have at most 233 bytes.
    // The second byte stays 0 until the sum is known.
    Bytes b          = {static_cast<std::uint8_t>(22 + path.size()), 0};
    const auto put32 = [&b](std::uint32_t value) {
        for (int i = 0; i < 4; ++i)
        {
            // Low byte first: 0x3C210000 goes out as 00 00 21 3C.
            b.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
        }
    };
    for (char c : std::string("-lh0-"))
    {
        b.push_back(static_cast<std::uint8_t>(c));
    }
    // Packed size, then original size; they are equal because -lh0- stores the data as it is.
    put32(static_cast<std::uint32_t>(data.size()));
    put32(static_cast<std::uint32_t>(data.size()));
    put32(0x3C210000); // 2010-01-01 00:00 in MS-DOS form
    b.push_back(0x20);
    b.push_back(0x00); // level 0
    b.push_back(static_cast<std::uint8_t>(path.size()));
    b.insert(b.end(), path.begin(), path.end());
    const std::uint16_t crc = Crc16(data.data(), data.size());
    b.push_back(static_cast<std::uint8_t>(crc & 0xFF));
    b.push_back(static_cast<std::uint8_t>(crc >> 8));
    unsigned sum = 0;
    // Starts at 2 to keep the size byte and the checksum itself out of the sum, and runs before
    // the data is appended so that only header bytes count.
    for (std::size_t i = 2; i < b.size(); ++i)
    {
        sum += b[i];
    }
    b[1] = static_cast<std::uint8_t>(sum & 0xFF);
    b.insert(b.end(), data.begin(), data.end());
    // A zero where the next header's size would stand ends the archive.
    b.push_back(0);
    return b;
}

struct Level0NameCase
{
    const char* label;
    // In ShiftJisFolder the bytes are 95 5C 5C 83 5C and then .QX2: the first 5C ends a character,
    // the second is the separator, the third ends a character again. Splitting at the last 5C byte
    // would leave just .QX2.
    std::string stored;
    std::string name; // the member name: the last component of the stored path
};

void PrintTo(const Level0NameCase& c, std::ostream* out)
{
    *out << c.label;
}

class Level0Name : public testing::TestWithParam<Level0NameCase>
{
};

// Checks both forms of the name: info.name is the last component, rawName the whole stored path.
// The member is then decoded to show that its data can be read whatever the name came down to,
// even an empty one.
TEST_P(Level0Name, IsTheLastComponentInItsStoredCase)
{
    const Level0NameCase& c  = GetParam();
    const Bytes data         = ToBytes("record\r\n");
    const Bytes archive      = MakeLevel0Archive(c.stored, data);
    auto source              = MakeMemorySource(archive.data(), archive.size());
    const ArchiveIndex index = WalkArchive(*source);
    ASSERT_EQ(index.error, "");
    ASSERT_EQ(index.members.size(), 1u);
    EXPECT_EQ(index.members[0].info.name, c.name);
    EXPECT_EQ(index.members[0].rawName, c.stored);
    Bytes decoded;
    std::string reason;
    EXPECT_EQ(DecodeMember(
                  *source, index.members[0],
                  [&decoded](const std::uint8_t* chunk, std::size_t size, std::string&) {
                      decoded.insert(decoded.end(), chunk, chunk + size);
                      return true;
                  },
                  reason),
              MemberStatus::Done)
        << reason;
    EXPECT_EQ(decoded, data);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Paths, Level0Name,
    testing::Values(
        Level0NameCase{"UpperCaseKept", "VYN_UMA.QX2", "VYN_UMA.QX2"},
        Level0NameCase{"DosPath", "DATA\\SUB\\VYN_UMA.QX2", "VYN_UMA.QX2"},
        Level0NameCase{"UnixSeparator", "data/vyn_uma.qx2", "vyn_uma.qx2"},
        Level0NameCase{"ParentFolders", "..\\..\\X.QX2", "X.QX2"},
        // Shift-JIS: "\x83\x5C" and "\x95\x5C" are characters whose second byte is 0x5C.
        Level0NameCase{"ShiftJisSecondByte5C", "\x83\x5C\x83\x74\x83\x67.QX2",
                       "\x83\x5C\x83\x74\x83\x67.QX2"},
        Level0NameCase{"ShiftJisFolder", "\x95\x5C\\\x83\x5C.QX2", "\x83\x5C.QX2"},
        Level0NameCase{"TrailingSeparator", "DIR\\", ""}),
    [](const testing::TestParamInfo<Level0NameCase>& param) {
        return std::string(param.param.label);
    });
// clang-format on

// ---- damaged input -------------------------------------------------------------------------

// Two compressed members and a stored one, as our writer makes them.
struct SampleArchive
{
    Bytes bytes;
    std::vector<MemberSpec> members;
};

SampleArchive MakeSample()
{
    SampleArchive sample;
    std::string text;
    for (int i = 0; i < 200; ++i)
    {
        // The repeated words compress well, while i * 7919 % 1000 varies the number from line to
        // line (0, 919, 838). 200 lines of at least 27 bytes give at least 5400, enough for the
        // 3000 taken below.
        text += "VYN record " + std::to_string(i * 7919 % 1000) + " \x82\xa0\x82\xa2 padding\r\n";
    }
    sample.members = {
        {"vyn_uma.qx2",         ToBytes(text)},
        { "vyn_kis.qx2", ToBytes(text.substr(0,       3000))},
        { "random.bin",       RandomBytes(700,           7)}
    };
    CTempDir dir;
    MakeArchive(dir.Path() / "sample.lzh", sample.members);
    sample.bytes = ReadFile(dir.Path() / "sample.lzh");
    return sample;
}

// Walks and decodes everything; the members that decoded right, and whether anything failed.
struct ReadOutcome
{
    std::vector<MemberSpec> good;
    bool bFault = false;
};

// Members are decoded even when the walk ended with an error, so those found before the damage can
// still count as good. One that fails sets bFault and is left out, so its partial data never
// reaches good.
ReadOutcome ReadAll(const Bytes& bytes)
{
    ReadOutcome outcome;
    auto source              = MakeMemorySource(bytes.data(), bytes.size());
    const ArchiveIndex index = WalkArchive(*source);
    outcome.bFault           = !index.error.empty();
    for (const MemberEntry& entry : index.members)
    {
        Bytes data;
        std::string reason;
        const MemberStatus status = DecodeMember(
            *source, entry,
            [&data](const std::uint8_t* chunk, std::size_t size, std::string&) {
                data.insert(data.end(), chunk, chunk + size);
                return true;
            },
            reason);
        if (status == MemberStatus::Done)
        {
            outcome.good.push_back({entry.info.name, data});
        }
        else
        {
            EXPECT_FALSE(reason.empty());
            outcome.bFault = true;
        }
    }
    return outcome;
}

TEST(DamagedArchive, EveryCutIsAFaultUnlessAtAMemberBoundary)
{
    const SampleArchive sample = MakeSample();
    // The ASSERTs in MakeArchive return only from MakeArchive, so a failure there has to be caught
    // here before the sample is used.
    ASSERT_FALSE(testing::Test::HasFatalFailure());
    auto source              = MakeMemorySource(sample.bytes.data(), sample.bytes.size());
    const ArchiveIndex whole = WalkArchive(*source);
    ASSERT_EQ(whole.error, "");
    ASSERT_EQ(whole.members.size(), 3u);
    std::vector<std::size_t> boundaries;
    for (const MemberEntry& entry : whole.members)
    {
        // The offset just past a member. A cut there leaves whole members without an end mark,
        // which must pass as a clean end.
        boundaries.push_back(static_cast<std::size_t>(entry.offset + entry.TotalLength()));
    }
    // Starts at 1 because an input of no bytes is a clean empty archive, as the EmptyFile case
    // below has it.
    for (std::size_t cut = 1; cut < sample.bytes.size(); ++cut)
    {
        const Bytes part(sample.bytes.begin(), sample.bytes.begin() + static_cast<long>(cut));
        const ReadOutcome outcome = ReadAll(part);
        const bool bBoundary =
            std::find(boundaries.begin(), boundaries.end(), cut) != boundaries.end();
        EXPECT_EQ(outcome.bFault, !bBoundary) << "cut at " << cut;
        for (std::size_t i = 0; i < outcome.good.size(); ++i)
        {
            // Comparing by position works because a cut takes bytes only from the end, so the
            // members still good are the first ones of the sample.
            EXPECT_EQ(outcome.good[i].content, sample.members[i].content) << "cut at " << cut;
        }
    }
}

TEST(DamagedArchive, NoFlippedBitGivesWrongDataAsDone)
{
    const SampleArchive sample = MakeSample();
    ASSERT_FALSE(testing::Test::HasFatalFailure());
    int nDetected = 0;
    for (std::size_t at = 0; at + 1 < sample.bytes.size(); ++at)
    {
        // Flips bits 0, 3 and 6 of each byte but the last, one at a time on a fresh copy, which
        // means three full reads per byte instead of eight.
        for (int bit = 0; bit < 8; bit += 3)
        {
            Bytes flipped = sample.bytes;
            flipped[at] ^= static_cast<std::uint8_t>(1u << bit);
            const ReadOutcome outcome = ReadAll(flipped);
            nDetected += outcome.bFault ? 1 : 0;
            // Whatever is reported as done is exactly what was stored.
            for (const MemberSpec& good : outcome.good)
            {
                bool bFound = false;
                for (const MemberSpec& original : sample.members)
                {
                    // Name and content must match the same original, so a right name with another
                    // member's data fails.
                    bFound =
                        bFound || (good.name == original.name && good.content == original.content);
                }
                EXPECT_TRUE(bFound) << "byte " << at << " bit " << bit << ": " << good.name;
            }
        }
    }
    // A single flip may go unreported as long as no wrong data comes out. This line stops a reader
    // that gives neither members nor errors from passing, since the loop above would then check
    // nothing.
    EXPECT_GT(nDetected, 0);
}

struct NotAnArchiveCase
{
    const char* label;
    Bytes bytes;
    bool bEmptyArchive; // a clean walk with no member
};

void PrintTo(const NotAnArchiveCase& c, std::ostream* out)
{
    *out << c.label;
}

class NotAnArchive : public testing::TestWithParam<NotAnArchiveCase>
{
};

// Both kinds of input give an empty member list, so only index.error tells an archive without
// members from something that is no archive.
TEST_P(NotAnArchive, IsToldApart)
{
    const NotAnArchiveCase& c = GetParam();
    auto source               = MakeMemorySource(c.bytes.data(), c.bytes.size());
    const ArchiveIndex index  = WalkArchive(*source);
    EXPECT_TRUE(index.members.empty());
    EXPECT_EQ(index.error.empty(), c.bEmptyArchive) << index.error;
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, NotAnArchive,
    testing::Values(NotAnArchiveCase{"EmptyFile", {}, true},
                    NotAnArchiveCase{"EndMarkOnly", {0}, true},
                    NotAnArchiveCase{"Text", ToBytes("vyn_uma.qx2 is not an archive\r\n"), false},
                    NotAnArchiveCase{"Random", RandomBytes(4096, 3), false},
                    NotAnArchiveCase{"MethodLookalike", ToBytes("\x20\x00-lh5-"), false}),
    [](const testing::TestParamInfo<NotAnArchiveCase>& param) {
        return std::string(param.param.label);
    });

} // namespace
} // namespace tovra::lha::test
