// The archive writer against the format's test vectors and against independent readers.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <ostream>
#include <string>

#include "LevelTwoHeader.h"
#include "LhEncoder.h"
#include "TestSupport.h"
#include "tovra/lha/ArchiveWriter.h"

namespace tovra::lha
{
namespace
{

using test::Bytes;
using test::CTempDir;

// Checks the archive writer from its smallest parts up: CRC values, fixed header and data bytes,
// header lengths around a trap, then whole archives. Most archives come from WriteArchive, which
// adds the members one by one and finishes the file; tests of copying, stopping and write errors
// drive CArchiveWriter themselves. The result is read back in two ways: the local WalkArchive
// follows the headers, and independent readers unpack the contents. MultiMemberTest supplies the
// source files, and ParallelPackTest adds larger ones that span several encoder segments.
Bytes FromText(const std::string& text)
{
    return Bytes(text.begin(), text.end());
}

// unique_ptr does not call its deleter on a null pointer, so a failed open needs no check here.
struct FileCloser
{
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// Writes an archive of the given members (name, source path) with `method`.
Status WriteArchive(const std::filesystem::path& archive, Method method,
                    const std::vector<std::pair<std::string, std::filesystem::path>>& members,
                    const WriterOptions& options = {})
{
    // "w+b" empties an existing file, so a test may write the same archive name again, as the
    // loops over methods and files do.
    FilePtr out(::tovra::test::OpenStdio(archive, "w+b"));
    if (!out)
    {
        return Status::Fail("cannot create " + archive.string());
    }
    CArchiveWriter writer(out.get(), method, options);
    for (const auto& [name, path] : members)
    {
        // Gives up at the first refused member and returns its reason. Finish is not reached then,
        // so the file is left without an end mark.
        if (Status status = writer.AddFile(name, path); !status)
        {
            return status;
        }
    }
    return writer.Finish();
}

// Reads a little-endian field: bytes 0x2b 0x00 give 0x002b = 43. Nothing is checked here, so the
// caller must make sure that at + 1 lies inside `bytes`.
std::uint16_t Le16(const Bytes& bytes, std::size_t at)
{
    return static_cast<std::uint16_t>(bytes[at] | (bytes[at + 1] << 8));
}

// ---------------------------------------------------------------------------------------------
// CRC-16

struct CrcCase
{
    const char* label;
    // May be empty, which fixes the start value: the CRC of no bytes is 0.
    std::string data;
    std::uint16_t crc;
};

// Cases print as their label (in test names and failure messages).
void PrintTo(const CrcCase& c, std::ostream* os)
{
    *os << c.label;
}

class Crc16Test : public testing::TestWithParam<CrcCase>
{
};

TEST_P(Crc16Test, GivesTheCheckValue)
{
    const CrcCase& c = GetParam();
    EXPECT_EQ(Crc16(c.data.data(), c.data.size()), c.crc);
    // Summed in two pieces, the CRC is the same.
    const std::size_t half = c.data.size() / 2;
    // The third argument is the CRC so far. "123456789" splits into "1234" and "56789", so the
    // pieces also differ in length; for the empty case both are empty and the 0 passes through.
    EXPECT_EQ(Crc16(c.data.data() + half, c.data.size() - half, Crc16(c.data.data(), half)), c.crc);
}

// The CRC 0x1515 of the "hello world" line comes back as dataCrc in the header test below.
INSTANTIATE_TEST_SUITE_P(CheckValues, Crc16Test,
                         testing::Values(CrcCase{"Digits", "123456789", 0xBB3D},
                                         CrcCase{"HelloWorld", "hello world\r\n", 0x1515},
                                         CrcCase{"Empty", "", 0x0000}),
                         [](const auto& tp) { return std::string(tp.param.label); });

TEST(Crc16, MatchesTheCrcOfTheStoredSampleText)
{
    // The sample lies outside the test folder, in a folder set by the build, so a machine without
    // it skips the test.
    const auto path = std::filesystem::path(TOVRA_SHARED_DIR) / "lha-interop/compressed/lh0.bin";
    if (!std::filesystem::exists(path))
    {
        GTEST_SKIP() << path << " is not there";
    }
    const Bytes text = test::ReadFile(path);
    // Checked before the CRC, so that a different sample file is not mistaken for an error in
    // Crc16.
    ASSERT_EQ(text.size(), 18092U);
    EXPECT_EQ(Crc16(text.data(), text.size()), 0xA33A);
}

// ---------------------------------------------------------------------------------------------
// Test vectors: HELLO.TXT, "hello world\r\n", mtime 1700000000.

const Bytes kStoredVector = {
    0x2b, 0x00, 0x2d, 0x6c, 0x68, 0x30, 0x2d, 0x0d, 0x00, 0x00, 0x00, 0x0d, 0x00, 0x00, 0x00,
    0x00, 0xf1, 0x53, 0x65, 0x20, 0x02, 0x15, 0x15, 0x4d, 0x05, 0x00, 0x00, 0x82, 0x56, 0x0c,
    0x00, 0x01, 0x48, 0x45, 0x4c, 0x4c, 0x4f, 0x2e, 0x54, 0x58, 0x54, 0x00, 0x00, 0x68, 0x65,
    0x6c, 0x6c, 0x6f, 0x20, 0x77, 0x6f, 0x72, 0x6c, 0x64, 0x0d, 0x0a, 0x00,
};

// These are 23 bytes for a text of 13, longer than the text itself. The vector's header and data
// are therefore checked apart, by the header builder and by a decoder, and not through
// WriteArchive.
const Bytes kLh5VectorData = {0x00, 0x0d, 0x3a, 0x51, 0x8d, 0x1e, 0x17, 0x82,
                              0x7e, 0xe1, 0x7d, 0x04, 0x87, 0x86, 0x0c, 0x8e,
                              0x00, 0xfe, 0x05, 0x91, 0x33, 0x6e, 0x80};

TEST(TestVector, StoredMemberIsByteForByte)
{
    CTempDir dir;
    const auto source = dir.path() / "hello.txt";
    test::WriteFile(source, FromText("hello world\r\n"));
    // The header carries the source's modification time, so without a fixed one the bytes would
    // change from run to run.
    test::SetMtime(source, 1700000000);
    const auto archive = dir.path() / "a.lzh";
    // The member's name comes from the first value of the pair, not from the source file, which is
    // called hello.txt here.
    ASSERT_TRUE(WriteArchive(archive, Method::Lh0,
                             {
                                 {"HELLO.TXT", source}
    }));
    // Compares the whole file: header, stored text and the end mark of one 0 byte.
    EXPECT_EQ(test::ReadFile(archive), kStoredVector);
}

TEST(TestVector, Lh5HeaderMatchesTheVector)
{
    MemberHeader header;
    header.method         = "-lh5-";
    header.compressedSize = 23;
    header.originalSize   = 13;
    header.mtime          = 1700000000;
    header.dataCrc        = 0x1515;
    header.name           = "HELLO.TXT";
    // The header of the stored vector, 34 + 9 name bytes = 43, serves as the pattern. Only what
    // depends on the method is replaced below; original size, time, data CRC and name stay.
    Bytes expected(kStoredVector.begin(), kStoredVector.begin() + 43);
    // The digit in the method id, which turns "-lh0-" into "-lh5-".
    expected[5]  = '5';
    // Low byte of the compressed size, 13 in the stored vector.
    expected[7]  = 23;
    // The header CRC covers the two bytes changed above, so it has to differ as well.
    expected[27] = 0xd0;
    expected[28] = 0xf0;
    EXPECT_EQ(BuildLevelTwoHeader(header), expected);
}

TEST(TestVector, Lh5DataDecodesToTheText)
{
    // A bare stream says nothing about the size of the text, so the 13 is passed in.
    EXPECT_EQ(test::DecodeWithLhasa("-lh5-", kLh5VectorData, 13), FromText("hello world\r\n"));
}

TEST(TestVector, OurLh5StreamOfTheTextDecodesToIt)
{
    // Our bits may differ from the vector's; what they say may not.
    const Bytes text   = FromText("hello world\r\n");
    // Gives the compressed data alone, without a member header, so it can go straight to the
    // decoder.
    const Bytes stream = EncodeBuffer(ParametersOf(Method::Lh5), text.data(), text.size());
    // Stops the test here, before the first bytes are read by index.
    ASSERT_FALSE(stream.empty());
    EXPECT_EQ(stream[0], 0x00); // N = 13 items, all literals
    EXPECT_EQ(stream[1], 0x0d);
    EXPECT_EQ(test::DecodeWithLhasa("-lh5-", stream, text.size()), text);
}

// ---------------------------------------------------------------------------------------------
// The header length trap: a header must never begin with a 0x00 byte.

class HeaderLengthTest : public testing::TestWithParam<std::size_t>
{
};

TEST_P(HeaderLengthTest, LowByteOfTheLengthIsNeverZero)
{
    MemberHeader header;
    header.method     = "-lh5-";
    // Only the length of the name matters; it is what moves the header's total length.
    header.name       = std::string(GetParam(), 'n');
    const Bytes bytes = BuildLevelTwoHeader(header);
    // 26 bytes is the fixed part, up to and including the size of the first extended header; the
    // lines below index into it.
    ASSERT_GE(bytes.size(), 26U);
    EXPECT_NE(bytes[0], 0);
    // The length field counts the whole header, extended headers included.
    EXPECT_EQ(Le16(bytes, 0), bytes.size());
    // The chain: common header, name header, end.
    const std::size_t common = Le16(bytes, 24);
    // 6 is the common header with one more byte, which moves a total away from a multiple of 256.
    // A name of 222 would give 26 + 5 + 222 + 3 = 256 = 0x0100, whose low byte is 0; with the
    // extra byte it is 257.
    ASSERT_TRUE(common == 5 || common == 6);
    EXPECT_EQ(bytes[26], 0x00);
    // The last two bytes of an extended header hold the size of the next one. The name header
    // takes 3 bytes beside the name: its type and the size that follows the name.
    EXPECT_EQ(Le16(bytes, 26 + common - 2), GetParam() + 3);
    EXPECT_EQ(bytes[26 + common], 0x01);
    // A next size of 0 ends the chain.
    EXPECT_EQ(Le16(bytes, bytes.size() - 2), 0);
    // The three parts add up to the whole, so no stray bytes lie between or after them.
    EXPECT_EQ(26 + common + GetParam() + 3, bytes.size());
    // The header CRC covers the header with its own two bytes at 0.
    Bytes zeroed = bytes;
    // Zeroed in a copy, because the CRC was summed before it was filled in.
    zeroed[27] = zeroed[28] = 0;
    EXPECT_EQ(Le16(bytes, 27), Crc16(zeroed.data(), zeroed.size()));
}

// 222, 478 and 734 would give totals of 256, 512 and 768; the lengths next to the first two show
// that the header is right on both sides of the step.
INSTANTIATE_TEST_SUITE_P(NameLengths, HeaderLengthTest,
                         testing::Values(1, 220, 221, 222, 223, 477, 478, 479, 734),
                         [](const auto& tp) { return "Name" + std::to_string(tp.param); });

TEST(MemberName, BadNamesAreRefusedWithAReason)
{
    CTempDir dir;
    const auto source = dir.path() / "x";
    test::WriteFile(source, FromText("x"));
    FilePtr out(::tovra::test::OpenStdio((dir.path() / "a.lzh"), "w+b"));
    CArchiveWriter writer(out.get(), Method::Lh5);
    // "a\0b" needs its length given, since a string made from the bare literal would stop at the
    // NUL and be the good name "a".
    for (const std::string& name : {std::string(), std::string("sub/x"), std::string("a\0b", 3)})
    {
        const Status status = writer.AddFile(name, source);
        EXPECT_FALSE(status) << "name '" << name << "'";
        EXPECT_FALSE(status.reason().empty());
    }
    // A good name is not enough: the source must exist and must not be a folder.
    EXPECT_FALSE(writer.AddFile("missing", dir.path() / "missing"));
    EXPECT_FALSE(writer.AddFile("folder", dir.path()));
    // The writer goes on after a refused member: the archive has one member.
    ASSERT_TRUE(writer.AddFile("x", source));
    ASSERT_TRUE(writer.Finish());
    // After Finish the end mark is written, so a further member has to be refused.
    EXPECT_FALSE(writer.AddFile("y", source));
    const Bytes bytes = test::ReadFile(dir.path() / "a.lzh");
    // The 35 is 34 bytes plus a name of one. The exact size shows that the five refused members
    // left no bytes behind.
    EXPECT_EQ(bytes.size(), 35U + 1U + 1U); // header, one byte of data, end mark
}

// ---------------------------------------------------------------------------------------------
// Round trips through the independent readers.

struct ReaderCase
{
    const char* label;
    std::string name;
    // A function and not the bytes themselves, so the larger inputs are built when their test runs
    // and not when the table is set up.
    std::function<Bytes()> content;
    // The method asked for. It differs from writtenAs where the writer stores the member because
    // compressing saves nothing.
    Method method;
    const char* writtenAs; // the method id the member must get
};

// Cases print as their label (in test names and failure messages).
void PrintTo(const ReaderCase& c, std::ostream* os)
{
    *os << c.label;
}

class ReaderTest : public testing::TestWithParam<ReaderCase>
{
};

TEST_P(ReaderTest, ArchivePassesLhasa7zipAndLibarchive)
{
    const ReaderCase& c = GetParam();
    CTempDir dir;
    // The file on disk has a plain name whatever the member is called, so odd member names are
    // tested apart from what the file system allows.
    const auto source   = dir.path() / "source";
    const Bytes content = c.content();
    test::WriteFile(source, content);
    const auto archive = dir.path() / "test.lzh";
    ASSERT_TRUE(WriteArchive(archive, c.method, {std::make_pair(c.name, source)}));
    const Bytes bytes = test::ReadFile(archive);
    // Guards the fixed offsets read next: the method id is at bytes 2 to 6 of the header.
    ASSERT_GT(bytes.size(), 27U);
    EXPECT_EQ(std::string(bytes.begin() + 2, bytes.begin() + 7), c.writtenAs);
    EXPECT_EQ(bytes.back(), 0);

    // The name is given empty here; the 7-Zip listing below checks it.
    test::ExpectOtherReadersAccept(archive, {
                                                {"", source}
    });
#ifndef _WIN32
    // 7-Zip lists the member under its name.
    const std::string quoted = test::ShellQuote(archive.string());
    std::string output;
    ASSERT_EQ(test::RunShell("7zz l -slt " + quoted, &output), 0) << output;
    // The newline is part of the search, so a longer name that merely starts with the expected one
    // does not match.
    EXPECT_NE(output.find("Path = " + c.name + "\n"), std::string::npos) << output;
#endif
}

#ifdef _WIN32
const char* const kQuotedName = "a b 'c' -e.txt";
#else
// Spaces, both kinds of quotes and a part that looks like a switch, to show that the name passes
// through unchanged.
const char* const kQuotedName = "a b 'c' \"d\" -e.txt";
#endif

Bytes Repeat(const std::string& text, std::size_t times)
{
    Bytes out;
    for (std::size_t i = 0; i < times; ++i)
    {
        out.insert(out.end(), text.begin(), text.end());
    }
    return out;
}

// Takes a copy and cuts it. The input has to be at least `size` long, or resize would fill up with
// zeros.
Bytes Prefix(Bytes bytes, std::size_t size)
{
    bytes.resize(size);
    return bytes;
}

// Empty, OneByte and Random ask for Lh5 and must end up stored. The window cases stop at 8192
// bytes and one past it, the two 64K cases go beyond what a 16-bit item count can hold, and names
// of 221 and 222 bytes lie on both sides of the header length trap.
INSTANTIATE_TEST_SUITE_P(
    Inputs, ReaderTest,
    testing::Values(
        ReaderCase{"Empty", "empty.txt", [] { return Bytes(); }, Method::Lh5, "-lh0-"},
        ReaderCase{"OneByte", "one.txt", [] { return FromText("x"); }, Method::Lh5, "-lh0-"},
        ReaderCase{"OneLh5Window", "window.bin",
                   [] { return Prefix(test::RecordFile(2, 1), 8192); }, Method::Lh5, "-lh5-"},
        ReaderCase{"OneLh5WindowAndOne", "window.bin",
                   [] { return Prefix(test::RecordFile(2, 1), 8193); }, Method::Lh5, "-lh5-"},
        ReaderCase{"MoreThan64KItems", "items.bin", [] { return test::ShortMatchText(600000, 11); },
                   Method::Lh5, "-lh5-"},
        ReaderCase{"MoreThan64KLiterals", "literals.bin",
                   [] { return test::SixBitNoise(100000, 12); }, Method::Lh5, "-lh5-"},
        ReaderCase{"Repetitive", "rep.txt", [] { return Repeat("abcabcabd", 20000); }, Method::Lh5,
                   "-lh5-"},
        ReaderCase{"OneByteRepeated", "zeros.bin", [] { return Bytes(100000, 0); }, Method::Lh5,
                   "-lh5-"},
        ReaderCase{"Random", "random.bin", [] { return test::RandomBytes(100000, 7); }, Method::Lh5,
                   "-lh0-"},
        ReaderCase{"Records", "vyn_uma.qx2", [] { return test::RecordFile(40, 2); }, Method::Lh5,
                   "-lh5-"},
        ReaderCase{"RecordsLh6", "vyn_uma.qx3", [] { return test::RecordFile(40, 3); }, Method::Lh6,
                   "-lh6-"},
        ReaderCase{"RecordsLh7", "vyn_den1.qx2", [] { return test::RecordFile(40, 4); },
                   Method::Lh7, "-lh7-"},
        ReaderCase{"StoredMethod", "stored.txt", [] { return test::RecordFile(3, 5); }, Method::Lh0,
                   "-lh0-"},
        // The writer refuses on Windows what no Windows folder can hold: '"' there.
        ReaderCase{"NameWithSpacesAndQuotes", kQuotedName, [] { return Repeat("quoted\r\n", 50); },
                   Method::Lh5, "-lh5-"},
        ReaderCase{"JapaneseName", "\xe9\xa6\xac\xe5\x90\x8d.qx2",
                   [] { return Repeat("\x83\x5A\x83\x43 ", 100); }, Method::Lh5, "-lh5-"},
        ReaderCase{"Name221", std::string(221, 'a'), [] { return Repeat("221", 40); }, Method::Lh5,
                   "-lh5-"},
        ReaderCase{"Name222", std::string(222, 'b'), [] { return Repeat("222", 40); }, Method::Lh5,
                   "-lh5-"}),
    [](const auto& tp) { return std::string(tp.param.label); });

// ---------------------------------------------------------------------------------------------
// Archives of several members, copied members, stopping, progress, write failures.

struct MemberSpan
{
    // The five characters of the method id, such as "-lh5-", taken from the header as written.
    std::string method;
    std::string name;
    std::uint64_t offset; // of the header
    std::uint64_t length; // header and data
};

// Walks our own level-2 archive: the headers and where each member ends.
std::vector<MemberSpan> WalkArchive(const Bytes& bytes)
{
    std::vector<MemberSpan> spans;
    std::size_t at = 0;
    // A 0 byte at the start of a header is the end mark. This works only because the writer keeps
    // the low byte of a header's length from being 0.
    while (at < bytes.size() && bytes[at] != 0)
    {
        const std::size_t headerLength = Le16(bytes, at);
        // Little-endian, 32 bits. Each byte is widened before its shift, so a high byte of 0x80 or
        // more does not run into the sign bit of an int.
        const std::size_t packed       = static_cast<std::size_t>(bytes[at + 7]) |
                                   static_cast<std::size_t>(bytes[at + 8]) << 8 |
                                   static_cast<std::size_t>(bytes[at + 9]) << 16 |
                                   static_cast<std::size_t>(bytes[at + 10]) << 24;
        const std::size_t common     = Le16(bytes, at + 24);
        // Skips the fixed 26 bytes, the common header and the type byte of the name header: with a
        // common header of 5 the name starts at 32.
        const std::size_t nameAt     = at + 26 + common + 1;
        // The size of the name header stands in the last two bytes of the common header. Less the
        // type byte and the next size, 14 leaves a name of 11.
        const std::size_t nameLength = Le16(bytes, at + 26 + common - 2) - 3;
        spans.push_back({std::string(bytes.begin() + static_cast<long>(at) + 2,
                                     bytes.begin() + static_cast<long>(at) + 7),
                         std::string(bytes.begin() + static_cast<long>(nameAt),
                                     bytes.begin() + static_cast<long>(nameAt + nameLength)),
                         at, headerLength + packed});
        // The next header follows the data directly, so a leftover byte between members would
        // throw the walk off.
        at += headerLength + packed;
    }
    // Recorded with EXPECT, so the spans found so far still reach the caller.
    EXPECT_EQ(at + 1, bytes.size()) << "the end mark must be the last byte";
    return spans;
}

class MultiMemberTest : public testing::Test
{
  protected:
    void SetUp() override
    {
        m_records = test::RecordFile(30, 21);
        // Does not compress, so it ends up as -lh0- even when another method is asked for.
        m_random  = test::RandomBytes(200000, 22);
        m_kis     = test::RecordFile(500, 23, 0);
        test::WriteFile(Path("records"), m_records);
        test::WriteFile(Path("empty"), {});
        test::WriteFile(Path("random"), m_random);
        test::WriteFile(Path("kis"), m_kis);
    }
    // Sources and archives share one folder, so their names must not clash within a test.
    std::filesystem::path Path(const std::string& name) const { return m_dir.path() / name; }

    // The readers accept the archive and give each member's bytes.
    void ExpectReadable(const std::filesystem::path& archive,
                        const std::vector<std::pair<std::string, std::string>>& members) const
    {
        std::vector<std::pair<std::string, std::filesystem::path>> sources;
        // Turns the short name of a source into its path; the member name goes through as it is.
        for (const auto& [name, file] : members)
            sources.emplace_back(name, Path(file));
        test::ExpectOtherReadersAccept(archive, sources);
    }

    CTempDir m_dir;
    Bytes m_records, m_random, m_kis;
};

TEST_F(MultiMemberTest, MembersFollowEachOtherWithNothingBetween)
{
    const auto archive = Path("multi.lzh");
    ASSERT_TRUE(WriteArchive(archive, Method::Lh5,
                             {
                                 {"vyn_uma.qx2", Path("records")},
                                 {  "empty.txt",   Path("empty")},
                                 { "random.bin",  Path("random")},
                                 {"vyn_kis.qx2",     Path("kis")}
    }));
    // Four spans and the check of the end mark inside the walk show that each member starts where
    // the one before it ends.
    const auto spans = WalkArchive(test::ReadFile(archive));
    ASSERT_EQ(spans.size(), 4U);
    EXPECT_EQ(spans[0].method, "-lh5-");
    EXPECT_EQ(spans[1].method, "-lh0-");
    EXPECT_EQ(spans[2].method, "-lh0-"); // fell back after compressing: nothing may be left over
    EXPECT_EQ(spans[3].method, "-lh5-");
    EXPECT_EQ(spans[3].name, "vyn_kis.qx2");
    ExpectReadable(archive, {
                                {"vyn_uma.qx2", "records"},
                                {  "empty.txt",   "empty"},
                                { "random.bin",  "random"},
                                {"vyn_kis.qx2",     "kis"}
    });
}

TEST_F(MultiMemberTest, CopiedMembersStayReadable)
{
    const auto first = Path("first.lzh");
    ASSERT_TRUE(
        WriteArchive(first, Method::Lh6,
                     {
                         {"vyn_uma.qx2", Path("records")},
                         { "random.bin",  Path("random")}
    }));
    const auto spans = WalkArchive(test::ReadFile(first));
    ASSERT_EQ(spans.size(), 2U);

    const auto second = Path("second.lzh");
    FilePtr in(::tovra::test::OpenStdio(first, "rb"));
    FilePtr out(::tovra::test::OpenStdio(second, "w+b"));
    ASSERT_TRUE(in && out);
    CArchiveWriter writer(out.get(), Method::Lh5);
    // Copies header and data as they are. The members go over in reverse, with a newly packed one
    // between them, so a copied member has to work at another offset than before.
    ASSERT_TRUE(writer.CopyRawMember(in.get(), spans[1].offset, spans[1].length));
    ASSERT_TRUE(writer.AddFile("vyn_kis.qx2", Path("kis")));
    ASSERT_TRUE(writer.CopyRawMember(in.get(), spans[0].offset, spans[0].length));
    // Bytes that are no member are refused, and the archive stays whole.
    const Status endMark = writer.CopyRawMember(in.get(), spans[1].offset + spans[1].length, 1);
    EXPECT_FALSE(endMark);
    EXPECT_FALSE(endMark.reason().empty());
    // Starts at a real header, but the span is longer than the member and runs past the end of the
    // file.
    EXPECT_FALSE(writer.CopyRawMember(in.get(), spans[1].offset, spans[1].length + 100));
    ASSERT_TRUE(writer.Finish());
    // Closes the file, so that nothing is still in the stdio buffer when it is read back.
    out.reset();

    const auto copied = WalkArchive(test::ReadFile(second));
    ASSERT_EQ(copied.size(), 3U);
    EXPECT_EQ(copied[0].name, "random.bin");
    EXPECT_EQ(copied[1].name, "vyn_kis.qx2");
    EXPECT_EQ(copied[2].name, "vyn_uma.qx2");
    // The copy keeps the method it was packed with, although this writer was set up for Lh5.
    EXPECT_EQ(copied[2].method, "-lh6-");
    ExpectReadable(
        second, {
                    { "random.bin",  "random"},
                    {"vyn_kis.qx2",     "kis"},
                    {"vyn_uma.qx2", "records"}
    });
}

TEST_F(MultiMemberTest, StoppedMemberIsLeftOut)
{
    const auto archive = Path("stopped.lzh");
    FilePtr out(::tovra::test::OpenStdio(archive, "w+b"));
    CArchiveWriter writer(out.get(), Method::Lh5);
    ASSERT_TRUE(writer.AddFile("vyn_uma.qx2", Path("records")));
    // One source that compresses and one that does not, so the stop is tried on both kinds of
    // member.
    for (const char* file : {"kis", "random"})
    {
        int asked = 0;
        const Status stopped =
            writer.AddFile("stopped.bin", Path(file), [&asked] { return ++asked > 1; });
        EXPECT_FALSE(stopped) << file;
        EXPECT_NE(stopped.reason().find("stopped"), std::string::npos) << stopped.reason();
    }
    // Added after two stopped members: it must follow the first member directly, or the walk below
    // would not find exactly two.
    ASSERT_TRUE(writer.AddFile("random.bin", Path("random")));
    ASSERT_TRUE(writer.Finish());
    out.reset();
    const auto spans = WalkArchive(test::ReadFile(archive));
    ASSERT_EQ(spans.size(), 2U);
    EXPECT_EQ(spans[1].name, "random.bin");
    ExpectReadable(archive, {
                                {"vyn_uma.qx2", "records"},
                                { "random.bin",  "random"}
    });
}

TEST_F(MultiMemberTest, ProgressReachesTheSize)
{
    const auto archive = Path("progress.lzh");
    FilePtr out(::tovra::test::OpenStdio(archive, "w+b"));
    CArchiveWriter writer(out.get(), Method::Lh5);
    std::uint64_t lastDone  = 0;
    std::uint64_t lastTotal = 0;
    int calls               = 0;
    ASSERT_TRUE(
        writer.AddFile("kis", Path("kis"), {}, [&](std::uint64_t done, std::uint64_t total) {
            // Progress may repeat a value but must not go back.
            EXPECT_GE(done, lastDone);
            lastDone  = done;
            lastTotal = total;
            ++calls;
        }));
    EXPECT_GE(calls, 1);
    // Counted in bytes of the source, not of the compressed data, so the last call reaches the
    // full size however well the member packs.
    EXPECT_EQ(lastDone, m_kis.size());
    EXPECT_EQ(lastTotal, m_kis.size());
    ASSERT_TRUE(writer.Finish());
}

TEST_F(MultiMemberTest, FullDiskIsAFailureWithAReason)
{
    // On Linux this device opens normally and then refuses each write as if the disk were full.
    FilePtr out(std::fopen("/dev/full", "w+b"));
    if (!out)
    {
        GTEST_SKIP() << "no /dev/full here";
    }
    CArchiveWriter writer(out.get(), Method::Lh5);
    Status status = writer.AddFile("vyn_uma.qx2", Path("records"));
    // stdio holds back small writes, so the failure may show in AddFile or only when Finish
    // flushes. Either way it must come out as a Status with a reason.
    if (status)
    {
        status = writer.Finish();
    }
    EXPECT_FALSE(status);
    EXPECT_NE(status.reason().find("cannot write"), std::string::npos) << status.reason();
}

TEST_F(MultiMemberTest, ShiftJisNameKeepsItsBytes)
{
    // "表示.qx2" in Shift-JIS: the second byte of 表 is 0x5C, a backslash in ASCII.
    const std::string name = "\x95\x5C\x8E\xA6.qx2";
    const auto archive     = Path("sjis.lzh");
    ASSERT_TRUE(WriteArchive(archive, Method::Lh5, {std::make_pair(name, Path("kis"))}));
    const auto spans = WalkArchive(test::ReadFile(archive));
    ASSERT_EQ(spans.size(), 1U);
    // Compared byte for byte: the 0x5C inside the first character must be neither taken for a
    // folder separator nor converted.
    EXPECT_EQ(spans[0].name, name);
    // libarchive takes names for UTF-8 unless told the archive's code page.
    test::ExpectOtherReadersAccept(archive,
                                   {
                                       {"", Path("kis")}
    },
                                   "--options hdrcharset=CP932");
}

// ---------------------------------------------------------------------------------------------
// Members of several segments, compressed on several threads.

class ParallelPackTest : public MultiMemberTest
{
  protected:
    void SetUp() override
    {
        // Must run first: it writes "empty" and "kis", which Pack below uses next to the larger
        // files.
        MultiMemberTest::SetUp();
        // Realistic records of 1.5 MB, text of small matches (1.3 MB), noise (1.2 MB) that is
        // stored, and 1 MiB and one byte (four whole segments and one byte): each of several
        // segments.
        test::WriteFile(Path("big_records"), test::RealisticRecordFile(300, 31));
        test::WriteFile(Path("big_text"), test::ShortMatchText(1300000, 32));
        test::WriteFile(Path("big_random"), test::RandomBytes(1200000, 33));
        Bytes edge = test::RealisticRecordFile(203, 34, 5);
        // One byte past the end of a segment, so the last segment holds a single byte. resize cuts
        // the records or fills them up with spaces to reach exactly this size.
        edge.resize(kSegmentSize + 1, ' ');
        test::WriteFile(Path("edge"), edge);
    }

    Bytes Pack(const std::string& name, Method method, const WriterOptions& options)
    {
        const auto archive = Path(name);
        // The tests below index the spans by this order: 2 is the noise, 3 the empty file and 5
        // the edge case.
        EXPECT_TRUE(WriteArchive(archive, method,
                                 {
                                     {"vyn_uma.qx2", Path("big_records")},
                                     {   "text.txt",    Path("big_text")},
                                     { "random.bin",  Path("big_random")},
                                     {  "empty.txt",       Path("empty")},
                                     {"vyn_kis.qx2",         Path("kis")},
                                     {   "edge.bin",        Path("edge")}
        },
                                 options));
        return test::ReadFile(archive);
    }
};

TEST_F(ParallelPackTest, ArchiveIsTheSameWhateverTheThreads)
{
    for (const Method method : {Method::Lh5, Method::Lh7})
    {
        SCOPED_TRACE(MethodId(method));
        WriterOptions options;
        // The archive made on one thread is the reference for the run on three.
        options.nThreads = 1;
        const Bytes one  = Pack("one.lzh", method, options);
        options.nThreads = 3;
        // The whole files must be equal: how segments are shared among threads must not show in
        // the output, neither in the data nor in the order of the members.
        EXPECT_TRUE(Pack("many.lzh", method, options) == one);
        const auto spans = WalkArchive(one);
        ASSERT_EQ(spans.size(), 6U);
        EXPECT_EQ(spans[0].method, MethodId(method));
        EXPECT_EQ(spans[1].method, MethodId(method));
        EXPECT_EQ(spans[2].method, "-lh0-"); // the noise
        EXPECT_EQ(spans[5].method, MethodId(method));
        // Reads back only the one-thread archive; the other one was just shown to be the same
        // bytes. The list leaves out the empty member.
        ExpectReadable(Path("one.lzh"), {
                                            {"vyn_uma.qx2", "big_records"},
                                            {   "text.txt",    "big_text"},
                                            { "random.bin",  "big_random"},
                                            {"vyn_kis.qx2",         "kis"},
                                            {   "edge.bin",        "edge"}
        });
    }
}

TEST_F(ParallelPackTest, FastArchiveIsReadable)
{
    WriterOptions options;
    // The fast parse may give other bytes than the default one, so this archive is checked by
    // reading it back and not by comparing it.
    options.bFast    = true;
    const Bytes one  = Pack("fast.lzh", Method::Lh6, options);
    const auto spans = WalkArchive(one);
    ASSERT_EQ(spans.size(), 6U);
    EXPECT_EQ(spans[0].method, "-lh6-");
    // The noise has to fall back to storing with the fast parse too.
    EXPECT_EQ(spans[2].method, "-lh0-");
    ExpectReadable(Path("fast.lzh"), {
                                         {"vyn_uma.qx2", "big_records"},
                                         {   "text.txt",    "big_text"},
                                         { "random.bin",  "big_random"},
                                         {"vyn_kis.qx2",         "kis"},
                                         {   "edge.bin",        "edge"}
    });
}

// The default parse is smaller than the lazy one on records and on text.
TEST_F(ParallelPackTest, DefaultParseIsSmallerThanTheFastOne)
{
    // The noise is not in this list: it would be stored both times, and equal sizes would fail the
    // strict comparison.
    for (const char* file : {"big_records", "big_text", "kis"})
    {
        WriterOptions fast;
        fast.bFast = true;
        ASSERT_TRUE(WriteArchive(Path("fast.lzh"), Method::Lh6,
                                 {
                                     {"member", Path(file)}
        },
                                 fast));
        // Same member name and method as above, so the headers are equally long and a difference
        // in file size comes from the data.
        ASSERT_TRUE(WriteArchive(Path("best.lzh"), Method::Lh6,
                                 {
                                     {"member", Path(file)}
        }));
        EXPECT_LT(std::filesystem::file_size(Path("best.lzh")),
                  std::filesystem::file_size(Path("fast.lzh")))
            << file;
    }
}

// A member that does not compress is given up after its first segments, not at its end.
TEST_F(ParallelPackTest, IncompressibleMemberIsGivenUpEarly)
{
    for (const bool bFast : {false, true})
    {
        // Calls EncodeMember directly, because an archive shows only that the member was stored
        // and not how early compressing was given up.
        FilePtr source(::tovra::test::OpenStdio(Path("big_random"), "rb"));
        FilePtr out(::tovra::test::OpenStdio(Path("scratch"), "w+b"));
        ASSERT_TRUE(source && out);
        EncodeOptions options;
        options.bFast = bFast;
        EncodeResult result;
        ASSERT_TRUE(EncodeMember(ParametersOf(Method::Lh5), options, source.get(),
                                 Path("big_random"), out.get(), 1200000, {}, {}, result));
        EXPECT_TRUE(result.bAbandoned) << bFast;
        // The source is 1200000 bytes long; reaching that number would mean the whole member was
        // read before giving up.
        EXPECT_LT(result.originalSize, 1200000U) << bFast;
    }
}

} // namespace
} // namespace tovra::lha
