// The line driver through the exports: failures, progress reports, and how lines are read, cut
// and written.
#include "tovra/test/TestSupport.h"

#include "LineDriver.h"
#include "tovra/libTovra.h"
#include "tovra/platform/window_messages.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace
{

using CTempDir = tovra::test::CTempFolder;
using tovra::test::Exists;
using tovra::test::ReadFile;
using tovra::test::WriteFile;

constexpr int kUma               = 14;
constexpr int kDen1              = 5;
constexpr int kOds               = 9;
// The number must not be 0, because message 0 switches the reports off.
constexpr UINT kProgress         = WM_USER + 100;
// The two line-end bytes are included. In the progress tests the estimate is the file size divided
// by this length when the first line is a full record.
constexpr std::size_t kUmaLength = 5166;

// A full-length uma record of one repeated character (uma keeps every byte in place).
std::string UmaRecord(char c)
{
    return std::string(kUmaLength - 2, c) + "\r\n";
}

// A message target that records every line-progress message and answers 0 at one line.
class CProgressRecorder
{
  public:
    CProgressRecorder() : m_hWnd(CreateMessageWindow(&CProgressRecorder::Proc, this)) {}
    // The window keeps the address of this object as its data. A copy would hold the same handle,
    // destroy the window a second time, and receive none of the messages.
    CProgressRecorder(const CProgressRecorder&)            = delete;
    CProgressRecorder& operator=(const CProgressRecorder&) = delete;
    ~CProgressRecorder()
    {
        // The registration is cleared before the window goes. It is shared by all conversions, and
        // a registered window that no longer exists stops each of them before its first line, so
        // leaving it would upset the tests that follow.
        SetProgressMessage(nullptr, 0);
        DestroyMessageWindow(m_hWnd);
    }

    [[nodiscard]] HWND Handle() const { return m_hWnd; }
    // Lines are numbered from 1, so the initial 0 matches no message and the recorder lets every
    // conversion run on.
    void StopAt(std::uint64_t nLine) { m_nStopAt = nLine; }
    [[nodiscard]] const std::vector<std::pair<WPARAM, LPARAM>>& Messages() const
    {
        return m_messages;
    }

  private:
    // The function is static because it serves as a plain window procedure; the recorder comes
    // back from the window data. The message is stored before the answer is given, so the line at
    // which the conversion stops is still in the list.
    static LRESULT Proc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
    {
        auto* pSelf = static_cast<CProgressRecorder*>(GetMessageWindowData(hWnd));
        EXPECT_EQ(uMsg, kProgress);
        pSelf->m_messages.emplace_back(wParam, lParam);
        // 0 tells the driver to stop and 1 to go on. The line number arrives in wParam and the
        // estimate in lParam.
        return wParam == pSelf->m_nStopAt ? 0 : 1;
    }

    HWND m_hWnd;
    std::uint64_t m_nStopAt = 0;
    std::vector<std::pair<WPARAM, LPARAM>> m_messages;
};

using Messages = std::vector<std::pair<WPARAM, LPARAM>>;

// ---- Failures -----------------------------------------------------------------------------------

enum class Call
{
    ToQx2,
    ToQx3,
};

struct FailureCase
{
    const char* pszName;
    Call call;
    // -1 asks for the type to be found from the input's name; other values are taken as an index,
    // and 15 and -2 are refused.
    int nFileType;
    // Sets up the files of the case in dir; gives the input and output paths.
    std::function<std::pair<std::string, std::string>(const CTempDir& dir)> setUp;
    // Whether the input must be left as it was (it exists after the call).
    bool bInputUntouched;
    // Whether to check that no output is left (false for outputs that are devices).
    bool bNoOutputLeft;
};

int RunCall(Call call, int nFileType, const std::string& strIn, const std::string& strOut)
{
    // Both exports take the QX3 path first and the QX2 path second, whichever of them is the
    // input. For ToQx3 the output therefore goes in front. Passing the paths in input-output order
    // there would convert from the wrong file.
    return call == Call::ToQx2 ? ConvertQx3ToQx2(nFileType, strIn.c_str(), strOut.c_str())
                               : ConvertQx2ToQx3(nFileType, strOut.c_str(), strIn.c_str());
}

// The content is two uma records whatever name is asked for. That suffices for the ket5 rows too,
// since they are refused because of their type and direction.
std::pair<std::string, std::string> Files(const CTempDir& dir, const std::string& strIn,
                                          const std::string& strOut)
{
    WriteFile(dir / strIn, UmaRecord('a') + UmaRecord('b'));
    return {dir / strIn, dir / strOut};
}

void PrintTo(const FailureCase& c, std::ostream* pOut)
{
    *pOut << c.pszName;
}

class ConversionFailure : public ::testing::TestWithParam<FailureCase>
{
};

// The input is read before the call where it has to survive. In the SameFile rows the output path
// leads to the input itself, so those rows cannot ask for the path to be empty; the unchanged
// content shows instead that the file was neither truncated nor removed.
TEST_P(ConversionFailure, GivesZeroAndLeavesNoOutput)
{
    CTempDir dir;
    const FailureCase& c       = GetParam();
    const auto [strIn, strOut] = c.setUp(dir);
    const std::string before   = c.bInputUntouched ? ReadFile(strIn) : std::string();

    EXPECT_EQ(RunCall(c.call, c.nFileType, strIn, strOut), 0);

    if (c.bNoOutputLeft)
    {
        EXPECT_FALSE(Exists(strOut)) << strOut;
    }
    if (c.bInputUntouched)
    {
        EXPECT_EQ(ReadFile(strIn), before);
    }
}

// The name rows show that the search covers the extension as well: vyn_uma.qx2 does not count as a
// QX3 input. PathShorterThanEveryName makes no files, since a path of five characters has to be
// turned down while the names are compared.
INSTANTIATE_TEST_SUITE_P(
    Table, ConversionFailure,
    ::testing::Values(
        FailureCase{"NoNameMatches", Call::ToQx2, -1,
                    [](const CTempDir& d) { return Files(d, "data.qx3", "vyn_uma.qx2"); }, true,
                    true},
        FailureCase{"QxTwoNameGivenAsQxThreeInput", Call::ToQx2, -1,
                    [](const CTempDir& d) { return Files(d, "vyn_uma.qx2", "out.qx2"); }, true,
                    true},
        FailureCase{
            "PathShorterThanEveryName", Call::ToQx3, -1,
            [](const CTempDir&) { return std::pair<std::string, std::string>("a.qx2", "b.qx3"); },
            false, true},
        FailureCase{"IndexFifteen", Call::ToQx2, 15,
                    [](const CTempDir& d) { return Files(d, "vyn_uma.qx3", "vyn_uma.qx2"); }, true,
                    true},
        FailureCase{"IndexMinusTwo", Call::ToQx3, -2,
                    [](const CTempDir& d) { return Files(d, "vyn_uma.qx2", "vyn_uma.qx3"); }, true,
                    true},
        FailureCase{"Ket5ToQx3ByName", Call::ToQx3, -1,
                    [](const CTempDir& d) { return Files(d, "vyn_ket5.qx2", "vyn_ket5.qx3"); },
                    true, true},
        FailureCase{"Ket5ToQx3ByIndex", Call::ToQx3, 2,
                    [](const CTempDir& d) { return Files(d, "vyn_ket5.qx2", "vyn_ket5.qx3"); },
                    true, true},
        FailureCase{"InputMissing", Call::ToQx2, kUma,
                    [](const CTempDir& d) {
                        return std::pair<std::string, std::string>(d / "vyn_uma.qx3",
                                                                   d / "vyn_uma.qx2");
                    },
                    false, true},
        FailureCase{"OutputFolderMissing", Call::ToQx2, kUma,
                    [](const CTempDir& d) {
                        // Files gives an output path that is not wanted here, so "x" is a filler.
                        // The input is used and the output is placed in a folder that does not
                        // exist.
                        auto files = Files(d, "vyn_uma.qx3", "x");
                        return std::pair<std::string, std::string>(files.first,
                                                                   d / "missing/vyn_uma.qx2");
                    },
                    true, true},
        FailureCase{"InputIsAFolder", Call::ToQx2, -1,
                    [](const CTempDir& d) {
                        ::mkdir((d / "vyn_uma.qx3").c_str(), 0700);
                        return std::pair<std::string, std::string>(d / "vyn_uma.qx3",
                                                                   d / "vyn_uma.qx2");
                    },
                    false, true},
        FailureCase{"InputReadGivesIoError", Call::ToQx2, kUma,
                    [](const CTempDir& d) {
                        // Reading this process's memory at address 0 fails with EIO.
                        return std::pair<std::string, std::string>("/proc/self/mem",
                                                                   d / "vyn_uma.qx2");
                    },
                    false, true},
        FailureCase{"OutputDiskFull", Call::ToQx2, kUma,
                    [](const CTempDir& d) {
                        // The output is a device, which remains after the failure, so this row
                        // does not check that the path is gone.
                        auto files = Files(d, "vyn_uma.qx3", "x");
                        return std::pair<std::string, std::string>(files.first, "/dev/full");
                    },
                    true, false},
        FailureCase{"SameFile", Call::ToQx2, kUma,
                    [](const CTempDir& d) { return Files(d, "vyn_uma.qx3", "vyn_uma.qx3"); }, true,
                    false},
        FailureCase{"SameFileThroughAHardLink", Call::ToQx3, kUma,
                    [](const CTempDir& d) {
                        // A hard link gives one file two unrelated names. Comparing path strings
                        // would miss it, and opening the output for writing would empty the input,
                        // so the check has to compare the identity of the files.
                        auto files = Files(d, "vyn_uma.qx2", "x");
                        ::link(files.first.c_str(), (d / "vyn_uma.qx3").c_str());
                        return std::pair<std::string, std::string>(files.first, d / "vyn_uma.qx3");
                    },
                    true, false},
        FailureCase{"SameFileThroughASymlink", Call::ToQx2, -1,
                    [](const CTempDir& d) {
                        // The symlink carries a proper QX2 name but leads back to the input. The
                        // comparison must follow the link, or the input would be overwritten
                        // through it.
                        auto files = Files(d, "vyn_uma.qx3", "x");
                        ::symlink(files.first.c_str(), (d / "vyn_uma.qx2").c_str());
                        return std::pair<std::string, std::string>(files.first, d / "vyn_uma.qx2");
                    },
                    true, false}),
    [](const ::testing::TestParamInfo<FailureCase>& p) { return p.param.pszName; });

// Refusals made before the output is opened: an existing output file is left as it was.
struct RefusalCase
{
    const char* pszName;
    Call call;
    int nFileType;
    // Makes the input in dir (or not); gives its path.
    std::string (*makeInput)(const CTempDir& dir);
};

void PrintTo(const RefusalCase& c, std::ostream* pOut)
{
    *pOut << c.pszName;
}

class ConversionRefusal : public ::testing::TestWithParam<RefusalCase>
{
};

// Opening an output for writing empties it, so finding the old text afterwards proves that the
// refusal came first. This is stricter than the failure table, where the output path starts out
// unused or is the input itself.
TEST_P(ConversionRefusal, LeavesAnExistingOutputAsItWas)
{
    CTempDir dir;
    const RefusalCase& c     = GetParam();
    const std::string strIn  = c.makeInput(dir);
    const std::string strOut = dir / "existing";
    WriteFile(strOut, "the user's own data\r\n");
    EXPECT_EQ(RunCall(c.call, c.nFileType, strIn, strOut), 0);
    EXPECT_EQ(ReadFile(strOut), "the user's own data\r\n");
}

// Each row is turned down by one check: the kind of the input, its absence, or the type. /dev/zero
// shows why the kind matters even when opening works: it has no end, so a conversion from it would
// not finish.
INSTANTIATE_TEST_SUITE_P(
    Table, ConversionRefusal,
    ::testing::Values(RefusalCase{"InputIsAFolder", Call::ToQx2, -1,
                                  [](const CTempDir& d) {
                                      ::mkdir((d / "vyn_uma.qx3").c_str(), 0700);
                                      // The folder has a name that gives a type, so the search by
                                      // name succeeds and the refusal rests on its not being a
                                      // regular file.
                                      return std::string(d / "vyn_uma.qx3");
                                  }},
                      // Opening a FIFO for reading would wait for a writer: it is refused at once.
                      RefusalCase{"InputIsAFifo", Call::ToQx3, kUma,
                                  [](const CTempDir& d) {
                                      ::mkfifo((d / "vyn_uma.qx2").c_str(), 0600);
                                      return std::string(d / "vyn_uma.qx2");
                                  }},
                      RefusalCase{"InputIsADevice", Call::ToQx2, kUma,
                                  [](const CTempDir&) { return std::string("/dev/zero"); }},
                      RefusalCase{"InputMissing", Call::ToQx2, kUma,
                                  [](const CTempDir& d) { return std::string(d / "vyn_uma.qx3"); }},
                      RefusalCase{"NoFileType", Call::ToQx2, -1,
                                  [](const CTempDir& d) {
                                      WriteFile(d / "data.qx3", UmaRecord('a'));
                                      return std::string(d / "data.qx3");
                                  }},
                      RefusalCase{"Ket5ToQx3", Call::ToQx3, -1,
                                  [](const CTempDir& d) {
                                      // 837 characters and CR LF make 839 bytes, the length a ket5
                                      // line has after conversion to QX2. The input is therefore
                                      // well formed, and only the direction is refused.
                                      WriteFile(d / "vyn_ket5.qx2", std::string(837, 'k') + "\r\n");
                                      return std::string(d / "vyn_ket5.qx2");
                                  }}),
    [](const ::testing::TestParamInfo<RefusalCase>& p) { return p.param.pszName; });

// A write error on a regular file: the file size limit makes the writes fail with EFBIG. Run in
// a child process so the limit stays there.
TEST(ConversionFailureOnWrite, RegularOutputIsRemovedAfterAWriteError)
{
    CTempDir dir;
    std::string content;
    for (int i = 0; i < 600; ++i) // about 3 MB, past the driver's write blocks
    {
        content += UmaRecord(static_cast<char>('a' + i % 26));
    }
    WriteFile(dir / "vyn_uma.qx3", content);
    const std::string strIn  = dir / "vyn_uma.qx3";
    const std::string strOut = dir / "vyn_uma.qx2";

    // The input is written and the paths are built before the fork, so the size limit cannot touch
    // them and the child has little to do besides the conversion.
    const pid_t pid = ::fork();
    ASSERT_NE(pid, -1);
    if (pid == 0)
    {
        ::signal(SIGXFSZ, SIG_IGN);
        // SIGXFSZ is ignored first because by default it would kill the child at the first write
        // over the limit; ignored, it lets the write fail with an error. The limit of 100000 bytes
        // has room for 19 whole records of 600, so the failure comes with part of the output
        // already in the file.
        rlimit limit{100000, 100000};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        // The result travels back as exit code 10 or 11, which sets it apart from the usual 0 and
        // 1. _exit leaves without running the exit handlers or flushing the stdio buffers copied
        // from the parent, so the test program's output is not printed twice.
        const int nResult = ConvertQx3ToQx2(-1, strIn.c_str(), strOut.c_str());
        ::_exit(nResult == 0 ? 10 : 11);
    }
    int nStatus = 0;
    ASSERT_EQ(::waitpid(pid, &nStatus, 0), pid);
    // The exit code has a meaning only after a normal exit. A child killed by a signal is caught
    // here, before WEXITSTATUS is read.
    ASSERT_TRUE(WIFEXITED(nStatus));
    EXPECT_EQ(WEXITSTATUS(nStatus), 10) << "the conversion must give 0";
    EXPECT_FALSE(Exists(strOut));
}

TEST(ConversionFailureOnWrite, ExistingOutputIsReplacedOnSuccess)
{
    CTempDir dir;
    WriteFile(dir / "vyn_uma.qx3", UmaRecord('n'));
    // The old file is longer than the 5166 new bytes, so leftovers behind the new record would
    // show in the comparison.
    WriteFile(dir / "vyn_uma.qx2", std::string(20000, 'o'));
    ASSERT_EQ(ConvertQx3ToQx2(-1, (dir / "vyn_uma.qx3").c_str(), (dir / "vyn_uma.qx2").c_str()), 1);
    EXPECT_EQ(ReadFile(dir / "vyn_uma.qx2"), UmaRecord('n'));
}

// ---- Finding the type
// ----------------------------------------------------------------------------

struct NameCase
{
    const char* pszName;
    Call call;
    const char* pszInputName;
};

void PrintTo(const NameCase& c, std::ostream* pOut)
{
    *pOut << c.pszName;
}

class TypeFromName : public ::testing::TestWithParam<NameCase>
{
};

// The output is simply called "out", so the type can come from the input path alone. Letter case
// does not matter, and characters in front of the name are allowed because the end of the path is
// compared.
TEST_P(TypeFromName, IsFoundFromTheTailOfTheInputPath)
{
    CTempDir dir;
    const std::string strIn = dir / GetParam().pszInputName;
    WriteFile(strIn, UmaRecord('u'));
    const std::string strOut = dir / "out";
    ASSERT_EQ(RunCall(GetParam().call, -1, strIn, strOut), 1);
    EXPECT_EQ(ReadFile(strOut), UmaRecord('u'));
}

INSTANTIATE_TEST_SUITE_P(
    Names, TypeFromName,
    ::testing::Values(NameCase{"UpperCase", Call::ToQx3, "VYN_UMA.QX2"},
                      NameCase{"MixedCase", Call::ToQx2, "Vyn_Uma.Qx3"},
                      NameCase{"MoreCharactersInFront", Call::ToQx2, "old-vyn_uma.qx3"}),
    [](const ::testing::TestParamInfo<NameCase>& p) { return p.param.pszName; });

// With an index given, a QX2 name of another type serves as the QX3 input and a .txt file as the
// output. Neither name is held against the call.
TEST(TypeFromIndex, IndexIsUsedWhateverTheNames)
{
    CTempDir dir;
    WriteFile(dir / "vyn_kis.qx2", UmaRecord('i'));
    ASSERT_EQ(ConvertQx3ToQx2(kUma, (dir / "vyn_kis.qx2").c_str(), (dir / "x.txt").c_str()), 1);
    EXPECT_EQ(ReadFile(dir / "x.txt"), UmaRecord('i'));
}

TEST(TypeFromIndex, Ket5ConvertsToQx2ByName)
{
    CTempDir dir;
    WriteFile(dir / "vyn_ket5.qx3", std::string(4000, 'k') + "\r\n");
    ASSERT_EQ(ConvertQx3ToQx2(-1, (dir / "vyn_ket5.qx3").c_str(), (dir / "out").c_str()), 1);
    EXPECT_EQ(ReadFile(dir / "out").size(), 839u);
}

// ---- Progress reports ---------------------------------------------------------------------------

class Progress : public ::testing::Test
{
  protected:
    // Index -1 is passed, so the fixed file name selects the type. The return value is the
    // export's own: 1 for a finished or stopped conversion, 0 for a failure. Registering a window
    // is left to each test.
    int ConvertUma(const std::string& content)
    {
        WriteFile(m_dir / "vyn_uma.qx3", content);
        return ConvertQx3ToQx2(-1, (m_dir / "vyn_uma.qx3").c_str(), Output().c_str());
    }
    std::string Output() const { return m_dir / "vyn_uma.qx2"; }

    CTempDir m_dir;
    // Declared after the folder, the recorder is destroyed first, which also takes back the
    // registration. Each test has its own recorder and starts with an empty message list.
    CProgressRecorder m_recorder;
};

TEST_F(Progress, OneMessagePerLineWithLineNumberAndEstimate)
{
    EXPECT_EQ(SetProgressMessage(m_recorder.Handle(), kProgress), m_recorder.Handle());
    ASSERT_EQ(ConvertUma(UmaRecord('a') + UmaRecord('b') + UmaRecord('c')), 1);
    // Three records of 5166 bytes make 15498 bytes, and dividing by the first line's length gives
    // 3 in each message.
    EXPECT_EQ(m_recorder.Messages(), (Messages{
                                         {1, 3},
                                         {2, 3},
                                         {3, 3}
    }));
}

TEST_F(Progress, EstimateIsSizeOverFirstLineLength)
{
    SetProgressMessage(m_recorder.Handle(), kProgress);
    // 1000 bytes, first line 100 bytes long: the estimate is 10 whatever the later lines are.
    const std::string first = std::string(98, 'f') + "\r\n";
    // With their CR LF these lines have 300, 50 and 550 bytes. Only four lines exist, so the
    // repeated 10 shows that the estimate is not corrected as longer or shorter lines arrive.
    const std::string rest  = std::string(298, 'g') + "\r\n" + std::string(48, 'h') + "\r\n" +
                             std::string(548, 'i') + "\r\n";
    ASSERT_EQ(ConvertUma(first + rest), 1);
    EXPECT_EQ(m_recorder.Messages(), (Messages{
                                         {1, 10},
                                         {2, 10},
                                         {3, 10},
                                         {4, 10}
    }));
}

TEST_F(Progress, EstimateDropsTheRemainder)
{
    SetProgressMessage(m_recorder.Handle(), kProgress);
    const std::string first = std::string(98, 'f') + "\r\n";
    // 1050 / 100 is 10.5 and is reported as 10, not rounded up to 11.
    ASSERT_EQ(ConvertUma(first + std::string(948, 'g') + "\r\n"), 1); // 1050 bytes
    EXPECT_EQ(m_recorder.Messages(), (Messages{
                                         {1, 10},
                                         {2, 10}
    }));
}

TEST_F(Progress, EstimateWaitsForTheFirstLineWithALength)
{
    SetProgressMessage(m_recorder.Handle(), kProgress);
    // The first line starts with a NUL byte: its length counts as 0, so the second line sets the
    // estimate (600 bytes / 200).
    const std::string first  = std::string(1, '\0') + std::string(197, 'z') + "\r\n";
    const std::string second = std::string(198, 'y') + "\r\n";
    const std::string third  = std::string(198, 'x') + "\r\n";
    ASSERT_EQ(ConvertUma(first + second + third), 1);
    EXPECT_EQ(m_recorder.Messages(), (Messages{
                                         {1, 0},
                                         {2, 3},
                                         {3, 3}
    }));
}

TEST_F(Progress, FailedFileStatusGivesEstimateZero)
{
    // Through the driver itself, with a file-status call that fails.
    WriteFile(m_dir / "vyn_uma.qx3", UmaRecord('a') + UmaRecord('b'));
    Messages messages;
    tovra::convert::ConvertOptions options;
    options.onLine = [&](std::uint64_t nLine, std::uint32_t nEstimate) {
        messages.emplace_back(nLine, nEstimate);
        return true;
    };
    // The last argument replaces the call that finds the input's size. Its failure costs the
    // estimate and nothing else: the conversion still completes, reports each line and writes the
    // whole output.
    const auto result = tovra::convert::ConvertFileWith(
        -1, tovra::Direction::ToQx2, (m_dir / "vyn_uma.qx3").c_str(), Output().c_str(), options,
        [](const tovra::CInputFile&, std::uint32_t&) { return false; });
    EXPECT_EQ(result.status, tovra::convert::Status::Completed);
    EXPECT_EQ(messages, (Messages{
                            {1, 0},
                            {2, 0}
    }));
    EXPECT_EQ(ReadFile(Output()), UmaRecord('a') + UmaRecord('b'));
}

TEST_F(Progress, StopAtLineOneLeavesAnEmptyOutput)
{
    SetProgressMessage(m_recorder.Handle(), kProgress);
    m_recorder.StopAt(1);
    // Stopping at the very first line is still a success. The report comes before the line is
    // written, so the output exists with nothing in it.
    ASSERT_EQ(ConvertUma(UmaRecord('a') + UmaRecord('b')), 1);
    EXPECT_EQ(m_recorder.Messages(), (Messages{
                                         {1, 2}
    }));
    EXPECT_EQ(ReadFile(Output()), "");
}

TEST_F(Progress, StopAtLineNKeepsTheLinesBefore)
{
    SetProgressMessage(m_recorder.Handle(), kProgress);
    m_recorder.StopAt(3);
    ASSERT_EQ(ConvertUma(UmaRecord('a') + UmaRecord('b') + UmaRecord('c') + UmaRecord('d')), 1);
    EXPECT_EQ(m_recorder.Messages(), (Messages{
                                         {1, 4},
                                         {2, 4},
                                         {3, 4}
    }));
    EXPECT_EQ(ReadFile(Output()), UmaRecord('a') + UmaRecord('b'));
}

TEST_F(Progress, NothingIsSentWithoutAWindow)
{
    // A window and a non-zero message number are both needed. This test leaves out the window and
    // the next one the number; either way the conversion runs to its end with no one to stop it.
    SetProgressMessage(nullptr, kProgress);
    ASSERT_EQ(ConvertUma(UmaRecord('a') + UmaRecord('b')), 1);
    EXPECT_EQ(ReadFile(Output()), UmaRecord('a') + UmaRecord('b'));
    EXPECT_TRUE(m_recorder.Messages().empty());
}

TEST_F(Progress, NothingIsSentWithMessageZero)
{
    // The window is handed back even though the zero message keeps it from receiving anything, so
    // the return value does not tell whether reports are on.
    EXPECT_EQ(SetProgressMessage(m_recorder.Handle(), 0), m_recorder.Handle());
    ASSERT_EQ(ConvertUma(UmaRecord('a') + UmaRecord('b')), 1);
    EXPECT_EQ(ReadFile(Output()), UmaRecord('a') + UmaRecord('b'));
    EXPECT_TRUE(m_recorder.Messages().empty());
}

TEST_F(Progress, DestroyedWindowStopsEveryConversionBeforeItsFirstLine)
{
    // This window would answer 1, which means go on. The stop must therefore come from the window
    // being gone: sending to it yields 0, and the driver takes that as a request to stop.
    HWND hGone =
        CreateMessageWindow([](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return 1; }, nullptr);
    SetProgressMessage(hGone, kProgress);
    DestroyMessageWindow(hGone);
    // Two runs show that the driver does not drop the dead registration after the first. Each
    // creates its output and leaves it empty.
    for (int i = 0; i < 2; ++i)
    {
        ASSERT_EQ(ConvertUma(UmaRecord('a')), 1);
        EXPECT_TRUE(Exists(Output()));
        EXPECT_EQ(ReadFile(Output()), "");
    }
    // Until the next registration.
    SetProgressMessage(m_recorder.Handle(), kProgress);
    ASSERT_EQ(ConvertUma(UmaRecord('a')), 1);
    EXPECT_EQ(ReadFile(Output()), UmaRecord('a'));
    EXPECT_EQ(m_recorder.Messages(), (Messages{
                                         {1, 1}
    }));
}

TEST_F(Progress, EmptyInputSendsNothingAndGivesAnEmptyOutput)
{
    SetProgressMessage(m_recorder.Handle(), kProgress);
    // With no first line there is no length to divide by and nothing to report. The result is
    // still 1, and an empty output file is created.
    ASSERT_EQ(ConvertUma(""), 1);
    EXPECT_TRUE(m_recorder.Messages().empty());
    EXPECT_TRUE(Exists(Output()));
    EXPECT_EQ(ReadFile(Output()), "");
}

// ---- Lines
// ----------------------------------------------------------------------------------------

TEST_F(Progress, LongLineIsReadInPiecesOf131071Bytes)
{
    SetProgressMessage(m_recorder.Handle(), kProgress);
    // 199998 bytes and CR LF: a piece of 131071 and one of 68929, each a line of its own. Neither
    // puts an LF into the first 131072 bytes of the output, so each is written as 131072 bytes:
    // the 5166 bytes uma copies and the spaces of the fill behind them.
    ASSERT_EQ(ConvertUma(std::string(199998, 'L') + "\r\n"), 1);
    // The file has 200000 bytes and its first piece 131071, so the estimate is 1 although two
    // lines are reported.
    EXPECT_EQ(m_recorder.Messages(), (Messages{
                                         {1, 1},
                                         {2, 1}
    }));
    // Each piece is 5166 copied bytes and 125906 spaces, so the output is 262144 bytes. The CR LF
    // ends the second piece, far behind the bytes that are copied, and so does not appear in the
    // output.
    const std::string piece = std::string(kUmaLength, 'L') + std::string(131072 - kUmaLength, ' ');
    EXPECT_EQ(ReadFile(Output()), piece + piece);
}

TEST(Lines, LastLineWithoutCrLfIsWrittenWithoutIt)
{
    CTempDir dir;
    // The last line is 5164 bytes, so the two places of the line end lie behind its data. The
    // output must end with the last 'z' and have 10330 bytes in all, with no line end added.
    const std::string last = std::string(kUmaLength - 2, 'z');
    WriteFile(dir / "vyn_uma.qx3", UmaRecord('a') + last);
    ASSERT_EQ(ConvertQx3ToQx2(-1, (dir / "vyn_uma.qx3").c_str(), (dir / "out").c_str()), 1);
    EXPECT_EQ(ReadFile(dir / "out"), UmaRecord('a') + last);
}

TEST(Lines, LastLineWithoutCrLfWithMovedFields)
{
    // den1 to QX3: the CR LF field copies the NUL behind the last line and the LF of the line
    // before it; the written line ends in front of the NUL, 846 bytes.
    CTempDir dir;
    std::string full = std::string(777, 'p') + "\r\n";
    // QX2 byte 357 goes to QX3 byte 73, so a marker there shows that the field moved. Each line
    // gets a letter of its own, which tells the last line's field from one left over from the line
    // before.
    full[357]        = 'M';
    std::string last = std::string(777, 'q');
    last[357]        = 'N';
    WriteFile(dir / "vyn_den1.qx2", full + last);
    ASSERT_EQ(ConvertQx2ToQx3(-1, (dir / "out").c_str(), (dir / "vyn_den1.qx2").c_str()), 1);
    const std::string out = ReadFile(dir / "out");
    // A full den1 line grows from 779 bytes in QX2 to 848 in QX3; the last one lacks its two end
    // bytes.
    ASSERT_EQ(out.size(), 848u + 846u);
    EXPECT_EQ(out.substr(846, 2), "\r\n");
    EXPECT_EQ(out[848 + 73], 'N');
    EXPECT_EQ(out.substr(848 + 350, 68), std::string(68, ' '));
    // The copied tail runs from byte 566 to 845 and stops right before the NUL. The 68 bytes from
    // 350, checked above, belong to no field and keep the spaces of the fill.
    EXPECT_EQ(out.substr(848 + 566, 280), std::string(280, 'q'));
}

TEST(Lines, ShortLineAfterALongOneTakesTheOldBytesBehindIt)
{
    // ods to QX3 puts QX2 byte 121 at QX3 73. A 100-byte second line ends at 99, so byte 121 of
    // the input buffer still holds the first line's byte.
    CTempDir dir;
    std::string first = std::string(1502, 'a') + "\r\n";
    first[121]        = 'X';
    std::string second(98, 'b');
    for (std::size_t i = 0; i < second.size(); ++i)
    {
        // Varying letters make a shift by one place visible, which a line of one repeated
        // character would hide.
        second[i] = static_cast<char>('A' + i % 26);
    }
    second += "\r\n";
    WriteFile(dir / "vyn_ods.qx2", first + second);
    ASSERT_EQ(ConvertQx2ToQx3(-1, (dir / "out").c_str(), (dir / "vyn_ods.qx2").c_str()), 1);

    std::string expectedFirst        = std::string(1502, 'a') + "\r\n";
    expectedFirst[73]                = 'X';
    // The foreign 'X' takes place 73, and the line's own bytes 73 to 99 land one place higher, at
    // 74 to 100. A line of 100 bytes thus becomes one of 101, ending with its CR LF.
    const std::string expectedSecond = second.substr(0, 73) + "X" + second.substr(73);
    EXPECT_EQ(ReadFile(dir / "out"), expectedFirst + expectedSecond);
}

TEST(Lines, NulCopiedInFrontOfTheLineEndEndsTheWrittenLine)
{
    CTempDir dir;
    std::string withNul = UmaRecord('a');
    withNul[10]         = '\0';
    WriteFile(dir / "vyn_uma.qx3", withNul + UmaRecord('b'));
    ASSERT_EQ(ConvertQx3ToQx2(-1, (dir / "vyn_uma.qx3").c_str(), (dir / "out").c_str()), 1);
    // The first line is cut to 10 bytes and loses its CR LF too, so the second record follows
    // directly and the output has 5176 bytes.
    EXPECT_EQ(ReadFile(dir / "out"), std::string(10, 'a') + UmaRecord('b'));
}

TEST(Lines, FirstShortLineTakesNulBytesFromTheFreshBuffer)
{
    // Before the first line the input buffer holds NUL bytes: ods to QX3 copies QX2 byte 121, a
    // NUL here, to QX3 73, so the written line stops there.
    CTempDir dir;
    const std::string line = std::string(98, 's') + "\r\n";
    WriteFile(dir / "vyn_ods.qx2", line);
    ASSERT_EQ(ConvertQx2ToQx3(kOds, (dir / "out").c_str(), (dir / "vyn_ods.qx2").c_str()), 1);
    // The same length of line gives 101 bytes after a long line, as tested above, and 73 as the
    // first line of a file. The input buffer must therefore start out zeroed and must not be
    // cleared between lines.
    EXPECT_EQ(ReadFile(dir / "out"), std::string(73, 's'));
}

TEST(Lines, UnwrittenBytesStaySpacesInEveryLine)
{
    CTempDir dir;
    std::string content;
    for (char c : std::string("abcdef"))
    {
        content += std::string(777, c) + "\r\n";
    }
    WriteFile(dir / "vyn_den1.qx2", content);
    ASSERT_EQ(ConvertQx2ToQx3(kDen1, (dir / "out").c_str(), (dir / "vyn_den1.qx2").c_str()), 1);
    const std::string out = ReadFile(dir / "out");
    ASSERT_EQ(out.size(), 6u * 848u);
    // Bytes 350 to 417 and byte 565 of each 848-byte line are written by no field. Checking all
    // six lines catches a fill that is right for the first line and spoiled by the ones converted
    // after it.
    for (std::size_t nLine = 0; nLine < 6; ++nLine)
    {
        EXPECT_EQ(out.substr(nLine * 848 + 350, 68), std::string(68, ' ')) << "line " << nLine;
        EXPECT_EQ(out[nLine * 848 + 565], ' ') << "line " << nLine;
    }
}

// ---- Internal operations ----------------------------------------------------------------------

TEST(CutAfterNewline, PutsTheNulBehindTheFirstEndByteOrAtTheEnd)
{
    // The array has one byte more than the length passed on, because the NUL may land at index 8.
    // Here the first end byte is at index 1, so the NUL replaces the 'b' at 2; the second end byte
    // and what follows stay as they are.
    char buffer[9] = {'a', '\n', 'b', '\n', 'c', 'd', 'e', 'f', 'X'};
    tovra::CutAfterNewline(buffer, 8, '\n');
    EXPECT_EQ(buffer[2], '\0');
    EXPECT_EQ(buffer[4], 'c');

    char last[9] = {'a', 'b', 'c', 'd', 'e', 'f', 'g', '\n', 'X'};
    tovra::CutAfterNewline(last, 8, '\n');
    EXPECT_EQ(last[8], '\0') << "an end byte at the last place puts the NUL on the extra byte";

    char none[9] = {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'X'};
    // Without an end byte the whole buffer counts as the line: the NUL goes to index 8 and the 'h'
    // at 7 is kept. The buffer's own address comes back, so the call can be used inside an
    // expression.
    EXPECT_EQ(tovra::CutAfterNewline(none, 8, '\n'), none);
    EXPECT_EQ(none[8], '\0');
    EXPECT_EQ(none[7], 'h');
}

} // namespace
