// The conversion run of one archive: the member files converted one after the other through the
// library, a file bar and a line bar, the output paths of the conversions that succeeded.
//
// CProgressRun is the progress dialog's logic. The dialog implements IProgressView and calls, in
// this order: OnInitDialog (at its set-up; the dialog then arms timer 101 with 100 ms), OnTimer
// (when that timer first fires, after the dialog has killed it; the run ends with
// IProgressView::EndDialog), and OnOK/OnCancel for its OK and cancel commands, which are ignored
// until the run is done. A front end without a window calls OnInitDialog and OnTimer in a row.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tovra/platform/window_messages.h"

namespace tovra::core
{

// Control identifiers of the progress dialog.
constexpr int kIdArchiveText        = 1007; // the archive path
constexpr int kIdFileText           = 1008; // the input path of the file being converted
constexpr int kIdFileBar            = 1009; // files of the archive, percent
constexpr int kIdLineBar            = 1010; // lines of the current file, percent
constexpr int kProgressTimer        = 101;
constexpr UINT kLineProgressMessage = 1124; // WM_LINE_PROGRESS

// Dialog results.
constexpr int kResultOk     = 1;
constexpr int kResultCancel = 2;

// What the progress window shows and does for the run.
class IProgressView
{
  public:
    virtual ~IProgressView()                                      = default;
    virtual void SetBarRange(int nBarId, int nLow, int nHigh)     = 0;
    virtual void SetBarPosition(int nBarId, int nPosition)        = 0;
    virtual void SetText(int nTextId, const std::string& strText) = 0;
    // Handles the events waiting for the user interface (and idle work when one calls for it).
    virtual void PumpWaitingMessages() = 0;
    // Ends the modal run with nResult.
    virtual void EndDialog(int nResult) = 0;
};

// The three exports of libTovra, so tests can put a recorder in their place.
class IConverter
{
  public:
    virtual ~IConverter()                                      = default;
    virtual HWND SetProgressMessage(HWND hWnd, UINT nMsg)      = 0;
    virtual int ConvertQx2ToQx3(int nFileType, const std::string& strQx3Path,
                                const std::string& strQx2Path) = 0;
    virtual int ConvertQx3ToQx2(int nFileType, const std::string& strQx3Path,
                                const std::string& strQx2Path) = 0;
};

// The real converter: calls libTovra.so's exports.
std::unique_ptr<IConverter> MakeLibraryConverter();

class CProgressRun
{
  public:
    explicit CProgressRun(IConverter& converter);
    ~CProgressRun(); // destroys the message target; unregisters it if it is still registered
    CProgressRun(const CProgressRun&)            = delete;
    CProgressRun& operator=(const CProgressRun&) = delete;

    // Set-up: bar ranges 0..100 (1009, then 1010), text 1007 = m_strArchivePath, then the run's
    // message target (CreateMessageWindow, whose procedure answers 1124 by OnLineProgress) is
    // registered with SetProgressMessage(target, 1124). view must outlive the run. Returns TRUE.
    BOOL OnInitDialog(IProgressView& view);
    // The run: empties m_arrConvertedPaths, converts every input in order (text 1008, file bar
    // before each conversion, the export of m_nDirection with -1), keeps the outputs whose
    // conversion returned nonzero, sets m_bDone and ends the dialog through OnCancel.
    void OnTimer(int nTimerId);
    // Line report of the library: SetBarPercent(1, wParam, lParam), pump, answer 1 (0 once a stop
    // was asked for, which ends the conversion at that line).
    LRESULT OnLineProgress(WPARAM wParam, LPARAM lParam);
    // Position of bar 1009 + nBar: nPart / nWhole * 100 in double, truncated; not limited above
    // 100; 0 when nWhole is 0.
    void SetBarPercent(int nBar, long long nPart, long long nWhole);
    // OK and cancel commands: ignored while m_bDone is 0; afterwards they end the dialog with 1 or
    // 2. True when the dialog was ended.
    bool OnOK();
    bool OnCancel();

    // Asked before each file and at each line report; true stops the run cleanly: the conversion
    // under way ends, its partial output is removed and it is not counted as converted, and the
    // files after it are not started. Unset: never stops.
    void SetStopRequest(std::function<bool()> shouldStop) { m_shouldStop = std::move(shouldStop); }
    // True when the run was stopped before its last file was done.
    [[nodiscard]] bool WasStopped() const { return m_bStopped; }
    // Per input, in order: the export's result (1/0), or -1 for a file not started (stopped).
    [[nodiscard]] const std::vector<int>& Results() const { return m_arrResults; }
    // The message target registered with the library (null before OnInitDialog).
    [[nodiscard]] HWND MessageWindow() const { return m_hWnd; }

    std::string m_strArchivePath;
    std::vector<std::string> m_arrInputPaths;
    std::vector<std::string> m_arrOutputPaths;
    std::vector<std::string> m_arrConvertedPaths;
    int m_nDirection = 1; // nonzero: QX2 inputs to QX3; 0: QX3 inputs to QX2
    int m_bDone      = 0;

  private:
    static LRESULT WindowProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam);
    bool StopRequested();

    IConverter& m_converter;
    IProgressView* m_pView = nullptr;
    HWND m_hWnd            = nullptr;
    std::function<bool()> m_shouldStop;
    bool m_bStopped       = false;
    bool m_bStoppedInLine = false;
    std::vector<int> m_arrResults;
};

} // namespace tovra::core
