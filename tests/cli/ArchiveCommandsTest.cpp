// tovra-cli list, extract and pack, run as a program: exit statuses, messages naming their files,
// what lands where. (run has its own tests in RunCommandTest.cpp.)
#include "CliTestSupport.h"
#include "gen/SampleGenerator.h"
#include "tovra/lha/IArchiver.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

namespace
{

using namespace tovra::cli::test;

// A position in this table is the type number handed to the generator: 0 is kis, 14 is uma.
// Member() indexes it without a range check, so a type must lie in 0 to 14.
constexpr const char* kKeys[] = {"kis",  "kyu", "ket5", "ket",  "syu",  "den1", "den2", "sei1",
                                 "sei2", "ods", "kod",  "com1", "tok1", "tok2", "uma"};

// GoogleTest builds a new fixture for each test, so no files carry over from one to the next.
// Member() writes sources under src, Archive() packs them into data through the program, and the
// tests extract below check.
struct ArchiveCommands : ::testing::Test
{
    CScratch dir;

    void SetUp() override
    {
        // Neither create_directory nor ofstream makes missing parents, so these folders must stand
        // before a helper writes into them.
        for (const char* sub : {"src", "data", "out", "check"})
            fs::create_directory(dir / sub);
    }
    // src/vyn_<key>.qx2 of the type.
    std::string Member(int nType, std::uint64_t nRecords = 5)
    {
        // Member(14) gives src/vyn_uma.qx2. The path depends on the type alone, so a second call
        // with the same type in one test names the same file.
        const std::string strPath = dir / ("src/vyn_" + std::string(kKeys[nType]) + ".qx2");
        std::string strError;
        // Throwing ends the test at once. An ASSERT macro cannot stand here, because it returns
        // without a value and this method returns a string.
        if (!tovra::tools::WriteMemberFile(nType, tovra::Format::Qx2, nRecords, 3, strPath,
                                           strError))
            throw std::runtime_error(strError);
        return strPath;
    }
    // data/<name> holding the members, through tovra-cli pack.
    std::string Archive(const std::string& strName, const std::vector<std::string>& members)
    {
        std::vector<std::string> args = {"pack", dir / ("data/" + strName)};
        args.insert(args.end(), members.begin(), members.end());
        const Outcome packed = RunCli(dir, args);
        // A failed pack is recorded but does not stop the test: the path is returned all the same,
        // and later checks on it may fail as a consequence.
        EXPECT_EQ(packed.nStatus, 0) << packed.strErr;
        return dir / ("data/" + strName);
    }
};

struct UsageCase
{
    // Becomes the last part of the test's name, so it must be unique in the table and hold only
    // letters, digits and underscores.
    const char* label;
    std::vector<std::string> args;
};

// GoogleTest finds this through the argument's namespace and shows the label on a failure instead
// of the raw bytes of the struct.
void PrintTo(const UsageCase& c, std::ostream* os)
{
    *os << c.label;
}

// WithParamInterface adds only the parameter. TestWithParam would bring in a second
// ::testing::Test base beside the one ArchiveCommands already has.
class UsageError : public ArchiveCommands, public ::testing::WithParamInterface<UsageCase>
{
};

TEST_P(UsageError, ExitsTwoWithAMessage)
{
    // A copy, since GetParam() is const. The table is built before any scratch folder exists, so
    // MISSING_DIR holds the place of a path that is known only here.
    std::vector<std::string> args = GetParam().args;
    for (std::string& arg : args)
        if (arg == "MISSING_DIR")
            arg = dir / "no/such/folder";
    const Outcome run = RunCli(dir, args);
    // Status 2 means the command line was refused; a command that starts and then fails gives 1.
    // The a.lzh of the table is never created, so a 2 also shows that the arguments are judged
    // before the archive.
    EXPECT_EQ(run.nStatus, 2) << run.strOut << run.strErr;
    EXPECT_TRUE(Contains(run.strErr, "tovra-cli: ")) << run.strErr;
}

INSTANTIATE_TEST_SUITE_P(
    Commands, UsageError,
    ::testing::Values(
        UsageCase{
            "runWithoutArchive", {"run"}
},
        UsageCase{"runUnknownOption", {"run", "--fast", "a.lzh"}},
        UsageCase{"runMissingOutputFolder", {"run", "-o", "MISSING_DIR", "a.lzh"}},
        UsageCase{"listWithoutArchive", {"list"}},
        UsageCase{"extractWithoutFolder", {"extract", "a.lzh"}},
        UsageCase{"packUnknownMethod", {"pack", "--method", "lh9", "a.lzh", "f"}},
        UsageCase{"packWithoutFiles", {"pack", "a.lzh"}}),
    [](const auto& p) { return std::string(p.param.label); });

TEST_F(ArchiveCommands, ListOfABrokenArchiveNamesIt)
{
    // The unnamed stream is destroyed at the end of the statement, which flushes and closes the
    // file before the program reads it.
    std::ofstream(dir / "data/broken.lzh") << "no archive";
    const Outcome list = RunCli(dir, {"list", dir / "data/broken.lzh"});
    EXPECT_EQ(list.nStatus, 1);
    // The whole of stderr is compared, so a second line would fail too. The / binds tighter than
    // +, so the path is joined before the text is added.
    EXPECT_EQ(list.strErr, "tovra-cli: list: cannot read " + dir / "data/broken.lzh" +
                               ": not an LHA archive (no valid member header at its start)\n");
}

TEST_F(ArchiveCommands, PackAddsCopiesWithTheChosenMethodAndExtractGivesThemBack)
{
    const std::string uma    = Member(14, 200);
    const std::string kis    = Member(0, 200);
    const std::string before = Slurp(uma);
    const std::string a      = dir / "data/new.lzh";
    const Outcome pack       = RunCli(dir, {"pack", "--method", "lh6", a, uma, kis});
    EXPECT_EQ(pack.nStatus, 0) << pack.strErr;
    EXPECT_EQ(Slurp(uma), before); // the sources stay
    // Each member's header holds its method as plain text, so a search of the raw bytes tells
    // which method was used.
    EXPECT_TRUE(Contains(Slurp(a), "-lh6-"));
    EXPECT_FALSE(Contains(Slurp(a), "-lh5-"));

    const Outcome extract = RunCli(dir, {"extract", a, dir / "check/new"});
    EXPECT_EQ(extract.nStatus, 0) << extract.strErr;
    // NamesIn sorts, so kis comes before uma although uma was packed first.
    EXPECT_EQ(NamesIn(dir / "check/new"), (std::vector<std::string>{"vyn_kis.qx2", "vyn_uma.qx2"}));
    EXPECT_EQ(Slurp(dir / "check/new/vyn_uma.qx2"), before);
}

TEST_F(ArchiveCommands, FastPackIsReadableAndNoSmallerThanTheDefault)
{
    const std::string uma    = Member(14, 2000);
    const std::string before = Slurp(uma);
    const std::string normal = dir / "data/normal.lzh";
    const std::string fast   = dir / "data/fast.lzh";
    const Outcome packNormal = RunCli(dir, {"pack", normal, uma});
    const Outcome packFast   = RunCli(dir, {"pack", "--fast", fast, uma});
    ASSERT_EQ(packNormal.nStatus, 0) << packNormal.strErr;
    ASSERT_EQ(packFast.nStatus, 0) << packFast.strErr;
    EXPECT_NE(Slurp(normal), Slurp(fast)) << "--fast reaches the writer";
    // Equal sizes pass here; the check above has already shown that the option changed the bytes.
    EXPECT_LE(Slurp(normal).size(), Slurp(fast).size());

    const Outcome extract = RunCli(dir, {"extract", fast, dir / "check/fast"});
    EXPECT_EQ(extract.nStatus, 0) << extract.strErr;
    EXPECT_EQ(Slurp(dir / "check/fast/vyn_uma.qx2"), before);
}

TEST_F(ArchiveCommands, ExtractOfAMissingArchiveNamesIt)
{
    const Outcome extract = RunCli(dir, {"extract", dir / "data/none.lzh", dir / "check"});
    // The command line is well formed, so a missing archive gives 1 and not the 2 of a usage
    // error.
    EXPECT_EQ(extract.nStatus, 1);
    EXPECT_TRUE(Contains(extract.strErr, "tovra-cli: extract: " + dir / "data/none.lzh" + ": "))
        << extract.strErr;
}

// Every argument after "--" is a name, also one that looks like an archiver switch.
TEST_F(ArchiveCommands, NamesAreNeverSwitches)
{
    const std::string users  = Archive("users.lzh", {Member(14)});
    const std::string before = Slurp(users);
    std::ofstream(dir / "data/f") << "f data";
    // Run inside data so that the names can be relative and begin with a dash. If -lh0 were read
    // as a switch, users.lzh would become the archive to write and f its member; the comparison of
    // its bytes would show that.
    const Outcome pack = RunCli(dir, {"pack", "--", "-lh0", "users.lzh", "f"}, dir / "data");
    EXPECT_EQ(pack.nStatus, 0) << pack.strErr;
    EXPECT_EQ(Slurp(users), before);
    // Throws if pack made no file called -lh0, and gives the next commands another name that looks
    // like a switch.
    fs::rename(dir / "data/-lh0", dir / "data/-x.lzh");

    const Outcome list = RunCli(dir, {"list", "--", "-x.lzh"}, dir / "data");
    EXPECT_EQ(list.nStatus, 0) << list.strErr;
    // The list keeps the order of packing, while NamesIn below sorts, hence the two different
    // orders.
    EXPECT_EQ(Lines(list.strOut), (std::vector<std::string>{"users.lzh", "f"}));
    const Outcome extract = RunCli(dir, {"extract", "--", "-x.lzh", "-dir"}, dir / "data");
    EXPECT_EQ(extract.nStatus, 0) << extract.strErr;
    EXPECT_EQ(NamesIn(dir / "data/-dir"), (std::vector<std::string>{"f", "users.lzh"}));
    EXPECT_EQ(Slurp(dir / "data/-dir/users.lzh"), before);
}

// A member name with a terminal escape and a line break is printed escaped: it cannot clear the
// screen or fake a line of the output.
TEST_F(ArchiveCommands, CraftedNamesArePrintedEscaped)
{
#ifdef _WIN32
    GTEST_SKIP() << "Windows file names cannot hold the control bytes this test names files with";
#endif
    // The hex escape ends at the bracket, which is no hex digit, so the name holds one ESC byte,
    // then [2J, then a real line break.
    const std::string name = "a\x1b[2J\nfake.qx2";
    std::ofstream(dir / ("src/" + name)) << "x";
    const std::string a = Archive("crafted.lzh", {dir / ("src/" + name)});
    const Outcome list  = RunCli(dir, {"list", a});
    EXPECT_EQ(list.nStatus, 0) << list.strErr;
    EXPECT_EQ(list.strOut, "a\\x1b[2J\\nfake.qx2\n");
    // A file already under that name makes extract skip the member, which brings the name into an
    // error message as well.
    std::ofstream(dir / "check/a\x1b[2J\nfake.qx2") << "the user's";
    const Outcome extract = RunCli(dir, {"extract", a, dir / "check"});
    EXPECT_EQ(extract.nStatus, 1);
    EXPECT_TRUE(Contains(extract.strErr, "a\\x1b[2J\\nfake.qx2: skipped")) << extract.strErr;
    EXPECT_EQ(extract.strErr.find('\x1b'), std::string::npos);
}

TEST_F(ArchiveCommands, ExtractReplacesExistingFilesOnlyWithOverwrite)
{
    const std::string a = Archive("a.lzh", {Member(14), Member(0)});
    fs::create_directory(dir / "check/dest");
    std::ofstream(dir / "check/dest/vyn_uma.qx2") << "the user's own";

    const Outcome kept = RunCli(dir, {"extract", a, dir / "check/dest"});
    // One skipped member is enough for status 1, even though the other is extracted.
    EXPECT_EQ(kept.nStatus, 1);
    EXPECT_TRUE(Contains(kept.strErr, "vyn_uma.qx2: skipped: the folder already holds"))
        << kept.strErr;
    EXPECT_TRUE(Contains(kept.strOut, "1 of 2 members extracted")) << kept.strOut;
    EXPECT_EQ(Slurp(dir / "check/dest/vyn_uma.qx2"), "the user's own");

    const Outcome replaced = RunCli(dir, {"extract", "--overwrite", a, dir / "check/dest"});
    // Both names exist by now, vyn_kis.qx2 from the first extract, so status 0 needs both to be
    // replaced.
    EXPECT_EQ(replaced.nStatus, 0) << replaced.strErr;
    EXPECT_EQ(Slurp(dir / "check/dest/vyn_uma.qx2"), Slurp(dir / "src/vyn_uma.qx2"));
}

TEST_F(ArchiveCommands, ExtractNamesACrcErrorOnce)
{
    const std::string a = dir / "data/bad.lzh";
    // With -lh0 the data lies in the archive uncompressed, so a changed byte upsets no decoder and
    // shows up only in the checksum.
    ASSERT_EQ(tovra::lha::MakeArchiver()->RunCommand({"a", "-lh0", a, Member(14, 50)}).code, 0);
    std::string bytes = Slurp(a);
    // Flips the lowest bit of a byte near the end, inside the member's data and well past its
    // header. XOR with 1 changes any byte value.
    bytes[bytes.size() - 50] ^= 0x01;
    std::ofstream(a, std::ios::binary) << bytes;
    const Outcome extract = RunCli(dir, {"extract", a, dir / "check/dest"});
    EXPECT_EQ(extract.nStatus, 1);
    const std::size_t first = extract.strErr.find("CRC error");
    // Must stop the test here: with npos, first + 1 below would wrap to 0 and search from the
    // start again.
    ASSERT_NE(first, std::string::npos) << extract.strErr;
    EXPECT_EQ(extract.strErr.find("CRC error", first + 1), std::string::npos) << extract.strErr;
    // NamesIn throws for a missing folder, so this expects the folder to be there and the damaged
    // member not to be.
    EXPECT_EQ(NamesIn(dir / "check/dest"), std::vector<std::string>{});
}

} // namespace
