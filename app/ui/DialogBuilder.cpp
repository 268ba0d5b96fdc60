#include "DialogBuilder.h"

#include <algorithm>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/fontenum.h>
#include <wx/gauge.h>
#include <wx/listbox.h>
#include <wx/listctrl.h>
#include <wx/settings.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "CompactStyle.h"
#include "tovra/res/Strings.h"
#include "tovra/text/Display.h"

namespace tovra::ui
{

namespace
{

using res::ControlKind;
using res::ControlTemplate;

// A control the Tab key passes over, as a control without the tab-stop style; it still takes the
// focus when clicked.
template <class TControl> class CNoTabStop : public TControl
{
  public:
    using TControl::TControl;
    bool AcceptsFocusFromKeyboard() const override { return false; }
};

bool Has(unsigned nStyle, unsigned nFlag)
{
    return (nStyle & nFlag) != 0;
}

wxWindow* CreateControl(wxDialog& dialog, const ControlTemplate& ct)
{
    wxDialog* pDialog = &dialog;
    const wxPoint pos = wxDLG_UNIT(pDialog, wxPoint(ct.x, ct.y));
#if defined(__WXMSW__)
    // As the system's dialog manager maps a control's rectangle: both corners, so that the
    // rounding of the far edge does not depend on where the control starts.
    const wxPoint end = wxDLG_UNIT(pDialog, wxPoint(ct.x + ct.cx, ct.y + ct.cy));
    const wxSize size(end.x - pos.x, end.y - pos.y);
#else
    const wxSize size = wxDLG_UNIT(pDialog, wxSize(ct.cx, ct.cy));
#endif
    const wxWindowID id = ct.id == res::kIdStatic ? wxID_ANY : ct.id;
    const wxString text = FromUtf8(ct.text);
    const long border   = Has(ct.style, res::kStyleBorder) ? wxBORDER_SUNKEN : wxBORDER_DEFAULT;

    switch (ct.kind)
    {
    case ControlKind::StaticText: {
        auto* p = new wxStaticText(&dialog, id, text, pos, size, wxST_NO_AUTORESIZE | wxALIGN_LEFT);
        if (Has(ct.style, res::kStyleWrap))
            p->Wrap(size.x);
        return p;
    }
    case ControlKind::Icon: {
        const wxIcon icon = LoadMainIcon(32);
        return new wxStaticBitmap(&dialog, id, icon, pos,
                                  wxSize(icon.GetWidth(), icon.GetHeight()));
    }
    case ControlKind::PushButton:
    case ControlKind::DefaultPushButton: {
        auto* p = new wxButton(&dialog, id, text, pos, size);
        if (ct.kind == ControlKind::DefaultPushButton)
            p->SetDefault();
        return p;
    }
    case ControlKind::Edit: {
        long style = border;
        if (Has(ct.style, res::kStyleReadOnly))
            style |= wxTE_READONLY;
        if (!Has(ct.style, res::kStyleTabStop))
            return new CNoTabStop<wxTextCtrl>(&dialog, id, text, pos, size, style);
        return new wxTextCtrl(&dialog, id, text, pos, size, style);
    }
    case ControlKind::CheckBox:
        return new wxCheckBox(&dialog, id, text, pos, size);
    case ControlKind::ListView: {
        long style = wxLC_REPORT | border;
        if (Has(ct.style, res::kStyleSingleSel))
            style |= wxLC_SINGLE_SEL;
        if (Has(ct.style, res::kStyleNoSortHeader))
            style |= wxLC_NO_SORT_HEADER;
        return new wxListCtrl(&dialog, id, pos, size, style);
    }
    case ControlKind::ListBox: {
        long style = wxLB_SINGLE | border;
        if (Has(ct.style, res::kStyleVScroll))
            style |= wxLB_NEEDED_SB;
        if (!Has(ct.style, res::kStyleUnsorted))
            style |= wxLB_SORT;
        if (!Has(ct.style, res::kStyleTabStop))
            return new CNoTabStop<wxListBox>(&dialog, id, pos, size, 0, nullptr, style);
        return new wxListBox(&dialog, id, pos, size, 0, nullptr, style);
    }
    case ControlKind::ProgressBar:
        return new wxGauge(&dialog, id, 100, pos, size, wxGA_HORIZONTAL | wxGA_SMOOTH | border);
    }
    return nullptr;
}

// A text of one line that is wider in this font than its template allows (the stand-in font's
// glyphs are wider, measured in dialog units, than those of the template's font) grows to the
// right into free space: up to the next control on its line or the dialog's edge, never over
// another control.
void FitOneLineTexts(wxDialog& dialog)
{
    const wxWindowList& children = dialog.GetChildren();
    const int nClientWidth       = dialog.GetClientSize().x;
    for (wxWindow* pControl : children)
    {
        const bool bText =
            (dynamic_cast<wxStaticText*>(pControl) != nullptr &&
             !pControl->HasFlag(wxST_ELLIPSIZE_END) && pControl->GetId() != res::kIdArchiveText &&
             pControl->GetId() != res::kIdFileText) ||
            dynamic_cast<wxCheckBox*>(pControl) != nullptr;
        if (!bText)
            continue;
        const wxRect rect = pControl->GetRect();
        const int nBest   = pControl->GetBestSize().x;
        if (nBest <= rect.width)
            continue;
        int nLimit = nClientWidth - rect.x;
        for (wxWindow* pOther : children)
        {
            const wxRect other   = pOther->GetRect();
            const bool bSameLine = other.y < rect.GetBottom() && other.GetBottom() > rect.y;
            if (pOther != pControl && bSameLine && other.x >= rect.GetRight())
                nLimit = std::min(nLimit, other.x - rect.x - 1);
        }
        const int nWidth = std::min(nBest, nLimit);
        if (nWidth > rect.width)
            pControl->SetSize(nWidth, rect.height);
    }
}

} // namespace

std::string DisplayName(const std::string& strName)
{
    return text::EscapeForDisplay(strName);
}

wxString ChooseDialogFontFace(const char* pszTemplateFace)
{
    const wxString face = FromUtf8(pszTemplateFace);
    if (!face.empty() && wxFontEnumerator::IsValidFacename(face))
        return face;
    for (const char* pszFallback : res::kDialogFontFallbacks)
    {
        const wxString fallback = FromUtf8(pszFallback);
        if (wxFontEnumerator::IsValidFacename(fallback))
            return fallback;
    }
    return wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT).GetFaceName();
}

wxFont MakeDialogFont(const res::DialogTemplate& dlgTemplate)
{
    static const wxString face = ChooseDialogFontFace(dlgTemplate.fontFace);
    return wxFont(wxFontInfo(dlgTemplate.fontPoints).FaceName(face));
}

long DialogStyleOf(const res::DialogTemplate& dlgTemplate)
{
    long style = 0;
    if (Has(dlgTemplate.style, res::kDlgCaption))
        style |= wxCAPTION;
    if (Has(dlgTemplate.style, res::kDlgSystemMenu))
        style |= wxSYSTEM_MENU | wxCLOSE_BOX;
    return style;
}

bool CreateDialogFromTemplate(wxDialog& dialog, wxWindow* pParent,
                              const res::DialogTemplate& dlgTemplate)
{
    if (!dialog.Create(pParent, wxID_ANY, FromUtf8(dlgTemplate.caption), wxDefaultPosition,
                       wxDefaultSize, DialogStyleOf(dlgTemplate)))
        return false;
    // The font first: dialog units are measured in it.
    dialog.SetFont(MakeDialogFont(dlgTemplate));
    wxDialog* pDialog = &dialog;
    dialog.SetClientSize(wxDLG_UNIT(pDialog, wxSize(dlgTemplate.cx, dlgTemplate.cy)));
    for (const res::ControlTemplate& control : dlgTemplate)
    {
        if (wxWindow* pControl = CreateControl(dialog, control))
            ApplyCompactStyle(*pControl);
    }
    FitOneLineTexts(dialog);
    dialog.CentreOnScreen();
    return true;
}

wxWindow* ListRowsWindow(wxWindow& listView)
{
    auto* pList = dynamic_cast<wxListCtrl*>(&listView);
    if (pList == nullptr)
        return nullptr;
#if defined(__WXMSW__)
    // The native list view is one window: its own events are those of the rows.
    return pList;
#else
    // The generic list view keeps the rows' window as its m_mainWin, a wxWindow of a class of its
    // own whose declaration is private to wx: found among the children by its address.
    for (wxWindow* pChild : pList->GetChildren())
    {
        if (static_cast<const void*>(pChild) == static_cast<const void*>(pList->m_mainWin))
            return pChild;
    }
    return nullptr;
#endif
}

wxIcon LoadMainIcon(int nSize)
{
    return wxIcon(nSize <= 16 ? res::MainIconXpm16() : res::MainIconXpm32());
}

} // namespace tovra::ui
