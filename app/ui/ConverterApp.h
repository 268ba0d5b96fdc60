// The application object: runs the main dialog modally and ends when it closes.
#pragma once

#include <wx/app.h>

namespace tovra::ui
{

class CConverterApp : public wxApp
{
  public:
    // No command line to parse: the program takes no options.
    bool OnInit() override;
    // Runs CConverterDlg modally instead of a message loop of its own; the exit code is 0.
    int OnRun() override;
};

// What OnRun does for the application app: the main dialog as its top window, run modally; the
// result is the program's exit code, 0.
int RunMainDialog(wxApp& app);

} // namespace tovra::ui
