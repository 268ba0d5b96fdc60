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
    CConverterDlg dlg(nullptr);
    SetTopWindow(&dlg);
    dlg.ShowModal();
    SetTopWindow(nullptr);
    return 0;
}

} // namespace tovra::ui
