// The conversion run of one archive: the member files converted one after the other through the
// library, a file bar and a line bar, the output paths of the conversions that succeeded.
//
// CProgressRun is the progress dialog's logic. The dialog implements IProgressView and calls, in
// this order: OnInitDialog (at its set-up; the dialog then arms timer 101 with 100 ms), OnTimer
// (when that timer first fires, after the dialog has killed it; the run ends with
// IProgressView::EndDialog), and OnOK/OnCancel for its OK and cancel commands, which are ignored
// until the run is done. A front end without a window calls OnInitDialog and OnTimer in a row.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tovra/platform/window_messages.h"

namespace tovra::core
{

constexpr int kProgressTimer        = 101;  // the one-shot timer that starts the run
constexpr UINT kLineProgressMessage = 1124; // WM_LINE_PROGRESS

// Dialog results.
constexpr int kResultOk     = 1;
constexpr int kResultCancel = 2;

// The phases of one archive of the job.
enum class JobPhase
{
    Extracting, // the archive's members into its private folder
    Converting, // the members, one after the other (or side by side)
    Packing,    // the converted files into the output archive
};

// What a progress window shows of the job. The run of one archive calls ShowArchive at its
// set-up and then ShowFile, SetFilePercent and SetLinePercent; the job around it tells the
// archive's number and its phases. Only the window decides where each goes on the screen.
class IProgressView
{
  public:
    virtual ~IProgressView() = default;
    // The archive being handled (its path as given).
    virtual void ShowArchive(const std::string& strArchivePath) = 0;
    // The input path of the file being converted.
    virtual void ShowFile(const std::string& strInputPath) = 0;
    // Files of the archive done, in percent (the current file counts as done when it starts).
    virtual void SetFilePercent(int nPercent) = 0;
    // Lines of the current file, in percent; may exceed 100 when the library's estimate was low.
    virtual void SetLinePercent(int nPercent) = 0;
    // Handles the events waiting for the user interface (and idle work when one calls for it).
    virtual void PumpWaitingMessages() = 0;
    // Ends the modal run with nResult.
    virtual void EndDialog(int nResult) = 0;

    // Archive nIndex (from 0) of nCount is started. Default: nothing.
    virtual void ShowArchiveNumber(std::size_t nIndex, std::size_t nCount)
    {
        (void)nIndex, (void)nCount;
    }
    // A phase of the current archive begins; strMember is the member being extracted or packed
    // (empty when the phase as a whole begins). Default: nothing.
    virtual void ShowPhase(JobPhase phase, const std::string& strMember)
    {
        (void)phase, (void)strMember;
    }
    // Bytes done of the member being extracted or packed. Default: nothing.
    virtual void SetPhaseBytes(std::uint64_t nDone, std::uint64_t nTotal)
    {
        (void)nDone, (void)nTotal;
    }
};

// Why a conversion failed, as the library's internal result tells it.
enum class ConversionProblem
{
    None,
    NoFileType,        // no member name of the input format ends the input's name
    NoConverter,       // the type has no conversion in this direction (ket5 to QX3)
    InputOpenFailed,   // the input cannot be opened (nErrno)
    InputNotRegular,   // the input is a folder, a FIFO or a device
    SameFile,          // input and output are one file
    OutputOpenFailed,  // the output cannot be created (nErrno)
    ReadFailed,        // reading the input failed (nErrno); the incomplete output was removed
    WriteFailed,       // writing the output failed (nErrno: ENOSPC ...); it was removed
    PathNotInCodePage, // a path has a character the system code page lacks (Windows): not tried
    Unknown,           // the exports' 0, which says no more
};

// What one conversion gave: the export's result (1 ran, 0 failed before the first line) and,
// when the library tells it, why it failed with the system's error number.
struct ConversionResult
{
    int nResult               = 0;
    int nErrno                = 0;
    bool bStopped             = false; // ended by shouldStop; the partial output is removed
    ConversionProblem problem = ConversionProblem::None;
};

// Told before each line of a conversion: the line's number (from 1) and the library's estimate
// of the lines of the file (0 while it has none).
using LineReport = std::function<void(std::uint64_t nLine, std::uint64_t nEstimate)>;

// The three exports of libTovra, so tests can put a recorder in their place, and the one call of
// the job's parallel run.
class IConverter
{
  public:
    virtual ~IConverter()                                      = default;
    virtual HWND SetProgressMessage(HWND hWnd, UINT nMsg)      = 0;
    virtual int ConvertQx2ToQx3(int nFileType, const std::string& strQx3Path,
                                const std::string& strQx2Path) = 0;
    virtual int ConvertQx3ToQx2(int nFileType, const std::string& strQx3Path,
                                const std::string& strQx2Path) = 0;
    // Converts strInput into strOutput (nDirection nonzero: QX2 to QX3) without reporting to a
    // registered window; safe to call from several threads at once. shouldStop (may be unset) is
    // asked before each line and ends the conversion, removing its output; onLine (may be unset)
    // hears each line. Default: the export of the direction, with the type found from the name;
    // it can be stopped only before it starts and reports no lines.
    virtual ConversionResult ConvertFile(int nDirection, const std::string& strInput,
                                         const std::string& strOutput,
                                         const std::function<bool()>& shouldStop,
                                         const LineReport& onLine = {});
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

    // Set-up: the view shows m_strArchivePath, then the run's message target (CreateMessageWindow,
    // whose procedure answers 1124 by OnLineProgress) is registered with SetProgressMessage(target,
    // 1124). view must outlive the run. Returns TRUE.
    BOOL OnInitDialog(IProgressView& view);
    // The run: empties m_arrConvertedPaths, converts every input in order (ShowFile, the file
    // percent before each conversion, the export of m_nDirection with -1), keeps the outputs whose
    // conversion returned nonzero, sets m_bDone and ends the dialog through OnCancel.
    void OnTimer(int nTimerId);
    // Line report of the library: SetBarPercent(1, wParam, lParam), pump, answer 1 (0 once a stop
    // was asked for, which ends the conversion at that line).
    LRESULT OnLineProgress(WPARAM wParam, LPARAM lParam);
    // Bar nBar (0: files, SetFilePercent; 1: lines, SetLinePercent) to nPart / nWhole * 100 in
    // double, truncated; not limited above 100; 0 when nWhole is 0.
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
