#include "ConverterDlg.h"

#include <chrono>
#include <cstdio>

#include <wx/checkbox.h>
#include <wx/dnd.h>
#include <wx/listctrl.h>
#include <wx/menu.h>
#include <wx/textctrl.h>
#include <wx/utils.h>

#include "AboutDlg.h"
#include "ArchiveContentsDlg.h"
#include "DialogBuilder.h"
#include "ProgressDlg.h"
#include "UiSeams.h"
#include "tovra/res/Strings.h"

namespace tovra::ui
{

namespace
{

// Files dropped on one window of the dialog go to the dialog.
class CFileDropTarget : public wxFileDropTarget
{
  public:
    explicit CFileDropTarget(CConverterDlg& dlg) : m_dlg(dlg) {}
    bool OnDropFiles(wxCoord, wxCoord, const wxArrayString& files) override
    {
        m_dlg.OnDropFiles(files);
        return true;
    }

  private:
    CConverterDlg& m_dlg;
};

// The summary's words for a failure, with the job's own account of it in parentheses.
std::string Explain(const char* pszWhat, const std::string& strReason)
{
    return strReason.empty() ? std::string(pszWhat) : std::string(pszWhat) + " (" + strReason + ")";
}

const char* MemberFailureText(core::MemberFailure failure)
{
    switch (failure)
    {
    case core::MemberFailure::NotKnownType:
        return res::kFailureNotKnownType;
    case core::MemberFailure::ConversionFailed:
        return res::kFailureConversion;
    case core::MemberFailure::CrcError:
        return res::kFailureCrc;
    case core::MemberFailure::UnsafeName:
        return res::kFailureUnsafeName;
    case core::MemberFailure::NotExtracted:
        return res::kFailureNotExtracted;
    case core::MemberFailure::Stopped:
        return res::kFailureStopped;
    case core::MemberFailure::NoConversion:
    case core::MemberFailure::OutputRefused:
    case core::MemberFailure::NotPlaced:
    case core::MemberFailure::None:
        break;
    }
    return res::kFailureConversion;
}

const char* ArchiveOutcomeText(core::ArchiveOutcome outcome)
{
    switch (outcome)
    {
    case core::ArchiveOutcome::Skipped:
        return res::kArchiveSkipped;
    case core::ArchiveOutcome::EndedJob:
        return res::kArchiveEndedJob;
    case core::ArchiveOutcome::Stopped:
        return res::kFailureStopped;
    case core::ArchiveOutcome::NotReached:
    case core::ArchiveOutcome::Converted:
        break;
    }
    return res::kArchiveNotReached;
}

} // namespace

CConverterDlg::CConverterDlg(wxWindow* pParent, ConverterServices services)
    : CTemplateDlg(pParent, res::MainDialogTemplate()),
      m_settings(services.strIniPath.empty() ? core::MakeIniPath() : services.strIniPath),
      m_pArchiver(services.pArchiver ? std::move(services.pArchiver) : lha::MakeArchiver()),
      m_pConverter(services.pConverter ? std::move(services.pConverter)
                                       : core::MakeLibraryConverter())
{
    m_hIcon.AddIcon(LoadMainIcon(32));
    m_hIcon.AddIcon(LoadMainIcon(16));
    m_list.SetObserver(this);

    // Message table.
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnSelectFiles(); }, res::kIdSelectFiles);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnClearList(); }, res::kIdClearList);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnShowContents(); }, res::kIdShowContents);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnBrowseOutput(); }, res::kIdBrowseOutput);
    Bind(
        wxEVT_MENU, [this](wxCommandEvent& e) { OnSysCommand(e.GetId()); }, res::kIdmAboutBox);
    Bind(
        wxEVT_MENU, [this](wxCommandEvent&) { OnCancel(); }, res::kIdCancel);
    Bind(wxEVT_CONTEXT_MENU, &CConverterDlg::OnContextMenu, this);
    Bind(wxEVT_CHAR_HOOK, &CConverterDlg::OnKeyForMenu, this);
    if (wxListCtrl* pList = List())
    {
        pList->Bind(wxEVT_LIST_ITEM_CHECKED, [this](wxListEvent& e) { OnListChecked(e, true); });
        pList->Bind(wxEVT_LIST_ITEM_UNCHECKED, [this](wxListEvent& e) { OnListChecked(e, false); });
        pList->Bind(wxEVT_LIST_ITEM_SELECTED, [this](wxListEvent& e) { OnListSelected(e, true); });
        pList->Bind(wxEVT_LIST_ITEM_DESELECTED,
                    [this](wxListEvent& e) { OnListSelected(e, false); });
        pList->Bind(wxEVT_LIST_KEY_DOWN, [this](wxListEvent& e) {
            // Space toggles the check box of the focused row, as the original list view does.
            if (e.GetKeyCode() != WXK_SPACE)
            {
                e.Skip();
                return;
            }
            wxListCtrl* p    = List();
            const long nItem = p->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_FOCUSED);
            if (nItem >= 0)
                p->CheckItem(nItem, !p->IsItemChecked(nItem));
        });
    }
    InstallDropTargets(this);
}

CConverterDlg::~CConverterDlg()
{
    m_list.SetObserver(nullptr);
}

wxListCtrl* CConverterDlg::List() const
{
    return Control<wxListCtrl>(res::kIdArchiveList);
}

void CConverterDlg::OnInitDialog()
{
    // The window menu takes the place of the system menu's version item (see CreateWindowMenu).
    SetIcons(m_hIcon);
    if (auto* pEdit = Control<wxTextCtrl>(res::kIdOutputPath))
        pEdit->ChangeValue(FromUtf8(m_settings.LoadOutputPath()));
    if (auto* pCheck = Control<wxCheckBox>(res::kIdCompress))
        pCheck->SetValue(m_settings.LoadCompressOption() != 0);
    InitArchiveList();
    m_settings.LoadInputPath();
    m_list.ScanInputFolder(m_settings.m_strInputPath, *m_pArchiver);
}

void CConverterDlg::InitArchiveList()
{
    wxListCtrl* pList = List();
    if (pList == nullptr)
        return;
    int nColumn = 0;
    for (const res::ListColumn& column : res::kArchiveListColumns)
    {
        pList->InsertColumn(nColumn++, FromUtf8(column.heading),
                            column.rightAligned ? wxLIST_FORMAT_RIGHT : wxLIST_FORMAT_LEFT,
                            column.width);
    }
    // Full-row selection is the report view's own on this platform; the check boxes are added.
    pList->EnableCheckBoxes(true);
}

void CConverterDlg::InstallDropTargets(wxWindow* pWindow)
{
    pWindow->SetDropTarget(new CFileDropTarget(*this));
    for (wxWindow* pChild : pWindow->GetChildren())
    {
        if (!pChild->IsTopLevel())
            InstallDropTargets(pChild);
    }
}

// ---- archive list ------------------------------------------------------------------------------

void CConverterDlg::OnArchiveAppended(int nIndex, const core::ArchiveRow& row)
{
    wxListCtrl* pList = List();
    if (pList == nullptr)
        return;
    const long nItem = pList->InsertItem(nIndex, FromUtf8(row.name));
    pList->SetItem(nItem, 1, FromUtf8(row.path));
    pList->SetItem(nItem, 2, FromUtf8(row.sizeText));
    pList->SetItem(nItem, 3, FromUtf8(row.timeText));
    pList->CheckItem(nItem, row.checked);
}

void CConverterDlg::OnArchiveListCleared()
{
    if (wxListCtrl* pList = List())
        pList->DeleteAllItems();
}

void CConverterDlg::OnListChecked(wxListEvent& event, bool bChecked)
{
    m_list.SetChecked(static_cast<int>(event.GetIndex()), bChecked);
}

void CConverterDlg::OnListSelected(wxListEvent& event, bool bSelected)
{
    const int nIndex = static_cast<int>(event.GetIndex());
    if (bSelected)
        m_list.SetSelected(nIndex);
    else if (m_list.GetSelectedArchive() == nIndex)
        m_list.SetSelected(-1);
}

void CConverterDlg::OnSelectFiles()
{
    wxBusyCursor wait; // on until the file has been added, the file dialog's time included
    FileDialogRequest request;
    request.pOwner      = this;
    request.title       = FromUtf8(res::kOpenFileTitle);
    request.filter      = FromUtf8(res::kOpenFileFilter);
    request.defaultExt  = FromUtf8(res::kOpenFileDefaultExt);
    const wxString path = RunOpenFileDialog(request);
    if (!path.empty())
        m_list.AddArchive(ToUtf8(path));
}

void CConverterDlg::OnClearList()
{
    m_list.ClearArchiveList();
}

void CConverterDlg::OnShowContents()
{
    const std::string strPath = m_list.GetArchivePath(-1);
    if (strPath.empty())
        return;
    CArchiveContentsDlg dlg(this);
    dlg.m_strArchiveName = m_list.GetArchiveName(-1);
    core::ListArchiveMembers(strPath, dlg.m_arrMembers, *m_pArchiver);
    dlg.ShowModal();
}

void CConverterDlg::OnDropFiles(const wxArrayString& files)
{
    wxBusyCursor wait;
    for (const wxString& file : files)
        m_list.AddArchive(ToUtf8(file));
}

// ---- output folder, window menu ----------------------------------------------------------------

void CConverterDlg::OnBrowseOutput()
{
    auto* pEdit = Control<wxTextCtrl>(res::kIdOutputPath);
    if (pEdit == nullptr)
        return;
    FolderDialogRequest request;
    request.pOwner        = this;
    request.initialPath   = pEdit->GetValue();
    const wxString folder = RunFolderDialog(request);
    if (folder.empty())
        return;
    m_settings.m_strOutputPath = ToUtf8(folder);
    pEdit->ChangeValue(folder);
}

wxMenu* CConverterDlg::CreateWindowMenu() const
{
    auto* pMenu = new wxMenu;
    pMenu->Append(res::kIdCancel, FromUtf8(res::kCloseMenuItem));
    const wxString about = FromUtf8(res::kAboutMenuItem);
    if (!about.empty())
    {
        pMenu->AppendSeparator();
        pMenu->Append(res::kIdmAboutBox, about);
    }
    return pMenu;
}

void CConverterDlg::ShowWindowMenu(wxWindow* pAt, const wxPoint& screenPos)
{
    std::unique_ptr<wxMenu> pMenu(CreateWindowMenu());
    wxPoint pos = wxDefaultPosition;
    if (screenPos != wxDefaultPosition)
        pos = ScreenToClient(screenPos);
    else if (pAt != nullptr && pAt != this)
        pos = ScreenToClient(pAt->GetScreenPosition()) + wxPoint(4, 4);
    PopupMenu(pMenu.get(), pos);
}

void CConverterDlg::OnContextMenu(wxContextMenuEvent& event)
{
    // The edit field keeps its own menu (cut, copy, paste).
    if (dynamic_cast<wxTextCtrl*>(event.GetEventObject()) != nullptr)
    {
        event.Skip();
        return;
    }
    // The list reports one right click twice, at the press and at the release; when the release
    // waited while the menu of the press was open, it comes as soon as that menu has closed.
    const wxPoint pos = event.GetPosition();
    const auto now    = std::chrono::steady_clock::now();
    if (pos != wxDefaultPosition && pos == m_lastMenuPos && now - m_lastMenuClosed < kMenuRepeat)
        return;
    ShowWindowMenu(dynamic_cast<wxWindow*>(event.GetEventObject()), pos);
    m_lastMenuPos    = pos;
    m_lastMenuClosed = std::chrono::steady_clock::now();
}

void CConverterDlg::OnKeyForMenu(wxKeyEvent& event)
{
    const int nKey      = event.GetKeyCode();
    const bool bMenuKey = (nKey == WXK_MENU && !event.HasAnyModifiers()) ||
                          (nKey == WXK_F10 && event.GetModifiers() == wxMOD_SHIFT);
    wxWindow* pFocus = FindFocus();
    if (!bMenuKey || dynamic_cast<wxTextCtrl*>(pFocus) != nullptr)
    {
        event.Skip(); // on to the dialog's own keys (Enter, Esc)
        return;
    }
    ShowWindowMenu(pFocus, wxDefaultPosition);
}

void CConverterDlg::OnSysCommand(int nId)
{
    if ((nId & 0xFFF0) != res::kIdmAboutBox)
        return;
    CAboutDlg dlg(this);
    dlg.ShowModal();
}

// ---- close -------------------------------------------------------------------------------------

void CConverterDlg::OnCancel()
{
    auto* pEdit  = Control<wxTextCtrl>(res::kIdOutputPath);
    auto* pCheck = Control<wxCheckBox>(res::kIdCompress);
    m_settings.SaveOutputPath(pEdit ? ToUtf8(pEdit->GetValue()) : std::string());
    m_settings.SaveInputPath(m_list);
    m_settings.SaveCompressOption(pCheck && pCheck->GetValue() ? 1 : 0);
    EndWith(res::kIdCancel);
}

// ---- the conversion job ------------------------------------------------------------------------

void CConverterDlg::OnOK()
{
    m_lastReport                  = core::RunConversionJob(*this, *m_pArchiver, *m_pConverter);
    const std::string strFailures = DescribeJobFailures(m_lastReport);
    if (strFailures.empty())
        return;
    MessageBoxRequest request;
    request.pOwner  = this;
    request.text    = FromUtf8(strFailures);
    request.caption = FromUtf8(res::kJobSummaryCaption);
    request.style   = wxOK | wxICON_WARNING;
    ui::ShowMessageBox(request);
}

std::string CConverterDlg::DescribeJobFailures(const core::JobReport& report)
{
    // The output folder failed its check: no archive was touched.
    if (report.outputFolder.Failed())
        return std::string(res::kJobSummaryHeader) + "\n\n" + report.outputFolder.detail;
    if (!report.ran || report.AllConverted())
        return {};
    std::string strText = res::kJobSummaryHeader;
    strText += '\n';
    for (const core::ArchiveReport& archive : report.archives)
    {
        std::string strLines;
        if (archive.outcome != core::ArchiveOutcome::Converted)
            strLines += "  " + Explain(ArchiveOutcomeText(archive.outcome), archive.detail) + "\n";
        for (const core::MemberReport& member : archive.members)
        {
            if (member.converted)
                continue;
            strLines += "  " + member.name + ": " +
                        Explain(MemberFailureText(member.failure), member.detail) + "\n";
        }
        if (archive.packRan && !archive.packOk)
        {
            strLines += "  " + archive.packArchive + ": " +
                        Explain(res::kJobSummaryPackFailed, archive.packError) + "\n";
        }
        if (!strLines.empty())
            strText += "\n" + archive.archivePath + "\n" + strLines;
    }
    return strText;
}

int CConverterDlg::GetCheckedArchivePaths(std::vector<std::string>& paths)
{
    return m_list.GetCheckedArchivePaths(paths);
}

std::string CConverterDlg::GetOutputFolderText()
{
    auto* pEdit = Control<wxTextCtrl>(res::kIdOutputPath);
    return pEdit ? ToUtf8(pEdit->GetValue()) : std::string();
}

int CConverterDlg::GetArchiveOption()
{
    auto* pCheck = Control<wxCheckBox>(res::kIdCompress);
    return pCheck && pCheck->GetValue() ? 1 : 0;
}

void CConverterDlg::ShowMessageBox(const std::string& strText, const std::string& strCaption)
{
    MessageBoxRequest request;
    request.pOwner  = this;
    request.text    = FromUtf8(strText);
    request.caption = FromUtf8(strCaption);
    request.style   = wxOK | wxICON_INFORMATION;
    ui::ShowMessageBox(request);
}

void CConverterDlg::RunProgressDialog(core::CProgressRun& run)
{
    CProgressDlg dlg(this, run);
    dlg.ShowModal();
}

void CConverterDlg::Pause(unsigned nMilliseconds)
{
    wxMilliSleep(nMilliseconds);
}

} // namespace tovra::ui
