// The main dialog (template 102): the archive list, the output folder, the archive option and the
// Execute and Close buttons. What it decides lives in app/core; the dialog shows the rows of
// core::CArchiveList, keeps core::CConverterSettings and is the host of the conversion job.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <wx/arrstr.h>
#include <wx/iconbndl.h>

#include "TemplateDlg.h"
#include "tovra/core/ArchiveList.h"
#include "tovra/core/ConversionJob.h"
#include "tovra/core/ProgressRun.h"
#include "tovra/core/Settings.h"

class wxListCtrl;
class wxListEvent;
class wxMenu;
class wxContextMenuEvent;
class wxMouseEvent;
class wxWindowDisabler;

namespace tovra::ui
{

class CProgressDlg;

// What the main dialog works with. Empty members take the real ones: the program's archiver
// (core::MakeProgramArchiver), the library's converter and the settings file beside the program's
// name (core::MakeIniPath).
struct ConverterServices
{
    std::unique_ptr<lha::IArchiver> pArchiver;
    std::unique_ptr<core::IConverter> pConverter;
    std::string strIniPath;
};

class CConverterDlg : public CTemplateDlg,
                      public core::IArchiveListObserver,
                      public core::CFileSystemJobHost
{
  public:
    explicit CConverterDlg(wxWindow* pParent = nullptr, ConverterServices services = {});
    ~CConverterDlg() override;

    // Command 1: the conversion job; the dialog stays open. Command 2: save the settings, close.
    void OnOK() override;
    void OnCancel() override;

    // Buttons 1001 to 1004.
    void OnSelectFiles();
    void OnClearList();
    void OnShowContents();
    void OnBrowseOutput();
    // Files dropped on the dialog or on any of its controls.
    void OnDropFiles(const wxArrayString& files);
    // The window menu's commands (the system menu's version item is command 16).
    void OnSysCommand(int nId);
    // The window menu: close, a separator and the version item (string 101). The caller owns it.
    [[nodiscard]] wxMenu* CreateWindowMenu() const;

    // The list's operations (the rows live in m_list).
    void AddArchive(const std::string& strPath) { m_list.AddArchive(strPath); }
    [[nodiscard]] int GetArchiveCount() const { return m_list.GetArchiveCount(); }
    [[nodiscard]] std::string GetArchivePath(int nIndex) const
    {
        return m_list.GetArchivePath(nIndex);
    }
    [[nodiscard]] const core::CArchiveList& ArchiveList() const { return m_list; }
    // The report of the last job.
    [[nodiscard]] const core::JobReport& LastJobReport() const { return m_lastReport; }
    // Removes the selected row (the Delete key on the list); the next row is selected.
    void RemoveSelectedArchive();

    // IArchiveListObserver
    void OnArchiveAppended(int nIndex, const core::ArchiveRow& row) override;
    void OnArchiveListCleared() override;
    void OnArchiveRemoved(int nIndex) override;

    // IJobHost
    int GetCheckedArchivePaths(std::vector<std::string>& paths) override;
    std::string GetOutputFolderText() override;
    int GetArchiveOption() override;
    void ShowMessageBox(const std::string& strText, const std::string& strCaption) override;
    void RunProgressDialog(core::CProgressRun& run) override;
    void Pause(unsigned nMilliseconds) override;
    bool ShouldStop() override { return m_bStopJob; }
    void OnArchiveBegin(std::size_t nIndex, std::size_t nCount,
                        const std::string& strPath) override;
    void OnArchiveDone(std::size_t nIndex, const core::ArchiveReport& report) override;
    core::IProgressView* JobProgressView() override;

    // The progress window of the archive being handled, or null.
    [[nodiscard]] CProgressDlg* ProgressWindow() const { return m_pProgress; }

    wxIconBundle m_hIcon;                // icon 128, both sizes
    core::CConverterSettings m_settings; // m_strOutputPath, m_strInputPath, m_strIniPath

  protected:
    void OnInitDialog() override;

  private:
    void InitArchiveList();
    // Width in pixels of archive list column nColumn (see kArchiveListColumns).
    [[nodiscard]] int ColumnWidth(int nColumn) const;
    void OnListMotion(wxMouseEvent& event);
    // Before a job: the output folder exists (created when the user agrees), is a folder and can
    // be written. False, after one message, when the job must not start.
    bool PrepareOutputFolder(const std::string& strFolder);
    // The one message of an output folder that cannot be used: what, the folder, why.
    void ShowOutputProblem(const std::string& strFolder, const char* pszWhat,
                           const std::string& strWhy);
    core::JobReport RunJob();
    void ListMembers(const std::string& strPath, std::vector<std::string>& members);
    void ShowJobSummary(const core::JobReport& report, const std::string& strOutput);
    void CloseProgressWindow();
#if !defined(__WXMSW__)
    void InstallDropTargets(wxWindow* pWindow);
#endif
    void ShowWindowMenu(wxWindow* pAt, const wxPoint& screenPos);
    void OnContextMenu(wxContextMenuEvent& event);
    void OnListKeyDown(wxKeyEvent& event);
    void OnListChecked(wxListEvent& event, bool bChecked);
    void OnListSelected(wxListEvent& event, bool bSelected);
    void OnKeyForMenu(wxKeyEvent& event);
    [[nodiscard]] wxListCtrl* List() const;

    std::unique_ptr<lha::IArchiver> m_pArchiver;
    std::unique_ptr<core::IConverter> m_pConverter;
    core::CArchiveList m_list;
    core::JobReport m_lastReport;
    // Where and when the last window menu of a click closed.
    static constexpr std::chrono::milliseconds kMenuRepeat{300};
    wxPoint m_lastMenuPos = wxDefaultPosition;
    std::chrono::steady_clock::time_point m_lastMenuClosed;
    long m_nTipRow = -1; // the row whose path the list's tooltip shows
    // During a job: the window of the current archive, the other windows disabled under it, and
    // whether the user asked for the stop.
    CProgressDlg* m_pProgress = nullptr;
    std::unique_ptr<wxWindowDisabler> m_pDisabler;
    bool m_bStopJob = false;
};

} // namespace tovra::ui
