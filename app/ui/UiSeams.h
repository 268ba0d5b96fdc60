// The few places where the dialogs ask the user through a system dialog that blocks (a message
// box, the file dialog, the folder chooser) or hand something to the desktop (opening a folder in
// the file manager). Each goes through a hook that tests replace, so a test never waits on a
// window it cannot see. Without a hook the real dialog runs.
#pragma once

#include <functional>

#include <wx/arrstr.h>
#include <wx/dialog.h>

#include <wx/string.h>
#include <wx/window.h>

namespace tovra::ui
{

struct MessageBoxRequest
{
    wxWindow* pOwner = nullptr;
    wxString text;
    wxString caption;
    long style = 0; // wxOK | wxICON_INFORMATION, wxYES_NO | wxICON_QUESTION and so on
};

#if defined(__WXMSW__)
// The flags of the open-file dialog: the file must exist, no read-only box (4100).
constexpr unsigned long kOpenFileFlags = 0x1000 | 0x4; // OFN_FILEMUSTEXIST | OFN_HIDEREADONLY
#endif

struct FileDialogRequest
{
    wxWindow* pOwner = nullptr;
    wxString title;
    wxString filter;
    wxString defaultExt;
};

struct FolderDialogRequest
{
    wxWindow* pOwner = nullptr;
    wxString title;
    wxString initialPath;
};

// Hooks answer as the real dialogs do: the button id (wxID_OK, wxID_YES, ...), the chosen paths or
// path (empty: cancelled), whether the folder could be handed to the desktop.
using MessageBoxHook   = std::function<int(const MessageBoxRequest&)>;
using FileDialogHook   = std::function<wxArrayString(const FileDialogRequest&)>;
using FolderDialogHook = std::function<wxString(const FolderDialogRequest&)>;
using OpenFolderHook   = std::function<bool(const wxString&)>;
// Runs the job's summary or notice instead of its modal run; answers as ShowModal does.
using SummaryDialogHook = std::function<int(wxDialog&)>;

void SetMessageBoxHook(MessageBoxHook hook);
void SetFileDialogHook(FileDialogHook hook);
void SetFolderDialogHook(FolderDialogHook hook);
void SetOpenFolderHook(OpenFolderHook hook);
void SetSummaryDialogHook(SummaryDialogHook hook);

// A message box with the buttons and the icon of request.style; the id of the button pressed.
int ShowMessageBox(const MessageBoxRequest& request);
// The open-file dialog: the full paths of the chosen existing files, in the order the chooser gives
// them (several at a time on GTK, one on Windows); empty when cancelled.
wxArrayString RunOpenFileDialog(const FileDialogRequest& request);
// The folder chooser: the chosen folder, or empty text.
wxString RunFolderDialog(const FolderDialogRequest& request);
// Shows the folder in the desktop's file manager (xdg-open, started without a shell, the path as
// its one argument; on Windows the explorer). False when it could not be started.
bool OpenFolderOnDesktop(const wxString& folder);
// The job's summary or notice, modally.
int RunSummaryDialog(wxDialog& dialog);

} // namespace tovra::ui
