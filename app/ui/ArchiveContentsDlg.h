// The contents dialog (template 129): the member names of one archive in list box 1000 and the
// archive's file name in the read-only edit 1005.
#pragma once

#include <string>
#include <vector>

#include "TemplateDlg.h"

namespace tovra::ui
{

class CArchiveContentsDlg : public CTemplateDlg
{
  public:
    explicit CArchiveContentsDlg(wxWindow* pParent = nullptr);

    std::vector<std::string> m_arrMembers; // member names in archive order
    std::string m_strArchiveName;          // file name of the archive (column 0)

  protected:
    void OnInitDialog() override;
};

} // namespace tovra::ui
