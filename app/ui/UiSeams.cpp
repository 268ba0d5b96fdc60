#include "UiSeams.h"

#include <wx/dirdlg.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/msgdlg.h>
#include <wx/utils.h>
// After msgdlg.h, which declares its base.
#include <wx/generic/msgdlgg.h>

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
    // The generic message dialog: GTK's own one no longer shows the icon of the message's kind.
    wxGenericMessageDialog dialog(request.pOwner, request.text, request.caption, request.style);
    return dialog.ShowModal();
}

wxArrayString RunOpenFileDialog(const FileDialogRequest& request)
{
    if (FileHook())
        return FileHook()(request);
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
}

wxString RunFolderDialog(const FolderDialogRequest& request)
{
    if (FolderHook())
        return FolderHook()(request);
    wxDirDialog dialog(request.pOwner, request.title, request.initialPath,
                       wxDD_DEFAULT_STYLE | wxDD_DIR_MUST_EXIST);
    if (dialog.ShowModal() != wxID_OK)
        return wxString();
    return dialog.GetPath();
}

bool OpenFolderOnDesktop(const wxString& folder)
{
    if (OpenHook())
        return OpenHook()(folder);
    // An absolute path, so that no folder name is read as an option of xdg-open.
    const wxString absolute = wxFileName::DirName(folder).GetAbsolutePath();
#if defined(__WXMSW__)
    return wxLaunchDefaultApplication(absolute);
#else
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
