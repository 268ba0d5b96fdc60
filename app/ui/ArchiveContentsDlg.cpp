/*
 * Shows the member names and archive name that the caller stores in the dialog between
 * construction and ShowModal.
 */
#include "ArchiveContentsDlg.h"

#include <wx/listbox.h>
#include <wx/textctrl.h>

#include "DialogBuilder.h"

namespace tovra::ui
{

CArchiveContentsDlg::CArchiveContentsDlg(wxWindow* pParent)
    : CTemplateDlg(pParent, res::ContentsDialogTemplate())
{
}

void CArchiveContentsDlg::OnInitDialog()
{
    if (auto* pList = Control<wxListBox>(res::kIdArchiveList))
    {
        // Emptying the list first keeps a repeated initialisation from showing names twice.
        pList->Clear();
        for (const std::string& strMember : m_arrMembers)
            pList->Append(FromUtf8(strMember));
    }
    if (auto* pEdit = Control<wxTextCtrl>(res::kIdOutputPath))
        pEdit->ChangeValue(FromUtf8(m_strArchiveName));
}

} // namespace tovra::ui
