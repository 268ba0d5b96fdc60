// tovra-cli run, list, extract and pack, run as a program: exit statuses, messages naming their
// files, what lands where, and Ctrl-C.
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

constexpr const char* kKeys[] = {"kis",  "kyu", "ket5", "ket",  "syu",  "den1", "den2", "sei1",
                                 "sei2", "ods", "kod",  "com1", "tok1", "tok2", "uma"};

struct ArchiveCommands : ::testing::Test
{
    CScratch dir;

    void SetUp() override
    {
        for (const char* sub : {"src", "data", "out", "check"})
            fs::create_directory(dir / sub);
    }
    // src/vyn_<key>.qx2 of the type.
    std::string Member(int nType, std::uint64_t nRecords = 5)
    {
        const std::string strPath = dir / ("src/vyn_" + std::string(kKeys[nType]) + ".qx2");
        std::string strError;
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
        EXPECT_EQ(packed.nStatus, 0) << packed.strErr;
        return dir / ("data/" + strName);
    }
};

TEST_F(ArchiveCommands, RunConvertsPacksAndExitsZero)
{
    const std::string a = Archive("a.lzh", {Member(14), Member(0)});
    const Outcome run   = RunCli(dir, {"run", "-o", dir / "out", a});
    EXPECT_EQ(run.nStatus, 0) << run.strErr;
    EXPECT_EQ(run.strErr, "");
    EXPECT_EQ(Lines(run.strOut),
              (std::vector<std::string>{
                  a + ": 2 of 2 members converted to QX3, packed into " + dir / "out/qcv2_a.lzh",
                  "Summary: 2 of 2 members converted, 0 failed; 1 of 1 archives done"}));
    EXPECT_EQ(NamesIn(dir / "out"), (std::vector<std::string>{"qcv2_a.lzh"}));
    EXPECT_EQ(NamesIn(dir / "data"), (std::vector<std::string>{"a.lzh"}));

    const Outcome list = RunCli(dir, {"list", dir / "out/qcv2_a.lzh"});
    EXPECT_EQ(list.nStatus, 0);
    EXPECT_EQ(list.strOut, "vyn_uma.qx3\nvyn_kis.qx3\n");

    // The packed members are what tovra-cli convert makes of the sources.
    ASSERT_EQ(RunCli(dir, {"extract", dir / "out/qcv2_a.lzh", dir / "check"}).nStatus, 0);
    ASSERT_EQ(RunCli(dir, {"convert", dir / "src/vyn_uma.qx2", dir / "uma.qx3"}).nStatus, 0);
    EXPECT_EQ(Slurp(dir / "check/vyn_uma.qx3"), Slurp(dir / "uma.qx3"));
}

TEST_F(ArchiveCommands, RunWithoutPackIntoTheCurrentFolder)
{
    const std::string a = Archive("a.lzh", {Member(14)});
    const Outcome run   = RunCli(dir, {"run", "--no-pack", a}, dir / "out");
    EXPECT_EQ(run.nStatus, 0) << run.strErr;
    EXPECT_EQ(NamesIn(dir / "out"), (std::vector<std::string>{"vyn_uma.qx3"}));
}

TEST_F(ArchiveCommands, RunExitsOneAndNamesEveryFileThatFailed)
{
    const std::string good = Archive("good.lzh", {Member(14), Member(2)}); // ket5: QX2 only
    std::ofstream(dir / "data/broken.lzh") << "no archive";
    const Outcome run = RunCli(
        dir, {"run", "-o", dir / "out", dir / "data/broken.lzh", good, dir / "data/missing.lzh"});
    EXPECT_EQ(run.nStatus, 1);
    const std::vector<std::string> out = Lines(run.strOut);
    ASSERT_EQ(out.size(), 4u) << run.strOut;
    // The archiver's own reason follows in brackets.
    EXPECT_TRUE(
        Contains(out[0], dir / "data/broken.lzh" + ": skipped: cannot be read as an LHA archive ("))
        << out[0];
    EXPECT_EQ(out[1],
              good + ": 1 of 2 members converted to QX3, packed into " + dir / "out/qcv2_good.lzh");
    EXPECT_TRUE(Contains(out[2], dir / "data/missing.lzh" +
                                     ": skipped: cannot be read as an LHA archive (cannot open "))
        << out[2];
    EXPECT_TRUE(Contains(out[2], "No such file or directory")) << out[2];
    EXPECT_EQ(out[3], "Summary: 1 of 2 members converted, 1 failed; 1 of 3 archives done");
    EXPECT_TRUE(Contains(run.strErr, "tovra-cli: run: " + good +
                                         ": vyn_ket5.qx2: conversion failed: ket5 files have no "
                                         "conversion to QX3\n"))
        << run.strErr;
    EXPECT_TRUE(Contains(run.strErr, "tovra-cli: run: " + dir / "data/broken.lzh" +
                                         ": cannot be read as an LHA archive ("));
    EXPECT_TRUE(Contains(run.strErr, "tovra-cli: run: " + dir / "data/missing.lzh" + ": "));
}

TEST_F(ArchiveCommands, NothingConvertedMakesNoArchive)
{
    const std::string a = Archive("a.lzh", {Member(2)}); // ket5 only: no conversion to QX3
    const Outcome run   = RunCli(dir, {"run", "-o", dir / "out", a});
    EXPECT_EQ(run.nStatus, 1);
    EXPECT_EQ(Lines(run.strOut)[0], a + ": 0 of 1 members converted to QX3, nothing to pack");
    EXPECT_TRUE(NamesIn(dir / "out").empty());
}

TEST_F(ArchiveCommands, FirstMemberOfNeitherFormatEndsTheRun)
{
    std::ofstream(dir / "src/readme.txt") << "read me";
    const std::string odd   = Archive("odd.lzh", {dir / "src/readme.txt", Member(14)});
    const std::string later = Archive("later.lzh", {Member(14)});
    const Outcome run       = RunCli(dir, {"run", "-o", dir / "out", odd, later});
    EXPECT_EQ(run.nStatus, 1);
    EXPECT_TRUE(Contains(run.strOut, odd + ": its first member readme.txt is neither"));
    EXPECT_TRUE(Contains(run.strOut, "0 of 2 archives done, 1 not started; the job ended early"))
        << run.strOut;
    EXPECT_TRUE(NamesIn(dir / "out").empty());
    EXPECT_EQ(NamesIn(dir / "data"), (std::vector<std::string>{"later.lzh", "odd.lzh"}));
}

struct UsageCase
{
    const char* label;
    std::vector<std::string> args;
};

void PrintTo(const UsageCase& c, std::ostream* os)
{
    *os << c.label;
}

class UsageError : public ArchiveCommands, public ::testing::WithParamInterface<UsageCase>
{
};

TEST_P(UsageError, ExitsTwoWithAMessage)
{
    std::vector<std::string> args = GetParam().args;
    for (std::string& arg : args)
        if (arg == "MISSING_DIR")
            arg = dir / "no/such/folder";
    const Outcome run = RunCli(dir, args);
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
    std::ofstream(dir / "data/broken.lzh") << "no archive";
    const Outcome list = RunCli(dir, {"list", dir / "data/broken.lzh"});
    EXPECT_EQ(list.nStatus, 1);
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
    EXPECT_TRUE(Contains(Slurp(a), "-lh6-"));
    EXPECT_FALSE(Contains(Slurp(a), "-lh5-"));

    const Outcome extract = RunCli(dir, {"extract", a, dir / "check/new"});
    EXPECT_EQ(extract.nStatus, 0) << extract.strErr;
    EXPECT_EQ(NamesIn(dir / "check/new"), (std::vector<std::string>{"vyn_kis.qx2", "vyn_uma.qx2"}));
    EXPECT_EQ(Slurp(dir / "check/new/vyn_uma.qx2"), before);
}

TEST_F(ArchiveCommands, ExtractOfAMissingArchiveNamesIt)
{
    const Outcome extract = RunCli(dir, {"extract", dir / "data/none.lzh", dir / "check"});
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
    const Outcome pack = RunCli(dir, {"pack", "--", "-lh0", "users.lzh", "f"}, dir / "data");
    EXPECT_EQ(pack.nStatus, 0) << pack.strErr;
    EXPECT_EQ(Slurp(users), before);
    fs::rename(dir / "data/-lh0", dir / "data/-x.lzh");

    const Outcome list = RunCli(dir, {"list", "--", "-x.lzh"}, dir / "data");
    EXPECT_EQ(list.nStatus, 0) << list.strErr;
    EXPECT_EQ(Lines(list.strOut), (std::vector<std::string>{"users.lzh", "f"}));
    const Outcome extract = RunCli(dir, {"extract", "--", "-x.lzh", "-dir"}, dir / "data");
    EXPECT_EQ(extract.nStatus, 0) << extract.strErr;
    EXPECT_EQ(NamesIn(dir / "data/-dir"), (std::vector<std::string>{"f", "users.lzh"}));
    EXPECT_EQ(Slurp(dir / "data/-dir/users.lzh"), before);
}

TEST_F(ArchiveCommands, ExtractReplacesExistingFilesOnlyWithOverwrite)
{
    const std::string a = Archive("a.lzh", {Member(14), Member(0)});
    fs::create_directory(dir / "check/dest");
    std::ofstream(dir / "check/dest/vyn_uma.qx2") << "the user's own";

    const Outcome kept = RunCli(dir, {"extract", a, dir / "check/dest"});
    EXPECT_EQ(kept.nStatus, 1);
    EXPECT_TRUE(Contains(kept.strErr, "vyn_uma.qx2: skipped: the folder already holds"))
        << kept.strErr;
    EXPECT_TRUE(Contains(kept.strOut, "1 of 2 members extracted")) << kept.strOut;
    EXPECT_EQ(Slurp(dir / "check/dest/vyn_uma.qx2"), "the user's own");

    const Outcome replaced = RunCli(dir, {"extract", "--overwrite", a, dir / "check/dest"});
    EXPECT_EQ(replaced.nStatus, 0) << replaced.strErr;
    EXPECT_EQ(Slurp(dir / "check/dest/vyn_uma.qx2"), Slurp(dir / "src/vyn_uma.qx2"));
}

TEST_F(ArchiveCommands, ExtractNamesACrcErrorOnce)
{
    const std::string a = dir / "data/bad.lzh";
    ASSERT_EQ(tovra::lha::MakeArchiver()->RunCommand({"a", "-lh0", a, Member(14, 50)}).code, 0);
    std::string bytes = Slurp(a);
    bytes[bytes.size() - 50] ^= 0x01;
    std::ofstream(a, std::ios::binary) << bytes;
    const Outcome extract = RunCli(dir, {"extract", a, dir / "check/dest"});
    EXPECT_EQ(extract.nStatus, 1);
    const std::size_t first = extract.strErr.find("CRC error");
    ASSERT_NE(first, std::string::npos) << extract.strErr;
    EXPECT_EQ(extract.strErr.find("CRC error", first + 1), std::string::npos) << extract.strErr;
    EXPECT_EQ(NamesIn(dir / "check/dest"), std::vector<std::string>{});
}

// Ctrl-C while a large archive is converted: the run stops, says so, leaves no private folder,
// no half-written output and no half-written archive; the archive done before stays.
TEST_F(ArchiveCommands, InterruptStopsCleanly)
{
    const std::string small = Archive("small.lzh", {Member(14)});
    // Stored, not compressed: quick to make, and as long to convert.
    const std::string big         = dir / "data/big.lzh";
    std::vector<std::string> args = {"a", "-lh0", big};
    for (int type : {14, 0, 1, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13})
        args.push_back(Member(type, 1000));
    ASSERT_EQ(tovra::lha::MakeArchiver()->RunCommand(args).code, 0);

    CCliProcess process(dir, {"run", "-o", dir / "out", small, big});
    std::string strLine;
    ASSERT_TRUE(process.ReadLine(strLine));
    EXPECT_TRUE(Contains(strLine, "small.lzh: 1 of 1 members converted")) << strLine;
    process.Signal(SIGINT);
    const Outcome run = process.Wait();
    if (run.nStatus == 0 || run.nStatus == -1)
        GTEST_SKIP() << "the run ended before the signal arrived";

    EXPECT_EQ(run.nStatus, 1);
    EXPECT_TRUE(Contains(run.strOut, "stopped by the user")) << run.strOut;
    EXPECT_EQ(NamesIn(dir / "data"), (std::vector<std::string>{"big.lzh", "small.lzh"}));
    // In the output folder: the first archive, and only whole conversions of the stopped one.
    for (const std::string& name : NamesIn(dir / "out"))
    {
        if (name == "qcv2_small.lzh")
            continue;
        ASSERT_EQ(name.substr(name.size() - 4), ".qx3") << name;
        const std::string source = dir / ("src/" + name.substr(0, name.size() - 4) + ".qx2");
        ASSERT_EQ(RunCli(dir, {"convert", source, dir / "check/ref.qx3"}).nStatus, 0);
        EXPECT_EQ(Slurp(dir / ("out/" + name)), Slurp(dir / "check/ref.qx3")) << name;
    }
    EXPECT_TRUE(fs::exists(dir / "out/qcv2_small.lzh"));
    EXPECT_FALSE(fs::exists(dir / "out/qcv2_big.lzh"));
}

} // namespace
