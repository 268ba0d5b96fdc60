// The templates give push buttons and edit fields 14 dialog units of height and check boxes 10. The
// GTK theme asks for more room (padding and minimum sizes around the text), and clips or hides the
// text of a small button such as "...". ApplyCompactStyle gives one control a style of its own with
// the theme's padding and minimum sizes reduced, so that its text fits the template's size. Only
// the controls of our templates get it; the system's dialogs (file chooser, message box) keep the
// theme as it is.
#pragma once

class wxWindow;

namespace tovra::ui
{

void ApplyCompactStyle(wxWindow& control);

} // namespace tovra::ui
