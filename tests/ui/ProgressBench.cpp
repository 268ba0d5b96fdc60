// tovra_ui_progress_bench INPUT.qx2 OUTPUT.qx3 [ROUNDS]: the time of one conversion through the
// progress dialog (line reports, bar updates, event handling) against the library alone without
// progress reports, in the same process, alternating, best of ROUNDS (default 3). Run under a
// display (xvfb-run). Prints both times and their ratio.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/init.h>

#include "ProgressDlg.h"
#include "tovra/core/ProgressRun.h"
#include "tovra/libTovra.h"

using namespace tovra;
using Clock = std::chrono::steady_clock;

namespace
{
class CBenchApp : public wxApp
{
  public:
    bool OnInit() override { return true; }
};

double Seconds(Clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

// The dialog, with the time its event passes take.
class CTimedProgressDlg : public ui::CProgressDlg
{
  public:
    using CProgressDlg::CProgressDlg;
    void PumpWaitingMessages() override
    {
        const auto start = Clock::now();
        CProgressDlg::PumpWaitingMessages();
        m_inPump += Clock::now() - start;
    }
    void EndDialog(int nResult) override
    {
        m_ended = Clock::now();
        CProgressDlg::EndDialog(nResult);
    }
    Clock::duration m_inPump{};
    Clock::time_point m_ended;
};
} // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
    {
        std::fprintf(stderr, "usage: tovra_ui_progress_bench INPUT.qx2 OUTPUT.qx3 [ROUNDS]\n");
        return 2;
    }
    const std::string strInput  = argv[1];
    const std::string strOutput = argv[2];
    const int nRounds           = argc > 3 ? std::max(1, std::atoi(argv[3])) : 3;
    wxApp::SetInstance(new CBenchApp);
    if (!wxEntryStart(argc, argv) || !wxTheApp->CallOnInit())
        return 2;
    double dLibrary = 1e9;
    double dDialog  = 1e9;
    long nPumps     = 0;
    double dInPump  = 0;
    double dRun     = 1e9;
    {
        wxEventLoop loop;
        wxEventLoopActivator activate(&loop);
        auto pConverter = core::MakeLibraryConverter();
        for (int nRound = 0; nRound < nRounds; ++nRound)
        {
            SetProgressMessage(nullptr, 0);
            const auto start = Clock::now();
            if (ConvertQx2ToQx3(-1, strOutput.c_str(), strInput.c_str()) != 1)
                return 1;
            dLibrary = std::min(dLibrary, Seconds(Clock::now() - start));

            core::CProgressRun run(*pConverter);
            run.m_strArchivePath = strInput;
            run.m_arrInputPaths  = {strInput};
            run.m_arrOutputPaths = {strOutput};
            run.m_nDirection     = 1;
            CTimedProgressDlg dlg(nullptr, run);
            // The dialog's own 100 ms before the run are not part of the conversion.
            Clock::time_point begin;
            dlg.Bind(wxEVT_TIMER, [&](wxTimerEvent& event) {
                begin = Clock::now();
                event.Skip();
            });
            dlg.ShowModal();
            const double dThis = Seconds(Clock::now() - begin);
            dRun               = std::min(dRun, Seconds(dlg.m_ended - begin));
            if (dThis < dDialog)
            {
                dDialog = dThis;
                nPumps  = dlg.PumpCount();
                dInPump = Seconds(dlg.m_inPump);
            }
            if (run.m_arrConvertedPaths.size() != 1)
                return 1;
        }
    }
    std::printf("library without progress: %.3f s\n", dLibrary);
    std::printf("through the progress dialog: %.3f s (%ld event passes taking %.3f s)\n", dDialog,
                nPumps, dInPump);
    std::printf("  of which the run until the dialog ends itself: %.3f s\n", dRun);
    std::printf("ratio: %.2f (run alone: %.2f)\n", dDialog / dLibrary, dRun / dLibrary);
    wxTheApp->OnExit();
    wxEntryCleanup();
    return 0;
}
