#include "ProgressDlg.h"

#include <algorithm>

#include <wx/evtloop.h>
#include <wx/gauge.h>
#include <wx/stattext.h>

#include "DialogBuilder.h"

namespace tovra::ui
{

CProgressDlg::CProgressDlg(wxWindow* pParent, core::CProgressRun& run)
    : CTemplateDlg(pParent, res::ProgressDialogTemplate()), m_run(run),
      m_timer(this, core::kProgressTimer)
{
    Bind(wxEVT_TIMER, &CProgressDlg::OnTimer, this, core::kProgressTimer);
}

CProgressDlg::~CProgressDlg()
{
    m_timer.Stop();
}

void CProgressDlg::OnInitDialog()
{
    SetBarRange(res::kIdFileBar, 0, 100);
    SetBarRange(res::kIdLineBar, 0, 100);
    m_run.OnInitDialog(*this);
    // The run starts when the one-shot timer fires, with the dialog on the screen.
    m_timer.StartOnce(100);
}

void CProgressDlg::OnTimer(wxTimerEvent& event)
{
    if (event.GetId() != core::kProgressTimer)
        return;
    m_timer.Stop();
    m_lastPump = std::chrono::steady_clock::now();
    m_run.OnTimer(core::kProgressTimer);
}

void CProgressDlg::OnOK()
{
    m_run.OnOK();
}

void CProgressDlg::OnCancel()
{
    m_run.OnCancel();
}

void CProgressDlg::SetBarRange(int nBarId, int nLow, int nHigh)
{
    if (auto* pBar = Control<wxGauge>(nBarId))
        pBar->SetRange(std::max(1, nHigh - nLow));
}

void CProgressDlg::SetBarPosition(int nBarId, int nPosition)
{
    const int nBar = nBarId - res::kIdFileBar;
    if (nBar < 0 || nBar > 1 || m_nBarPosition[nBar] == nPosition)
        return; // the line bar moves once per percent, not once per line
    m_nBarPosition[nBar] = nPosition;
    if (auto* pBar = Control<wxGauge>(nBarId))
        pBar->SetValue(std::clamp(nPosition, 0, pBar->GetRange())); // above 100: a full bar
}

void CProgressDlg::ShowArchive(const std::string& strArchivePath)
{
    SetText(res::kIdArchiveText, strArchivePath);
}

void CProgressDlg::ShowFile(const std::string& strInputPath)
{
    SetText(res::kIdFileText, strInputPath);
}

void CProgressDlg::SetFilePercent(int nPercent)
{
    SetBarPosition(res::kIdFileBar, nPercent);
}

void CProgressDlg::SetLinePercent(int nPercent)
{
    SetBarPosition(res::kIdLineBar, nPercent);
}

void CProgressDlg::SetText(int nTextId, const std::string& strText)
{
    if (auto* pText = Control<wxStaticText>(nTextId))
        pText->SetLabelText(FromUtf8(strText)); // a path's '&' is no mnemonic
}

void CProgressDlg::PumpWaitingMessages()
{
    const auto now = std::chrono::steady_clock::now();
    if (now - m_lastPump < kPumpInterval)
        return;
    m_lastPump             = now;
    wxEventLoopBase* pLoop = wxEventLoopBase::GetActive();
    if (pLoop == nullptr || pLoop->IsYielding())
        return;
    // Everything waiting, then idle processing once. Nothing re-enters the run: its timer is
    // stopped, and the OK and cancel commands are ignored until it is done.
    pLoop->YieldFor(wxEVT_CATEGORY_ALL);
    ++m_nPumps;
}

void CProgressDlg::EndDialog(int nResult)
{
    EndWith(nResult);
}

} // namespace tovra::ui
