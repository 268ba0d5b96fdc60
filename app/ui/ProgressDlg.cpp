#include "ProgressDlg.h"

#include <algorithm>
#include <cstdio>

#include <wx/button.h>
#include <wx/dcclient.h>
#include <wx/evtloop.h>
#include <wx/gauge.h>
#include <wx/stattext.h>

#include "DialogBuilder.h"
#include "tovra/core/Paths.h"
#include "tovra/res/Strings.h"

namespace tovra::ui
{

namespace
{

std::string FileNameOf(const std::string& strPath)
{
    const core::PathParts parts = core::SplitPath(strPath);
    return parts.base + parts.ext;
}

const char* PhaseText(core::JobPhase phase)
{
    switch (phase)
    {
    case core::JobPhase::Extracting:
        return res::kPhaseExtracting;
    case core::JobPhase::Converting:
        return res::kPhaseConverting;
    case core::JobPhase::Packing:
        return res::kPhasePacking;
    }
    return res::kPhaseConverting;
}

} // namespace

CProgressDlg::CProgressDlg(wxWindow* pParent)
    : CTemplateDlg(pParent, res::ProgressDialogTemplate()), m_timer(this, core::kProgressTimer)
{
    SetBarRange(res::kIdFileBar, 0, 100);
    SetBarRange(res::kIdLineBar, 0, 100);
    // The stop is what a user reaches for: the normal pointer, even while the dialog under it
    // shows the wait cursor.
    SetCursor(*wxSTANDARD_CURSOR);
}

CProgressDlg::CProgressDlg(wxWindow* pParent, core::CProgressRun& run) : CProgressDlg(pParent)
{
    m_pRun = &run;
    Bind(wxEVT_TIMER, &CProgressDlg::OnTimer, this, core::kProgressTimer);
}

CProgressDlg::~CProgressDlg()
{
    m_timer.Stop();
}

void CProgressDlg::OnInitDialog()
{
    if (m_pRun == nullptr)
        return;
    m_bRunning = true;
    m_pRun->OnInitDialog(*this);
    // The run starts when the one-shot timer fires, with the dialog on the screen.
    m_timer.StartOnce(100);
}

void CProgressDlg::OnTimer(wxTimerEvent& event)
{
    if (event.GetId() != core::kProgressTimer || m_pRun == nullptr)
        return;
    m_timer.Stop();
    m_lastPump = std::chrono::steady_clock::now();
    m_pRun->OnTimer(core::kProgressTimer);
}

void CProgressDlg::RunConversion(core::CProgressRun& run)
{
    m_pRun     = &run;
    m_bRunning = true;
    m_pRun->OnInitDialog(*this);
    ShowPhase(core::JobPhase::Converting, {});
    m_lastPump = std::chrono::steady_clock::now();
    m_pRun->OnTimer(core::kProgressTimer);
    m_bRunning = false;
    m_pRun     = nullptr;
}

void CProgressDlg::OnOK()
{
    if (m_pRun != nullptr && IsModal())
        m_pRun->OnOK();
}

void CProgressDlg::OnCancel()
{
    if (m_pRun != nullptr && IsModal() && m_pRun->OnCancel())
        return; // the run is done: the modal run ends
    if (m_bStopRequested)
        return;
    m_bStopRequested = true;
    if (auto* pStop = Control<wxButton>(res::kIdCancel))
        pStop->Disable();
    m_strFileLine = res::kPhaseStopping;
    ShowFileText();
    if (m_onStop)
        m_onStop();
}

void CProgressDlg::ShowArchiveNumber(std::size_t nIndex, std::size_t nCount)
{
    char text[64];
    std::snprintf(text, sizeof text, res::kArchiveOfJob, nIndex + 1, nCount);
    m_strNumber = text;
    ShowArchiveText();
}

void CProgressDlg::ShowPhase(core::JobPhase phase, const std::string& strMember)
{
    if (m_bStopRequested)
        return;
    m_pszPhase    = PhaseText(phase);
    m_strFileLine = strMember.empty() ? std::string(m_pszPhase)
                                      : std::string(m_pszPhase) + ": " + DisplayName(strMember);
    ShowFileText();
    if (phase != core::JobPhase::Converting)
    {
        SetBarPosition(res::kIdFileBar, 0);
        SetBarPosition(res::kIdLineBar, 0);
    }
    // A phase begins between two pumps of the run: show it at once.
    Update();
}

void CProgressDlg::SetPhaseBytes(std::uint64_t nDone, std::uint64_t nTotal)
{
    const int nPercent =
        nTotal == 0 ? 100 : static_cast<int>(std::min<std::uint64_t>(nDone * 100 / nTotal, 100));
    SetBarPosition(res::kIdFileBar, nPercent);
    PumpWaitingMessages();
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
    m_strArchive = strArchivePath;
    ShowArchiveText();
}

void CProgressDlg::ShowFile(const std::string& strInputPath)
{
    if (m_bStopRequested)
        return;
    // The member's name: the private folder it was extracted into says nothing to the user.
    m_strFileLine =
        std::string(res::kPhaseConverting) + ": " + DisplayName(FileNameOf(strInputPath));
    ShowFileText();
}

void CProgressDlg::SetFilePercent(int nPercent)
{
    SetBarPosition(res::kIdFileBar, nPercent);
}

void CProgressDlg::SetLinePercent(int nPercent)
{
    SetBarPosition(res::kIdLineBar, nPercent);
}

void CProgressDlg::ShowArchiveText()
{
    auto* pText = Control<wxStaticText>(res::kIdArchiveText);
    if (pText == nullptr)
        return;
    // The path in the middle shortened to the width of the text, so its name stays in sight.
    wxClientDC dc(pText);
    dc.SetFont(pText->GetFont());
    const int nWidth = pText->GetClientSize().x;
    const wxString strPath =
        wxControl::Ellipsize(FromUtf8(DisplayName(m_strArchive)), dc, wxELLIPSIZE_MIDDLE, nWidth);
    pText->SetLabelText(m_strNumber.empty() ? strPath : FromUtf8(m_strNumber) + "\n" + strPath);
}

void CProgressDlg::ShowFileText()
{
    auto* pText = Control<wxStaticText>(res::kIdFileText);
    if (pText == nullptr)
        return;
    wxClientDC dc(pText);
    dc.SetFont(pText->GetFont());
    pText->SetLabelText(wxControl::Ellipsize(FromUtf8(m_strFileLine), dc, wxELLIPSIZE_MIDDLE,
                                             pText->GetClientSize().x));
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
    // stopped, the main dialog is disabled, and the commands of this window only ask for the
    // stop.
    pLoop->YieldFor(wxEVT_CATEGORY_ALL);
    ++m_nPumps;
}

void CProgressDlg::EndDialog(int nResult)
{
    m_bRunning = false;
    if (IsModal())
        EndWith(nResult);
}

} // namespace tovra::ui
