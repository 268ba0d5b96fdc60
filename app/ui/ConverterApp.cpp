#include "ConverterApp.h"

#include <clocale>

#include <wx/intl.h>
#include <wx/log.h>

#include "ConverterDlg.h"

namespace tovra::ui
{

CConverterApp::CConverterApp()  = default;
CConverterApp::~CConverterApp() = default;

bool CConverterApp::OnInit()
{
    SetAppName("tovra");
    m_pLocale = SetUpLocale();
    return true;
}

int CConverterApp::OnRun()
{
    return RunMainDialog(*this);
}

std::unique_ptr<wxLocale> SetUpLocale()
{
    wxLogNull quiet; // a locale that is not installed is no error to show
    auto pLocale    = std::make_unique<wxLocale>();
    const bool bSet = pLocale->Init(wxLANGUAGE_DEFAULT, wxLOCALE_LOAD_DEFAULT);
    // Numbers are read and written in one form, whatever the user's locale.
    std::setlocale(LC_NUMERIC, "C");
    if (!bSet)
        return nullptr;
    return pLocale;
}

int RunMainDialog(wxApp& app)
{
    CConverterDlg dlg(nullptr);
    app.SetTopWindow(&dlg);
    dlg.ShowModal(); // the result is not used
    app.SetTopWindow(nullptr);
    return 0;
}

} // namespace tovra::ui
