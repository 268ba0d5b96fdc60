// The progress dialog (template 130): shows the conversion run of one archive. The run itself is
// core::CProgressRun; this window draws its bars and texts, pumps the waiting events after line
// reports and cannot be closed or cancelled before the run is done.
#pragma once

#include <chrono>

#include <wx/timer.h>

#include "TemplateDlg.h"
#include "tovra/core/ProgressRun.h"

namespace tovra::ui
{

class CProgressDlg : public CTemplateDlg, public core::IProgressView
{
  public:
    CProgressDlg(wxWindow* pParent, core::CProgressRun& run);
    ~CProgressDlg() override;

    // The commands: ignored until the run is done.
    void OnOK() override;
    void OnCancel() override;

    // IProgressView
    void ShowArchive(const std::string& strArchivePath) override;
    void ShowFile(const std::string& strInputPath) override;
    void SetFilePercent(int nPercent) override;
    void SetLinePercent(int nPercent) override;
    void PumpWaitingMessages() override;
    void EndDialog(int nResult) override;

    // How many times the waiting events were handled during the run (for measurements).
    [[nodiscard]] long PumpCount() const { return m_nPumps; }

    // Handling the waiting events costs a few microseconds; a pass is skipped while the last one
    // was less than this long ago, which keeps the window painted and responsive.
    static constexpr std::chrono::milliseconds kPumpInterval{10};

  protected:
    void OnInitDialog() override;

  private:
    void OnTimer(wxTimerEvent& event);
    void SetBarRange(int nBarId, int nLow, int nHigh);
    void SetBarPosition(int nBarId, int nPosition);
    void SetText(int nTextId, const std::string& strText);

    core::CProgressRun& m_run;
    wxTimer m_timer;
    int m_nBarPosition[2] = {-1, -1};
    std::chrono::steady_clock::time_point m_lastPump;
    long m_nPumps = 0;
};

} // namespace tovra::ui
