// The few places where the dialogs ask the user through a system dialog that blocks: a message
// box, the file dialog and the folder chooser. Each goes through a hook that tests replace, so a
// test never waits on a window it cannot see. Without a hook the real dialog runs.
#pragma once

#include <functional>

#include <wx/string.h>
#include <wx/window.h>

namespace tovra::ui
{

struct MessageBoxRequest
{
    wxWindow* pOwner = nullptr;
    wxString text;
    wxString caption;
    long style = 0; // wxOK | wxICON_INFORMATION and so on
};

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

// Hooks answer as the real dialogs do: the button id (wxID_OK, ...), or the chosen path (empty
// text: cancelled).
using MessageBoxHook   = std::function<int(const MessageBoxRequest&)>;
using FileDialogHook   = std::function<wxString(const FileDialogRequest&)>;
using FolderDialogHook = std::function<wxString(const FolderDialogRequest&)>;

void SetMessageBoxHook(MessageBoxHook hook);
void SetFileDialogHook(FileDialogHook hook);
void SetFolderDialogHook(FolderDialogHook hook);

// A message box with one OK button and the icon of request.style.
int ShowMessageBox(const MessageBoxRequest& request);
// The open-file dialog: the full path of the chosen existing file, or empty text.
wxString RunOpenFileDialog(const FileDialogRequest& request);
// The folder chooser: the chosen folder, or empty text.
wxString RunFolderDialog(const FolderDialogRequest& request);

} // namespace tovra::ui
