// The dialog class of the program: a wx dialog built from its template that routes the commands
// the way a dialog manager of template dialogs does. Enter is the OK command (1) unless a push
// button has the focus, Esc and the close box are the cancel command (2); buttons 1 and 2 give the
// same commands. OnOK and OnCancel end the dialog with 1 and 2 unless a dialog overrides them.
#pragma once

#include <wx/dialog.h>

#include "tovra/res/DialogTemplates.h"

namespace tovra::ui
{

class CTemplateDlg : public wxDialog
{
  public:
    CTemplateDlg(wxWindow* pParent, const res::DialogTemplate& dlgTemplate);

    // The dialog's template.
    [[nodiscard]] const res::DialogTemplate& Template() const { return m_template; }

    // The commands. Public so that tests and the window menu can give them as the keys do.
    virtual void OnOK();
    virtual void OnCancel();

#if defined(__WXMSW__)
    // The window styles wx gives a dialog, with the template's extended styles: an application
    // window of the task bar (WS_EX_APPWINDOW) and a target of dropped files (WS_EX_ACCEPTFILES).
    WXDWORD MSWGetStyle(long flags, WXDWORD* pExStyle) const override;
#endif

  protected:
    // Ends the dialog with nResult: the modal run returns it, a modeless dialog hides.
    void EndWith(int nResult);
    // Called once when the dialog is about to be shown (wxEVT_INIT_DIALOG).
    virtual void OnInitDialog() {}
    // The control of the template with this id.
    template <class T> T* Control(int nId) const
    {
        return dynamic_cast<T*>(FindWindow(nId));
    }

  private:
    void OnInitDialogEvent(wxInitDialogEvent& event);
    void OnCharHook(wxKeyEvent& event);
    void OnEditKey(wxKeyEvent& event);
    void OnCloseWindow(wxCloseEvent& event);

    const res::DialogTemplate& m_template;
    bool m_bEnded       = false;
    bool m_bInitialised = false;
};

} // namespace tovra::ui
