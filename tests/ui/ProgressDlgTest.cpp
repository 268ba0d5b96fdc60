// The progress dialog over a recorder in the library's place: what the bars and texts show, that
// the waiting events are handled during a conversion, and that nothing closes the dialog before
// the run is done.
#include <functional>

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/gauge.h>
#include <wx/stattext.h>

#include "DialogBuilder.h"
#include "ProgressDlg.h"
#include "UiTestSupport.h"
#include "tovra/res/DialogTemplates.h"
#include "tovra/res/Strings.h"

namespace tovra::ui::test
{
namespace
{

// Sends nLines line reports per file; calls onLine at each and records what the window shows
// before each file.
class CRecordingConverter : public core::IConverter
{
  public:
    // Convert() sends its line reports to the window and message number kept here; until this is
    // called they are null and 0.
    HWND SetProgressMessage(HWND hWnd, UINT nMsg) override
    {
        m_hWnd = hWnd;
        m_nMsg = nMsg;
        return hWnd;
    }
    // The QX3 path comes first in both directions, so the recorded call names the output first
    // here and the input first in ConvertQx3ToQx2.
    int ConvertQx2ToQx3(int nFileType, const std::string& strQx3,
                        const std::string& strQx2) override
    {
        calls.push_back("to3 " + std::to_string(nFileType) + " " + strQx3 + " " + strQx2);
        return Convert();
    }
    int ConvertQx3ToQx2(int nFileType, const std::string& strQx3,
                        const std::string& strQx2) override
    {
        calls.push_back("to2 " + std::to_string(nFileType) + " " + strQx3 + " " + strQx2);
        return Convert();
    }

    // Both directions share this body: it samples the file bar and text before the first line,
    // sends the line reports, samples the line bar after the last one and then takes the file's
    // result from the front of results.
    int Convert()
    {
        // Without a dialog the lines are still sent and a result is still returned; just the
        // samples are left out.
        auto* pDlg = FindShown<CProgressDlg>();
        if (pDlg != nullptr)
        {
            fileBar.push_back(
                dynamic_cast<wxGauge*>(pDlg->FindWindow(res::kIdFileBar))->GetValue());
            fileText.push_back(ToUtf8(
                dynamic_cast<wxStaticText*>(pDlg->FindWindow(res::kIdFileText))->GetLabel()));
            modalDuringRun = modalDuringRun && pDlg->IsModal();
        }
        for (WPARAM nLine = 1; nLine <= nLines; ++nLine)
        {
            // Any reply but 1 refuses the line and fails the file at once: onLine is not called
            // for it, the line bar is not sampled and no entry of results is used up. This is how
            // a stop reaches the converter.
            if (SendMessageA(m_hWnd, m_nMsg, nLine, static_cast<LPARAM>(nLines)) != 1)
                return 0;
            // Runs after the report has been answered. Returning false just leaves the loop, so
            // the file still gets its line bar sample and its normal result, unlike a refused
            // report.
            if (onLine && !onLine(nLine))
                break;
            if (pDlg != nullptr && pDlg->IsModal() == false)
                modalDuringRun = false;
        }
        if (pDlg != nullptr)
            lineBar.push_back(
                dynamic_cast<wxGauge*>(pDlg->FindWindow(res::kIdLineBar))->GetValue());
        // One entry is used up per file: with {1, 0, 1} the second file fails and the others
        // succeed. Once the list is empty, files succeed.
        const int nResult = results.empty() ? 1 : results.front();
        if (!results.empty())
            results.erase(results.begin());
        return nResult;
    }

    WPARAM nLines = 10;
    std::vector<int> results;           // per file; 1 when empty
    std::function<bool(WPARAM)> onLine; // false: stop reporting lines of this file
    std::vector<std::string> calls;
    std::vector<int> fileBar, lineBar;
    std::vector<std::string> fileText;
    bool modalDuringRun = true;

  private:
    HWND m_hWnd = nullptr;
    UINT m_nMsg = 0;
};

// Run() copies what the tests compare into members, because the run and the dialog are its locals
// and are gone when it returns.
class ProgressDlgTest : public ::testing::Test
{
  protected:
    void Run(std::vector<std::string> inputs, std::vector<std::string> outputs, int nDirection)
    {
        core::CProgressRun run(converter);
        run.m_strArchivePath = "/data/sample.lzh";
        run.m_arrInputPaths  = std::move(inputs);
        run.m_arrOutputPaths = std::move(outputs);
        run.m_nDirection     = nDirection;
        CProgressDlg dlg(nullptr, run);
        // The run keeps a lambda that refers to dlg, which is destroyed before the run; nothing
        // may ask for the stop after that. It can be set only here, once the dialog exists.
        run.SetStopRequest([&dlg] { return dlg.StopRequested(); });
        EXPECT_EQ(ToUtf8(dlg.GetTitle()), res::kProgressCaption);
        EXPECT_TRUE(dlg.HasFlag(wxCLOSE_BOX)) << "the close box asks for the stop";
        // Returns when the run has ended the dialog. The window object lives on until the end of
        // Run(), so its controls can still be read below.
        nResult   = dlg.ShowModal();
        converted = run.m_arrConvertedPaths;
        strArchiveText =
            ToUtf8(dynamic_cast<wxStaticText*>(dlg.FindWindow(res::kIdArchiveText))->GetLabel());
        nFileBarAfter = dynamic_cast<wxGauge*>(dlg.FindWindow(res::kIdFileBar))->GetValue();
        nPumps        = dlg.PumpCount();
    }

    CRecordingConverter converter;
    int nResult = 0;
    std::vector<std::string> converted;
    std::string strArchiveText;
    // A gauge does not report -1, so a test that expects 0 also shows that the value was really
    // read.
    int nFileBarAfter = -1;
    long nPumps       = 0;
};

TEST_F(ProgressDlgTest, ShowsFilesAndLinesAndKeepsTheConvertedPaths)
{
    // The failure is in the middle, which shows that the run goes on to the third file after it.
    converter.results = {1, 0, 1};
    Run({"/in/a.qx2", "/in/b.qx2", "/in/c.qx2"}, {"/out/a.qx3", "/out/b.qx3", "/out/c.qx3"}, 1);
    EXPECT_EQ(nResult, res::kIdCancel) << "the run ends the dialog through its cancel command";
    EXPECT_EQ(converter.calls, (std::vector<std::string>{"to3 -1 /out/a.qx3 /in/a.qx2",
                                                         "to3 -1 /out/b.qx3 /in/b.qx2",
                                                         "to3 -1 /out/c.qx3 /in/c.qx2"}));
    // Sampled before the first line of each file, so the bar already counts the file that is
    // starting: 100/3, 200/3 and 300/3 in whole numbers.
    EXPECT_EQ(converter.fileBar, (std::vector<int>{33, 66, 100}));
    EXPECT_EQ(converter.lineBar, (std::vector<int>{100, 100, 100}));
    EXPECT_EQ(converter.fileText,
              (std::vector<std::string>{"変換中: a.qx2", "変換中: b.qx2", "変換中: c.qx2"}))
        << "the member's name, not the folder it was extracted into";
    EXPECT_EQ(converted, (std::vector<std::string>{"/out/a.qx3", "/out/c.qx3"}));
    EXPECT_EQ(strArchiveText, "/data/sample.lzh");
}

TEST_F(ProgressDlgTest, ToQx2TakesTheInputFirst)
{
    // Direction 0 selects the other converter method, whose first path is the QX3 file, here the
    // input.
    Run({"/in/a.qx3"}, {"/out/a.qx2"}, 0);
    EXPECT_EQ(converter.calls, (std::vector<std::string>{"to2 -1 /in/a.qx3 /out/a.qx2"}));
    EXPECT_EQ(converted, (std::vector<std::string>{"/out/a.qx2"}));
}

TEST_F(ProgressDlgTest, EmptyInputListEndsAtOnce)
{
    Run({}, {}, 1);
    EXPECT_EQ(nResult, res::kIdCancel);
    EXPECT_TRUE(converted.empty());
    // No file was started, so the bar has not moved from 0.
    EXPECT_EQ(nFileBarAfter, 0);
}

TEST_F(ProgressDlgTest, LineReportAboveTheWholeShowsAFullBar)
{
    converter.nLines = 3;
    converter.onLine = [](WPARAM) { return true; };
    // Built here instead of through Run() because the callback needs the run and the dialog
    // themselves.
    core::CProgressRun run(converter);
    run.m_arrInputPaths  = {"/in/a.qx2"};
    run.m_arrOutputPaths = {"/out/a.qx3"};
    CProgressDlg dlg(nullptr, run);
    int nShown       = -1;
    // The fixture's converter keeps this callback longer than the locals it refers to, so no
    // conversion may follow once the test body has returned.
    converter.onLine = [&](WPARAM nLine) {
        if (nLine == 3)
        {
            // 12 of 10 would be 120 %. The call is made directly from inside the last line, and
            // the gauge is read right after it, before another report can change the bar.
            run.OnLineProgress(12, 10); // a part greater than the whole
            nShown = dynamic_cast<wxGauge*>(dlg.FindWindow(res::kIdLineBar))->GetValue();
        }
        return true;
    };
    dlg.ShowModal();
    EXPECT_EQ(nShown, 100);
}

// Waiting events are handled during a conversion: an event posted at the first line report is
// handled before the file ends.
TEST_F(ProgressDlgTest, WaitingEventsAreHandledDuringAConversion)
{
    bool bHandled     = false;
    WPARAM nHandledAt = 0;
    // An upper bound that leaves the dialog time for an event pass; the callback ends the loop as
    // soon as the event is handled. Without any pass all these lines would be sent and the checks
    // below would fail.
    converter.nLines  = 100000000;
    converter.onLine  = [&](WPARAM nLine) {
        if (nLine == 1)
            wxTheApp->CallAfter([&] { bHandled = true; });
        if (bHandled && nHandledAt == 0)
            nHandledAt = nLine;
        // Ends the loop once the event was handled; the file still counts as converted.
        return !bHandled;
    };
    Run({"/in/a.qx2"}, {"/out/a.qx3"}, 1);
    EXPECT_TRUE(bHandled);
    EXPECT_GT(nHandledAt, 1u);
    EXPECT_GE(nPumps, 1);
}

// Enter during the run changes nothing; Esc, the close box and 中止 each ask for the stop: the
// conversion under way ends at its next line, the files after it are not started, and the window
// stays until the run has ended it.
enum class StopWay
{
    Escape,
    CloseBox,
    StopButton
};

class ProgressStopTest : public ProgressDlgTest, public ::testing::WithParamInterface<StopWay>
{
};

TEST_P(ProgressStopTest, AsksForTheStop)
{
    converter.nLines = 5;
    bool bTried      = false;
    bool bStillShown = false;
    converter.onLine = [&](WPARAM nLine) {
        auto* pDlg = FindShown<CProgressDlg>();
        if (nLine != 2 || pDlg == nullptr || bTried)
            return true;
        bTried = true;
        // Enter is tried both as a key event and as the direct OnOK() call. It has to come before
        // the stop, since StopRequested() must still be false afterwards.
        wxKeyEvent enter(wxEVT_CHAR_HOOK);
        enter.m_keyCode = WXK_RETURN;
        enter.SetEventObject(pDlg);
        pDlg->GetEventHandler()->ProcessEvent(enter);
        pDlg->OnOK();
        EXPECT_FALSE(pDlg->StopRequested()) << "Enter is no stop";
        switch (GetParam())
        {
        case StopWay::Escape: {
            wxKeyEvent key(wxEVT_CHAR_HOOK);
            key.m_keyCode = WXK_ESCAPE;
            key.SetEventObject(pDlg);
            pDlg->GetEventHandler()->ProcessEvent(key);
            break;
        }
        case StopWay::CloseBox:
            // Close() without force may be vetoed and then returns false.
            EXPECT_FALSE(pDlg->Close()) << "the close request is vetoed";
            break;
        case StopWay::StopButton: {
            // The event is processed at the button, and as a command event it travels up from
            // there to the dialog, as a real click would.
            wxCommandEvent click(wxEVT_BUTTON, res::kIdCancel);
            click.SetEventObject(pDlg->FindWindow(res::kIdCancel));
            pDlg->FindWindow(res::kIdCancel)->ProcessWindowEvent(click);
            break;
        }
        }
        EXPECT_TRUE(pDlg->StopRequested());
        bStillShown = pDlg->IsShown();
        return true;
    };
    Run({"/in/a.qx2", "/in/b.qx2"}, {"/out/a.qx3", "/out/b.qx3"}, 1);
    EXPECT_TRUE(bTried);
    EXPECT_TRUE(bStillShown);
    EXPECT_EQ(converter.calls.size(), 1u) << "the second file was not started";
    EXPECT_TRUE(converted.empty()) << "the stopped file is not counted";
}

INSTANTIATE_TEST_SUITE_P(Way, ProgressStopTest,
                         ::testing::Values(StopWay::Escape, StopWay::CloseBox, StopWay::StopButton),
                         [](const auto& testCase) {
                             // The returned text becomes the end of the test's name, as in
                             // Way/ProgressStopTest.AsksForTheStop/Escape, so it has to be unique
                             // among the values.
                             switch (testCase.param)
                             {
                             case StopWay::Escape:
                                 return "Escape";
                             case StopWay::CloseBox:
                                 return "CloseBox";
                             case StopWay::StopButton:
                                 return "StopButton";
                             }
                             return "";
                         });

} // namespace
} // namespace tovra::ui::test
