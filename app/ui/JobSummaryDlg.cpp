/*
 * Turns the report of a finished conversion job into text and shows it in a dialog. The enum and
 * errno values of the report become sentences through a chain of text functions, and
 * MakeSummaryRows gathers these into rows of archive, member, reason and path. The constructor
 * picks one of two shapes: a short notice with a button that opens the output folder when
 * everything was converted, else a resizable window with the list of rows. The list, its tooltips
 * and the column widths depend on the rows, so these are made first and the window is sized last.
 */
#include "JobSummaryDlg.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include <wx/button.h>
#include <wx/display.h>
#include <wx/iconbndl.h>
#include <wx/listctrl.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "DialogBuilder.h"
#include "UiSeams.h"
#include "tovra/core/Paths.h"
#include "tovra/res/Strings.h"

namespace tovra::ui
{

namespace
{

// Joins base and extension again, so the folder part is dropped.
std::string FileNameOf(const std::string& strPath)
{
    const core::PathParts parts = core::SplitPath(strPath);
    return parts.base + parts.ext;
}

// The arguments go through C varargs: pass plain values that match the format, and c_str() rather
// than a std::string. A result longer than 511 bytes is cut to fit the buffer.
template <class... TArgs> std::string Format(const char* pszFormat, TArgs... args)
{
    char text[512];
    std::snprintf(text, sizeof text, pszFormat, args...);
    return text;
}

// A line for each output archive that existed and was added to, so that nobody takes it for a
// new one.
std::string AddedToExistingLines(const core::JobReport& report)
{
    std::string strLines;
    for (const core::ArchiveReport& archive : report.archives)
    {
        // Each line starts with its own line break, so the result can be appended straight to the
        // counts; with no such archive it is empty and adds nothing. An archive whose packing
        // failed gets no line here, but a row in MakeSummaryRows.
        if (archive.packRan && archive.packOk && archive.packAddedToExisting)
            strLines += "\n" + Format(res::kArchiveAddedToExisting,
                                      DisplayName(FileNameOf(archive.packArchive)).c_str(),
                                      archive.packReplaced);
    }
    return strLines;
}

// Room around the dialog's content and between its parts, in pixels of the dialog font.
constexpr int kMargin = 10;

} // namespace

// None gives an empty text whatever nErrno holds. A caller that has an errno without a FileProblem
// must therefore call ErrnoText itself.
std::string FileProblemText(core::FileProblem problem, int nErrno)
{
    switch (problem)
    {
    case core::FileProblem::None:
        return {};
    case core::FileProblem::NotFound:
        return res::kProblemNotFound;
    case core::FileProblem::NotAFolder:
        return res::kProblemNotAFolder;
    case core::FileProblem::AccessDenied:
        return res::kProblemAccessDenied;
    case core::FileProblem::NoSpace:
        return res::kProblemNoSpace;
    case core::FileProblem::SymbolicLink:
        return res::kProblemSymbolicLink;
    case core::FileProblem::NotRegularFile:
        return res::kProblemNotRegularFile;
    case core::FileProblem::Busy:
        return res::kProblemBusy;
    // Other has no wording of its own, so the errno is left to explain it.
    case core::FileProblem::Other:
        break;
    }
    return ErrnoText(nErrno);
}

// Zero means that no cause is known and gives an empty text, which makes WithCause leave out the
// brackets. Codes without a wording of their own are shown by number.
std::string ErrnoText(int nErrno)
{
    switch (nErrno)
    {
    case 0:
        return {};
    case ENOENT:
        return res::kProblemNotFound;
    case ENOTDIR:
        return res::kProblemNotAFolder;
    case EACCES:
    case EPERM:
    case EROFS:
        return res::kProblemAccessDenied;
    case ENOSPC:
#if defined(EDQUOT)
    // Not every platform defines this code; where it exists, a used-up quota reads the same as a
    // full disk.
    case EDQUOT:
#endif
        return res::kProblemNoSpace;
    default:
        return Format(res::kProblemErrno, nErrno);
    }
}

namespace
{

// A text with its cause in brackets, when there is one.
std::string WithCause(const std::string& strText, const std::string& strCause)
{
    // "A" with the cause "B" becomes "A（B）"; with an empty cause it stays "A".
    return strCause.empty() ? strText : strText + "（" + strCause + "）";
}

} // namespace

// Called for members that were not converted. None is therefore handled like ConversionFailed:
// both leave the switch and get the conversion text at the end, so a row never has an empty
// reason.
std::string MemberFailureText(const core::MemberReport& member, int nDirection)
{
    switch (member.failure)
    {
    case core::MemberFailure::None:
    case core::MemberFailure::ConversionFailed:
        break;
    case core::MemberFailure::NotKnownType:
        return res::kFailureNotKnownType;
    case core::MemberFailure::NoConversion:
        // A direction other than zero names QX3, zero names QX2.
        return Format(res::kFailureNoConversion, nDirection != 0 ? "QX3" : "QX2");
    case core::MemberFailure::CrcError:
        return res::kFailureCrc;
    case core::MemberFailure::UnsafeName:
        return res::kFailureUnsafeName;
    case core::MemberFailure::NotExtracted:
        return WithCause(res::kFailureNotExtracted, ErrnoText(member.nErrno));
    case core::MemberFailure::OutputRefused:
        return WithCause(res::kFailureOutputRefused,
                         FileProblemText(member.problem, member.nErrno));
    case core::MemberFailure::NotPlaced:
        return WithCause(res::kFailureNotPlaced, FileProblemText(member.problem, member.nErrno));
    case core::MemberFailure::Stopped:
        return res::kFailureStopped;
    }
    // This cause is tested before the errno because it has a text of its own that no errno would
    // give.
    if (member.conversion == core::ConversionProblem::PathNotInCodePage)
        return WithCause(res::kFailureConversion, res::kProblemCodePage);
    return WithCause(res::kFailureConversion, ErrnoText(member.nErrno));
}

// The text is empty for a converted archive alone. Names taken from the archives pass through
// DisplayName here, so the caller can show the result as it is.
std::string ArchiveOutcomeText(const core::JobReport& report, const core::ArchiveReport& archive)
{
    switch (archive.outcome)
    {
    case core::ArchiveOutcome::Converted:
        return {};
    case core::ArchiveOutcome::Skipped:
        switch (archive.problem)
        {
        case core::ArchiveProblem::NotReadable:
            return res::kArchiveNotReadable;
        case core::ArchiveProblem::NoMember:
            return res::kArchiveNoMember;
        case core::ArchiveProblem::NoPrivateFolder:
            return WithCause(res::kArchiveNoPrivateFolder,
                             FileProblemText(archive.file.problem, archive.file.nErrno));
        case core::ArchiveProblem::SameOutputArchive:
            // sameAs is an index into report.archives and is checked against its size, with an
            // empty name when out of range. The temporary string behind c_str() lives until Format
            // has returned its copy.
            return Format(
                res::kArchiveSameOutput,
                archive.sameAs < report.archives.size()
                    ? DisplayName(FileNameOf(report.archives[archive.sameAs].archivePath)).c_str()
                    : "");
        case core::ArchiveProblem::OutputArchiveBusy:
            return res::kArchiveOutputBusy;
        case core::ArchiveProblem::None:
            break;
        }
        // Reached when the archive was skipped with no particular problem recorded.
        return res::kArchiveSkipped;
    case core::ArchiveOutcome::EndedJob:
        return Format(res::kArchiveEndedJob, DisplayName(archive.firstMember).c_str());
    case core::ArchiveOutcome::Stopped:
        switch (archive.stoppedIn)
        {
        case core::JobPhase::Extracting:
            return res::kArchiveStoppedExtract;
        case core::JobPhase::Converting:
            return res::kArchiveStoppedConvert;
        case core::JobPhase::Packing:
            return res::kArchiveStoppedPack;
        }
        // The general text, for a phase value that is none of the three above.
        return res::kArchiveStopped;
    case core::ArchiveOutcome::NotReached:
        break;
    }
    return res::kArchiveNotReached;
}

// One archive can give several rows, in a fixed order: its outcome, its unconverted members, its
// damage, its failed packing. A converted archive with two failed members and damage gives three
// rows, for example; one without any trouble gives none. The names stay unescaped here, and
// BuildSummary escapes them on display.
std::vector<SummaryRow> MakeSummaryRows(const core::JobReport& report)
{
    std::vector<SummaryRow> rows;
    if (!report.ran)
        return rows;
    for (const core::ArchiveReport& archive : report.archives)
    {
        const std::string strName = FileNameOf(archive.archivePath);
        if (archive.outcome != core::ArchiveOutcome::Converted)
            rows.push_back({strName, {}, ArchiveOutcomeText(report, archive), archive.archivePath});
        for (const core::MemberReport& member : archive.members)
        {
            if (!member.converted)
                rows.push_back({strName, member.name, MemberFailureText(member, archive.direction),
                                archive.archivePath});
        }
        if (archive.damaged)
        {
            // Damage is reported beside the outcome, not instead of it, so even a converted
            // archive can have this row. The cast gives the varargs call a fixed type, whatever
            // the type of damageOffset.
            rows.push_back({strName,
                            {},
                            archive.damageOffsetKnown
                                ? Format(res::kArchiveDamagedAt,
                                         static_cast<unsigned long long>(archive.damageOffset))
                                : std::string(res::kArchiveDamaged),
                            archive.archivePath});
        }
        // Packing that never ran is no failure, so packRan is tested too. The output archive's
        // name takes the member column.
        if (archive.packRan && !archive.packOk)
        {
            // FileProblemText would return nothing for None and lose the errno, hence the direct
            // call to ErrnoText in that case.
            rows.push_back({strName, FileNameOf(archive.packArchive),
                            WithCause(res::kJobSummaryPackFailed,
                                      archive.packProblem != core::FileProblem::None
                                          ? FileProblemText(archive.packProblem, archive.packErrno)
                                          : ErrnoText(archive.packErrno)),
                            archive.archivePath});
        }
    }
    return rows;
}

// The window is created here and not by the base constructor, because its style depends on
// m_bNotice: the notice has a fixed size, the summary can be resized.
CJobSummaryDlg::CJobSummaryDlg(wxWindow* pParent, const core::JobReport& report,
                               const std::string& strOutputFolder)
    : m_bNotice(report.AllConverted()), m_strOutputFolder(strOutputFolder)
{
    Create(pParent, wxID_ANY, FromUtf8(res::kJobSummaryCaption), wxDefaultPosition, wxDefaultSize,
           wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | (m_bNotice ? 0 : wxRESIZE_BORDER));
    // Set before the controls are made, since they inherit it and FitToScreen measures its texts
    // in it.
    SetFont(MakeDialogFont(res::MainDialogTemplate()));
    // The program's icon in the title bar, as every window of the program has.
    wxIconBundle icons;
    icons.AddIcon(LoadMainIcon(32));
    icons.AddIcon(LoadMainIcon(16));
    SetIcons(icons);
    if (m_bNotice)
        BuildNotice(report);
    else
        BuildSummary(report);
    // There is no Cancel button, so Escape is mapped to OK.
    SetEscapeId(wxID_OK);
    // Comes after the build functions, as centring needs the final size.
    CentreOnParent();
}

void CJobSummaryDlg::BuildNotice(const core::JobReport& report)
{
    // The text is kept in m_strText as well as shown in the static control.
    m_strText = std::string(res::kJobDoneHeader) + "\n" +
                Format(res::kJobDoneCounts, report.archives.size(), report.ConvertedCount()) +
                AddedToExistingLines(report);
    auto* pSizer = new wxBoxSizer(wxVERTICAL);
    pSizer->Add(new wxStaticText(this, wxID_ANY, FromUtf8(m_strText)), 0, wxALL, kMargin);
    auto* pButtons = new wxBoxSizer(wxHORIZONTAL);
    auto* pOpen    = new wxButton(this, kIdOpenOutput, FromUtf8(res::kOpenOutputButton));
    auto* pOk      = new wxButton(this, wxID_OK, FromUtf8(res::kOkButton));
    pButtons->Add(pOpen, 0, wxRIGHT, kMargin);
    pButtons->Add(pOk);
    pSizer->Add(pButtons, 0, wxALIGN_RIGHT | wxLEFT | wxRIGHT | wxBOTTOM, kMargin);
    // The content alone decides the size, so nothing has to be fitted to the screen as in the
    // summary.
    SetSizerAndFit(pSizer);
    pOk->SetDefault();
    pOk->SetFocus();
    pOpen->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnOpenOutputFolder(); });
}

void CJobSummaryDlg::BuildSummary(const core::JobReport& report)
{
    // Item n of the list is m_rows[n]; the tooltip handler relies on this, so neither may be
    // reordered or changed alone.
    m_rows    = MakeSummaryRows(report);
    m_strText = std::string(report.stopped ? res::kJobStoppedHeader : res::kJobSummaryHeader) +
                "\n" +
                Format(res::kJobSummaryCounts, report.archives.size(), report.DoneCount(),
                       report.ConvertedCount(), report.FailedCount()) +
                AddedToExistingLines(report);

    auto* pSizer = new wxBoxSizer(wxVERTICAL);
    pSizer->Add(new wxStaticText(this, wxID_ANY, FromUtf8(m_strText)), 0, wxALL, kMargin);
    m_pList                       = new wxListCtrl(this, kIdRows, wxDefaultPosition, wxDefaultSize,
                                                   wxLC_REPORT | wxLC_SINGLE_SEL | wxLC_NO_SORT_HEADER | wxBORDER_SUNKEN);
    const char* const kHeadings[] = {res::kSummaryColumnArchive, res::kSummaryColumnMember,
                                     res::kSummaryColumnReason, res::kSummaryColumnPath};
    for (int nColumn = 0; nColumn < 4; ++nColumn)
        m_pList->InsertColumn(nColumn, FromUtf8(kHeadings[nColumn]));
    long nItem = 0;
    for (const SummaryRow& row : m_rows)
    {
        // InsertItem creates the row and fills column 0, so it must precede the SetItem calls. The
        // reason is not escaped again: names inside it already went through DisplayName.
        m_pList->InsertItem(nItem, FromUtf8(DisplayName(row.archiveName)));
        m_pList->SetItem(nItem, 1, FromUtf8(DisplayName(row.member)));
        m_pList->SetItem(nItem, 2, FromUtf8(row.reason));
        m_pList->SetItem(nItem, 3, FromUtf8(DisplayName(row.archivePath)));
        ++nItem;
    }
    // Proportion 1 gives the list the extra height when the user enlarges the window.
    pSizer->Add(m_pList, 1, wxEXPAND | wxLEFT | wxRIGHT, kMargin);
    // The row under the pointer shows its archive's full path, which its column may cut.
    if (wxWindow* pRows = ListRowsWindow(*m_pList))
    {
        // Skip lets the list go on handling the motion itself. The tooltip is changed only when
        // the pointer reaches another row, not at each movement.
        pRows->Bind(wxEVT_MOTION, [this, pRows](wxMouseEvent& event) {
            event.Skip();
            int nFlags      = 0;
            const long nRow = m_pList->HitTest(event.GetPosition(), nFlags);
            if (nRow == m_nTipRow)
                return;
            m_nTipRow = nRow;
            // HitTest gives -1 off the rows, and the tooltip is then removed.
            if (nRow >= 0 && static_cast<std::size_t>(nRow) < m_rows.size())
                pRows->SetToolTip(
                    FromUtf8(DisplayName(m_rows[static_cast<std::size_t>(nRow)].archivePath)));
            else
                pRows->UnsetToolTip();
        });
    }
    auto* pOk = new wxButton(this, wxID_OK, FromUtf8(res::kOkButton));
    pSizer->Add(pOk, 0, wxALIGN_RIGHT | wxALL, kMargin);
    // SetSizer without a fit, because FitToScreen works out the size.
    SetSizer(pSizer);
    pOk->SetDefault();
    pOk->SetFocus();
    FitToScreen();
}

void CJobSummaryDlg::FitToScreen()
{
    // The parent tells which screen to use, as this dialog is not centred yet; if no display is
    // found, the first one is taken.
    const int nDisplay = wxDisplay::GetFromWindow(GetParent() ? GetParent() : this);
    const wxRect area =
        wxDisplay(nDisplay == wxNOT_FOUND ? 0u : static_cast<unsigned>(nDisplay)).GetClientArea();
    // Two thirds of the screen for the whole window: the client area leaves room for the frame
    // the window manager adds.
    constexpr int kFrameRoom = 40;
    // A client area of 1920 by 1080 gives at most 1240 by 680.
    const int nMaxWidth      = area.width * 2 / 3 - kFrameRoom;
    const int nMaxHeight     = area.height * 2 / 3 - kFrameRoom;

    // Each column as wide as its longest text, none wider than half of what the dialog may be.
    int nColumns = 0;
    for (int nColumn = 0; nColumn < m_pList->GetColumnCount(); ++nColumn)
    {
        wxListItem heading;
        heading.SetMask(wxLIST_MASK_TEXT);
        m_pList->GetColumn(nColumn, heading);
        int nWidth = GetTextExtent(heading.GetText()).x;
        for (long nItem = 0; nItem < m_pList->GetItemCount(); ++nItem)
            nWidth = std::max(nWidth, GetTextExtent(m_pList->GetItemText(nItem, nColumn)).x);
        // With a limit of 1240, a text 200 wide gives a column of 220, and one 900 wide is cut to
        // 620.
        nWidth = std::min(nWidth + 2 * kMargin, nMaxWidth / 2);
        m_pList->SetColumnWidth(nColumn, nWidth);
        nColumns += nWidth;
    }
    const int nRowHeight = GetCharHeight() + 6;
    // The list takes the room the dialog leaves it and scrolls the rest: its own wish (every row
    // and column at once) must not set the dialog's size.
    m_pList->SetMinSize(wxSize(20 * GetCharWidth(), 4 * nRowHeight));
    // Read after SetMinSize above, so this height already holds four rows of the list.
    const wxSize best = GetSizer()->GetMinSize();
    const int nWidth  = std::min(std::max(best.x, nColumns + 4 * kMargin), nMaxWidth);
    const int nRows   = static_cast<int>(m_pList->GetItemCount()) + 2; // with the headings
    // Only rows beyond those four add height: ten items give nRows 12, hence eight more row
    // heights, up to the limit.
    const int nHeight = std::min(best.y + std::max(0, nRows - 4) * nRowHeight, nMaxHeight);
    // The minimum is capped by the starting size, so a small summary does not begin below its own
    // minimum.
    SetMinClientSize(wxSize(std::min(nWidth, 40 * GetCharWidth()), std::min(nHeight, best.y)));
    SetClientSize(wxSize(nWidth, nHeight));
    // The two thirds bound the starting size only; the user may enlarge the window up to the whole
    // client area.
    SetMaxSize(area.GetSize());
    Layout();
}

void CJobSummaryDlg::OnOpenOutputFolder()
{
    // On success nothing is shown and the notice stays open; a failure gives one warning owned by
    // this dialog.
    if (OpenFolderOnDesktop(FromUtf8(m_strOutputFolder)))
        return;
    MessageBoxRequest request;
    request.pOwner  = this;
    request.text    = FromUtf8(res::kOpenOutputFailed);
    request.caption = FromUtf8(res::kJobSummaryCaption);
    request.style   = wxOK | wxICON_WARNING;
    ShowMessageBox(request);
}

} // namespace tovra::ui
