/*
 * Builds the version dialog wholly from its template, adding no handlers.
 */
#include "AboutDlg.h"

namespace tovra::ui
{

CAboutDlg::CAboutDlg(wxWindow* pParent) : CTemplateDlg(pParent, res::AboutDialogTemplate()) {}

} // namespace tovra::ui
