// What a job did, shown after it. When something was not converted: a resizable dialog with one
// row per archive, member or pack that did not work (archive name, member, the reason in
// Japanese, the archive's full path), at most two thirds of the screen, the list scrolled and OK
// always visible. When everything was converted: a short notice with the counts and a button
// that opens the output folder in the file manager.
#pragma once

#include <string>
#include <vector>

#include <wx/dialog.h>

#include "tovra/core/JobReport.h"

class wxListCtrl;

namespace tovra::ui
{

// One line of the summary's list.
struct SummaryRow
{
    std::string archiveName; // the archive's file name
    std::string member;      // the member (or the output archive of a failed pack); may be empty
    std::string reason;      // in Japanese
    std::string archivePath; // the archive's full path
};

// The lines of the summary of report: per archive, its own outcome when it was not run through,
// then every member not converted, then a failed pack. Empty when everything was converted.
std::vector<SummaryRow> MakeSummaryRows(const core::JobReport& report);

// The Japanese texts of the report's kinds: a member failure (nDirection: the archive's), an
// archive's outcome, the cause of a failed file operation, an error number (empty for 0).
std::string MemberFailureText(const core::MemberReport& member, int nDirection);
std::string ArchiveOutcomeText(const core::JobReport& report, const core::ArchiveReport& archive);
std::string FileProblemText(core::FileProblem problem, int nErrno);
std::string ErrnoText(int nErrno);

class CJobSummaryDlg : public wxDialog
{
  public:
    // The summary of report, or the notice when report.AllConverted(); strOutputFolder is the
    // folder the notice's button opens.
    CJobSummaryDlg(wxWindow* pParent, const core::JobReport& report,
                   const std::string& strOutputFolder);

    [[nodiscard]] bool IsNotice() const { return m_bNotice; }
    [[nodiscard]] const std::vector<SummaryRow>& Rows() const { return m_rows; }
    // The header and count lines as shown.
    [[nodiscard]] const std::string& Text() const { return m_strText; }
    // The notice's button: the output folder in the file manager; a message when that fails.
    void OnOpenOutputFolder();

    static constexpr int kIdOpenOutput = 1011;
    static constexpr int kIdRows       = 1012;

  private:
    void BuildSummary(const core::JobReport& report);
    void BuildNotice(const core::JobReport& report);
    void FitToScreen();

    bool m_bNotice = false;
    std::vector<SummaryRow> m_rows;
    std::string m_strText;
    std::string m_strOutputFolder;
    wxListCtrl* m_pList = nullptr;
    long m_nTipRow      = -1;
};

} // namespace tovra::ui
