// The conversion run of one archive against a recording view and converter.
#include <gtest/gtest.h>
#include <ostream>

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "Recorders.h"
#include "tovra/core/ProgressRun.h"
#include "tovra/test/TestSupport.h"

namespace tovra::core
{
namespace
{

using testing::CRecordingConverter;
using testing::CRecordingView;
using testing::Log;

// Converter and view write into one shared log, so a test can check the order of calls across both
// of them and not just within each. The log is declared first because the other two are
// constructed from it. A test fills a run, calls OnInitDialog to attach the view and register the
// window, then OnTimer, which has done the whole job by the time it returns.
struct RunFixture : ::testing::Test
{
    Log log;
    CRecordingConverter converter{log};
    CRecordingView view{log};

    // Inputs and outputs are paired by index, and a nonzero direction means QX2 to QX3. For
    // example, n = 3 with direction 0 pairs /in/f1.qx3 with /out/f1.qx2.
    void Fill(CProgressRun& run, int n, int direction)
    {
        run.m_strArchivePath = "/data/sample.lzh";
        run.m_nDirection     = direction;
        const char* ext      = direction != 0 ? ".qx2" : ".qx3";
        const char* other    = direction != 0 ? ".qx3" : ".qx2";
        for (int i = 0; i < n; ++i)
        {
            run.m_arrInputPaths.push_back("/in/f" + std::to_string(i) + ext);
            run.m_arrOutputPaths.push_back("/out/f" + std::to_string(i) + other);
        }
    }
};

// What OnInitDialog logs for a run set up by Fill. The window is registered here, before any file
// is shown, so line reports have somewhere to go from the first conversion on.
const Log kInit = {"ShowArchive /data/sample.lzh", "SetProgressMessage window 1124"};

TEST_F(RunFixture, FourFilesMoveTheFileBarBeforeEachConversion)
{
    CProgressRun run(converter);
    Fill(run, 4, 1);
    EXPECT_EQ(run.OnInitDialog(view), TRUE);
    run.OnTimer(kProgressTimer);
    Log expected     = kInit;
    // The bar counts the file about to be converted: the first of four gives 1 * 100 / 4 = 25, and
    // 100 is reached before the last conversion starts.
    const int bars[] = {25, 50, 75, 100};
    for (int i = 0; i < 4; ++i)
    {
        const std::string n = std::to_string(i);
        expected.push_back("ShowFile /in/f" + n + ".qx2");
        expected.push_back("SetFilePercent " + std::to_string(bars[i]));
        // The output path comes first in this call, while ConvertQx3ToQx2 takes the input first;
        // swapping them would make the source the target.
        expected.push_back("ConvertQx2ToQx3 -1 /out/f" + n + ".qx3 /in/f" + n + ".qx2");
    }
    expected.push_back("EndDialog 2");
    EXPECT_EQ(log, expected);
    EXPECT_EQ(run.m_bDone, 1);
    EXPECT_EQ(run.m_arrConvertedPaths, run.m_arrOutputPaths);
}

TEST_F(RunFixture, ThreeFilesSecondFailsToQx2)
{
    CProgressRun run(converter);
    Fill(run, 3, 0);
    converter.failingInputs = {"/in/f1.qx3"};
    run.OnInitDialog(view);
    run.OnTimer(kProgressTimer);
    // Percentages are cut, not rounded: 2 * 100 / 3 gives 66. The failure of f1 neither ends the
    // run nor changes the closing result 2.
    const Log expected = {kInit[0],
                          kInit[1],
                          "ShowFile /in/f0.qx3",
                          "SetFilePercent 33",
                          "ConvertQx3ToQx2 -1 /in/f0.qx3 /out/f0.qx2",
                          "ShowFile /in/f1.qx3",
                          "SetFilePercent 66",
                          "ConvertQx3ToQx2 -1 /in/f1.qx3 /out/f1.qx2",
                          "ShowFile /in/f2.qx3",
                          "SetFilePercent 100",
                          "ConvertQx3ToQx2 -1 /in/f2.qx3 /out/f2.qx2",
                          "EndDialog 2"};
    EXPECT_EQ(log, expected);
    // Only successful outputs are listed here, so their indexes no longer match the inputs;
    // Results keeps one entry per input, 1 for converted and 0 for failed.
    EXPECT_EQ(run.m_arrConvertedPaths, (std::vector<std::string>{"/out/f0.qx2", "/out/f2.qx2"}));
    EXPECT_EQ(run.Results(), (std::vector<int>{1, 0, 1}));
}

TEST_F(RunFixture, EmptyInputListEndsAtOnce)
{
    CProgressRun run(converter);
    Fill(run, 0, 1);
    // A path from earlier use must not survive, even when there is no file to convert.
    run.m_arrConvertedPaths = {"left over"};
    run.OnInitDialog(view);
    run.OnTimer(kProgressTimer);
    Log expected = kInit;
    expected.push_back("EndDialog 2");
    EXPECT_EQ(log, expected);
    EXPECT_TRUE(run.m_arrConvertedPaths.empty());
}

// The window registered before the first conversion answers the library's line reports.
TEST_F(RunFixture, LineReportsReachTheRegisteredWindowAndAreAnswered)
{
    CProgressRun run(converter);
    Fill(run, 1, 1);
    converter.linesPerFile = 2;
    // Pump calls are logged only on request. With them visible, the log shows that waiting
    // messages are handled after each line report, while the conversion call is still under way.
    view.logPump           = true;
    run.OnInitDialog(view);
    run.OnTimer(kProgressTimer);
    Log expected = kInit;
    expected.insert(expected.end(),
                    {"ShowFile /in/f0.qx2", "SetFilePercent 100",
                     "ConvertQx2ToQx3 -1 /out/f0.qx3 /in/f0.qx2", "SetLinePercent 50", "Pump",
                     "SetLinePercent 100", "Pump", "EndDialog 2"});
    EXPECT_EQ(log, expected);
    EXPECT_EQ(converter.answers, (std::vector<LRESULT>{1, 1}));
}

struct LineCase
{
    const char* label;
    long long part;
    long long whole;
    int position;
};

void PrintTo(const LineCase& c, std::ostream* os)
{
    *os << c.label;
}

class LineBar : public ::testing::TestWithParam<LineCase>
{
};

TEST_P(LineBar, OnLineProgressSetsTheLineBarAndAnswersOne)
{
    Log log;
    CRecordingConverter converter(log);
    CRecordingView view(log);
    CProgressRun run(converter);
    // The run has no files and its timer never fires: OnInitDialog alone makes the window able to
    // answer reports.
    run.OnInitDialog(view);
    log.clear();
    EXPECT_EQ(SendMessageA(run.MessageWindow(), kLineProgressMessage,
                           static_cast<WPARAM>(GetParam().part),
                           static_cast<LPARAM>(GetParam().whole)),
              1);
    EXPECT_EQ(log, Log({"SetLinePercent " + std::to_string(GetParam().position)}));
}

// The position is part * 100 / whole, cut to an integer and not capped, so 12 of 10 gives 120. A
// whole of zero gives 0 instead of a division.
INSTANTIATE_TEST_SUITE_P(
    Reports, LineBar,
    ::testing::Values(LineCase{"first", 1, 10, 10}, LineCase{"whole", 10, 10, 100},
                      LineCase{"aboveWhole", 12, 10, 120}, LineCase{"wholeZero", 5, 0, 0},
                      LineCase{"oneOfThree", 1, 3, 33}, LineCase{"twoOfThree", 2, 3, 66}),
    [](const auto& p) { return std::string(p.param.label); });

TEST_F(RunFixture, OkAndCancelAreIgnoredUntilDone)
{
    CProgressRun run(converter);
    Fill(run, 1, 1);
    run.OnInitDialog(view);
    log.clear();
    EXPECT_FALSE(run.OnOK());
    EXPECT_FALSE(run.OnCancel());
    EXPECT_TRUE(log.empty());
    run.OnTimer(kProgressTimer);
    // Drops the EndDialog 2 logged by the finished run, leaving only what OnOK adds.
    log.clear();
    EXPECT_TRUE(run.OnOK());
    EXPECT_EQ(log, Log({"EndDialog 1"}));
}

// A stop during a conversion: the library is answered 0, the partial output is removed, the file
// is not counted and the next one is not started.
TEST_F(RunFixture, StopRemovesThePartialOutput)
{
    const tovra::test::CTempFolder dir("tovra-run");
    // A Japanese name: on Windows the UTF-8 path must reach the file's Unicode name.
    const std::string partial = dir / "途中の出力.qx3";
    tovra::test::WriteFile(partial, "half");

    CProgressRun run(converter);
    run.m_arrInputPaths    = {"/in/f0.qx2", "/in/f1.qx2"};
    run.m_arrOutputPaths   = {partial, dir / "f1.qx3"};
    // Four lines are available, but the answer 0 to the second ends the conversion, so only two
    // answers are recorded.
    converter.linesPerFile = 4;
    int asked              = 0;
    run.SetStopRequest([&] { return ++asked > 2; }); // before the file, line 1: go on; line 2: stop
    run.OnInitDialog(view);
    run.OnTimer(kProgressTimer);

    EXPECT_EQ(converter.answers, (std::vector<LRESULT>{1, 0}));
    EXPECT_TRUE(run.WasStopped());
    EXPECT_TRUE(run.m_arrConvertedPaths.empty());
    // -1 marks a file without a result, both the interrupted one and the one never started, which
    // keeps them apart from a failure's 0.
    EXPECT_EQ(run.Results(), (std::vector<int>{-1, -1}));
    EXPECT_FALSE(tovra::test::Exists(partial));
    EXPECT_EQ(view.endResult, 2);
}

// The run's window is gone with the run, and the library is told so.
TEST_F(RunFixture, DestroyedRunUnregistersItsWindow)
{
    // Kept outside the block so the handle can still be tested after the run's destructor has
    // finished.
    HWND hWnd = nullptr;
    {
        CProgressRun run(converter);
        run.OnInitDialog(view);
        hWnd = run.MessageWindow();
        EXPECT_TRUE(IsWindow(hWnd));
        log.clear();
    }
    EXPECT_FALSE(IsWindow(hWnd));
    EXPECT_EQ(log, Log({"SetProgressMessage null 0"}));
}

} // namespace
} // namespace tovra::core
