// The conversion run of one archive.
#include "tovra/core/ProgressRun.h"

#include "tovra/core/Paths.h"

#include <climits>
#include <cstdio>

namespace tovra::core
{

// Converts the files of one archive in turn, keeps two progress bars current and lets a stop end
// the run early. OnInitDialog attaches the view and registers a message window with the converter;
// OnTimer then works through all files in one call. Line messages sent during a conversion arrive
// at WindowProc and go on to OnLineProgress, whose return value answers whether to continue. A
// stop seen there is kept in m_bStoppedInLine for OnTimer, and m_bDone holds the dialog open until
// the loop has ended. ConvertFile handles a single file apart from all this and checks for a stop
// only before it starts.
ConversionResult IConverter::ConvertFile(int nDirection, const std::string& strInput,
                                         const std::string& strOutput,
                                         const std::function<bool()>& shouldStop,
                                         const LineReport& onLine)
{
    (void)onLine;
    ConversionResult result;
    if (shouldStop && shouldStop())
    {
        result.bStopped = true;
        return result;
    }
    // The Qx3 path comes first in both calls: it is the output when nDirection is non-zero and the
    // input when it is 0.
    result.nResult = nDirection != 0 ? ConvertQx2ToQx3(-1, strOutput, strInput)
                                     : ConvertQx3ToQx2(-1, strInput, strOutput);
    result.problem = result.nResult != 0 ? ConversionProblem::None : ConversionProblem::Unknown;
    return result;
}

CProgressRun::CProgressRun(IConverter& converter) : m_converter(converter) {}

CProgressRun::~CProgressRun()
{
    if (m_hWnd)
    {
        // The library would otherwise keep a handle that no longer answers, and every later
        // conversion without a registration of its own would stop at its first line.
        m_converter.SetProgressMessage(nullptr, 0);
        DestroyMessageWindow(m_hWnd);
    }
}

BOOL CProgressRun::OnInitDialog(IProgressView& view)
{
    m_pView = &view;
    m_pView->ShowArchive(m_strArchivePath);
    if (!m_hWnd)
        m_hWnd = CreateMessageWindow(&CProgressRun::WindowProc, this);
    m_converter.SetProgressMessage(m_hWnd, kLineProgressMessage);
    return TRUE;
}

LRESULT CProgressRun::WindowProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    auto* pRun = static_cast<CProgressRun*>(GetMessageWindowData(hWnd));
    if (!pRun || uMsg != kLineProgressMessage)
        return 0;
    return pRun->OnLineProgress(wParam, lParam);
}

void CProgressRun::OnTimer(int nTimerId)
{
    (void)nTimerId; // one timer only; the window kills it before calling here
    m_arrConvertedPaths.clear();
    const std::size_t n = m_arrInputPaths.size();
    // -1 marks a file the run never finished, 0 one that failed or had no output path, 1 a
    // converted one. After a stop the current and later entries stay at -1.
    m_arrResults.assign(n, -1);
    for (std::size_t i = 0; i < n; ++i)
    {
        if (StopRequested())
        {
            m_bStopped = true;
            break;
        }
        const std::string& input = m_arrInputPaths[i];
        const std::string output =
            i < m_arrOutputPaths.size() ? m_arrOutputPaths[i] : std::string();
        if (m_pView)
            m_pView->ShowFile(input);
        // Set before the conversion, so the bar counts the file in hand: the first of 4 files
        // shows 25 while it is still being converted.
        SetBarPercent(0, static_cast<long long>(i + 1), static_cast<long long>(n));
        if (output.empty())
        {
            m_arrResults[i] = 0;
            continue;
        }
        const int result = m_nDirection != 0 ? m_converter.ConvertQx2ToQx3(-1, output, input)
                                             : m_converter.ConvertQx3ToQx2(-1, input, output);
        if (m_bStoppedInLine)
        {
            // The library keeps the lines before the stop; half a file is no output.
            static_cast<void>(RemovePath(output));
            m_bStopped = true;
            break;
        }
        m_arrResults[i] = result != 0 ? 1 : 0;
        if (result != 0)
            m_arrConvertedPaths.push_back(output);
    }
    // Must be set before OnCancel, which refuses to close the dialog while m_bDone is zero.
    m_bDone = 1;
    OnCancel();
}

LRESULT CProgressRun::OnLineProgress(WPARAM wParam, LPARAM lParam)
{
    SetBarPercent(1, static_cast<long long>(wParam), static_cast<long long>(lParam));
    // Pumping comes before the stop check, so a stop requested by one of these messages takes
    // effect at this line and not the next.
    if (m_pView)
        m_pView->PumpWaitingMessages();
    if (StopRequested())
    {
        m_bStoppedInLine = true;
        return 0;
    }
    return 1;
}

void CProgressRun::SetBarPercent(int nBar, long long nPart, long long nWhole)
{
    int nPosition = 0;
    if (nWhole != 0)
    {
        // Clamped first because converting a double outside the range of int is undefined. 1 of 3
        // gives 33.3 and shows 33; a whole of 0 leaves the bar at 0.
        const double value = static_cast<double>(nPart) / static_cast<double>(nWhole) * 100.0;
        if (value >= static_cast<double>(INT_MAX))
            nPosition = INT_MAX;
        else if (value <= static_cast<double>(INT_MIN))
            nPosition = INT_MIN;
        else
            nPosition = static_cast<int>(value); // truncation toward zero
    }
    if (!m_pView)
        return;
    if (nBar == 0)
        m_pView->SetFilePercent(nPosition);
    else
        m_pView->SetLinePercent(nPosition);
}

bool CProgressRun::OnOK()
{
    if (!m_bDone)
        return false;
    if (m_pView)
        m_pView->EndDialog(kResultOk);
    return true;
}

bool CProgressRun::OnCancel()
{
    if (!m_bDone)
        return false;
    if (m_pView)
        m_pView->EndDialog(kResultCancel);
    return true;
}

bool CProgressRun::StopRequested()
{
    return m_bStoppedInLine || (m_shouldStop && m_shouldStop());
}

} // namespace tovra::core
