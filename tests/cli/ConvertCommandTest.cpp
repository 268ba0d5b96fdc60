// tovra-cli convert, run as a program: exit statuses, messages, and the files it writes.
#include "CliTestSupport.h"
#include "gen/SampleGenerator.h"

#include <gtest/gtest.h>

#include <chrono>
#ifndef _WIN32
#include <csignal>
#endif
#include <cstdint>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace
{

using namespace tovra::cli::test;
using CTempDir  = CScratch;
using RunResult = Outcome;

// Name, type and format are independent, so a test can give a file a name that hides its type
// (data.qx2) or its format (vyn_uma.txt). The other generator input is fixed, so two calls that
// differ only in format describe the same records.
std::string Generate(const CTempDir& dir, const std::string& strName, int nFileType,
                     tovra::Format format, std::uint64_t nRecords = 3)
{
    std::string strError;
    const std::string strPath = dir / strName;
    if (!tovra::tools::WriteMemberFile(nFileType, format, nRecords, 7, strPath, strError))
    {
        // Ends the test, since an ASSERT macro cannot be used in a function that returns a value.
        throw std::runtime_error(strError);
    }
    return strPath;
}

// Type numbers as the generator takes them. Nothing ties them to the file names, so each call must
// pair the number with the matching key itself.
constexpr int kUma  = 14;
constexpr int kKet5 = 2;
constexpr int kSei1 = 7;

TEST(ConvertCommand, ConvertsQx2ToQx3AndBack)
{
    CTempDir dir;
    const std::string strQx2 = Generate(dir, "vyn_sei1.qx2", kSei1, tovra::Format::Qx2);
    const std::string strQx3 = Generate(dir, "expected.qx3", kSei1, tovra::Format::Qx3);

    // No --type is given, so the type comes from the input's name. The way back below relies on
    // the same thing: out_vyn_sei1.qx3 still contains the key, although not at its start.
    RunResult toQx3 = RunCli(dir, {"convert", strQx2, dir / "out_vyn_sei1.qx3"});
    ASSERT_EQ(toQx3.nStatus, 0) << toQx3.strErr;
    EXPECT_EQ(toQx3.strErr, "");
    // The generator gives the bytes only QX3 has content of their own; conversion leaves spaces.
    const std::string converted = Slurp(dir / "out_vyn_sei1.qx3");
    // Three records of 3200 bytes make 9600. ASSERT stops the test here, as the way back would say
    // little about an output of the wrong size.
    ASSERT_EQ(converted.size(), 3u * 3200u);

    RunResult back = RunCli(dir, {"convert", dir / "out_vyn_sei1.qx3", dir / "back.qx2"});
    ASSERT_EQ(back.nStatus, 0) << back.strErr;
    EXPECT_EQ(Slurp(dir / "back.qx2"), Slurp(strQx2));

    // The name expected.qx3 holds no type key, so --type is needed. The content that only QX3 has
    // is dropped on the way, which is why the result equals the generated QX2 file.
    RunResult fromGenerated = RunCli(dir, {"convert", "--type", "sei1", strQx3, dir / "g.qx2"});
    ASSERT_EQ(fromGenerated.nStatus, 0) << fromGenerated.strErr;
    EXPECT_EQ(Slurp(dir / "g.qx2"), Slurp(strQx2));
}

TEST(ConvertCommand, ExtensionCaseIsIgnoredAndTypeOptionWins)
{
    CTempDir dir;
    // An upper-case extension and a name without a type key: the direction must come from .QX3 and
    // the type from the option.
    Generate(dir, "DATA.QX3", kUma, tovra::Format::Qx3);
    RunResult result = RunCli(dir, {"convert", "--type", "uma", dir / "DATA.QX3", dir / "o.qx2"});
    ASSERT_EQ(result.nStatus, 0) << result.strErr;
    // For this type the converted file is expected to equal its source byte for byte.
    EXPECT_EQ(Slurp(dir / "o.qx2"), Slurp(dir / "DATA.QX3"));
}

TEST(ConvertCommand, VersionAndHelp)
{
    CTempDir dir;
    RunResult version = RunCli(dir, {"--version"});
    EXPECT_EQ(version.nStatus, 0);
    // Compared as a whole, so a new version number has to be changed here too.
    EXPECT_EQ(version.strOut, "tovra-cli 1.0.6\n");
    // Help succeeds with INPUT and OUTPUT left out and goes to stdout; without --help, a missing
    // argument gives status 2.
    RunResult help = RunCli(dir, {"convert", "--help"});
    EXPECT_EQ(help.nStatus, 0);
    EXPECT_NE(help.strOut.find("INPUT"), std::string::npos);
    EXPECT_NE(help.strOut.find("--type"), std::string::npos);
}

struct FailureCase
{
    const char* pszName;
    // Arguments; "@" stands for the case's folder.
    std::vector<std::string> args;
    // 2 when the command line does not say what to do, including a direction or type that cannot
    // be told from the names; 1 when the conversion itself is refused or fails.
    int nStatus;
    const char* pszMessagePart; // a part of the one-line message
    // Null where the check would be wrong or pointless: in SameFile the output is the input, which
    // must still exist, and in OutputIsAFolder the folder stays.
    const char* pszNoOutput;    // a file (in the folder) that must not exist afterwards, or null
};

// Makes a failing case show its name rather than the bytes of the struct.
void PrintTo(const FailureCase& c, std::ostream* pOut)
{
    *pOut << c.pszName;
}

class ConvertFailure : public ::testing::TestWithParam<FailureCase>
{
};

TEST_P(ConvertFailure, ExitsWithAOneLineMessage)
{
    CTempDir dir;
    // Every case gets the same set of files, so a row of the table may name any of them, and a
    // file left out of the set, such as vyn_den1.qx2, serves as the missing input.
    Generate(dir, "vyn_uma.qx2", kUma, tovra::Format::Qx2);
    Generate(dir, "vyn_ket5.qx2", kKet5, tovra::Format::Qx2);
    Generate(dir, "data.qx2", kUma, tovra::Format::Qx2);
    Generate(dir, "vyn_uma.txt", kUma, tovra::Format::Qx2);
    // A folder under a file's name, used as the input in one case and as the output in another.
    fs::create_directory(dir / "vyn_kis.qx3");
    std::vector<std::string> args;
    // Taken by value because it is rewritten: "@o.qx3" becomes the path of o.qx3 in the scratch
    // folder, while options and /dev/full pass through unchanged.
    for (std::string arg : GetParam().args)
    {
        if (!arg.empty() && arg[0] == '@')
        {
            arg = dir / arg.substr(1);
        }
        args.push_back(arg);
    }
    // Kept for the last check. SameFile names this file as its output too, so opening it for
    // writing too early would empty it and show there.
    const std::string before = Slurp(dir / "vyn_uma.qx2");

    RunResult result = RunCli(dir, args);
    EXPECT_EQ(result.nStatus, GetParam().nStatus);
    EXPECT_NE(result.strErr.find(GetParam().pszMessagePart), std::string::npos) << result.strErr;
    // Exactly one line end: neither a usage text nor a second message may follow.
    EXPECT_EQ(std::count(result.strErr.begin(), result.strErr.end(), '\n'), 1) << result.strErr;
    // With 0 as the start position rfind can match only at the very beginning, so this tests a
    // prefix.
    EXPECT_EQ(result.strErr.rfind("tovra-cli: ", 0), 0u) << result.strErr;
    if (GetParam().pszNoOutput != nullptr)
    {
        EXPECT_FALSE(fs::exists(dir / GetParam().pszNoOutput));
    }
    EXPECT_EQ(Slurp(dir / "vyn_uma.qx2"), before);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Table, ConvertFailure,
    ::testing::Values(
        FailureCase{"NoSubcommand", {}, 2, "subcommand", nullptr},
        FailureCase{"MissingOutput", {"convert", "@vyn_uma.qx2"}, 2, "OUTPUT", nullptr},
        FailureCase{"UnknownTypeKey", {"convert", "--type", "xyz", "@vyn_uma.qx2", "@o.qx3"}, 2,
                    "xyz", "o.qx3"},
        FailureCase{"NoDirection", {"convert", "@vyn_uma.txt", "@o.qx3"}, 2, "vyn_uma.txt",
                    "o.qx3"},
        FailureCase{"NoTypeFromName", {"convert", "@data.qx2", "@o.qx3"}, 2, "--type", "o.qx3"},
        FailureCase{"Ket5ToQx3", {"convert", "@vyn_ket5.qx2", "@o.qx3"}, 1, "ket5", "o.qx3"},
        FailureCase{"InputMissing", {"convert", "@vyn_den1.qx2", "@o.qx3"}, 1, "vyn_den1.qx2",
                    "o.qx3"},
        FailureCase{"InputIsAFolder", {"convert", "@vyn_kis.qx3", "@o.qx2"}, 1, "folder",
                    "o.qx2"},
        FailureCase{"SameFile", {"convert", "@vyn_uma.qx2", "@vyn_uma.qx2"}, 1, "same file",
                    nullptr},
        FailureCase{"OutputFolderMissing", {"convert", "@vyn_uma.qx2", "@no/o.qx3"}, 1,
                    "no/o.qx3", nullptr},
        FailureCase{"OutputIsAFolder", {"convert", "@vyn_uma.qx2", "@vyn_kis.qx3"}, 1,
                    "vyn_kis.qx3", nullptr}),
    [](const ::testing::TestParamInfo<FailureCase>& p) { return p.param.pszName; });

#ifndef _WIN32
// A device that is always full.
INSTANTIATE_TEST_SUITE_P(
    Devices, ConvertFailure,
    ::testing::Values(
        FailureCase{"DiskFull", {"convert", "@vyn_uma.qx2", "/dev/full"}, 1, "/dev/full",
                    nullptr}),
    [](const ::testing::TestParamInfo<FailureCase>& p) { return p.param.pszName; });
#endif
// clang-format on

#ifndef _WIN32
// POSIX signals; a Windows console's Ctrl-C is not sent from one test program to another here.
// A stop signal in the middle of a conversion: exit status 1, a message naming the signal, no
// part of the output left, and an output that was there before left as it was. The input is a few
// records followed by a 16 GiB hole, whose NUL bytes the conversion reads as pieces of empty lines
// for many seconds.
struct StopCase
{
    const char* pszName;
    int nSignal;
    // Whether the output exists before the run, which decides the promise under test: the old file
    // is kept, or nothing is left.
    bool bEarlierOutput;
};

class ConvertStop : public ::testing::TestWithParam<StopCase>
{
};

// True once the conversion has made its file: the output itself or the temporary file beside it.
bool ConversionStarted(const std::string& strFolder, const std::string& strOutput,
                       bool bEarlierOutput)
{
    // An output that was there before proves nothing; without this condition the wait would end
    // before the conversion had begun.
    if (!bEarlierOutput && fs::exists(strOutput))
    {
        return true;
    }
    // Looks only at the folder's own entries, so the temporary file has to lie directly beside the
    // output.
    for (const fs::directory_entry& entry : fs::directory_iterator(strFolder))
    {
        if (entry.path().filename().string().rfind(".tovra-tmp-", 0) == 0)
        {
            return true;
        }
    }
    return false;
}

TEST_P(ConvertStop, LeavesNoPartialOutput)
{
    const StopCase& stop = GetParam();
    CTempDir dir;
    const std::string strInput = Generate(dir, "vyn_uma.qx2", kUma, tovra::Format::Qx2, 800);
    // Grows the file to 17,179,869,184 bytes. The cast is needed, as 16 << 30 does not fit a
    // 32-bit int. Where the file system supports holes, the added part takes up next to no disk
    // space.
    fs::resize_file(strInput, std::uintmax_t{16} << 30);
    // A folder of its own, apart from the input and the caught stderr, so that the entry count at
    // the end sees only what the conversion made.
    fs::create_directories(dir / "out");
    const std::string strOutput = dir / "out/vyn_uma.qx3";
    if (stop.bEarlierOutput)
    {
        tovra::test::WriteFile(strOutput, "the user's earlier output\r\n");
    }

    CCliProcess process(dir, {"convert", strInput, strOutput});
    // A steady clock, so a change of the system time can neither cut the wait short nor stretch
    // it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!ConversionStarted(dir / "out", strOutput, stop.bEarlierOutput) &&
           std::chrono::steady_clock::now() < deadline)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // The loop also ends at the deadline, so the state is asked once more. A signal sent before
    // the conversion had begun would test nothing of the clean-up.
    ASSERT_TRUE(ConversionStarted(dir / "out", strOutput, stop.bEarlierOutput))
        << "the conversion did not start";
    process.Signal(stop.nSignal);
    const RunResult result = process.Wait();

    // A process killed by the signal would give -1; 1 means the program caught it and ended by
    // itself.
    EXPECT_EQ(result.nStatus, 1) << result.strErr;
    // Whatever is neither SIGINT nor SIGTERM is called SIGHUP, so a case with another signal needs
    // its own branch here.
    const std::string strName = stop.nSignal == SIGINT    ? "SIGINT"
                                : stop.nSignal == SIGTERM ? "SIGTERM"
                                                          : "SIGHUP";
    EXPECT_NE(result.strErr.find("stopped by " + strName), std::string::npos) << result.strErr;
    if (stop.bEarlierOutput)
    {
        EXPECT_NE(result.strErr.find("was left as it was"), std::string::npos) << result.strErr;
        // The same bytes as written before the start, so neither a partial nor a finished
        // conversion has replaced them.
        EXPECT_EQ(Slurp(strOutput), "the user's earlier output\r\n");
    }
    else
    {
        EXPECT_NE(result.strErr.find("no incomplete output was left"), std::string::npos)
            << result.strErr;
        EXPECT_FALSE(fs::exists(strOutput));
    }
    // The distance from a fresh iterator to the end iterator is the number of entries: 1 with an
    // earlier output, otherwise 0.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir / "out"), fs::directory_iterator()),
              stop.bEarlierOutput ? 1 : 0)
        << "only the earlier output, no temporary file";
    // The input keeps its full size, hole included: stopping must not cut it.
    EXPECT_EQ(fs::file_size(strInput), std::uintmax_t{16} << 30);
}

// Each signal runs once without an earlier output; SIGINT and SIGHUP run again with one.
INSTANTIATE_TEST_SUITE_P(Signals, ConvertStop,
                         ::testing::Values(StopCase{"Interrupt", SIGINT, false},
                                           StopCase{"Terminate", SIGTERM, false},
                                           StopCase{"HangUp", SIGHUP, false},
                                           StopCase{"InterruptKeepsEarlierOutput", SIGINT, true},
                                           StopCase{"HangUpKeepsEarlierOutput", SIGHUP, true}),
                         [](const ::testing::TestParamInfo<StopCase>& p) {
                             return std::string(p.param.pszName);
                         });

#endif // !_WIN32

} // namespace
