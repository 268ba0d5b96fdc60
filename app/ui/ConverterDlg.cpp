#include "ConverterDlg.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include <wx/checkbox.h>
#if !defined(__WXMSW__)
#include <wx/dnd.h>
#endif
#include <wx/listctrl.h>
#include <wx/menu.h>
#include <wx/settings.h>
#include <wx/textctrl.h>
#include <wx/utils.h>
#if defined(__WXMSW__)
#include <wx/msw/wrapcctl.h>
#endif

#include "AboutDlg.h"
#include "ArchiveContentsDlg.h"
#include "DialogBuilder.h"
#include "JobSummaryDlg.h"
#include "ProgressDlg.h"
#include "UiSeams.h"
#include "tovra/res/Strings.h"

namespace tovra::ui
{

namespace
{

#if !defined(__WXMSW__)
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
#endif

// The archive list's column widths are the pixels of the template's font, whose dialog base
// unit is 6 pixels wide (9 point at 96 dpi): as dialog units they grow with the dialog font.
constexpr int kTemplateBaseUnitX = 6;
// The widest texts the size and time columns show, which must fit whatever the font.
constexpr const char* kWidestColumnText[] = {nullptr, nullptr, "5242880 KB", "2026/12/20 09:57:22"};

// The main dialog and its controls show the wait cursor while a job runs and the dialog is
// disabled under the progress dialog; the progress dialog keeps the normal one for its 中止.
class CDialogWaitCursor
{
  public:
    explicit CDialogWaitCursor(wxWindow& dialog) : m_dialog(dialog) { Set(dialog, wxCURSOR_WAIT); }
    ~CDialogWaitCursor() { Set(m_dialog, wxCURSOR_NONE); }
    CDialogWaitCursor(const CDialogWaitCursor&)            = delete;
    CDialogWaitCursor& operator=(const CDialogWaitCursor&) = delete;

  private:
    static void Set(wxWindow& window, wxStockCursor cursor)
    {
        window.SetCursor(cursor == wxCURSOR_NONE ? wxNullCursor : wxCursor(cursor));
        for (wxWindow* pChild : window.GetChildren())
        {
            if (!pChild->IsTopLevel())
                Set(*pChild, cursor);
        }
    }
    wxWindow& m_dialog;
};

} // namespace

CConverterDlg::CConverterDlg(wxWindow* pParent, ConverterServices services)
    : CTemplateDlg(pParent, res::MainDialogTemplate()),
      m_settings(services.strIniPath.empty() ? core::MakeIniPath() : services.strIniPath),
      m_pArchiver(services.pArchiver ? std::move(services.pArchiver) : core::MakeProgramArchiver()),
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
#if defined(__WXMSW__)
    // The dialog has the extended style WS_EX_ACCEPTFILES: the shell hands it what is dropped on
    // any of its controls.
    Bind(wxEVT_DROP_FILES, [this](wxDropFilesEvent& e) {
        wxArrayString files;
        for (int i = 0; i < e.GetNumberOfFiles(); ++i)
            files.Add(e.GetFiles()[i]);
        OnDropFiles(files);
    });
#else
    // The version item lives in the window menu here: there is no system menu to put it in.
    Bind(wxEVT_CONTEXT_MENU, &CConverterDlg::OnContextMenu, this);
    Bind(wxEVT_CHAR_HOOK, &CConverterDlg::OnKeyForMenu, this);
#endif
    if (wxListCtrl* pList = List())
    {
        pList->Bind(wxEVT_LIST_ITEM_CHECKED, [this](wxListEvent& e) { OnListChecked(e, true); });
        pList->Bind(wxEVT_LIST_ITEM_UNCHECKED, [this](wxListEvent& e) { OnListChecked(e, false); });
        pList->Bind(wxEVT_LIST_ITEM_SELECTED, [this](wxListEvent& e) { OnListSelected(e, true); });
        pList->Bind(wxEVT_LIST_ITEM_DESELECTED,
                    [this](wxListEvent& e) { OnListSelected(e, false); });
        // A double click opens the contents dialog of the row (Enter never comes here: it is the
        // dialog's OK command).
        pList->Bind(wxEVT_LIST_ITEM_ACTIVATED, [this](wxListEvent& e) {
            m_list.SetSelected(static_cast<int>(e.GetIndex()));
            OnShowContents();
        });
        // The rows are a window of their own inside the list (the headings are another).
        if (wxWindow* pRows = ListRowsWindow(*pList))
            pRows->Bind(wxEVT_MOTION, &CConverterDlg::OnListMotion, this);
        pList->Bind(wxEVT_LIST_KEY_DOWN, [this](wxListEvent& e) {
            if (e.GetKeyCode() == WXK_DELETE || e.GetKeyCode() == WXK_NUMPAD_DELETE)
            {
                RemoveSelectedArchive();
                return;
            }
#if defined(__WXMSW__)
            // The native list view toggles the focused row's check box with Space itself.
            e.Skip();
#else
            // Space toggles the check box of the focused row, as a list view with check boxes
            // does.
            if (e.GetKeyCode() != WXK_SPACE)
            {
                e.Skip();
                return;
            }
            wxListCtrl* p    = List();
            const long nItem = p->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_FOCUSED);
            if (nItem >= 0)
                p->CheckItem(nItem, !p->IsItemChecked(nItem));
#endif
        });
    }
#if !defined(__WXMSW__)
    InstallDropTargets(this);
#endif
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
#if defined(__WXMSW__)
    // The system menu ends with a separator and the version item (command 16), string 101.
    const wxString about = FromUtf8(res::kAboutMenuItem);
    wxMenu* pSystemMenu  = MSWGetSystemMenu();
    if (pSystemMenu != nullptr && !about.empty())
    {
        pSystemMenu->AppendSeparator();
        pSystemMenu->Append(res::kIdmAboutBox, about);
    }
#else
    // The window menu takes the place of the system menu's version item (see CreateWindowMenu).
#endif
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
        pList->InsertColumn(nColumn, FromUtf8(column.heading),
                            column.rightAligned ? wxLIST_FORMAT_RIGHT : wxLIST_FORMAT_LEFT,
                            ColumnWidth(nColumn));
        ++nColumn;
    }
    // The path column gives up what the others need to be seen whole without scrolling, down to
    // the width of its heading's column in dialog units; its rows show the full path as a tooltip.
    int nOthers = 0;
    for (int i = 0; i < nColumn; ++i)
        nOthers += i == 1 ? 0 : pList->GetColumnWidth(i);
    const int nRoom =
        pList->GetClientSize().x - wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, pList) - nOthers;
    const int nPathMin = ConvertDialogToPixels(wxSize(60, 0)).x;
    if (nRoom < pList->GetColumnWidth(1))
        pList->SetColumnWidth(1, std::max(nRoom, nPathMin));
#if defined(__WXMSW__)
    // The extended styles are exactly full-row selection and check boxes.
    pList->EnableCheckBoxes(true);
    ::SendMessageW(static_cast<HWND>(pList->GetHWND()), LVM_SETEXTENDEDLISTVIEWSTYLE, 0,
                   LVS_EX_FULLROWSELECT | LVS_EX_CHECKBOXES);
#else
    // Full-row selection is the report view's own on this platform; the check boxes are added.
    pList->EnableCheckBoxes(true);
#endif
}

int CConverterDlg::ColumnWidth(int nColumn) const
{
    const res::ListColumn& column = res::kArchiveListColumns[nColumn];
    wxListCtrl* pList             = List();
    const int nUnits              = column.width * 4 / kTemplateBaseUnitX;
    int nWidth                    = ConvertDialogToPixels(wxSize(nUnits, 0)).x;
    // A cell's text has a few pixels of room on either side.
    const int nRoom = 2 * GetCharWidth();
    for (const char* pszText : {column.heading, kWidestColumnText[nColumn]})
    {
        if (pszText != nullptr && pList != nullptr)
            nWidth = std::max(nWidth, pList->GetTextExtent(FromUtf8(pszText)).x + nRoom);
    }
    return nWidth;
}

#if !defined(__WXMSW__)
void CConverterDlg::InstallDropTargets(wxWindow* pWindow)
{
    pWindow->SetDropTarget(new CFileDropTarget(*this));
    for (wxWindow* pChild : pWindow->GetChildren())
    {
        if (!pChild->IsTopLevel())
            InstallDropTargets(pChild);
    }
}
#endif

// ---- archive list ------------------------------------------------------------------------------

void CConverterDlg::OnArchiveAppended(int nIndex, const core::ArchiveRow& row)
{
    wxListCtrl* pList = List();
    if (pList == nullptr)
        return;
    const long nItem = pList->InsertItem(nIndex, FromUtf8(DisplayName(row.name)));
    pList->SetItem(nItem, 1, FromUtf8(DisplayName(row.path)));
    pList->SetItem(nItem, 2, FromUtf8(row.sizeText));
    pList->SetItem(nItem, 3, FromUtf8(row.timeText));
    pList->CheckItem(nItem, row.checked);
}

void CConverterDlg::OnArchiveListCleared()
{
    if (wxListCtrl* pList = List())
        pList->DeleteAllItems();
    m_nTipRow = -1;
}

void CConverterDlg::OnArchiveRemoved(int nIndex)
{
    if (wxListCtrl* pList = List())
        pList->DeleteItem(nIndex);
    m_nTipRow = -1;
}

void CConverterDlg::OnListMotion(wxMouseEvent& event)
{
    event.Skip();
    wxListCtrl* pList = List();
    if (pList == nullptr)
        return;
    int nFlags        = 0;
    const long nItem  = pList->HitTest(event.GetPosition(), nFlags);
    wxWindow* pWindow = dynamic_cast<wxWindow*>(event.GetEventObject());
    if (nItem == m_nTipRow || pWindow == nullptr)
        return;
    m_nTipRow = nItem;
    // The full path of the row under the pointer: the path column is seldom wide enough.
    if (nItem >= 0)
        pWindow->SetToolTip(FromUtf8(DisplayName(m_list.GetArchivePath(static_cast<int>(nItem)))));
    else
        pWindow->UnsetToolTip();
}

void CConverterDlg::RemoveSelectedArchive()
{
    const int nSelected = m_list.GetSelectedArchive();
    if (nSelected < 0)
        return;
    m_list.RemoveArchive(nSelected);
    // The next row (or the last one) takes the selection, so Delete can go on.
    wxListCtrl* pList = List();
    const int nCount  = m_list.GetArchiveCount();
    if (pList != nullptr && nCount > 0)
    {
        const long nNext = std::min(nSelected, nCount - 1);
        pList->SetItemState(nNext, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                            wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
    }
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
    wxBusyCursor wait; // on until the files have been added, the file dialog's time included
    FileDialogRequest request;
    request.pOwner = this;
    request.title  = FromUtf8(res::kOpenFileTitle);
#if defined(__WXMSW__)
    request.filter = FromUtf8(res::kOpenFileFilterWindows);
#else
    request.filter = FromUtf8(res::kOpenFileFilter);
#endif
    request.defaultExt = FromUtf8(res::kOpenFileDefaultExt);
    for (const wxString& path : RunOpenFileDialog(request))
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
    ListMembers(strPath, dlg.m_arrMembers);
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
    // Nothing is started until the output folder is there and can take the files; without a
    // checked row, or with the output folder text empty, the job itself answers.
    std::vector<std::string> checked;
    const std::string strOutput = GetOutputFolderText();
    if (m_list.GetCheckedArchivePaths(checked) > 0 && !strOutput.empty() &&
        !PrepareOutputFolder(strOutput))
        return;
    {
        CDialogWaitCursor wait(*this);
        m_bStopJob   = false;
        m_lastReport = RunJob();
        CloseProgressWindow();
    }
    if (m_lastReport.outputFolder.Failed())
    {
        // The folder changed between the check here and the job's own: one message all the same.
        const core::FileFailure& failure = m_lastReport.outputFolder;
        const char* pszWhat              = failure.problem == core::FileProblem::NotAFolder
                                               ? res::kOutputNotFolder
                                               : res::kOutputNotWritable;
        ShowOutputProblem(strOutput, pszWhat, FileProblemText(failure.problem, failure.nErrno));
        return;
    }
    if (!m_lastReport.ran)
        return;
    ShowJobSummary(m_lastReport, strOutput);
}

void CConverterDlg::ShowOutputProblem(const std::string& strFolder, const char* pszWhat,
                                      const std::string& strWhy)
{
    std::string strText = std::string(pszWhat) + "\n" + DisplayName(strFolder);
    if (!strWhy.empty())
        strText += "\n（" + strWhy + "）";
    MessageBoxRequest request;
    request.pOwner  = this;
    request.text    = FromUtf8(strText);
    request.caption = FromUtf8(res::kOutputCheckCaption);
    request.style   = wxOK | wxICON_WARNING;
    ui::ShowMessageBox(request);
}

bool CConverterDlg::PrepareOutputFolder(const std::string& strFolder)
{
    const auto Tell = [this, &strFolder](const char* pszWhat, const std::string& strWhy) {
        ShowOutputProblem(strFolder, pszWhat, strWhy);
        return false;
    };
    const core::FileFailure failure = CheckOutputFolder(strFolder);
    switch (failure.problem)
    {
    case core::FileProblem::None:
        return true;
    case core::FileProblem::NotAFolder:
        return Tell(res::kOutputNotFolder, {});
    case core::FileProblem::NotFound:
        break;
    default:
        return Tell(res::kOutputNotWritable, FileProblemText(failure.problem, failure.nErrno));
    }
    MessageBoxRequest ask;
    ask.pOwner  = this;
    ask.text    = FromUtf8(res::kOutputMissingAsk);
    ask.caption = FromUtf8(res::kOutputCheckCaption);
    ask.style   = wxYES_NO | wxICON_QUESTION;
    if (ui::ShowMessageBox(ask) != wxID_YES)
        return false;
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::u8path(strFolder), ec);
    if (ec)
        return Tell(res::kOutputNotCreated, ErrnoText(ec.value()));
    return true;
}

core::JobReport CConverterDlg::RunJob()
{
    return core::RunConversionJob(*this, *m_pArchiver, *m_pConverter);
}

void CConverterDlg::ListMembers(const std::string& strPath, std::vector<std::string>& members)
{
    core::ListArchiveMembers(strPath, members, *m_pArchiver);
}

void CConverterDlg::ShowJobSummary(const core::JobReport& report, const std::string& strOutput)
{
    CJobSummaryDlg dlg(this, report, strOutput);
    RunSummaryDialog(dlg);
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

void CConverterDlg::OnArchiveBegin(std::size_t nIndex, std::size_t nCount,
                                   const std::string& strPath)
{
    CloseProgressWindow();
    m_pProgress = new CProgressDlg(this);
    m_pProgress->SetStopHandler([this] { m_bStopJob = true; });
    m_pProgress->ShowArchiveNumber(nIndex, nCount);
    m_pProgress->ShowArchive(strPath);
    m_pProgress->ShowPhase(core::JobPhase::Extracting, {});
    m_pProgress->Show();
    // Everything but the progress window takes no input until the archive is done.
    m_pDisabler = std::make_unique<wxWindowDisabler>(m_pProgress);
    m_pProgress->Update();
    m_pProgress->PumpWaitingMessages();
}

void CConverterDlg::OnArchiveDone(std::size_t nIndex, const core::ArchiveReport& report)
{
    (void)nIndex, (void)report;
    CloseProgressWindow();
}

void CConverterDlg::CloseProgressWindow()
{
    m_pDisabler.reset();
    if (m_pProgress == nullptr)
        return;
    m_pProgress->Hide();
    m_pProgress->Destroy();
    m_pProgress = nullptr;
}

void CConverterDlg::RunProgressDialog(core::CProgressRun& run)
{
    if (m_pProgress == nullptr)
    {
        CProgressDlg dlg(this, run);
        dlg.SetStopHandler([this] { m_bStopJob = true; });
        dlg.ShowModal();
        return;
    }
    m_pProgress->RunConversion(run);
}

core::IProgressView* CConverterDlg::JobProgressView()
{
    return m_pProgress;
}

void CConverterDlg::Pause(unsigned nMilliseconds)
{
    wxMilliSleep(nMilliseconds);
}

} // namespace tovra::ui
