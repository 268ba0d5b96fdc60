// Builds a dialog from its template: caption and style, the dialog font, the client size and each
// control at its dialog-unit position and size (wxDLG_UNIT, converted after the font is set).
#pragma once

#include <wx/dialog.h>
#include <wx/font.h>
#include <wx/icon.h>
#include <wx/string.h>

#include "tovra/res/DialogTemplates.h"

namespace tovra::ui
{

// UTF-8 text of the program to a wx string.
inline wxString FromUtf8(const char* psz)
{
    return psz ? wxString::FromUTF8(psz) : wxString();
}
inline wxString FromUtf8(const std::string& str)
{
    return wxString::FromUTF8(str.c_str());
}
// A wx string (a path or a typed text) to the program's UTF-8.
inline std::string ToUtf8(const wxString& str)
{
    return std::string(str.utf8_str());
}
// A name from outside (a path, a member name) as a dialog shows it: control bytes and the code
// points that hide or reorder text become visible escapes.
std::string DisplayName(const std::string& strName);

// The face the dialogs use: the template's face when it is installed, else the first installed
// Japanese proportional gothic, else the system's GUI font face.
wxString ChooseDialogFontFace(const char* pszTemplateFace);
wxFont MakeDialogFont(const res::DialogTemplate& dlgTemplate);

// wx window style of a template's dialog styles.
long DialogStyleOf(const res::DialogTemplate& dlgTemplate);

// Creates dialog (not yet created) from the template: the window, its font, its client size and
// every control in template order. Controls take the template ids; ids 1 and 2 stay 1 and 2.
bool CreateDialogFromTemplate(wxDialog& dialog, wxWindow* pParent,
                              const res::DialogTemplate& dlgTemplate);

// The window inside a list view that holds its rows (the headings are another), where the
// pointer's events of the rows arrive.
wxWindow* ListRowsWindow(wxWindow& listView);

// Icon 128 at its two sizes.
wxIcon LoadMainIcon(int nSize);

} // namespace tovra::ui
