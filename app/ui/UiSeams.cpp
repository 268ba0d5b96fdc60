#include "UiSeams.h"

#include <wx/dirdlg.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/msgdlg.h>
#include <wx/utils.h>
#if defined(__WXMSW__)
#include <string>
#include <vector>

#include <wx/msw/wrapwin.h>

#include <commdlg.h>
#include <shellapi.h>
#include <shlobj.h>
#else
// After msgdlg.h, which declares its base.
#include <wx/generic/msgdlgg.h>
#endif

namespace tovra::ui
{

namespace
{
MessageBoxHook& MessageHook()
{
    static MessageBoxHook hook;
    return hook;
}
FileDialogHook& FileHook()
{
    static FileDialogHook hook;
    return hook;
}
FolderDialogHook& FolderHook()
{
    static FolderDialogHook hook;
    return hook;
}
OpenFolderHook& OpenHook()
{
    static OpenFolderHook hook;
    return hook;
}
SummaryDialogHook& SummaryHook()
{
    static SummaryDialogHook hook;
    return hook;
}

#if defined(__WXMSW__)

HWND HwndOf(wxWindow* pWindow)
{
    return pWindow != nullptr ? static_cast<HWND>(pWindow->GetHWND()) : nullptr;
}

// A filter of the form "text|pattern|text|pattern||" as the open-file dialog takes it: each text
// and pattern ended by a NUL, and one more NUL at the end.
std::wstring OpenFileFilter(const wxString& filter)
{
    std::wstring wide = filter.ToStdWstring();
    for (wchar_t& c : wide)
    {
        if (c == L'|')
            c = L'\0';
    }
    // The text holds its own end, whatever the std::wstring adds.
    if (wide.size() < 2 || wide[wide.size() - 1] != L'\0' || wide[wide.size() - 2] != L'\0')
        wide.append(2, L'\0');
    return wide;
}

// The shell's item list of a path, parsed as a display name by the desktop folder; null for an
// empty text or one the shell cannot parse. The caller frees it with the shell's allocator.
LPITEMIDLIST PathToItemList(const wxString& path)
{
    if (path.empty())
        return nullptr;
    IShellFolder* pDesktop = nullptr;
    if (FAILED(::SHGetDesktopFolder(&pDesktop)) || pDesktop == nullptr)
        return nullptr;
    std::wstring wide   = path.ToStdWstring();
    LPITEMIDLIST pItems = nullptr;
    const HRESULT hr =
        pDesktop->ParseDisplayName(nullptr, nullptr, wide.data(), nullptr, &pItems, nullptr);
    pDesktop->Release();
    return SUCCEEDED(hr) ? pItems : nullptr;
}

// The folder browser's callback: the context item list opens selected, and the status line shows
// the file-system path of each new selection.
int CALLBACK BrowseCallback(HWND hBrowser, UINT nEvent, LPARAM lParam, LPARAM lpContext)
{
    if (nEvent == BFFM_INITIALIZED && lpContext != 0)
    {
        ::SendMessageW(hBrowser, BFFM_SETSELECTIONW, FALSE, lpContext);
    }
    else if (nEvent == BFFM_SELCHANGED)
    {
        wchar_t szPath[MAX_PATH] = {};
        if (::SHGetPathFromIDListW(reinterpret_cast<LPCITEMIDLIST>(lParam), szPath))
            ::SendMessageW(hBrowser, BFFM_SETSTATUSTEXTW, 0, reinterpret_cast<LPARAM>(szPath));
    }
    return 0;
}

// The system folder browser over the whole shell name space (rooted at the desktop), modal to
// hOwner, file-system folders only, with a status line; path preselected. True when the user
// confirmed a folder; path is then the folder's path (unchanged when the folder has none).
bool BrowseForFolder(HWND hOwner, wxString& path, const wxString& title)
{
    IMalloc* pMalloc = nullptr;
    if (FAILED(::SHGetMalloc(&pMalloc)) || pMalloc == nullptr)
        return false;
    LPITEMIDLIST pInitial           = PathToItemList(path);
    const std::wstring wideTitle    = title.ToStdWstring();
    wchar_t szDisplayName[MAX_PATH] = {};
    BROWSEINFOW browse{};
    browse.hwndOwner      = hOwner;
    browse.pidlRoot       = nullptr; // the desktop
    browse.pszDisplayName = szDisplayName;
    browse.lpszTitle      = wideTitle.c_str();
    browse.ulFlags        = BIF_RETURNONLYFSDIRS | BIF_STATUSTEXT;
    browse.lpfn           = BrowseCallback;
    browse.lParam         = reinterpret_cast<LPARAM>(pInitial);
    bool bResult          = false;
    if (LPITEMIDLIST pChosen = ::SHBrowseForFolderW(&browse))
    {
        wchar_t szPath[MAX_PATH] = {};
        if (::SHGetPathFromIDListW(pChosen, szPath))
            path = szPath;
        bResult = true;
        pMalloc->Free(pChosen);
    }
    if (pInitial != nullptr)
        pMalloc->Free(pInitial);
    pMalloc->Release();
    return bResult;
}

#endif
} // namespace

void SetMessageBoxHook(MessageBoxHook hook)
{
    MessageHook() = std::move(hook);
}
void SetFileDialogHook(FileDialogHook hook)
{
    FileHook() = std::move(hook);
}
void SetFolderDialogHook(FolderDialogHook hook)
{
    FolderHook() = std::move(hook);
}
void SetOpenFolderHook(OpenFolderHook hook)
{
    OpenHook() = std::move(hook);
}
void SetSummaryDialogHook(SummaryDialogHook hook)
{
    SummaryHook() = std::move(hook);
}

int ShowMessageBox(const MessageBoxRequest& request)
{
    if (MessageHook())
        return MessageHook()(request);
#if defined(__WXMSW__)
    // The system's message box, modal to its owner.
    UINT nType = (request.style & wxYES_NO) ? MB_YESNO : MB_OK;
    if (request.style & wxICON_QUESTION)
        nType |= MB_ICONQUESTION;
    else if (request.style & wxICON_WARNING)
        nType |= MB_ICONWARNING;
    else if (request.style & wxICON_ERROR)
        nType |= MB_ICONERROR;
    else if (request.style & wxICON_INFORMATION)
        nType |= MB_ICONINFORMATION;
    const std::wstring text    = request.text.ToStdWstring();
    const std::wstring caption = request.caption.ToStdWstring();
    switch (::MessageBoxW(HwndOf(request.pOwner), text.c_str(), caption.c_str(), nType))
    {
    case IDYES:
        return wxID_YES;
    case IDNO:
        return wxID_NO;
    case IDCANCEL:
        return wxID_CANCEL;
    default:
        return wxID_OK;
    }
#else
    // The generic message dialog: GTK's own one no longer shows the icon of the message's kind.
    wxGenericMessageDialog dialog(request.pOwner, request.text, request.caption, request.style);
    return dialog.ShowModal();
#endif
}

wxArrayString RunOpenFileDialog(const FileDialogRequest& request)
{
    if (FileHook())
        return FileHook()(request);
#if defined(__WXMSW__)
    // The system's open-file dialog: one existing file, the first filter entry active, the
    // default extension appended to a name typed without one.
    const std::wstring filter     = OpenFileFilter(request.filter);
    const std::wstring title      = request.title.ToStdWstring();
    const std::wstring defaultExt = request.defaultExt.ToStdWstring();
    std::vector<wchar_t> file(32768, L'\0');
    OPENFILENAMEW open{};
    open.lStructSize  = sizeof open;
    open.hwndOwner    = HwndOf(request.pOwner);
    open.lpstrFilter  = filter.c_str();
    open.nFilterIndex = 1;
    open.lpstrFile    = file.data();
    open.nMaxFile     = static_cast<DWORD>(file.size());
    open.lpstrTitle   = title.empty() ? nullptr : title.c_str();
    open.lpstrDefExt  = defaultExt.empty() ? nullptr : defaultExt.c_str();
    open.Flags        = kOpenFileFlags;
    if (!::GetOpenFileNameW(&open))
        return {};
    wxArrayString paths;
    paths.Add(wxString(file.data()));
    return paths;
#else
    wxFileDialog dialog(request.pOwner, request.title, wxString(), wxString(), request.filter,
                        wxFD_OPEN | wxFD_MULTIPLE);
    dialog.SetFilterIndex(0);
    if (dialog.ShowModal() != wxID_OK)
        return {};
    wxArrayString chosen;
    dialog.GetPaths(chosen);
    wxArrayString paths;
    for (wxString path : chosen)
    {
        // A name typed without extension means the file with the default one; the file must
        // exist (checked here, not by the chooser, so that the default extension is tried first).
        wxFileName name(path);
        if (!name.FileExists() && !request.defaultExt.empty() && !name.HasExt())
        {
            name.SetExt(request.defaultExt);
            path = name.GetFullPath();
        }
        if (wxFileName::FileExists(path))
            paths.Add(path);
    }
    return paths;
#endif
}

wxString RunFolderDialog(const FolderDialogRequest& request)
{
    if (FolderHook())
        return FolderHook()(request);
#if defined(__WXMSW__)
    wxString path = request.initialPath;
    if (!BrowseForFolder(HwndOf(request.pOwner), path, request.title))
        return wxString();
    return path;
#else
    wxDirDialog dialog(request.pOwner, request.title, request.initialPath,
                       wxDD_DEFAULT_STYLE | wxDD_DIR_MUST_EXIST);
    if (dialog.ShowModal() != wxID_OK)
        return wxString();
    return dialog.GetPath();
#endif
}

bool OpenFolderOnDesktop(const wxString& folder)
{
    if (OpenHook())
        return OpenHook()(folder);
#if defined(__WXMSW__)
    // The explorer's own verb for folders: whatever the name, no program is started.
    const std::wstring absolute = wxFileName::DirName(folder).GetAbsolutePath().ToStdWstring();
    const auto nResult          = reinterpret_cast<INT_PTR>(
        ::ShellExecuteW(nullptr, L"explore", absolute.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
    return nResult > 32;
#else
    // An absolute path, so that no folder name is read as an option of xdg-open.
    const wxString absolute       = wxFileName::DirName(folder).GetAbsolutePath();
    const wxScopedCharBuffer path = absolute.fn_str();
    const char* argv[]            = {"xdg-open", path.data(), nullptr};
    return wxExecute(argv, wxEXEC_ASYNC) > 0;
#endif
}

int RunSummaryDialog(wxDialog& dialog)
{
    if (SummaryHook())
        return SummaryHook()(dialog);
    return dialog.ShowModal();
}

} // namespace tovra::ui
