// The version dialog (template 100): icon 128, the version line, a second line, OK.
#pragma once

#include "TemplateDlg.h"

namespace tovra::ui
{

class CAboutDlg : public CTemplateDlg
{
  public:
    explicit CAboutDlg(wxWindow* pParent = nullptr);
};

} // namespace tovra::ui
