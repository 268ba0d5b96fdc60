// The application object: sets the locale, runs the main dialog modally and ends when it closes.
#pragma once

#include <memory>

#include <wx/app.h>

class wxLocale;

namespace tovra::ui
{

class CConverterApp : public wxApp
{
  public:
    CConverterApp();
    ~CConverterApp() override;
    // The locale of the environment, so that the system's own dialogs (file and folder chooser,
    // the edit field's menu) speak the user's language; no command line to parse.
    bool OnInit() override;
    // Runs CConverterDlg modally instead of a message loop of its own; the exit code is 0.
    int OnRun() override;

  private:
    std::unique_ptr<wxLocale> m_pLocale;
};

// The locale of the environment (LANG, LC_ALL, ...) for messages, character classes, collation
// and times; numbers stay in the "C" form. The program's own texts are Japanese whatever the
// locale. A locale the system does not have leaves the "C" locale, silently. Returns the locale
// object to keep for the program's run (null when none could be set).
std::unique_ptr<wxLocale> SetUpLocale();

// What OnRun does for the application app: the main dialog as its top window, run modally; the
// result is the program's exit code, 0.
int RunMainDialog(wxApp& app);

} // namespace tovra::ui
