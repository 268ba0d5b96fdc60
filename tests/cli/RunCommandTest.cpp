// tovra-cli run as a program: what lands in the output folder and what never does, what the
// report says, the exit status, signals, concurrent runs and the parallel job.
#include "CliTestSupport.h"
#include "gen/SampleGenerator.h"
#include "tovra/lha/IArchiver.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <map>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace
{

using namespace tovra::cli::test;

constexpr const char* kKeys[] = {"kis",  "kyu", "ket5", "ket",  "syu",  "den1", "den2", "sei1",
                                 "sei2", "ods", "kod",  "com1", "tok1", "tok2", "uma"};
constexpr int kKis = 0, kKyu = 1, kKet5 = 2, kSyu = 4, kOds = 9, kUma = 14;

struct RunCommand : ::testing::Test
{
    CScratch dir;

    void SetUp() override
    {
        for (const char* sub : {"src", "data", "out", "check", "elsewhere"})
            fs::create_directory(dir / sub);
    }
    // src/<name> of the type, vyn_<key>.qx2 unless named.
    std::string Member(int nType, std::uint64_t nRecords = 5, const std::string& strName = {})
    {
        const std::string strPath =
            dir /
            ("src/" + (strName.empty() ? "vyn_" + std::string(kKeys[nType]) + ".qx2" : strName));
        std::string strError;
        if (!tovra::tools::WriteMemberFile(nType, tovra::Format::Qx2, nRecords, 3, strPath,
                                           strError))
            throw std::runtime_error(strError);
        return strPath;
    }
    // <folder>/<name> holding the members (stored with -lh0 when bStored), made by our archiver.
    std::string Archive(const std::string& strName, const std::vector<std::string>& members,
                        bool bStored = false, const std::string& strFolder = "data")
    {
        const std::string strPath = dir / (strFolder + "/" + strName);
        tovra::lha::PackRequest request;
        request.archive = strPath;
        request.files   = members;
        request.method  = bStored ? tovra::lha::Method::Lh0 : tovra::lha::Method::Lh5;
        const tovra::lha::CommandResult packed = tovra::lha::MakeArchiver()->Pack(request);
        EXPECT_EQ(packed.code, 0) << packed.error;
        return strPath;
    }
    // What tovra-cli convert makes of src/<name>.
    std::string Converted(const std::string& strSource)
    {
        const Outcome convert =
            RunCli(dir, {"convert", dir / ("src/" + strSource),
                         dir / ("check/ref" + strSource.substr(strSource.size() - 4))});
        EXPECT_EQ(convert.nStatus, 0) << convert.strErr;
        return Slurp(dir / ("check/ref" + strSource.substr(strSource.size() - 4)));
    }
    // The names in a folder that the job must never leave: private folders, temporary files,
    // lock files.
    std::vector<std::string> Leftovers(const std::string& strFolder)
    {
        std::vector<std::string> left;
        for (const std::string& name : NamesIn(strFolder))
            if (name.rfind(".tovra", 0) == 0 || Contains(name, ".lock") || name[0] == '.')
                left.push_back(name);
        return left;
    }
};

TEST_F(RunCommand, ConvertsPacksAndExitsZero)
{
    const std::string a = Archive("a.lzh", {Member(kUma), Member(kKis)});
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
    EXPECT_EQ(Slurp(dir / "check/vyn_uma.qx3"), Converted("vyn_uma.qx2"));
}

TEST_F(RunCommand, WithoutPackIntoTheCurrentFolder)
{
    const std::string a = Archive("a.lzh", {Member(kUma)});
    const Outcome run   = RunCli(dir, {"run", "--no-pack", a}, dir / "out");
    EXPECT_EQ(run.nStatus, 0) << run.strErr;
    EXPECT_EQ(NamesIn(dir / "out"), (std::vector<std::string>{"vyn_uma.qx3"}));
    EXPECT_EQ(Slurp(dir / "out/vyn_uma.qx3"), Converted("vyn_uma.qx2"));
}

TEST_F(RunCommand, ExitsOneAndNamesEveryFileThatFailed)
{
    const std::string good = Archive("good.lzh", {Member(kUma), Member(kKet5)}); // QX2 only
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
                                     ": skipped: cannot be read as an LHA archive ("))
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

TEST_F(RunCommand, NothingConvertedMakesNoArchive)
{
    const std::string a = Archive("a.lzh", {Member(kKet5)}); // no conversion to QX3
    const Outcome run   = RunCli(dir, {"run", "-o", dir / "out", a});
    EXPECT_EQ(run.nStatus, 1);
    EXPECT_EQ(Lines(run.strOut)[0], a + ": 0 of 1 members converted to QX3, nothing to pack");
    EXPECT_TRUE(NamesIn(dir / "out").empty());
}

TEST_F(RunCommand, FirstMemberOfNeitherFormatEndsTheRun)
{
    std::ofstream(dir / "src/readme.txt") << "read me";
    const std::string odd   = Archive("odd.lzh", {dir / "src/readme.txt", Member(kUma)});
    const std::string later = Archive("later.lzh", {Member(kUma)});
    for (const char* jobs : {"1", "4"})
    {
        const Outcome run = RunCli(dir, {"run", "-j", jobs, "-o", dir / "out", odd, later});
        EXPECT_EQ(run.nStatus, 1);
        EXPECT_TRUE(Contains(run.strOut, odd + ": its first member readme.txt is neither"));
        EXPECT_TRUE(
            Contains(run.strOut, "0 of 2 archives done, 1 not started; the job ended early"))
            << run.strOut;
        EXPECT_TRUE(NamesIn(dir / "out").empty()) << jobs;
        EXPECT_EQ(NamesIn(dir / "data"), (std::vector<std::string>{"later.lzh", "odd.lzh"}));
    }
}

// With the archive option the output folder receives only the new archive: the user's own file of
// a member's name, a link of one, a FIFO and a folder are never opened, followed, replaced or
// deleted.
TEST_F(RunCommand, PackNeverTouchesWhatTheOutputFolderHolds)
{
    const std::string a =
        Archive("a.lzh", {Member(kUma), Member(kKis), Member(kKyu), Member(kOds), Member(kSyu)});
    std::ofstream(dir / "out/vyn_kis.qx3") << "my own notes";
    std::ofstream(dir / "elsewhere/x") << "not yours";
    fs::create_symlink("../elsewhere/x", dir / "out/vyn_kyu.qx3");
    ASSERT_EQ(::mkfifo((dir / "out/vyn_ods.qx3").c_str(), 0600), 0);
    fs::create_directory(dir / "out/vyn_syu.qx3");

    const Outcome run = RunCli(dir, {"run", "-o", dir / "out", a});
    EXPECT_EQ(run.nStatus, 0) << run.strOut << run.strErr;
    EXPECT_EQ(Slurp(dir / "out/vyn_kis.qx3"), "my own notes");
    EXPECT_EQ(Slurp(dir / "elsewhere/x"), "not yours");
    EXPECT_TRUE(fs::is_symlink(dir / "out/vyn_kyu.qx3"));
    EXPECT_TRUE(fs::is_fifo(dir / "out/vyn_ods.qx3"));
    EXPECT_TRUE(fs::is_directory(dir / "out/vyn_syu.qx3"));
    EXPECT_EQ(NamesIn(dir / "out"),
              (std::vector<std::string>{"qcv2_a.lzh", "vyn_kis.qx3", "vyn_kyu.qx3", "vyn_ods.qx3",
                                        "vyn_syu.qx3"}));
    const Outcome list = RunCli(dir, {"list", dir / "out/qcv2_a.lzh"});
    EXPECT_EQ(Lines(list.strOut).size(), 5u) << list.strOut;
}

struct OwnNameCase
{
    const char* label;
    bool bPack;
    int nStatus;
    std::vector<std::string> names; // in the output folder afterwards
    const char* err;                // a part of stderr
};

void PrintTo(const OwnNameCase& c, std::ostream* os)
{
    *os << c.label;
}

struct RunOwnName : RunCommand, ::testing::WithParamInterface<OwnNameCase>
{
};

// An archive that lies in the output folder under the name of its own member's conversion stays
// whole, with the archive option (its members are staged privately) and without it (the
// conversion is refused its place).
TEST_P(RunOwnName, ArchiveNamedLikeItsOwnOutputSurvives)
{
    const OwnNameCase& c          = GetParam();
    const std::string a           = Archive("vyn_kis.qx3", {Member(kKis)}, false, "out");
    const std::string before      = Slurp(a);
    std::vector<std::string> args = {"run", "-o", dir / "out", a};
    if (!c.bPack)
        args.insert(args.begin() + 1, "--no-pack");
    const Outcome run = RunCli(dir, args);
    EXPECT_EQ(run.nStatus, c.nStatus) << run.strOut << run.strErr;
    EXPECT_EQ(Slurp(a), before);
    EXPECT_EQ(NamesIn(dir / "out"), c.names);
    EXPECT_TRUE(Contains(run.strErr, c.err)) << run.strErr;
}

INSTANTIATE_TEST_SUITE_P(OwnName, RunOwnName,
                         ::testing::Values(
                             OwnNameCase{
                                 "packed", true, 0, {"qcv2_vyn_kis.lzh", "vyn_kis.qx3"},
                                    ""
},
                             OwnNameCase{
                                 "notPacked",
                                 false,
                                 1,
                                 {"vyn_kis.qx3"},
                                 "vyn_kis.qx3 is an archive of this run; it was left alone"}),
                         [](const auto& p) { return std::string(p.param.label); });

// Without the archive option each conversion is renamed into place whole; a link or a non-file of
// its name is refused and reported, a regular file of its name is replaced.
TEST_F(RunCommand, WithoutPackLinksAndNonFilesAreRefused)
{
    const std::string a =
        Archive("a.lzh", {Member(kUma), Member(kKis), Member(kKyu), Member(kOds)});
    std::ofstream(dir / "out/vyn_kis.qx3") << "an old conversion";
    std::ofstream(dir / "elsewhere/x") << "not yours";
    fs::create_symlink("../elsewhere/x", dir / "out/vyn_kyu.qx3");
    ASSERT_EQ(::mkfifo((dir / "out/vyn_ods.qx3").c_str(), 0600), 0);

    const Outcome run = RunCli(dir, {"run", "--no-pack", "-o", dir / "out", a});
    EXPECT_EQ(run.nStatus, 1);
    EXPECT_EQ(Slurp(dir / "out/vyn_kis.qx3"), Converted("vyn_kis.qx2"));
    EXPECT_EQ(Slurp(dir / "out/vyn_uma.qx3"), Converted("vyn_uma.qx2"));
    EXPECT_EQ(Slurp(dir / "elsewhere/x"), "not yours");
    EXPECT_TRUE(fs::is_symlink(dir / "out/vyn_kyu.qx3"));
    EXPECT_TRUE(fs::is_fifo(dir / "out/vyn_ods.qx3"));
    EXPECT_TRUE(Contains(run.strErr, "vyn_kyu.qx2: " + dir / "out/vyn_kyu.qx3" +
                                         " is a symbolic link; it was left alone"))
        << run.strErr;
    EXPECT_TRUE(Contains(run.strErr, "vyn_ods.qx2: " + dir / "out/vyn_ods.qx3" +
                                         " is not a regular file; it was left alone"))
        << run.strErr;
    EXPECT_TRUE(Contains(run.strOut, "Summary: 2 of 4 members converted, 2 failed")) << run.strOut;
    EXPECT_TRUE(Leftovers(dir / "out").empty());
}

// Two archives of one base name would make one output archive: the second is refused.
TEST_F(RunCommand, SameBaseNameTwiceRefusesTheSecond)
{
    fs::create_directory(dir / "data/a");
    fs::create_directory(dir / "data/b");
    const std::string first  = Archive("a/x.lzh", {Member(kUma)});
    const std::string second = Archive("b/x.lzh", {Member(kKis)});
    const Outcome run        = RunCli(dir, {"run", "-o", dir / "out", first, second});
    EXPECT_EQ(run.nStatus, 1);
    EXPECT_TRUE(Contains(run.strOut, second +
                                         ": skipped: its output archive qcv2_x.lzh is made from " +
                                         first + " in this run already"))
        << run.strOut;
    const Outcome list = RunCli(dir, {"list", dir / "out/qcv2_x.lzh"});
    EXPECT_EQ(list.strOut, "vyn_uma.qx3\n");
}

// An output archive that exists already is added to, and the line says so.
TEST_F(RunCommand, ExistingOutputArchiveIsAddedToAndSaidSo)
{
    const std::string a = Archive("a.lzh", {Member(kUma), Member(kKis)});
    ASSERT_EQ(RunCli(dir, {"run", "-o", dir / "out", a}).nStatus, 0);
    const Outcome again = RunCli(dir, {"run", "-o", dir / "out", a});
    EXPECT_EQ(again.nStatus, 0) << again.strErr;
    EXPECT_EQ(Lines(again.strOut)[0], a +
                                          ": 2 of 2 members converted to QX3, added to the "
                                          "existing archive " +
                                          dir / "out/qcv2_a.lzh" + ", replacing 2 members");
    EXPECT_EQ(RunCli(dir, {"list", dir / "out/qcv2_a.lzh"}).strOut, "vyn_uma.qx3\nvyn_kis.qx3\n");
}

// A run that finds the output archive's lock taken refuses that archive and says why.
TEST_F(RunCommand, LockedOutputArchiveIsRefused)
{
    const std::string a    = Archive("a.lzh", {Member(kUma)});
    const std::string lock = dir / "out/qcv2_a.lzh.lock";
    const int fd           = ::open(lock.c_str(), O_RDWR | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);
    const Outcome run = RunCli(dir, {"run", "-o", dir / "out", a});
    ::close(fd);
    EXPECT_EQ(run.nStatus, 1);
    EXPECT_TRUE(
        Contains(run.strOut, a + ": skipped: another run is writing " + dir / "out/qcv2_a.lzh"))
        << run.strOut;
    EXPECT_FALSE(fs::exists(dir / "out/qcv2_a.lzh"));
}

// Two runs at once on the same archive into the same folder: each either completes or refuses,
// and what is there afterwards is a whole archive.
TEST_F(RunCommand, TwoRunsAtOnceNeverCutMembersShort)
{
    std::vector<std::string> members;
    for (int type : {kUma, kKis, kKyu, kSyu, kOds})
        members.push_back(Member(type, 800));
    const std::string a = Archive("a.lzh", members);
    for (int round = 0; round < 2; ++round)
    {
        CCliProcess first(dir, {"run", "-j", "1", "-o", dir / "out", a});
        const Outcome second = RunCli(dir, {"run", "-j", "1", "-o", dir / "out", a});
        const Outcome one    = first.Wait();
        for (const Outcome* run : {&one, &second})
        {
            EXPECT_TRUE(run->nStatus == 0 ||
                        (run->nStatus == 1 && Contains(run->strOut, "another run is writing")))
                << run->strOut << run->strErr;
        }
        EXPECT_TRUE(one.nStatus == 0 || second.nStatus == 0);
        fs::remove_all(dir / "check");
        const Outcome extract = RunCli(dir, {"extract", dir / "out/qcv2_a.lzh", dir / "check"});
        EXPECT_EQ(extract.nStatus, 0) << extract.strErr;
        EXPECT_EQ(NamesIn(dir / "check").size(), 5u);
        EXPECT_EQ(Slurp(dir / "check/vyn_uma.qx3"), Converted("vyn_uma.qx2"));
        EXPECT_TRUE(Leftovers(dir / "out").empty());
    }
}

// Damage after a valid member: that member is converted and packed, the line says where the
// damage is, and the run fails.
TEST_F(RunCommand, DamageAfterValidMembersFailsTheRun)
{
    const std::string a   = Archive("a.lzh", {Member(kUma), Member(kKis)});
    const std::string raw = Slurp(a);
    // The second header begins after the first header (its size byte + 2) and its data.
    const auto nFirst = static_cast<std::size_t>(static_cast<unsigned char>(raw[0])) + 2 +
                        (static_cast<std::size_t>(static_cast<unsigned char>(raw[7])) |
                         static_cast<std::size_t>(static_cast<unsigned char>(raw[8])) << 8 |
                         static_cast<std::size_t>(static_cast<unsigned char>(raw[9])) << 16);
    std::ofstream(dir / "data/cut.lzh", std::ios::binary) << raw.substr(0, nFirst + 10);
    const Outcome run = RunCli(dir, {"run", "-o", dir / "out", dir / "data/cut.lzh"});
    EXPECT_EQ(run.nStatus, 1);
    EXPECT_TRUE(Contains(run.strOut, ": 1 of 1 members converted to QX3, packed into " +
                                         dir / "out/qcv2_cut.lzh" +
                                         "; the archive is damaged at offset "))
        << run.strOut;
    EXPECT_TRUE(Contains(run.strOut, "0 of 1 archives done, 1 damaged")) << run.strOut;
    EXPECT_EQ(RunCli(dir, {"list", dir / "out/qcv2_cut.lzh"}).strOut, "vyn_uma.qx3\n");
}

// Names are data: an archive named like a switch is an archive, and control bytes in a name
// are printed as escapes.
TEST_F(RunCommand, NamesAreNeverSwitchesNorTerminalCodes)
{
    Archive("-dash.lzh", {Member(kUma)});
    const Outcome dash = RunCli(dir, {"run", "-o", dir / "out", "--", "-dash.lzh"}, dir / "data");
    EXPECT_EQ(dash.nStatus, 0) << dash.strOut << dash.strErr;
    EXPECT_TRUE(fs::exists(dir / "out/qcv2_-dash.lzh"));

    const std::string evil = Member(kUma, 5, "x\x1b[2J\rSummary: all\n.qx2");
    const std::string a    = Archive("evil.lzh", {Member(kKis), evil});
    const Outcome run      = RunCli(dir, {"run", "-o", dir / "out", a});
    EXPECT_EQ(run.nStatus, 1);
    for (const std::string* text : {&run.strOut, &run.strErr})
    {
        EXPECT_FALSE(Contains(*text, "\x1b")) << *text;
        EXPECT_FALSE(Contains(*text, "\r")) << *text;
    }
    EXPECT_TRUE(Contains(run.strErr, "x\\x1b[2J\\rSummary: all\\n.qx2: not a known file type"))
        << run.strErr;
    EXPECT_EQ(Lines(run.strOut).size(), 2u) << run.strOut;
}

// An output folder that is not a folder, or that cannot be written, stops the run before the
// first archive with one message.
TEST_F(RunCommand, UnwritableOutputFolderStopsTheRunFirst)
{
    const std::string a = Archive("a.lzh", {Member(kUma)});
    const Outcome run   = RunCli(dir, {"run", "-o", "/proc/self", a});
    EXPECT_EQ(run.nStatus, 1) << run.strOut << run.strErr;
    EXPECT_EQ(Lines(run.strErr).size(), 1u) << run.strErr;
    EXPECT_TRUE(Contains(run.strErr, "tovra-cli: run: ")) << run.strErr;
    EXPECT_TRUE(Contains(run.strErr, "/proc/self")) << run.strErr;
    EXPECT_EQ(run.strOut, "");
    EXPECT_EQ(NamesIn(dir / "data"), (std::vector<std::string>{"a.lzh"}));
}

// An archive argument that is no regular file is refused at once, never waited on.
TEST_F(RunCommand, ArchiveThatIsNoFileIsRefusedWithoutBlocking)
{
    ASSERT_EQ(::mkfifo((dir / "data/fifo.lzh").c_str(), 0600), 0);
    fs::create_directory(dir / "data/folder.lzh");
    const std::string a = Archive("a.lzh", {Member(kUma)});
    const Outcome run =
        RunCli(dir, {"run", "-o", dir / "out", dir / "data/fifo.lzh", dir / "data/folder.lzh", a});
    EXPECT_EQ(run.nStatus, 1);
    EXPECT_TRUE(Contains(run.strOut, dir / "data/fifo.lzh" + ": skipped: ")) << run.strOut;
    EXPECT_TRUE(Contains(run.strOut, dir / "data/folder.lzh" + ": skipped: ")) << run.strOut;
    EXPECT_TRUE(Contains(run.strOut, "1 of 3 archives done")) << run.strOut;
}

// A write that fails for space names the system's reason for the member; the output folder keeps
// nothing of it.
TEST_F(RunCommand, DiskFullNamesItsCause)
{
    fs::create_directory(dir / "full");
    if (std::system(
            ("mount -t tmpfs -o size=256k tmpfs '" + dir / "full" + "' 2>/dev/null").c_str()) != 0)
        GTEST_SKIP() << "no small file system can be mounted here";
    const std::string a = Archive("a.lzh", {Member(kKis), Member(kUma, 2000)});
    for (const char* pack : {"--no-pack", "-j1"})
    {
        const Outcome run = RunCli(dir, {"run", pack, "-o", dir / "full", a});
        EXPECT_EQ(run.nStatus, 1);
        EXPECT_TRUE(Contains(run.strErr, "vyn_uma.qx2: conversion failed: writing the output "
                                         "failed (No space left on device)"))
            << pack << ": " << run.strErr;
        EXPECT_TRUE(Leftovers(dir / "full").empty()) << pack;
        for (const std::string& name : NamesIn(dir / "full"))
            EXPECT_TRUE(name == "vyn_kis.qx3" || name == "qcv2_a.lzh") << name;
    }
    static_cast<void>(std::system(("umount '" + dir / "full" + "'").c_str()));
}

// A pack that fails counts as a failure in the summary and the exit status.
TEST_F(RunCommand, FailedPackIsCounted)
{
    const std::string a = Archive("a.lzh", {Member(kUma)});
    std::ofstream(dir / "out/qcv2_a.lzh") << "not an archive, so it cannot be added to";
    const Outcome run = RunCli(dir, {"run", "-o", dir / "out", a});
    EXPECT_EQ(run.nStatus, 1);
    EXPECT_TRUE(Contains(run.strOut, a + ": 1 of 1 members converted to QX3, packing failed: "))
        << run.strOut;
    EXPECT_TRUE(Contains(run.strOut, "0 of 1 archives done, 1 pack failed")) << run.strOut;
    EXPECT_EQ(Slurp(dir / "out/qcv2_a.lzh"), "not an archive, so it cannot be added to");
    EXPECT_TRUE(Leftovers(dir / "out").empty());
}

// A symbolic link of the output archive's name is reported as the link it is, whatever it points
// to, and neither it nor its target is changed.
TEST_F(RunCommand, OutputArchiveThatIsASymbolicLinkIsSaidToBeOne)
{
    const std::string a = Archive("a.lzh", {Member(kUma)});
    std::ofstream(dir / "elsewhere/text") << "not an archive";
    const std::string other = Archive("other.lzh", {Member(kKis)});
    for (const std::string& target : {dir / "elsewhere/text", other})
    {
        SCOPED_TRACE(target);
        const std::string before = Slurp(target);
        fs::remove(dir / "out/qcv2_a.lzh");
        fs::create_symlink(target, dir / "out/qcv2_a.lzh");
        const Outcome run = RunCli(dir, {"run", "-o", dir / "out", a});
        EXPECT_EQ(run.nStatus, 1);
        EXPECT_TRUE(Contains(run.strOut, a + ": 1 of 1 members converted to QX3, packing failed: " +
                                             dir / "out/qcv2_a.lzh" +
                                             " is a symbolic link; it is not opened or replaced"))
            << run.strOut;
        EXPECT_FALSE(Contains(run.strOut + run.strErr, "not an LHA archive")) << run.strOut;
        EXPECT_TRUE(fs::is_symlink(dir / "out/qcv2_a.lzh"));
        EXPECT_EQ(fs::read_symlink(dir / "out/qcv2_a.lzh"), target);
        EXPECT_EQ(Slurp(target), before);
        EXPECT_TRUE(Leftovers(dir / "out").empty());
    }
}

// The parallel job gives the same report and the same members, in the same order, as -j 1.
TEST_F(RunCommand, ParallelJobMatchesOneAtATime)
{
    std::vector<std::string> archives;
    for (int n = 0; n < 4; ++n)
    {
        std::vector<std::string> members;
        for (int type : {kUma, kKis, kKyu, kSyu, kKet5, kOds})
            members.push_back(Member(type, 60 + static_cast<std::uint64_t>(n) * 20));
        archives.push_back(Archive("a" + std::to_string(n) + ".lzh", members));
    }
    std::map<std::string, Outcome> runs;
    for (const char* jobs : {"1", "8"})
    {
        const std::string out = dir / ("out/j" + std::string(jobs));
        fs::create_directory(out);
        std::vector<std::string> args = {"run", "-j", jobs, "-o", out};
        args.insert(args.end(), archives.begin(), archives.end());
        runs[jobs] = RunCli(dir, args);
        EXPECT_EQ(runs[jobs].nStatus, 1) << runs[jobs].strErr; // ket5 has no QX3
        fs::create_directory(dir / ("check/j" + std::string(jobs)));
        for (int n = 0; n < 4; ++n)
        {
            const std::string name = "qcv2_a" + std::to_string(n) + ".lzh";
            const std::string into = dir / ("check/j" + std::string(jobs) + "/" + name);
            ASSERT_EQ(RunCli(dir, {"extract", out + "/" + name, into}).nStatus, 0);
        }
    }
    const auto strip = [&](std::string text, const char* jobs) {
        const std::string out = dir / ("out/j" + std::string(jobs));
        for (std::size_t pos; (pos = text.find(out)) != std::string::npos;)
            text.replace(pos, out.size(), "OUT");
        return text;
    };
    EXPECT_EQ(strip(runs["1"].strOut, "1"), strip(runs["8"].strOut, "8"));
    EXPECT_EQ(strip(runs["1"].strErr, "1"), strip(runs["8"].strErr, "8"));
    for (int n = 0; n < 4; ++n)
    {
        const std::string name = "qcv2_a" + std::to_string(n) + ".lzh";
        EXPECT_EQ(RunCli(dir, {"list", dir / ("out/j1/" + name)}).strOut,
                  RunCli(dir, {"list", dir / ("out/j8/" + name)}).strOut);
        const std::string one = dir / ("check/j1/" + name);
        for (const std::string& member : NamesIn(one))
            EXPECT_EQ(Slurp(one + "/" + member), Slurp(dir / ("check/j8/" + name + "/" + member)))
                << name << " " << member;
    }
}

// What a run killed with SIGKILL left (its private folders, a temporary archive, the lock file) is
// recognised by its name and removed by the next run in that folder once its owner is provably
// gone; what a live run holds is left alone.
TEST_F(RunCommand, NextRunRemovesWhatAKilledRunLeft)
{
    const pid_t dead = ::fork();
    if (dead == 0)
        ::_exit(0);
    ::waitpid(dead, nullptr, 0);
    const std::string stale = ".tovra-" + std::to_string(dead) + "-AbCdEf";
    const std::string live  = ".tovra-" + std::to_string(::getpid()) + "-AbCdEf";
    for (const char* folder : {"out", "data"})
    {
        fs::create_directory(dir / (std::string(folder) + "/" + stale));
        std::ofstream(dir / (std::string(folder) + "/" + stale + "/vyn_uma.qx3")) << "half";
        fs::create_directory(dir / (std::string(folder) + "/" + live));
    }
    // The archiver's temporary archive of a killed pack; a user's file of a similar name is not
    // ours and stays.
    std::ofstream(dir / ("out/.tovra-tmp-" + std::to_string(dead) + "-Q1w2E3"))
        << "a temporary archive cut short";
    std::ofstream(dir / "out/.qcv2_a.lzh.backup") << "the user's own";
    std::ofstream(dir / "out/qcv2_old.lzh.lock") << dead;
    const std::string a = Archive("a.lzh", {Member(kUma)});

    const Outcome run = RunCli(dir, {"run", "-o", dir / "out", a});
    EXPECT_EQ(run.nStatus, 0) << run.strOut << run.strErr;
    // The live process's folder is this test's own: it is alive, so its folders stay.
    EXPECT_EQ(NamesIn(dir / "out"),
              (std::vector<std::string>{".qcv2_a.lzh.backup", live, "qcv2_a.lzh"}));
    EXPECT_EQ(NamesIn(dir / "data"), (std::vector<std::string>{live, "a.lzh"}));
}

struct SignalCase
{
    const char* label;
    int nSignal;
    const char* jobs;
    int nLinesFirst; // report lines to wait for before the signal
};

void PrintTo(const SignalCase& c, std::ostream* os)
{
    *os << c.label;
}

class RunSignal : public RunCommand, public ::testing::WithParamInterface<SignalCase>
{
};

// SIGINT, SIGTERM and SIGHUP while large archives are converted: the run stops, says so, leaves
// no private folder, no loose converted file, no temporary archive; the archives done before stay
// whole.
TEST_P(RunSignal, StopsCleanly)
{
    const SignalCase& c     = GetParam();
    const std::string small = Archive("small.lzh", {Member(kUma)});
    std::vector<std::string> members;
    for (int type : {14, 0, 1, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13})
        members.push_back(Member(type, 1500));
    // Stored, not compressed: quick to make, and as long to convert.
    const std::string big  = Archive("big.lzh", members, true);
    const std::string big2 = Archive("big2.lzh", members, true);

    CCliProcess process(dir, {"run", "-j", c.jobs, "-o", dir / "out", small, big, big2});
    std::string strLine;
    for (int n = 0; n < c.nLinesFirst; ++n)
        ASSERT_TRUE(process.ReadLine(strLine));
    if (c.nLinesFirst == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
    process.Signal(c.nSignal);
    const Outcome run = process.Wait();
    if (run.nStatus == 0)
        GTEST_SKIP() << "the run ended before the signal arrived";
    if (run.nStatus == -1)
    {
        // The signal came before the program had set up its handlers: nothing was begun.
        EXPECT_TRUE(NamesIn(dir / "out").empty());
        GTEST_SKIP() << "the signal arrived before the run began";
    }

    EXPECT_EQ(run.nStatus, 1) << run.strOut << run.strErr;
    EXPECT_TRUE(Contains(run.strOut, "stopped by the user")) << run.strOut;
    EXPECT_EQ(NamesIn(dir / "data"),
              (std::vector<std::string>{"big.lzh", "big2.lzh", "small.lzh"}));
    EXPECT_TRUE(Leftovers(dir / "out").empty());
    // Only whole archives, each of them named in the report as made; the summary counts as
    // converted exactly the members they hold (every member of these archives converts).
    std::size_t nMade = 0;
    for (const std::string& name : NamesIn(dir / "out"))
    {
        ASSERT_EQ(name.substr(0, 5), "qcv2_") << name;
        EXPECT_TRUE(Contains(run.strOut, "packed into " + dir / ("out/" + name))) << name;
        const Outcome test =
            RunCli(dir, {"extract", dir / ("out/" + name), dir / ("check/" + name)});
        EXPECT_EQ(test.nStatus, 0) << test.strErr;
        nMade += NamesIn(dir / ("check/" + name)).size();
    }
    EXPECT_TRUE(Contains(run.strOut, "Summary: " + std::to_string(nMade) + " of ")) << run.strOut;
    // A pack that was stopped did not fail.
    EXPECT_FALSE(Contains(run.strOut, "pack failed") || Contains(run.strOut, "packs failed"))
        << run.strOut;
}

INSTANTIATE_TEST_SUITE_P(Signals, RunSignal,
                         ::testing::Values(SignalCase{"interruptAfterFirstArchive", SIGINT, "1", 1},
                                           SignalCase{"terminateAtOnce", SIGTERM, "1", 0},
                                           SignalCase{"hangUpAfterFirstArchive", SIGHUP, "1", 1},
                                           SignalCase{"interruptParallel", SIGINT, "4", 0},
                                           SignalCase{"hangUpParallel", SIGHUP, "4", 1}),
                         [](const auto& p) { return std::string(p.param.label); });

struct RunReaderGone : RunCommand, ::testing::WithParamInterface<const char*>
{
};

// The reader of the report goes away after the first line (`run ... | head -n 1`): the run stops
// cleanly as for Ctrl-C, instead of dying in the middle of an archive with its private folders,
// temporary archive and lock left behind.
TEST_P(RunReaderGone, StopsCleanly)
{
    const std::string small = Archive("small.lzh", {Member(kUma)});
    std::vector<std::string> members;
    for (int type : {14, 0, 1, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13})
        members.push_back(Member(type, 500));
    const std::string big  = Archive("big.lzh", members, true);
    const std::string big2 = Archive("big2.lzh", members, true);
    // A fourth archive, so that two at a time still have one to go when the second line comes.
    const std::string big3 = dir / "data/big3.lzh";
    fs::copy_file(big2, big3);
    std::string command = std::string("( '") + TOVRA_CLI_PROGRAM + "' run -j " + GetParam() +
                          " -o '" + dir / "out" + "'";
    for (const std::string& archive : {small, big, big2, big3})
        command += " '" + archive + "'";
    command += " 2>'" + dir / "check/err.txt" + "'; echo $? >'" + dir / "check/status.txt" +
               "' ) | head -n 1 >'" + dir / "check/first.txt" + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    EXPECT_EQ(Slurp(dir / "check/first.txt"),
              small + ": 1 of 1 members converted to QX3, packed into " +
                  dir / "out/qcv2_small.lzh" + "\n");
    const std::string status = Slurp(dir / "check/status.txt");
    if (status == "0\n")
        GTEST_SKIP() << "the run ended before its reader went away";
    EXPECT_EQ(status, "1\n") << Slurp(dir / "check/err.txt");
    EXPECT_TRUE(Leftovers(dir / "out").empty());
    EXPECT_TRUE(Leftovers(dir / "data").empty());
    for (const std::string& name : NamesIn(dir / "out"))
    {
        const Outcome test =
            RunCli(dir, {"extract", dir / ("out/" + name), dir / ("check/" + name)});
        EXPECT_EQ(test.nStatus, 0) << name << test.strErr;
    }
}

INSTANTIATE_TEST_SUITE_P(ReaderGone, RunReaderGone, ::testing::Values("1", "2"),
                         [](const auto& p) { return std::string("jobs") + p.param; });

struct RunSameOutputFile : RunCommand, ::testing::WithParamInterface<const char*>
{
};

// Without the archive option, two archives with a member of one name would make one output file:
// the first archive in the run's order keeps it, one at a time and side by side alike, and the
// later one's conversion is reported, not silently put over it.
TEST_P(RunSameOutputFile, FirstArchiveKeepsIt)
{
    fs::create_directory(dir / "src/b");
    const std::string first  = Archive("a.lzh", {Member(kUma), Member(kKis, 5)});
    const std::string second = Archive("b.lzh", {Member(kKis, 9, "b/vyn_kis.qx2")});
    const Outcome run =
        RunCli(dir, {"run", "--no-pack", "-j", GetParam(), "-o", dir / "out", first, second});
    EXPECT_EQ(run.nStatus, 1) << run.strOut << run.strErr;
    EXPECT_EQ(Slurp(dir / "out/vyn_kis.qx3"), Converted("vyn_kis.qx2"));
    EXPECT_TRUE(Contains(run.strErr, second +
                                         ": vyn_kis.qx2: converted, but not put into the "
                                         "output folder: " +
                                         dir / "out/vyn_kis.qx3" + " is made from " + first +
                                         " in this run already; it was left alone"))
        << run.strErr;
    EXPECT_TRUE(Contains(run.strOut, "Summary: 2 of 3 members converted, 1 failed")) << run.strOut;
    EXPECT_TRUE(Leftovers(dir / "out").empty());
}

INSTANTIATE_TEST_SUITE_P(SameOutputFile, RunSameOutputFile, ::testing::Values("1", "2"),
                         [](const auto& p) { return std::string("jobs") + p.param; });

} // namespace
