// The progress dialog (template 130): one window per archive of a job, from the extraction to the
// end of the pack. It shows where the job is ("書庫 i / n" and the archive), the phase and the
// member (展開中 / 変換中 / 書庫化中), the file bar (files of the archive while converting, bytes
// of the member while extracting and packing) and the line bar, and it keeps the windows painted.
// 中止, Esc and the close box ask the job to stop; the window itself never closes before the job
// lets it.
//
// Two ways to run it: modelessly for a whole archive (Show, the phases, RunConversion for the
// conversion run, then the host destroys it), or modally over one conversion run (the constructor
// with the run, then ShowModal: the run starts when timer 101 first fires).
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include <wx/timer.h>

#include "TemplateDlg.h"
#include "tovra/core/ProgressRun.h"

namespace tovra::ui
{

class CProgressDlg : public CTemplateDlg, public core::IProgressView
{
  public:
    // A window for the phases of an archive; conversion runs go through RunConversion.
    explicit CProgressDlg(wxWindow* pParent);
    // A window for one run, shown with ShowModal.
    CProgressDlg(wxWindow* pParent, core::CProgressRun& run);
    ~CProgressDlg() override;

    // The commands: Enter does nothing until the run is done; Esc, the close box and 中止 (the
    // cancel command) ask for the stop while the job goes on, and end a modal run once it is done.
    void OnOK() override;
    void OnCancel() override;

    // Called once when the stop is asked for (the host's job then ends cleanly).
    void SetStopHandler(std::function<void()> onStop) { m_onStop = std::move(onStop); }
    [[nodiscard]] bool StopRequested() const { return m_bStopRequested; }

    // Runs a conversion run in this (modeless) window; returns when the run is done.
    void RunConversion(core::CProgressRun& run);

    // IProgressView: the archive (text 1007, after "書庫 i / n"), the phase and the member (text
    // 1008), the file bar (1009: files of the archive, or bytes of the member being extracted or
    // packed) and the line bar (1010).
    void ShowArchive(const std::string& strArchivePath) override;
    void ShowFile(const std::string& strInputPath) override;
    void SetFilePercent(int nPercent) override;
    void SetLinePercent(int nPercent) override;
    void PumpWaitingMessages() override;
    void EndDialog(int nResult) override;
    void ShowArchiveNumber(std::size_t nIndex, std::size_t nCount) override;
    void ShowPhase(core::JobPhase phase, const std::string& strMember) override;
    void SetPhaseBytes(std::uint64_t nDone, std::uint64_t nTotal) override;

    // How many times the waiting events were handled during the run (for measurements).
    [[nodiscard]] long PumpCount() const { return m_nPumps; }
    // The texts as shown, before they are shortened to fit.
    [[nodiscard]] const std::string& ArchiveLine() const { return m_strArchive; }
    [[nodiscard]] const std::string& FileLine() const { return m_strFileLine; }

    // Handling the waiting events costs a few microseconds; a pass is skipped while the last one
    // was less than this long ago, which keeps the window painted and responsive.
    static constexpr std::chrono::milliseconds kPumpInterval{10};

  protected:
    void OnInitDialog() override;

  private:
    void OnTimer(wxTimerEvent& event);
    void SetBarRange(int nBarId, int nLow, int nHigh);
    void SetBarPosition(int nBarId, int nPosition);
    void ShowArchiveText();
    void ShowFileText();

    core::CProgressRun* m_pRun = nullptr;
    bool m_bRunning            = false;
    bool m_bStopRequested      = false;
    std::function<void()> m_onStop;
    wxTimer m_timer;
    int m_nBarPosition[2] = {-1, -1};
    std::chrono::steady_clock::time_point m_lastPump;
    long m_nPumps = 0;
    std::string m_strNumber;   // "書庫 i / n", empty outside a job
    std::string m_strArchive;  // the archive's path
    std::string m_strFileLine; // the phase and the member
    const char* m_pszPhase = nullptr;
};

} // namespace tovra::ui
