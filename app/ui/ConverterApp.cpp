#include "ConverterApp.h"

#include "ConverterDlg.h"

namespace tovra::ui
{

bool CConverterApp::OnInit()
{
    SetAppName("tovra");
    return true;
}

int CConverterApp::OnRun()
{
    return RunMainDialog(*this);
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
