// tovra::convert::ConvertFile, the library's C++ entry point: the status and the errno of every
// failure, stop and cancel, large outputs (written with room reserved ahead), and calls on
// several threads at once and from inside a progress callback.
#include "tovra/test/TestSupport.h"

#include "FileAccess.h"
#include "LineDriver.h"
#include "gen/SampleGenerator.h"
#include "tovra/convert/ConvertFile.h"
#include "tovra/filetypes/FileTypes.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace
{

using tovra::Direction;
using tovra::Format;
using tovra::convert::ConvertOptions;
using tovra::convert::ConvertResult;
using tovra::convert::Status;
using CTempDir = tovra::test::CTempFolder;
using tovra::test::Exists;
using tovra::test::ReadFile;
using tovra::test::WriteFile;

// Index 14 names the type outright. Tests that pass -1 instead leave the type to be found from the
// input's name, so those need a file called vyn_uma.qx2 or vyn_uma.qx3.
constexpr int kUma               = 14;
constexpr int kSei1              = 7;
// The length counts the CR LF, so a record is 5164 characters and two end bytes. Line counts and
// estimates in these tests are file sizes divided by this number.
constexpr std::size_t kUmaLength = 5166;

// The tests use this type where the bytes themselves must not change: the conversion gives back
// what it read, in both directions, so the input string doubles as the expected output.
std::string UmaRecord(char c)
{
    return std::string(kUmaLength - 2, c) + "\r\n";
}

// Neighbouring records differ in their letter, so a lost, doubled or swapped line shows in a
// comparison. Record 0 is all 'A', record 25 all 'Z', and record 26 starts again at 'A'.
std::string UmaRecords(std::size_t nRecords)
{
    std::string s;
    s.reserve(nRecords * kUmaLength);
    for (std::size_t i = 0; i < nRecords; ++i)
    {
        s += UmaRecord(static_cast<char>('A' + i % 26));
    }
    return s;
}

// The path strings must outlive the call, because their c_str() pointers are handed on; references
// to the caller's strings or temporaries do. The default options carry neither a progress callback
// nor a cancel flag, so such a conversion runs through to its end or to a failure.
ConvertResult Convert(int nFileType, Direction direction, const std::string& strIn,
                      const std::string& strOut, const ConvertOptions& options = {})
{
    return tovra::convert::ConvertFile(nFileType, direction, strIn.c_str(), strOut.c_str(),
                                       options);
}

// ---- Failures: the status and the cause ---------------------------------------------------------

struct FailureCase
{
    const char* pszName;
    int nFileType;
    Direction direction;
    // Makes the files in dir; gives the input and the output path.
    std::function<std::pair<std::string, std::string>(const CTempDir& dir)> setUp;
    Status status;
    // It is 0 in the rows where the library itself refuses (no type, no converter, same file), and
    // the text then has no colon part. In the other rows it is the system's error number.
    int nErrno;
    // With an errno the text is the status sentence, a colon and the system's wording for that
    // number, so these rows depend on the C library's English messages.
    const char* pszText; // DescribeResult gives this
};

// GoogleTest finds this function through the namespace of the argument and uses it when it prints
// a parameter. Without it a failing case would be shown as the raw bytes of the struct.
void PrintTo(const FailureCase& c, std::ostream* pOut)
{
    *pOut << c.pszName;
}

class ConvertFileFailure : public ::testing::TestWithParam<FailureCase>
{
};

// Each case gets a fresh folder, made before setUp runs and kept until the checks are over.
// ResultOf must fold each of these statuses into 0, the value the exports give for a failure; the
// detail is kept in the status and the errno alone.
TEST_P(ConvertFileFailure, NamesTheCause)
{
    CTempDir dir;
    const FailureCase& c       = GetParam();
    const auto [strIn, strOut] = c.setUp(dir);
    const ConvertResult result = Convert(c.nFileType, c.direction, strIn, strOut);
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.nErrno, c.nErrno);
    EXPECT_EQ(tovra::convert::DescribeResult(result), c.pszText);
    EXPECT_EQ(tovra::convert::ResultOf(result.status), 0);
}

// The input is one complete record, so a case built on it can fail only because of its output
// path.
std::pair<std::string, std::string> UmaInput(const CTempDir& dir, const std::string& strOut)
{
    WriteFile(dir / "vyn_uma.qx3", UmaRecord('a'));
    return {dir / "vyn_uma.qx3", strOut};
}

// The rows also fix the order of the checks. Ket5ToQx3 makes neither file and still expects
// NoConverter, so the type and direction are judged before the input is opened; otherwise the
// status would be InputOpenFailed. Two rows need Linux paths: writing to /dev/full gives ENOSPC,
// and reading /proc/self/mem from offset 0 gives EIO. The last argument turns pszName into the
// test name, so names must be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Table, ConvertFileFailure,
    ::testing::Values(
        FailureCase{"NoNameMatches", -1, Direction::ToQx2,
                    [](const CTempDir& d) {
                        WriteFile(d / "data.qx3", UmaRecord('a'));
                        return std::make_pair(d / "data.qx3", d / "out");
                    },
                    Status::NoFileType, 0, "no file type for the index or the name"},
        FailureCase{"Ket5ToQx3", 2, Direction::ToQx3,
                    [](const CTempDir& d) { return std::make_pair(d / "in", d / "out"); },
                    Status::NoConverter, 0,
                    "no converter for this type and direction (ket5 converts to QX2 only)"},
        FailureCase{"InputMissing", kUma, Direction::ToQx2,
                    [](const CTempDir& d) { return std::make_pair(d / "in", d / "out"); },
                    Status::InputOpenFailed, ENOENT,
                    "the input cannot be opened: No such file or directory"},
        FailureCase{"InputIsAFolder", kUma, Direction::ToQx2,
                    [](const CTempDir& d) {
                        ::mkdir((d / "in").c_str(), 0700);
                        // Linux lets a folder be opened for reading, so a successful open proves
                        // nothing here. The kind of file has to be looked at, and the status is
                        // InputNotRegular rather than InputOpenFailed.
                        return std::make_pair(d / "in", d / "out");
                    },
                    Status::InputNotRegular, EISDIR,
                    "the input is not a regular file: Is a directory"},
        FailureCase{"InputIsAFifo", kUma, Direction::ToQx2,
                    [](const CTempDir& d) {
                        ::mkfifo((d / "in").c_str(), 0600);
                        // A FIFO shares the status of the folder case but not its errno: EISDIR is
                        // kept for folders, and this other kind of file gives EINVAL.
                        return std::make_pair(d / "in", d / "out");
                    },
                    Status::InputNotRegular, EINVAL,
                    "the input is not a regular file: Invalid argument"},
        FailureCase{"SameFile", kUma, Direction::ToQx2,
                    [](const CTempDir& d) { return UmaInput(d, d / "vyn_uma.qx3"); },
                    Status::SameFile, 0, "the input and the output are the same file"},
        FailureCase{"OutputFolderMissing", kUma, Direction::ToQx2,
                    [](const CTempDir& d) { return UmaInput(d, d / "no/out"); },
                    Status::OutputOpenFailed, ENOENT,
                    "the output cannot be opened for writing: No such file or directory"},
        FailureCase{"OutputIsAFolder", kUma, Direction::ToQx2,
                    [](const CTempDir& d) {
                        ::mkdir((d / "out").c_str(), 0700);
                        return UmaInput(d, d / "out");
                    },
                    Status::OutputOpenFailed, EISDIR,
                    "the output cannot be opened for writing: Is a directory"},
        FailureCase{"DiskFull", kUma, Direction::ToQx2,
                    [](const CTempDir& d) { return UmaInput(d, "/dev/full"); }, Status::WriteFailed,
                    ENOSPC, "writing the output failed: No space left on device"},
        FailureCase{"ReadError", kUma, Direction::ToQx2,
                    [](const CTempDir& d) { return std::make_pair("/proc/self/mem", d / "out"); },
                    Status::ReadFailed, EIO, "reading the input failed: Input/output error"}),
    [](const ::testing::TestParamInfo<FailureCase>& p) { return p.param.pszName; });

// ---- Stop and cancel ----------------------------------------------------------------------------

TEST(ConvertFileStop, ProgressAnsweringFalseKeepsTheLinesBefore)
{
    CTempDir dir;
    WriteFile(dir / "vyn_uma.qx3", UmaRecords(5));
    std::vector<std::uint64_t> lines;
    ConvertOptions options;
    options.onLine = [&](std::uint64_t nLine, std::uint32_t nEstimate) {
        EXPECT_EQ(nEstimate, 5u);
        lines.push_back(nLine);
        return nLine < 3;
    };
    const ConvertResult result =
        Convert(-1, Direction::ToQx2, dir / "vyn_uma.qx3", dir / "out", options);
    EXPECT_EQ(result.status, Status::Stopped);
    EXPECT_EQ(result.nLines, 2u);
    EXPECT_EQ(lines, (std::vector<std::uint64_t>{1, 2, 3}));
    EXPECT_EQ(ReadFile(dir / "out"), UmaRecords(2));
    // A stop asked for by the callback counts as success and gives 1, with the shortened output
    // kept. A cancel, in the next test, gives 0 and removes the output.
    EXPECT_EQ(tovra::convert::ResultOf(result.status), 1);
}

TEST(ConvertFileStop, CancelRemovesTheIncompleteOutput)
{
    CTempDir dir;
    WriteFile(dir / "vyn_uma.qx3", UmaRecords(5));
    // The output path is occupied beforehand. After the cancel nothing may be there: the earlier
    // content is not brought back.
    WriteFile(dir / "out", "an earlier output");
    std::atomic<bool> bCancel{false};
    ConvertOptions options;
    options.pCancel = &bCancel;
    options.onLine  = [&](std::uint64_t nLine, std::uint32_t) {
        bCancel = nLine == 3; // seen before line 4 is converted
        return true;
    };
    const ConvertResult result =
        Convert(kUma, Direction::ToQx2, dir / "vyn_uma.qx3", dir / "out", options);
    EXPECT_EQ(result.status, Status::Cancelled);
    EXPECT_EQ(result.nLines, 3u);
    EXPECT_FALSE(Exists(dir / "out"));
    EXPECT_EQ(tovra::convert::ResultOf(result.status), 0);
}

TEST(ConvertFileStop, CancelLeavesADeviceOutputAlone)
{
    CTempDir dir;
    WriteFile(dir / "vyn_uma.qx3", UmaRecords(2));
    // The flag is set before the call, so the conversion is cancelled without any help from a
    // callback. It can be const because the converter gets read access only.
    const std::atomic<bool> bCancel{true};
    ConvertOptions options;
    options.pCancel = &bCancel;
    EXPECT_EQ(Convert(kUma, Direction::ToQx2, dir / "vyn_uma.qx3", "/dev/null", options).status,
              Status::Cancelled);
    // Removing a cancelled output must pass over devices: for a user with enough rights, an unlink
    // of this path would delete the device node itself.
    EXPECT_TRUE(Exists("/dev/null"));
}

// ---- Large outputs ------------------------------------------------------------------------------

// The output file with a small reservation: it ends exactly where the writing ended, over several
// steps of reservation, and an output that is not committed is removed.
TEST(ConvertFileLarge, ReservedOutputHasExactlyTheBytesWritten)
{
    CTempDir dir;
    const std::string strKept    = dir / "out";
    const std::string strDropped = dir / "dropped";
    std::string written;
    {
        // The inner scope matters: the object is destroyed before the file is read back. The 40
        // pieces grow from 1000 to 2443 bytes and add up to 68860, so their ends fall at uneven
        // places relative to the reservation steps.
        tovra::COutputFile output(4096, 10000);
        ASSERT_TRUE(output.Open(strKept.c_str()));
        for (int i = 0; i < 40; ++i)
        {
            const std::string piece(static_cast<std::size_t>(1000 + 37 * i),
                                    static_cast<char>('a' + i % 26));
            ASSERT_TRUE(output.Write(piece.data(), piece.size()));
            written += piece;
        }
        ASSERT_TRUE(output.Commit());
    }
    // Comparing inside EXPECT_TRUE makes a failure print a short line instead of two strings of
    // 68860 bytes. The other large comparisons here do the same.
    EXPECT_TRUE(ReadFile(strKept) == written);
    {
        tovra::COutputFile output(4096, 10000);
        ASSERT_TRUE(output.Open(strDropped.c_str()));
        // The same 68860 bytes go out in one write, but Commit is left out, so the destructor must
        // remove the file at the closing brace.
        ASSERT_TRUE(output.Write(written.data(), written.size()));
    }
    EXPECT_FALSE(Exists(strDropped));
}

// An output opened over a file that is already there holds only what was written afterwards,
// whether that file was empty or longer than the new content.
struct ExistingOutput
{
    const char* pszName;
    std::size_t nOldBytes;
};

class ConvertFileOverExisting : public ::testing::TestWithParam<ExistingOutput>
{
};

// In the Longer case 100000 old bytes meet 5 new ones, and without truncation 99995 bytes of 'x'
// would stay behind them. The file is read while the output object still exists, so Commit alone
// must have brought the bytes and the final size to the file.
TEST_P(ConvertFileOverExisting, HoldsOnlyTheNewBytes)
{
    CTempDir dir;
    const std::string strOut = dir / "out";
    WriteFile(strOut, std::string(GetParam().nOldBytes, 'x'));
    tovra::COutputFile output;
    ASSERT_TRUE(output.Open(strOut.c_str()));
    ASSERT_TRUE(output.Write("new\r\n", 5));
    ASSERT_TRUE(output.Commit());
    EXPECT_EQ(ReadFile(strOut), "new\r\n");
}

INSTANTIATE_TEST_SUITE_P(Case, ConvertFileOverExisting,
                         ::testing::Values(ExistingOutput{"Empty", 0},
                                           ExistingOutput{"Longer", 100000}),
                         [](const ::testing::TestParamInfo<ExistingOutput>& param) {
                             return std::string(param.param.pszName);
                         });

// A conversion stopped past the size from which the output gets room reserved ahead.
TEST(ConvertFileLarge, StoppedLargeConversionKeepsExactlyTheLinesBefore)
{
    CTempDir dir;
    // The lines kept are nStopAt - 1, that is the whole records that fit into kReserveFrom plus 99
    // more, so the output is past the threshold whatever that constant is. The 50 further records
    // make sure the callback ends the conversion and not the end of the input.
    const std::uint64_t nStopAt = tovra::kReserveFrom / kUmaLength + 100;
    const std::string input     = UmaRecords(nStopAt + 50);
    WriteFile(dir / "vyn_uma.qx2", input);
    ConvertOptions options;
    options.onLine = [&](std::uint64_t nLine, std::uint32_t) { return nLine < nStopAt; };
    ASSERT_EQ(Convert(-1, Direction::ToQx3, dir / "vyn_uma.qx2", dir / "part", options).status,
              Status::Stopped);
    // Room reserved but not used has to be cut off after a stop as well as after a full run; any
    // left over would make the file longer than these lines.
    EXPECT_TRUE(ReadFile(dir / "part") == input.substr(0, (nStopAt - 1) * kUmaLength));
}

TEST(ConvertFileLarge, MovedFieldsPastTheReservationMatchTheGeneratedTwin)
{
    CTempDir dir;
    const std::uint64_t nRecords = tovra::kReserveFrom / 2756 + 500;
    std::string strError;
    // Both generator calls get the same arguments apart from the format and the path, so they
    // describe the same records in two layouts. The second file is thus an expected result made
    // without the converter.
    ASSERT_TRUE(
        tovra::tools::WriteMemberFile(kSei1, Format::Qx3, nRecords, 3, dir / "in.qx3", strError));
    ASSERT_TRUE(
        tovra::tools::WriteMemberFile(kSei1, Format::Qx2, nRecords, 3, dir / "twin.qx2", strError));
    ASSERT_EQ(Convert(kSei1, Direction::ToQx2, dir / "in.qx3", dir / "out").status,
              Status::Completed);
    EXPECT_TRUE(ReadFile(dir / "out") == ReadFile(dir / "twin.qx2"));
}

// ---- Reentrancy ---------------------------------------------------------------------------------

TEST(ConvertFileReentrancy, ThreadsConvertAtTheSameTime)
{
    CTempDir dir;
    constexpr int kThreads = 8;
    std::string strError;
    ASSERT_TRUE(
        tovra::tools::WriteMemberFile(kSei1, Format::Qx2, 600, 5, dir / "in.qx2", strError));
    // The reference output is made before any thread starts, so a difference later points to the
    // conversions disturbing each other.
    ASSERT_EQ(Convert(kSei1, Direction::ToQx3, dir / "in.qx2", dir / "expected").status,
              Status::Completed);

    // Both vectors get their full size before the first thread starts and are not resized
    // afterwards. Each thread writes only its own element, which needs no lock.
    std::vector<ConvertResult> results(kThreads);
    std::vector<std::uint64_t> reports(kThreads, 0);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
    {
        // The index is captured by value because the loop changes it while the threads run.
        // Everything else is captured by reference and stays valid because all threads are joined
        // below, before these variables go away.
        threads.emplace_back([&, i] {
            ConvertOptions options;
            options.onLine = [&, i](std::uint64_t nLine, std::uint32_t) {
                reports[static_cast<std::size_t>(i)] = nLine;
                return true;
            };
            results[static_cast<std::size_t>(i)] =
                Convert(kSei1, Direction::ToQx3, dir / "in.qx2", dir / ("out" + std::to_string(i)),
                        options);
        });
    }
    // The joins must come before the checks: they make the threads' writes to results and reports
    // visible here and guarantee that the eight output files are finished.
    for (std::thread& thread : threads)
    {
        thread.join();
    }
    const std::string expected = ReadFile(dir / "expected");
    for (int i = 0; i < kThreads; ++i)
    {
        EXPECT_EQ(results[static_cast<std::size_t>(i)].status, Status::Completed) << i;
        EXPECT_EQ(results[static_cast<std::size_t>(i)].nLines, 600u) << i;
        EXPECT_EQ(reports[static_cast<std::size_t>(i)], 600u) << i;
        EXPECT_TRUE(ReadFile(dir / ("out" + std::to_string(i))) == expected) << i;
    }
}

// A progress callback that converts another file in the middle of a conversion: each gets working
// memory of its own and both outputs are whole.
TEST(ConvertFileReentrancy, CallbackConvertsAnotherFile)
{
    CTempDir dir;
    const std::string outer = UmaRecords(400); // more than one read block
    WriteFile(dir / "outer.qx2", outer);
    WriteFile(dir / "inner.qx3", UmaRecords(3));
    ConvertResult inner;
    ConvertOptions options;
    options.onLine = [&](std::uint64_t nLine, std::uint32_t) {
        if (nLine == 150)
        {
            inner = Convert(kUma, Direction::ToQx2, dir / "inner.qx3", dir / "inner.out");
        }
        return true;
    };
    ASSERT_EQ(Convert(kUma, Direction::ToQx3, dir / "outer.qx2", dir / "outer.out", options).status,
              Status::Completed);
    EXPECT_EQ(inner.status, Status::Completed);
    EXPECT_TRUE(ReadFile(dir / "outer.out") == outer);
    EXPECT_EQ(ReadFile(dir / "inner.out"), UmaRecords(3));
}

} // namespace
