#include "CompactStyle.h"

#include <wx/window.h>

#if defined(__WXGTK3__)
#include <dlfcn.h>
#endif

namespace tovra::ui
{

#if defined(__WXGTK3__)

namespace
{

// The GTK calls are looked up in the process, where wx has loaded GTK already, so that building
// needs no GTK headers of its own.
struct GtkCalls
{
    using NewProvider  = void* (*)();
    using LoadFromData = int (*)(void*, const char*, long, void**);
    using GetContext   = void* (*)(void*);
    using AddProvider  = void (*)(void*, void*, unsigned);

    NewProvider newProvider   = nullptr;
    LoadFromData loadFromData = nullptr;
    GetContext getContext     = nullptr;
    AddProvider addProvider   = nullptr;
    void* provider            = nullptr;

    GtkCalls()
    {
        newProvider = reinterpret_cast<NewProvider>(dlsym(RTLD_DEFAULT, "gtk_css_provider_new"));
        loadFromData =
            reinterpret_cast<LoadFromData>(dlsym(RTLD_DEFAULT, "gtk_css_provider_load_from_data"));
        getContext =
            reinterpret_cast<GetContext>(dlsym(RTLD_DEFAULT, "gtk_widget_get_style_context"));
        addProvider =
            reinterpret_cast<AddProvider>(dlsym(RTLD_DEFAULT, "gtk_style_context_add_provider"));
        if (!newProvider || !loadFromData || !getContext || !addProvider)
            return;
        static const char kCss[] = "button { padding: 0px 4px; min-height: 0px; min-width: 0px; }\n"
                                   "checkbutton { padding: 0px; min-height: 0px; }\n"
                                   "check { min-width: 12px; min-height: 12px; }\n"
                                   "entry { padding-top: 0px; padding-bottom: 0px;"
                                   " min-height: 0px; }\n"
                                   "progressbar trough, progressbar progress {"
                                   " min-height: 0px; }\n";
        provider                 = newProvider();
        if (provider != nullptr && !loadFromData(provider, kCss, -1, nullptr))
            provider = nullptr;
    }
};

constexpr unsigned kPriorityApplication = 600; // GTK_STYLE_PROVIDER_PRIORITY_APPLICATION

} // namespace

void ApplyCompactStyle(wxWindow& control)
{
    static const GtkCalls calls;
    if (calls.provider == nullptr)
        return;
    void* pWidget = control.GetHandle();
    if (pWidget == nullptr)
        return;
    if (void* pContext = calls.getContext(pWidget))
        calls.addProvider(pContext, calls.provider, kPriorityApplication);
}

#else

void ApplyCompactStyle(wxWindow&) {}

#endif

} // namespace tovra::ui
