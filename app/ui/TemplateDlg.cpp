#include "TemplateDlg.h"

#include <wx/button.h>
#include <wx/iconbndl.h>
#include <wx/textctrl.h>
#if defined(__WXMSW__)
#include <wx/msw/wrapwin.h>
#endif

#include "DialogBuilder.h"

namespace tovra::ui
{

CTemplateDlg::CTemplateDlg(wxWindow* pParent, const res::DialogTemplate& dlgTemplate)
    : m_template(dlgTemplate)
{
    CreateDialogFromTemplate(*this, pParent, dlgTemplate);
    // Every window of the program shows its icon in the title bar and the task switcher.
    wxIconBundle icons;
    icons.AddIcon(LoadMainIcon(32));
    icons.AddIcon(LoadMainIcon(16));
    SetIcons(icons);
    // The commands are ours: wx's own Esc and OK handling stays out of the way.
    SetEscapeId(wxID_NONE);
    SetAffirmativeId(wxID_NONE);

    // Message table.
    Bind(wxEVT_INIT_DIALOG, &CTemplateDlg::OnInitDialogEvent, this);
    Bind(wxEVT_CHAR_HOOK, &CTemplateDlg::OnCharHook, this);
    for (wxWindow* pChild : GetChildren())
    {
        if (auto* pEdit = dynamic_cast<wxTextCtrl*>(pChild))
            pEdit->Bind(wxEVT_CHAR, &CTemplateDlg::OnEditKey, this);
    }
    Bind(wxEVT_CLOSE_WINDOW, &CTemplateDlg::OnCloseWindow, this);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnOK(); }, res::kIdOk);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnCancel(); }, res::kIdCancel);
}

void CTemplateDlg::OnOK()
{
    EndWith(res::kIdOk);
}

void CTemplateDlg::OnCancel()
{
    EndWith(res::kIdCancel);
}

#if defined(__WXMSW__)
WXDWORD CTemplateDlg::MSWGetStyle(long flags, WXDWORD* pExStyle) const
{
    const WXDWORD nStyle = wxDialog::MSWGetStyle(flags, pExStyle);
    if (pExStyle != nullptr)
    {
        if (m_template.style & res::kDlgAppWindow)
            *pExStyle |= WS_EX_APPWINDOW;
        if (m_template.style & res::kDlgAcceptFiles)
            *pExStyle |= WS_EX_ACCEPTFILES;
    }
    return nStyle;
}
#endif

void CTemplateDlg::EndWith(int nResult)
{
    m_bEnded = true;
    wxDialog::EndDialog(nResult);
}

void CTemplateDlg::OnInitDialogEvent(wxInitDialogEvent& event)
{
    m_bEnded = false;
    event.Skip();
    // The set-up runs once: each dialog object serves one run.
    if (m_bInitialised)
        return;
    m_bInitialised = true;
    // The focus starts on the first control with the tab-stop style.
    for (const res::ControlTemplate& control : m_template)
    {
        wxWindow* pControl =
            (control.style & res::kStyleTabStop) ? FindWindow(control.id) : nullptr;
        if (pControl != nullptr)
        {
            pControl->SetFocus();
            break;
        }
    }
    OnInitDialog();
}

void CTemplateDlg::OnCharHook(wxKeyEvent& event)
{
    const int nKey     = event.GetKeyCode();
    const bool bEnter  = nKey == WXK_RETURN || nKey == WXK_NUMPAD_ENTER;
    const bool bEscape = nKey == WXK_ESCAPE;
    if (event.HasAnyModifiers() || (!bEnter && !bEscape))
    {
        event.Skip();
        return;
    }
    wxWindow* pFocus = FindFocus();
    // A push button with the focus takes Enter itself (it presses that button). An editable
    // field gets Enter and Esc first, so that an input method can end its composition with
    // them; those it leaves come back as characters (OnEditKey).
    auto* pEdit = dynamic_cast<wxTextCtrl*>(pFocus);
    if ((bEnter && dynamic_cast<wxButton*>(pFocus) != nullptr) || (pEdit && pEdit->IsEditable()))
    {
        event.Skip();
        return;
    }
    if (bEscape)
        OnCancel();
    else
        OnOK();
}

void CTemplateDlg::OnEditKey(wxKeyEvent& event)
{
    const int nKey = event.GetKeyCode();
    if (event.HasAnyModifiers())
        event.Skip();
    else if (nKey == WXK_ESCAPE)
        OnCancel();
    else if (nKey == WXK_RETURN || nKey == WXK_NUMPAD_ENTER)
        OnOK();
    else
        event.Skip();
}

void CTemplateDlg::OnCloseWindow(wxCloseEvent& event)
{
    // The close box is the cancel command. A dialog that does not end here (the progress dialog
    // during its run) vetoes the close.
    m_bEnded = false;
    OnCancel();
    if (!m_bEnded && event.CanVeto())
        event.Veto();
}

} // namespace tovra::ui
