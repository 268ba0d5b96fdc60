#include "CompactStyle.h"

#include <wx/window.h>

#if defined(__WXGTK3__)
#include <gtk/gtk.h>
#endif

namespace tovra::ui
{

#if defined(__WXGTK3__)

namespace
{

// The theme's padding and minimum sizes, reduced so that a text fits its template's size.
constexpr char kCompactCss[] = "button { padding: 0px 4px; min-height: 0px; min-width: 0px; }\n"
                               "checkbutton { padding: 0px; min-height: 0px; }\n"
                               "check { min-width: 12px; min-height: 12px; }\n"
                               "entry { padding-top: 0px; padding-bottom: 0px;"
                               " min-height: 0px; }\n"
                               "progressbar trough, progressbar progress {"
                               " min-height: 0px; }\n";

// One style provider for every control, made once; null when GTK refuses the style.
GtkStyleProvider* CompactProvider()
{
    static GtkStyleProvider* const pProvider = [] {
        GtkCssProvider* pCss = gtk_css_provider_new();
        if (!gtk_css_provider_load_from_data(pCss, kCompactCss, -1, nullptr))
        {
            g_object_unref(pCss);
            return static_cast<GtkStyleProvider*>(nullptr);
        }
        return GTK_STYLE_PROVIDER(pCss);
    }();
    return pProvider;
}

} // namespace

void ApplyCompactStyle(wxWindow& control)
{
    GtkStyleProvider* pProvider = CompactProvider();
    GtkWidget* pWidget          = control.GetHandle();
    if (pProvider == nullptr || pWidget == nullptr)
        return;
    gtk_style_context_add_provider(gtk_widget_get_style_context(pWidget), pProvider,
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

#else

void ApplyCompactStyle(wxWindow&) {}

#endif

} // namespace tovra::ui
